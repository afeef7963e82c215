#!/usr/bin/env python3
"""The two Debian packages as a user gets them: made with one cpack run from the build,
unpacked into throw-away roots, their file lists and dependencies read, and their programs
run from there."""
import atexit
import os
import pathlib
import re
import shutil
import subprocess
import tempfile
import unittest

BUILD = pathlib.Path(os.environ.get("NB_BUILD_DIR", pathlib.Path(__file__).parents[2] / "build"))
SOURCE = pathlib.Path(__file__).resolve().parents[2]
WORK = pathlib.Path(tempfile.mkdtemp(prefix="nb-package-"))
atexit.register(shutil.rmtree, WORK, True)


def run(*args, **kwargs):
    return subprocess.run([str(a) for a in args], capture_output=True, text=True, **kwargs)


def make_packages():
    # Made as a user whose umask lets the group write (Debian 13's default for users): the
    # packages' files and folders must not take it on.
    result = run("cpack", "-G", "DEB", "--config", BUILD / "CPackConfig.cmake", "-B", WORK / "out",
                 preexec_fn=lambda: os.umask(0o002))
    if result.returncode != 0:
        raise AssertionError("cpack failed:\n" + result.stdout + result.stderr)
    debs = {re.match(r"(.+?)_", deb.name).group(1): deb for deb in (WORK / "out").glob("*.deb")}
    roots = {}
    for name, deb in debs.items():
        roots[name] = WORK / name
        subprocess.run(["dpkg-deb", "-x", str(deb), str(roots[name])], check=True)
        # Both installed on one machine.
        subprocess.run(["dpkg-deb", "-x", str(deb), str(WORK / "both")], check=True)
    return debs, roots


DEBS, ROOTS = make_packages()
BOTH = WORK / "both"


def files(root):
    return sorted(str(p.relative_to(root)) for p in root.rglob("*") if p.is_file() or p.is_symlink())


def depends(deb):
    """The Depends field as {package: constraint}."""
    field = run("dpkg-deb", "-f", deb, "Depends").stdout.strip()
    found = {}
    for item in field.split(","):
        match = re.fullmatch(r"\s*([a-z0-9.+-]+)(?:\s*\(([^)]*)\))?\s*", item)
        assert match, field
        found[match.group(1)] = match.group(2) or ""
    return found


def build_id(program):
    found = re.search(r"Build ID: ([0-9a-f]+)", run("readelf", "-n", program).stdout)
    return found and found.group(1)


def owners(program):
    """The Debian packages of the shared libraries a program names (its NEEDED entries),
    as this system calls them: names change between releases (libssl3 became libssl3t64)."""
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", run("readelf", "-d", program).stdout)
    paths = dict(re.findall(r"^\s*(\S+) => (/\S+)", run("ldd", program).stdout, re.M))
    found = set()
    for library in needed:
        path = pathlib.Path(paths[library])
        # dpkg knows a file by the path its package ships, with or without the /usr prefix.
        candidates = [path, path.resolve()]
        candidates += [pathlib.Path("/usr" + str(p)) for p in candidates if not str(p).startswith("/usr/")]
        candidates += [pathlib.Path(str(p)[4:]) for p in candidates if str(p).startswith("/usr/")]
        for candidate in candidates:
            result = run("dpkg", "-S", candidate)
            if result.returncode == 0:
                found.add(result.stdout.split(":")[0])
                break
        else:
            raise AssertionError(f"no package holds {library} ({path})")
    return found


def user_env():
    home = WORK / "home"
    home.mkdir(exist_ok=True)
    return {"HOME": str(home), "PATH": "/usr/bin:/bin", "CORVANE_COLOR": "false"}


class Packages(unittest.TestCase):
    def test_one_cpack_run_makes_the_plugin_and_the_emulator_package(self):
        self.assertEqual(sorted(d.name for d in DEBS.values()),
                         ["nimbrel-emulator_0.1.0_amd64.deb", "nimbrel_0.1.0_amd64.deb"])

    def test_the_plugin_package_holds_the_plugin_its_page_and_completion_only(self):
        self.assertEqual(files(ROOTS["nimbrel"]), [
            "usr/lib/nimbrel/nimbrel",
            "usr/share/bash-completion/completions/corvane",
            "usr/share/doc/nimbrel/changelog.gz", "usr/share/doc/nimbrel/copyright",
            "usr/share/man/man1/nimbrel.1.gz",
            "usr/share/zsh/vendor-completions/_corvane",
        ])

    def test_the_emulator_package_holds_the_stand_ins_and_the_link_to_the_plugin(self):
        root = ROOTS["nimbrel-emulator"]
        self.assertEqual(files(root), [
            "usr/bin/corvane", "usr/bin/nb-emulator",
            "usr/lib/corvane/plugins/nimbrel",
            "usr/share/doc/nimbrel-emulator/changelog.gz", "usr/share/doc/nimbrel-emulator/copyright",
            "usr/share/man/man1/corvane.1.gz", "usr/share/man/man1/nb-emulator.1.gz",
        ])
        self.assertEqual(os.readlink(root / "usr/lib/corvane/plugins/nimbrel"), "../../nimbrel/nimbrel")

    def test_the_plugin_depends_only_on_what_it_loads(self):
        found = depends(DEBS["nimbrel"])
        linked = owners(ROOTS["nimbrel"] / "usr/lib/nimbrel/nimbrel")
        self.assertLessEqual(set(found), linked | {"libcurl4"})
        simdjson = [name for name in linked if name.startswith("libsimdjson")]
        self.assertEqual(len(simdjson), 1, linked)
        self.assertTrue({"libc6", "libcurl4", simdjson[0], "libstdc++6"} <= set(found), found)
        # libcurl is opened on the first request: the oldest release with every option the code sets.
        self.assertEqual(found["libcurl4"], ">= 7.85.0")
        # simdjson is linked: the oldest version that has the symbols the plug-in uses (the
        # library's symbols file), whatever the builder has installed.
        self.assertRegex(found[simdjson[0]], r"^>= [0-9.]+$")

    def test_the_emulator_package_depends_on_the_plugin_and_its_own_libraries(self):
        found = depends(DEBS["nimbrel-emulator"])
        self.assertEqual(found["nimbrel"], "= 0.1.0")
        linked = owners(ROOTS["nimbrel-emulator"] / "usr/bin/nb-emulator")
        self.assertTrue(any(name.startswith("libssl") for name in linked), linked)
        self.assertTrue(any(name.startswith("libpugixml") for name in linked), linked)
        self.assertLessEqual(linked, set(found))

    def test_the_installed_plugin_answers_the_handshake_and_its_version(self):
        plugin = ROOTS["nimbrel"] / "usr/lib/nimbrel/nimbrel"
        installed = run(plugin, "SendMetadata", env=user_env())
        built = run(BUILD / "nimbrel", "SendMetadata", env=user_env())
        self.assertEqual((installed.returncode, installed.stderr), (0, ""))
        self.assertEqual(installed.stdout, built.stdout)
        self.assertIn('"Name":"nimbrel"', installed.stdout)
        version = run(plugin, "--version", env=user_env())
        self.assertEqual((version.returncode, version.stdout), (0, "nimbrel version 0.1.0\n"))

    def test_the_installed_host_finds_the_installed_plugin(self):
        result = run(BOTH / "usr/bin/corvane", "nb", "vs-list", "--help", env=user_env())
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertIn("--sortby value", result.stdout)
        listing = run(BOTH / "usr/bin/corvane", "help", env=user_env())
        self.assertIn("(plug-in nimbrel 0.1.0)", listing.stdout)

    def test_programs_are_stripped_with_the_debug_information_kept_aside(self):
        programs = {"nimbrel": ROOTS["nimbrel"] / "usr/lib/nimbrel/nimbrel",
                    "corvane": ROOTS["nimbrel-emulator"] / "usr/bin/corvane",
                    "nb-emulator": ROOTS["nimbrel-emulator"] / "usr/bin/nb-emulator"}
        for program, path in programs.items():
            with self.subTest(program=program):
                sections = run("readelf", "-S", "-W", path).stdout
                self.assertNotIn(".debug_info", sections)
                self.assertNotIn(".symtab", sections)
                self.assertIn(".gnu_debuglink", sections)
                self.assertTrue((BUILD / "debug" / (program + ".debug")).is_file())

    def test_the_packaged_programs_are_the_ones_the_suite_ran(self):
        # Stripping keeps the GNU build ID, which the linker computed over the whole program.
        programs = {BUILD / "nimbrel": ROOTS["nimbrel"] / "usr/lib/nimbrel/nimbrel",
                    BUILD / "bin/corvane": ROOTS["nimbrel-emulator"] / "usr/bin/corvane",
                    BUILD / "tools/emulator/nb-emulator": ROOTS["nimbrel-emulator"] / "usr/bin/nb-emulator"}
        for built, packaged in programs.items():
            with self.subTest(program=built.name):
                self.assertIsNotNone(build_id(built))
                self.assertEqual(build_id(packaged), build_id(built))

    def test_man_shows_the_installed_pages(self):
        for root, page in (("nimbrel", "nimbrel"), ("nimbrel-emulator", "corvane")):
            result = run("man", "--warnings", "-l", ROOTS[root] / f"usr/share/man/man1/{page}.1.gz",
                         env={**os.environ, "LC_ALL": "C.UTF-8", "MANWIDTH": "100"})
            self.assertEqual((result.returncode, result.stderr), (0, ""))
            self.assertIn("corvane nb vs-list" if page == "nimbrel" else "/usr/lib/corvane/plugins", result.stdout)

    def test_the_descriptions_read_as_debian_wants_them(self):
        for name, deb in DEBS.items():
            with self.subTest(package=name):
                description = run("dpkg-deb", "-f", deb, "Description").stdout
                self.assertNotIn(";", description)
                self.assertTrue(all(line.startswith(" ") for line in description.splitlines()[1:]), description)

    def test_lintian_finds_no_error_or_warning(self):
        self.assertIsNotNone(shutil.which("lintian"), "lintian is installed by scripts/bootstrap")
        result = run("lintian", "--pedantic", "--suppress-tags-from-file", SOURCE / "scripts/lintian-suppressed",
                     *DEBS.values())
        problems = [line for line in result.stdout.splitlines() if re.match(r"[EWP]: ", line)]
        self.assertEqual(problems, [], result.stdout)


if __name__ == "__main__":
    unittest.main()
