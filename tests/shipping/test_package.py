#!/usr/bin/env python3
"""The Debian package as a user gets it: made with cpack from the build, unpacked into a
throw-away root, and its nimbrel run from there."""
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


def make_package():
    result = run("cpack", "-G", "DEB", "--config", BUILD / "CPackConfig.cmake", "-B", WORK / "out")
    if result.returncode != 0:
        raise AssertionError("cpack failed:\n" + result.stdout + result.stderr)
    (deb,) = (WORK / "out").glob("nimbrel_*_amd64.deb")
    root = WORK / "root"
    subprocess.run(["dpkg-deb", "-x", str(deb), str(root)], check=True)
    return deb, root


DEB, ROOT = make_package()


class Package(unittest.TestCase):
    def test_installed_nimbrel_answers_the_handshake_and_its_version(self):
        env = {"HOME": str(WORK / "home"), "PATH": "/usr/bin:/bin"}
        installed = run(ROOT / "usr/bin/nimbrel", "SendMetadata", env=env)
        built = run(BUILD / "nimbrel", "SendMetadata", env=env)
        self.assertEqual((installed.returncode, installed.stderr), (0, ""))
        self.assertEqual(installed.stdout, built.stdout)
        self.assertIn('"Name":"nimbrel"', installed.stdout)
        version = run(ROOT / "usr/bin/nimbrel", "--version", env=env)
        self.assertEqual((version.returncode, version.stdout), (0, "nimbrel version 0.1.0\n"))

    def test_installed_corvane_runs_the_installed_plugin(self):
        env = {"HOME": str(WORK / "home"), "PATH": "/usr/bin:/bin", "CORVANE_COLOR": "false"}
        result = run(ROOT / "usr/bin/corvane", "nb", "vs-list", "--help", env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("--sortby value", result.stdout)

    def test_holds_the_executables_stripped_pages_and_completions_but_no_debug_information(self):
        files = sorted(str(p.relative_to(ROOT)) for p in ROOT.rglob("*") if p.is_file())
        self.assertEqual(files, [
            "usr/bin/corvane", "usr/bin/nb-emulator", "usr/bin/nimbrel",
            "usr/share/bash-completion/completions/corvane",
            "usr/share/doc/nimbrel/changelog.gz", "usr/share/doc/nimbrel/copyright",
            "usr/share/man/man1/corvane.1.gz", "usr/share/man/man1/nb-emulator.1.gz", "usr/share/man/man1/nimbrel.1.gz",
            "usr/share/zsh/vendor-completions/_corvane",
        ])
        for program in ("nimbrel", "corvane", "nb-emulator"):
            with self.subTest(program=program):
                sections = run("readelf", "-S", "-W", ROOT / "usr/bin" / program).stdout
                self.assertNotIn(".debug_info", sections)
                self.assertNotIn(".symtab", sections)
                self.assertIn(".gnu_debuglink", sections)
                self.assertTrue((BUILD / "debug" / (program + ".debug")).is_file())

    def test_man_shows_the_installed_page(self):
        result = run("man", "--warnings", "-l", ROOT / "usr/share/man/man1/nimbrel.1.gz",
                     env={**os.environ, "LC_ALL": "C.UTF-8", "MANWIDTH": "100"})
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertIn("corvane nb vs-list", result.stdout)

    def test_depends_on_the_libraries_it_opens_at_run_time(self):
        depends = run("dpkg-deb", "-f", DEB, "Depends").stdout
        # The libraries by the file names the loaders open (kFileName).
        for loader in ("curl_loader/curl_loader.cpp", "simdjson_loader/simdjson_loader.cpp"):
            library = re.search(r'kFileName = "([^"]+)"', (SOURCE / "src/sdk" / loader).read_text()).group(1)
            owner = run("dpkg-query", "-S", "*/" + library).stdout
            package = owner.split(":")[0].split(",")[0]
            version = run("dpkg-query", "-W", "-f=${Version}", package).stdout
            upstream = version.rsplit("-", 1)[0]
            with self.subTest(library=library):
                self.assertIn(f"{package} (>= {upstream})", depends)
        self.assertIn("libc6", depends)

    def test_lintian_finds_no_error_or_warning(self):
        self.assertIsNotNone(shutil.which("lintian"), "lintian is installed by scripts/bootstrap")
        result = run("lintian", "--suppress-tags-from-file", SOURCE / "scripts/lintian-suppressed", DEB)
        problems = [line for line in result.stdout.splitlines() if re.match(r"[EW]: ", line)]
        self.assertEqual(problems, [], result.stdout)


if __name__ == "__main__":
    unittest.main()
