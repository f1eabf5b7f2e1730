#!/usr/bin/env python3.12
"""Checks the duplicate-code reports of one run over the whole of CPython's library
against the plain model in tests/pycheckers/similarities/dupcode_model.py (every pair, every couple).

    $(tools/find-python312) tools/dupcode_lib_check.py [path/to/vexorin]

Files that the program's parser skips (it says so on standard error) are left out of
the model too.  Exit status 1 when the reports differ.
"""
import os
import re
import subprocess
import sys
import tempfile
import time

if os.environ.get("PYTHONHASHSEED") != "0":
    os.execve(sys.executable, [sys.executable, *sys.argv], dict(os.environ, PYTHONHASHSEED="0"))

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "pycheckers", "similarities"))
import dupcode_model  # noqa: E402
from lib_corpus import library_files, run_env  # noqa: E402

SKIP_NOTE = re.compile(r"^vexorin: (.*) parses with CPython but not with .*; module skipped$")


def main():
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                             os.path.join(HERE, "..", "build", "vexorin"))
    lib, files = library_files()
    start = time.monotonic()
    with tempfile.TemporaryDirectory() as home:
        run = subprocess.run([binary, "--persistent=n", "--score=n", "--disable=all",
                              "--enable=R0801", *files], cwd=lib, capture_output=True,
                             env=run_env(home))
    program_time = time.monotonic() - start
    err = run.stderr.decode(errors="replace").splitlines()
    skipped = {SKIP_NOTE.match(l).group(1) for l in err if SKIP_NOTE.match(l)}
    got = dupcode_model.r0801_texts(run.stdout.decode(errors="replace"))

    start = time.monotonic()
    sets = []
    for f in files:
        if f in skipped or os.path.join(lib, f) in skipped:
            continue
        s = dupcode_model.line_set(os.path.join(lib, f))
        if s:
            sets.append(s)
    expected = dupcode_model.reports(sets)
    model_time = time.monotonic() - start

    print(f"{len(files)} files ({len(sets)} line sets, {len(skipped)} skipped by the parser): "
          f"{len(got)} reports in {program_time:.1f}s, model {len(expected)} in {model_time:.1f}s")
    if got == expected:
        print("identical")
        return 0
    for k, (a, b) in enumerate(zip(got, expected)):
        if a != b:
            print(f"first difference at report {k}:\n--- program\n{a}\n--- model\n{b}")
            break
    return 1


if __name__ == "__main__":
    sys.exit(main())
