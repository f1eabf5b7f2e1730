#!/usr/bin/env python3
"""How the time of a run grows with the length of a message list in its configuration file.

Each row writes a configuration file whose `disable` list holds n entries (one in ten a
name no message has, which the run reports under "Command line"), at n, 2n and 4n, and
runs vexorin with it on a one-line module.  It prints the wall time and the CPU time of
the run and of every child process it started (this script adopts them), and their
ratios per doubling: linear work costs about 2 per doubling, quadratic work about 4.

Usage: bench/config_growth.py [path/to/vexorin] [--rows NAME,...] [--scale F]
"""
import argparse
import ctypes
import os
import resource
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checker_growth import HERE, find_python  # noqa: E402

NAMES = ("W0611", "C0114", "unused-import", "R0801", "missing-docstring")
PR_SET_CHILD_SUBREAPER = 36


def entries(n):
    return [NAMES[i % len(NAMES)] if i % 10 else f"no-such-message-{i}" for i in range(n)]


def ini_one_line(n):
    return ".tevlorrc", "[MESSAGES CONTROL]\ndisable=" + ",".join(entries(n)) + "\n"


def ini_one_per_line(n):
    return ".tevlorrc", "[MESSAGES CONTROL]\ndisable=\n" + "".join(f"    {e},\n" for e in entries(n))


def toml_list(n):
    return "pyproject.toml", ("[tool.tevlor.'messages control']\ndisable = ["
                              + ", ".join(f'"{e}"' for e in entries(n)) + "]\n")


# (name, generator of (file name, content), n of the first run)
ROWS = [
    ("ini_one_line", ini_one_line, 125000),
    ("ini_one_per_line", ini_one_per_line, 125000),
    ("toml_list", toml_list, 125000),
]


def children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def reap_adopted():
    """Waits for the children the run left behind, which came to this process."""
    while True:
        try:
            os.wait()
        except ChildProcessError:
            return


def timed_run(vexorin, workdir, env):
    before = children_cpu()
    start = time.perf_counter()
    subprocess.run([vexorin, "--persistent=n", "ok.py"], cwd=workdir, env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    reap_adopted()
    return time.perf_counter() - start, children_cpu() - before


def ratios(values):
    return " x".join(f"{b / a:5.2f}" if a > 0 else "    -" for a, b in zip(values, values[1:]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("vexorin", nargs="?", default=os.path.join(HERE, "build", "vexorin"))
    parser.add_argument("--rows", help="comma-separated row names (default: every row)")
    parser.add_argument("--scale", type=float, default=1.0, help="factor on every first n")
    args = parser.parse_args()
    chosen = [r for r in ROWS if not args.rows or r[0] in args.rows.split(",")]
    if not chosen:
        sys.exit("config_growth: no such row")
    # The run's children (the start-up driver) outlive it by a moment: adopt them, so
    # that their time counts.
    ctypes.CDLL(None).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    env = dict(os.environ, VEXORIN_PYTHON=find_python())
    env.pop("VEXORIN_PYENV_JSON", None)
    vexorin = os.path.abspath(args.vexorin)
    for name, generate, base in chosen:
        first = max(1, round(base * args.scale))
        walls, cpus, cells = [], [], []
        for n in (first, 2 * first, 4 * first):
            with tempfile.TemporaryDirectory(prefix="config_growth_") as workdir:
                file_name, content = generate(n)
                with open(os.path.join(workdir, file_name), "w") as f:
                    f.write(content)
                with open(os.path.join(workdir, "ok.py"), "w") as f:
                    f.write("x = 1\n")
                wall, cpu = timed_run(vexorin, workdir, env)
            walls.append(wall)
            cpus.append(cpu)
            cells.append(f"n={n:<7} {wall:7.2f}s wall {cpu:7.2f}s cpu")
        print(f"{name:18} " + "  ".join(cells) + "   wall x" + ratios(walls) + "   cpu x"
              + ratios(cpus), flush=True)


if __name__ == "__main__":
    main()
