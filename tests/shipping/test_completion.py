#!/usr/bin/env python3
"""The bash completion of "corvane nb", driven as bash drives it: COMP_WORDS and
COMP_CWORD set, the completion function called, COMPREPLY read."""
import os
import pathlib
import shlex
import shutil
import subprocess
import unittest

BUILD = pathlib.Path(os.environ.get("NB_BUILD_DIR", pathlib.Path(__file__).parents[2] / "build"))
BASH = BUILD / "share" / "bash-completion" / "completions" / "corvane"
ZSH = BUILD / "share" / "zsh" / "vendor-completions" / "_corvane"


def complete(line):
    """The completions bash offers for line, the cursor at its end (a trailing blank starts a new word)."""
    words = line.split(" ")
    script = (f"source {shlex.quote(str(BASH))}\n"
              f"COMP_WORDS=({' '.join(shlex.quote(w) for w in words)})\n"
              f"COMP_CWORD={len(words) - 1}\n"
              f"COMP_LINE={shlex.quote(line)}\nCOMP_POINT=${{#COMP_LINE}}\n"
              "_corvane corvane \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"\n"
              "printf '%s\\n' \"${COMPREPLY[@]}\"\n")
    result = subprocess.run(["bash", "--norc", "--noprofile", "-c", script], capture_output=True, text=True)
    if result.returncode != 0 or result.stderr:
        raise AssertionError(f"bash failed for {line!r}: {result.stderr}")
    return sorted(w for w in result.stdout.split("\n") if w)


class BashCompletion(unittest.TestCase):
    CASES = [
        ("corvane n", ["nb"]),
        ("corvane nb vs-l", ["vs-list"]),
        ("corvane nb vs-re", ["vs-ready", "vs-reboot", "vs-reload", "vs-rescue", "vs-resume"]),
        ("corvane nb image-list --p", ["--private", "--public"]),
        ("corvane nb vs-list --sort", ["--sortby"]),
        ("corvane nb vs-list --sortby p", ["primary_ip"]),
        ("corvane nb vs-list -d dal10 --sortby ", ["backend_ip", "cpu", "datacenter", "domain", "hostname", "id",
                                                    "memory", "primary_ip"]),
        ("corvane nb vs-list --columns p", ["power_state", "primary_ip"]),
        ("corvane nb vs-create --billing ", ["hourly", "monthly"]),
        ("corvane nb vs-list --sortby cpu --output ", ["json", "table"]),
        ("corvane nb vs-credentials 100000001 --output j", ["json"]),
        ("corvane nb vs-options --", ["--help", "--output"]),
        ("corvane nb vs-edit 100000001 --public-speed 1", ["10", "100", "1000", "10000"]),
        ("corvane nb vs-power-off 100000001 --", ["--force", "--hard", "--help", "--output", "--soft"]),
        ("corvane nb vs-upgrade -", ["--cpu", "--force", "--help", "--memory", "--network", "--output", "--private",
                                    "-c", "-f", "-m"]),
        ("corvane nb vs-create -H web09 --output ", ["json", "table"]),
        # No fixed list: left to the shell, which offers file names.
        ("corvane nb vs-list --hostname ", []),
        ("corvane nb vs-create -F ", []),
        # Not our namespace.
        ("corvane other --", []),
    ]

    def test_completions(self):
        for line, expected in self.CASES:
            with self.subTest(line=line):
                self.assertEqual(complete(line), expected)

    def test_is_bound_to_corvane_with_file_names_as_fallback(self):
        result = subprocess.run(["bash", "--norc", "--noprofile", "-c", f"source {shlex.quote(str(BASH))}; complete -p corvane"],
                                capture_output=True, text=True)
        self.assertEqual(result.stdout, "complete -o default -F _corvane corvane\n")

    def test_every_command_is_offered(self):
        commands = complete("corvane nb ")
        self.assertEqual(len(commands), 20)
        self.assertIn("config", commands)
        self.assertIn("vs-dns-sync", commands)


class ZshCompletion(unittest.TestCase):
    def test_parses(self):
        self.assertIsNotNone(shutil.which("zsh"), "zsh is installed by scripts/bootstrap")
        result = subprocess.run(["zsh", "-n", str(ZSH)], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stderr), (0, ""))


if __name__ == "__main__":
    unittest.main()
