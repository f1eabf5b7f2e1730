#!/usr/bin/env python3
"""Speed and memory of whole runs over CPython 3.12's library, side by side in one run.

Every measured program runs as a child of this script over the same sorted file list:
CPython's ast.parse, pyflakes (the Debian package, run on the same interpreter), and
vexorin's parse phase alone (stopped by VEXORIN_PARSE_ONLY) with nothing but parse and build and
with the raw-line and token checkers, its whole run with only the syntax-error message, and its
whole run with every message enabled at -j 1 and -j 8.  The figures to quote
are the ratios against ast.parse and the peak resident memory against the source size;
absolute times depend on the machine.

Usage: bench/speed_lib.py [--only=parse] [--repeat=N] [path/to/vexorin]

--only=parse measures ast.parse and the two parse-phase runs alone (about half a minute),
leaving out pyflakes and the whole runs.
--repeat=N measures every program N times, in rounds that each run every program once,
and keeps each program's fastest run: on a virtual machine whose speed drifts from minute
to minute, one run of each compares programs measured minutes apart.  Each round starts
one program further on, so that no program always follows the same one: such a machine
can hand the memory a process freed back to its host, and the next process to take it
pays to fault it in again.
"""
import os
import subprocess
import sys
import sysconfig
import tempfile
import time

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEBIAN_DIST = "/usr/lib/python3/dist-packages"
# The checkers that run in the parse phase, on the text, tokens or raw bytes of a file.
RAW_AND_TOKEN_CHECKERS = "format,miscellaneous,unicode_checker,spelling"

AST_CHILD = """
import ast, sys
for path in sys.stdin.read().splitlines():
    with open(path, "rb") as f:
        source = f.read()
    try:
        ast.parse(source, path)
    except (SyntaxError, ValueError):
        pass
"""

PYFLAKES_CHILD = """
import sys, warnings
warnings.simplefilter("ignore")
sys.path.append(%r)
from pyflakes import api, reporter
class Quiet(reporter.Reporter):
    def __init__(self):
        pass
    def unexpectedError(self, *a):
        pass
    def syntaxError(self, *a):
        pass
    def flake(self, *a):
        pass
quiet = Quiet()
for path in sys.stdin.read().splitlines():
    with open(path, "rb") as f:
        source = f.read()
    try:
        api.check(source, path, quiet)
    except Exception:
        pass
""" % DEBIAN_DIST


def library_files():
    lib = sysconfig.get_paths()["stdlib"]
    found = []
    for root, dirs, files in os.walk(lib):
        dirs[:] = sorted(d for d in dirs if d != "site-packages")
        found += [os.path.join(root, f) for f in sorted(files) if f.endswith(".py")]
    return lib, found


def measure(argv, stdin_text, env, cwd, extra_env=None):
    """(seconds, peak resident bytes, exit code, standard error) of one child process."""
    start = time.monotonic()
    proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, env={**env, **(extra_env or {})}, cwd=cwd)
    if stdin_text is not None:
        proc.stdin.write(stdin_text.encode())
    proc.stdin.close()
    err = proc.stderr.read().decode(errors="replace")
    _, status, usage = os.wait4(proc.pid, 0)
    return (time.monotonic() - start, usage.ru_maxrss * 1024,
            os.waitstatus_to_exitcode(status), err)


def phase_times(stderr):
    """The run's phase-timing lines: name -> seconds since the run began."""
    found = {}
    for line in stderr.splitlines():
        if line.startswith("[phase] ") and line.endswith("s"):
            name, _, seconds = line[len("[phase] "):].rpartition(" ")
            try:
                found[name.strip()] = float(seconds[:-1])
            except ValueError:
                pass
    return found


def main():
    if sys.version_info[:2] != (3, 12):
        # The library and ast.parse measured must be CPython 3.12's.
        py = subprocess.run([os.path.join(HERE, "tools", "find-python312")], check=True,
                            capture_output=True, text=True).stdout.strip()
        os.execv(py, [py, *sys.argv])
    args = sys.argv[1:]
    parse_only_rows = "--only=parse" in args
    args = [a for a in args if a != "--only=parse"]
    repeat = 1
    for a in [a for a in args if a.startswith("--repeat=")]:
        try:
            repeat = int(a[len("--repeat="):])
        except ValueError:
            repeat = 0
        if repeat < 1:
            sys.exit("vexorin: speed_lib.py: --repeat wants a whole number above 0, not " +
                     repr(a[len("--repeat="):]))
        args.remove(a)
    if any(a.startswith("--") for a in args):
        sys.exit("vexorin: speed_lib.py: unknown option " +
                 next(a for a in args if a.startswith("--")))
    binary = os.path.realpath(args[0] if args else os.path.join(HERE, "build", "vexorin"))
    lib, files = library_files()
    source_bytes = sum(os.path.getsize(p) for p in files)
    listing = "\n".join(files) + "\n"
    python = sys.executable
    with tempfile.TemporaryDirectory() as home:
        env = {k: v for k, v in os.environ.items() if not k.startswith("VEXORIN_")}
        env.update(TEVLORHOME=home, HOME=home)
        # vexorin's child processes run on the interpreter the other rows run on: left to
        # find "python3" on PATH, they may start another version, or a shell wrapper whose
        # own start-up costs more than parsing a hundred files.
        vexorin_env = dict(env, VEXORIN_PYTHON=python)
        rel = [os.path.relpath(p, lib) for p in files]

        def vexorin(jobs, *options, parse_only=False):
            extra = {"VEXORIN_PHASE_TIMING": "1"}
            if parse_only:
                # The run stops after the parse phase: read, decode, parse and build
                # every file (and run the raw and token checkers it is asked for).
                extra["VEXORIN_PARSE_ONLY"] = "1"
            return measure([binary, "-j", str(jobs), "--persistent=n", "--score=n", *options,
                            *rel], None, vexorin_env, lib, extra)

        programs = [("CPython ast.parse",
                     lambda: measure([python, "-c", AST_CHILD], listing, env, lib))]
        if not parse_only_rows:
            programs.append(("pyflakes",
                             lambda: measure([python, "-c", PYFLAKES_CHILD], listing, env, lib)))
        programs += [
            ("vexorin -j 1, parse phase: parse and build",
             lambda: vexorin(1, "--disable=all", "--enable=E0001", parse_only=True)),
            ("vexorin -j 1, parse phase: raw and token checkers",
             lambda: vexorin(1, "--disable=all", "--enable=" + RAW_AND_TOKEN_CHECKERS,
                             parse_only=True)),
        ]
        if not parse_only_rows:
            programs += [
                ("vexorin -j 1, whole run, syntax errors only",
                 lambda: vexorin(1, "--disable=all", "--enable=E0001")),
                ("vexorin -j 1, every message", lambda: vexorin(1, "--enable=all")),
                ("vexorin -j 8, every message", lambda: vexorin(8, "--enable=all")),
            ]
        best = {}
        for round_ in range(repeat):
            start = round_ % len(programs)
            for name, run in programs[start:] + programs[:start]:
                result = run()
                if name not in best or result[0] < best[name][0]:
                    best[name] = result
        runs = [(name, best[name]) for name, _ in programs]
    rows = dict(runs)
    base = rows["CPython ast.parse"][0]
    flakes = rows["pyflakes"][0] if "pyflakes" in rows else None
    print(f"{len(files)} files, {source_bytes / 2**20:.1f} MiB of source"
          + (f", fastest of {repeat} rounds" if repeat > 1 else ""))
    print(f"{'run':50} {'seconds':>8} {'vs ast.parse':>13} {'vs pyflakes':>12} {'peak MiB':>9} "
          f"{'peak/source':>11} exit")
    for name, (seconds, peak, code, _) in runs:
        vs_flakes = f"{flakes / seconds:11.2f}x" if flakes else f"{'-':>12}"
        print(f"{name:50} {seconds:8.2f} {base / seconds:12.2f}x {vs_flakes} "
              f"{peak / 2**20:9.1f} {peak / source_bytes:10.1f}x {code:4}")
    parse_build = rows["vexorin -j 1, parse phase: parse and build"]
    raw_token = rows["vexorin -j 1, parse phase: raw and token checkers"]
    targets = [
        ("parse and build >= 5x ast.parse", base / parse_build[0] >= 5),
        ("parse phase with raw and token checkers >= 4x ast.parse", base / raw_token[0] >= 4),
        ("parse phase peak <= 10x source", parse_build[1] <= 10 * source_bytes),
    ]
    every = rows.get("vexorin -j 1, every message")
    # Where the time of the serial run with every message goes.
    phases = phase_times(every[3]) if every else {}
    if {"parse", "engine-boot", "phase2"} <= phases.keys():
        total = every[0]
        shares = [("discovery and parse phase", phases["parse"]),
                  ("phase 1: build every module", phases["engine-boot"] - phases["parse"]),
                  ("phase 2: check every module", phases["phase2"] - phases["engine-boot"])]
        print("every message at -j 1, by phase:")
        for name, seconds in shares:
            print(f"  {name:32} {seconds:8.2f} s {100 * seconds / total:5.1f}%")
    if every:
        targets += [
            ("every message at -j 1 >= 3x pyflakes", flakes / every[0] >= 3),
            ("every message at -j 1 peak <= 560 MiB", every[1] <= 560 * 2**20),
        ]
    for name, met in targets:
        print(f"target {name}: {'met' if met else 'missed'}")

if __name__ == "__main__":
    main()
