#!/usr/bin/env python3
"""The manual pages as man shows them: they render without a warning, and nimbrel(1)
holds every command and option of the handshake and every environment variable that
the program reads."""
import json
import os
import pathlib
import re
import subprocess
import unittest

BUILD = pathlib.Path(os.environ.get("NB_BUILD_DIR", pathlib.Path(__file__).parents[2] / "build"))
SOURCE = pathlib.Path(__file__).resolve().parents[2]
MAN = BUILD / "share" / "man" / "man1"


def render(page, *command):
    return subprocess.run([*command, str(page)], capture_output=True, text=True, env={**os.environ, "LC_ALL": "C.UTF-8"})


class ManPages(unittest.TestCase):
    def test_render_without_warnings(self):
        for page in ("nimbrel.1", "corvane.1", "nb-emulator.1"):
            for command in (["groff", "-man", "-Tutf8", "-ww", "-z"], ["man", "--warnings", "-E", "UTF-8", "-l"]):
                with self.subTest(page=page, command=command[0]):
                    result = render(MAN / page, *command)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stderr, "")

    def rendered(self, page):
        result = subprocess.run(["man", "-l", str(MAN / page)], capture_output=True, text=True,
                                env={**os.environ, "LC_ALL": "C.UTF-8", "MANWIDTH": "200", "MAN_KEEP_FORMATTING": ""})
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def test_nimbrel_page_holds_every_command_and_option_of_the_handshake(self):
        metadata = json.loads(subprocess.run([str(BUILD / "nimbrel"), "SendMetadata"], capture_output=True,
                                             text=True, check=True).stdout)
        text = self.rendered("nimbrel.1")
        commands = text.split("\nCOMMANDS", 1)[1].split("\nFILTERS\n", 1)[0]
        sections = re.split(r"\n   (?=[a-z][a-z-]+\n)", commands)
        by_name = {section.split("\n", 1)[0]: section for section in sections[1:]}
        self.assertEqual(sorted(by_name), sorted(c["Name"] for c in metadata["Commands"]))
        for command in metadata["Commands"]:
            section = by_name[command["Name"]]
            self.assertIn(command["Usage"], section)
            self.assertIn("corvane nb " + command["Name"], section.split(command["Usage"], 1)[1])
            for flag in command["Flags"]:
                for name in flag["Name"].split(","):
                    name = name.strip()
                    self.assertIn(("-" if len(name) == 1 else "--") + name, section, command["Name"])

    def test_nimbrel_page_names_every_environment_variable_the_program_reads(self):
        names = set()
        for path in (SOURCE / "src").rglob("*.cpp"):
            names.update(re.findall(r'"((?:NB|NIMBREL|CORVANE|CF)_[A-Z_]+)"', path.read_text(encoding="utf-8")))
        self.assertIn("NB_API_KEY", names)
        environment = self.rendered("nimbrel.1").split("\nENVIRONMENT\n", 1)[1].split("\nFILES\n", 1)[0]
        for name in sorted(names):
            self.assertIn(name, environment)

    def test_emulator_page_holds_its_options_faults_and_users(self):
        text = self.rendered("nb-emulator.1")
        help_text = subprocess.run([str(BUILD / "tools" / "emulator" / "nb-emulator"), "--help"],
                                   capture_output=True, text=True, check=True).stdout
        for option in re.findall(r"^  (--[a-z-]+)", help_text, re.M):
            self.assertIn(option, text)
        faults = text.split("\nFAULT SWITCHES\n", 1)[1].split("\nSEEDED USERS\n", 1)[0]
        for member in ("latencyMs", "errorRate", "htmlRate", "malformedRate", "truncateRate", "dropRate",
                       "bareSingle"):
            self.assertIn(member, faults)
        users = text.split("\nSEEDED USERS\n", 1)[1]
        for line in ("demo", "id 7001, portal password Demo-Portal-2024!",
                     "5f0e1b7c0a3d4e9f8b2c6d1a7e3f9b0c4d8a2e6f1b5c9d3a7e0f4b8c2d6a1e5f", "keyless", "ops"):
            self.assertIn(line, users)


if __name__ == "__main__":
    unittest.main()
