#!/usr/bin/env python3
"""The layering of the code, checked on its includes.

The libraries link only downwards (plugin -> api -> sdk), so an include that
reaches the wrong way either fails to link or drags a layer into one that
must not know it. This reads every include under src/ and tools/ and fails,
naming file, line and rule, on each one that breaks a rule. Includes are
written from src/ (never climbing with ".."), so each names its module.

Usage: include_rules.py [ROOT]   (ROOT defaults to the source tree this file is in)
"""

import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')

# The console half of sdk (terminal output and the command line) is a library of
# its own that only the plug-in side links.
CONSOLE = ("sdk/terminal/", "sdk/cli/")
TRANSPORTS = ("api/session/rest_transport.h", "api/session/xmlrpc_transport.h")
OUR_LAYERS = ("sdk/", "api/", "plugin/")
# The headers of vector instructions, which only the byte kernel uses.
INTRINSICS = ("emmintrin.h", "immintrin.h", "xmmintrin.h", "pmmintrin.h", "tmmintrin.h", "smmintrin.h",
              "nmmintrin.h", "x86intrin.h", "arm_neon.h")

# (the folder the rule covers, folders it leaves out, what it may not include, why)
RULES = [
    ("src/sdk/", (), ("api/", "plugin/"), "sdk includes nothing of api or plugin"),
    ("src/sdk/", CONSOLE, CONSOLE, "sdk outside terminal and cli includes neither"),
    ("src/api/", (), ("plugin/",) + CONSOLE, "api includes nothing of plugin, sdk/terminal or sdk/cli"),
    ("src/plugin/commands/", (), TRANSPORTS, "commands reach the transports only through api/services"),
    ("src/", ("sdk/bytes/",), INTRINSICS, "vector instructions are used only in sdk/bytes"),
    ("tools/emulator/", (), OUR_LAYERS, "the emulator includes nothing of src/"),
    ("tools/corvane/", (), OUR_LAYERS, "corvane includes nothing of src/"),
]


def breaks(root: pathlib.Path):
    for folder, exempt, banned, why in RULES:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            relative = path.relative_to(root).as_posix()
            if any(relative.startswith("src/" + e) for e in exempt):
                continue
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                included = match.group(1)
                climbs = included.startswith("../") or "/../" in included or "src/" in included
                if climbs:
                    yield f"{relative}:{number}: includes \"{included}\": climbs out of its folder; name it from src/"
                elif included.startswith(banned):
                    yield f"{relative}:{number}: includes \"{included}\": {why}"


def main() -> int:
    root = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    if not (root / "src/sdk").is_dir():
        print(f"no source tree at {root}")
        return 1
    found = list(breaks(root))
    for line in found:
        print(line)
    print(f"include rules: {len(found)} broken")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
