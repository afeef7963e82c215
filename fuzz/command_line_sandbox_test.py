#!/usr/bin/env python3
"""The command-line fuzz target touches nothing outside a folder of its own.

Replays the target's seeds and inputs whose paths point out of the current
folder (absolute, "..", in every spelling the command line takes), from an
empty working folder with TMPDIR and HOME in a scratch tree, and fails naming
every file or folder that the run left in that tree.

Usage: command_line_sandbox_test.py TARGET CORPUS
"""

import os
import pathlib
import subprocess
import sys
import tempfile

ORDER = ["vs-create", "-H", "web1", "-D", "example.com", "-c", "1", "-m", "1024", "-d", "dal10", "-o",
         "CENTOS_LATEST"]


def escapes(outside: pathlib.Path):
    """Command lines whose paths leave the working folder: name -> words."""
    absolute = str(outside / "absolute.json")
    return {
        "export-absolute": ORDER + ["--export", absolute, "-f"],
        "export-equals-absolute": ORDER + ["--export=" + absolute],
        "export-one-dash-absolute": ORDER + ["-export=" + absolute],
        "export-after-positional": ["vs-create", "1", "--export", absolute] + ORDER[1:],
        "export-parent": ORDER + ["--export", "../../parent.json"],
        "export-equals-parent": ORDER + ["--export=../../../parent-equals.json"],
        "export-through-parent": ORDER + ["--export", "sub/../../../through.json"],
        "export-parent-itself": ORDER + ["--export", ".."],
        "export-equals-parent-itself": ORDER + ["--export=.."],
        "template-absolute": ["vs-create", "-t", absolute],
        "userfile-parent": ["vs-edit", "1", "-F", "../../user-data"],
        "config-home": ["config", "--list"],
        "export-inside": ORDER + ["--export", "inside.json"],
    }


def main() -> int:
    target, corpus = (os.path.abspath(arg) for arg in sys.argv[1:3])
    with tempfile.TemporaryDirectory(prefix="nb-sandbox-test-") as scratch:
        root = pathlib.Path(scratch)
        inputs, work, tmp, home = root / "inputs", root / "work" / "here", root / "tmp", root / "home"
        for folder in (inputs, work, tmp, home):
            folder.mkdir(parents=True)
        expected = {inputs, work, work.parent, tmp, home}
        for name, words in escapes(root).items():
            path = inputs / name
            path.write_bytes(b"\0".join(word.encode() for word in words))
            expected.add(path)

        env = dict(os.environ, TMPDIR=str(tmp), HOME=str(home))
        for name in ("CORVANE_HOME", "CF_HOME"):
            env.pop(name, None)
        run = subprocess.run([target, corpus, str(inputs)], cwd=work, env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=240)
        left = sorted(str(p.relative_to(root)) for p in root.rglob("*") if p not in expected)
        if run.returncode != 0:
            print(run.stdout.decode(errors="replace")[-4000:])
            print(f"{target} ended with status {run.returncode}")
            return 1
        for path in left:
            print(f"left outside the target's own folder: {root / path}")
        print(f"command-line sandbox: {len(left)} paths left outside")
        return 1 if left else 0


if __name__ == "__main__":
    sys.exit(main())
