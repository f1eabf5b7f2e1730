#!/usr/bin/env python3
"""How the time of a whole run grows with the size of one large ordinary module.

Each row generates one file of n statements (or keys, characters, classes) of a
kind that generated code is full of, at n, 2n and 4n, and runs vexorin on it with
every message enabled (or the row's own options) at -j 1.  It prints the wall time
and peak memory of each run and their ratios per doubling: linear work costs about 2
per doubling, quadratic work about 4.
The f-string and class-lattice rows grow their values exponentially with n; their
figures to read are the absolute times at the largest n.  The import-ring row lints a
package of n modules rather than one file.

Usage: bench/checker_growth.py [path/to/vexorin] [--rows NAME,...] [--scale F]
                               [--timeout SECONDS]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def module_constants(n):
    return "".join(f"v{i} = {i}\n" for i in range(n))


def rebound_name(n):
    return "v = 0\n" * n


def function_locals(n):
    return "def f():\n" + "".join(f"    v{i} = {i}\n" for i in range(n))


def dict_keys(n):
    return "MAP = {" + ", ".join(f"'k{i}': {i}" for i in range(n)) + "}\n"


def statements_on_one_line(n):
    return "pass; " * (n - 1) + "pass\n"


def call_statements(n):
    return "print(1)\n" * n


def zero_width_spaces(n):
    return "x = '" + "\u200b" * n + "'\n"


def doubling_fstrings(n):
    lines = ["s0 = 'ab'\n"]
    lines += [f"s{i} = f'{{s{i - 1}}}{{s{i - 1}}}'\n" for i in range(1, n)]
    return "".join(lines)


def rebound_from_itself(n):
    return "x = 'a'\n" + "".join(f"x += '{i % 10}'\n" for i in range(n))


def rebound_by_addition(n):
    return "x = 'a'\n" + "".join(f"x = x + '{i % 10}'\n" for i in range(n))


def rebound_in_function(n):
    return ("def build():\n    x = 'a'\n" + "".join(f"    x = x + '{i % 10}'\n" for i in range(n))
            + "    return x\n")


def outer_name_in_function(n):
    return "import os\n\ndef run(obj):\n" + "    len(os)\n" * n + "    return obj\n"


def appends_in_function(n):
    """One function of n calls on a local and an outer function, each with a keyword."""
    return ("def helper(i, s, key=None):\n    return i\n\n\ndef run(i):\n    total = []\n"
            + "    total.append(helper(i, 'x', key=i))\n" * n + "    return total\n")


def elif_chains(n):
    """n functions, each an if with a 50-way elif chain."""
    arms = "".join(f"    elif x == {k}:\n        return {k}\n" for k in range(1, 50))
    return "".join(f"def f{i}(x):\n    if x == 0:\n        return 0\n{arms}" for i in range(n))


def class_chain_three_bases(n):
    lines = ["class C0:\n    pass\n", "class C1(C0):\n    pass\n", "class C2(C1, C0):\n    pass\n"]
    lines += [f"class C{i}(C{i - 1}, C{i - 2}, C{i - 3}):\n    pass\n" for i in range(3, n)]
    return "".join(lines)


def many_imports(n):
    return "".join(f"import os as m_{i}\n" for i in range(n))


def import_from_names(n):
    """One `from` statement of n names that the module has, each under its own alias."""
    return "from os import (" + ", ".join(f"path as p{i}" for i in range(n)) + ")\n"


def import_from_missing_names(n):
    """One `from` statement of n names that the module lacks, each under its own alias."""
    return "from os import (" + ", ".join(f"nope{i} as p{i}" for i in range(n)) + ")\n"


def import_ring(n):
    """A package of n modules, each importing the next: one cycle through all of them."""
    files = {"ring/__init__.py": ""}
    for i in range(n):
        files[f"ring/m{i}.py"] = f"from . import m{(i + 1) % n}\n"
    return files


def fstring_fields(n):
    """One f-string of n replacement fields, each a value that is no constant."""
    return "import sys\nX = f'" + "{sys.argv}" * n + "'\n"


def with_items(n):
    """One with statement of n context managers, each an undefined name called."""
    return "def f():\n    with " + ", ".join(f"c{i}()" for i in range(n)) + ":\n        pass\n"


def class_lattice(n):
    lines = ["class A0:\n    pass\n", "class B0:\n    pass\n"]
    for i in range(1, n):
        for name in ("A", "B"):
            lines.append(f"class {name}{i}(A{i - 1}, B{i - 1}):\n    pass\n")
    lines.append(f"A{n - 1}().zz\n")
    return "".join(lines)


# (name, generator, n of the first run[, vexorin options instead of --enable=all])
ROWS = [
    ("module_constants", module_constants, 2500),
    ("rebound_name", rebound_name, 2500),
    ("function_locals", function_locals, 5000),
    ("dict_keys", dict_keys, 20000),
    ("statements_on_one_line", statements_on_one_line, 50000),
    ("call_statements", call_statements, 50000),
    ("zero_width_spaces", zero_width_spaces, 100000),
    ("doubling_fstrings", doubling_fstrings, 8),
    ("class_lattice", class_lattice, 30),
    ("rebound_from_itself", rebound_from_itself, 2000),
    ("rebound_by_addition", rebound_by_addition, 2000),
    ("rebound_in_function", rebound_in_function, 2000),
    ("outer_name_in_function", outer_name_in_function, 10000),
    ("appends_in_function", appends_in_function, 25000),
    ("elif_chains", elif_chains, 480),
    ("class_chain_three_bases", class_chain_three_bases, 120),
    ("many_imports", many_imports, 100000),
    ("import_from_names", import_from_names, 4000),
    ("import_from_missing_names", import_from_missing_names, 4000),
    ("import_ring", import_ring, 5000),
    ("fstring_fields", fstring_fields, 8000, ["--disable=all", "--enable=C0103"]),
    ("with_items", with_items, 1000),
]


def find_python():
    if os.environ.get("VEXORIN_PYTHON"):
        return os.environ["VEXORIN_PYTHON"]
    out = subprocess.run([os.path.join(HERE, "tools", "find-python312")],
                         capture_output=True, text=True, check=True)
    return out.stdout.strip()


def timed_run(vexorin, options, path, workdir, env, timeout):
    """Seconds and peak resident megabytes of one run, or None when it did not end
    within the timeout."""
    start = time.perf_counter()
    proc = subprocess.Popen([vexorin, *options, "--jobs=1", path], cwd=workdir, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    killed = threading.Event()
    timer = threading.Timer(timeout, lambda: (killed.set(), proc.kill()))
    timer.start()
    _, status, usage = os.wait4(proc.pid, 0)
    timer.cancel()
    proc.returncode = os.waitstatus_to_exitcode(status)
    if killed.is_set():
        return None
    return time.perf_counter() - start, usage.ru_maxrss / 1024


def write_input(workdir, stem, content):
    """Writes one module (a text) or a tree of them (a dict of relative paths to texts) and
    returns the path to lint."""
    if isinstance(content, str):
        path = os.path.join(workdir, stem + ".py")
        with open(path, "w", encoding="utf-8") as f:
            f.write(content)
        return path
    root = os.path.join(workdir, stem)
    for rel, text in content.items():
        full = os.path.join(root, rel)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)
    return os.path.join(root, os.path.dirname(next(iter(content))))


def measure_row(vexorin, row, scale, workdir, env, timeout):
    name, generate, base, *own_options = row
    options = own_options[0] if own_options else ["--enable=all"]
    first = max(1, round(base * scale))
    sizes = [first, 2 * first, 4 * first]
    runs = []
    for n in sizes:
        stem = f"{name}_{n}"
        path = write_input(workdir, stem, generate(n))
        run = timed_run(vexorin, options, path, workdir, env, timeout)
        if os.path.isdir(os.path.join(workdir, stem)):
            shutil.rmtree(os.path.join(workdir, stem))
        else:
            os.remove(path)
        runs.append(run)
        if run is None:
            break  # a larger input would not end either
    return sizes, runs


def show(run):
    return f"{run[0]:8.3f}s {run[1]:6.0f}MB" if run is not None else "  timeout        "


def ratios(runs, field):
    out = []
    for a, b in zip(runs, runs[1:]):
        if a is not None and b is not None:
            out.append(f"{b[field] / a[field]:5.2f}" if a[field] > 0 else "    -")
    return " x".join(out)


def report_row(name, sizes, runs):
    cells = [f"n={n:<7} {show(r)}" for n, r in zip(sizes, runs)]
    print(f"{name:24} " + "  ".join(cells) + "   time x" + ratios(runs, 0) + "   memory x"
          + ratios(runs, 1), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("vexorin", nargs="?", default=os.path.join(HERE, "build", "vexorin"))
    parser.add_argument("--rows", help="comma-separated row names (default: every row)")
    parser.add_argument("--scale", type=float, default=1.0, help="factor on every first n")
    parser.add_argument("--timeout", type=float, default=120.0, help="seconds per run")
    args = parser.parse_args()
    chosen = ROWS
    if args.rows:
        wanted = args.rows.split(",")
        unknown = [w for w in wanted if w not in {r[0] for r in ROWS}]
        if unknown:
            sys.exit("checker_growth: unknown rows: " + ", ".join(unknown))
        chosen = [r for r in ROWS if r[0] in wanted]
    env = dict(os.environ, VEXORIN_PYTHON=find_python())
    vexorin = os.path.abspath(args.vexorin)
    # An empty directory: no configuration file is picked up.
    with tempfile.TemporaryDirectory(prefix="checker_growth_") as workdir:
        for row in chosen:
            sizes, runs = measure_row(vexorin, row, args.scale, workdir, env, args.timeout)
            report_row(row[0], sizes, runs)


if __name__ == "__main__":
    main()
