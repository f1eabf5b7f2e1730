"""What the cross-check tests share: one run of the built program over many files,
the independent linters they compare with (Debian's pyflakes and pycodestyle, the
pinned npm linter of tools/ruff) and their runs in worker processes."""
import multiprocessing
import os
import re
import subprocess
import sys
import tempfile
from collections import namedtuple

from lib_corpus import run_env

BIN = os.environ["VEXORIN_BIN"]
SOURCE_DIR = os.environ.get("VEXORIN_SOURCE_DIR", "")
DEBIAN_DIST = "/usr/lib/python3/dist-packages"
RUFF_SCRIPT = os.path.join(SOURCE_DIR, "tools", "ruff", "check.js")
RUFF_MODULES = os.path.join(SOURCE_DIR, "build-tools", "ruff", "node_modules")

# path:line:column: id: text (symbol)
REPORT = re.compile(r"^(.*?):(\d+):(\d+): (\w\d{4}): (.*?)(?: \([a-z][a-z0-9-]*\))?$")
SKIP_NOTE = re.compile(r"^vexorin: (.*) parses with CPython but not with .*; module skipped$")
PARSE_IDS = ("E0001", "F0010")

Report = namedtuple("Report", "path line column msgid text")
RuffReport = namedtuple("RuffReport", "path line column code message")


def _load_debian(name, probe):
    """Imports a module, also from Debian's dist-packages; None when neither has it."""
    try:
        return __import__(name, fromlist=["*"])
    except ImportError:
        pass
    if os.path.exists(os.path.join(DEBIAN_DIST, probe)):
        if DEBIAN_DIST not in sys.path:
            sys.path.append(DEBIAN_DIST)
        try:
            return __import__(name, fromlist=["*"])
        except ImportError:
            return None
    return None


def load_pyflakes():
    """The pyflakes package with its checker loaded, or None."""
    return None if _load_debian("pyflakes.checker", "pyflakes") is None else \
        sys.modules["pyflakes"]


def load_pycodestyle():
    return _load_debian("pycodestyle", "pycodestyle.py")


def ruff_installed():
    return os.path.isdir(os.path.join(RUFF_MODULES, "@astral-sh", "ruff-wasm-nodejs"))


def in_workers(function, root, files, workers, *extra):
    """function((root, some files, *extra)) over the files split among forked workers,
    its lists of results joined."""
    chunks = [(root, files[i::workers], *extra) for i in range(workers)]
    with multiprocessing.get_context("fork").Pool(workers) as pool:
        return [r for part in pool.map(function, chunks) for r in part]


def run_vexorin(root, files, ids, timeout=1800):
    """([Report] of the given ids, files vexorin did not parse) of one run over the
    files, relative to root.  A syntax error in another module that an import reaches
    ("Cannot import ...") is the importing file's report, not its parse failure."""
    with tempfile.TemporaryDirectory() as home:
        p = subprocess.run([BIN, "-j", "4", "--persistent=n", "--score=n", "--disable=all",
                            "--enable=" + ",".join(tuple(ids) + PARSE_IDS), *files],
                           cwd=root, capture_output=True, env=run_env(home), timeout=timeout)
    # A run killed by a signal (out of memory, say) prints nothing, which would read
    # as a tool that reports nothing.
    if p.returncode < 0:
        raise RuntimeError(f"vexorin was killed by signal {-p.returncode}")
    reports, unparsed = [], set()
    for line in p.stdout.decode(errors="replace").splitlines():
        m = REPORT.match(line)
        if not m:
            continue
        r = Report(m.group(1), int(m.group(2)), int(m.group(3)), m.group(4), m.group(5))
        if r.msgid in PARSE_IDS and not r.text.startswith("Cannot import"):
            unparsed.add(r.path)
        elif r.msgid in ids:
            reports.append(r)
    for line in p.stderr.decode(errors="replace").splitlines():
        if m := SKIP_NOTE.match(line):
            unparsed.add(os.path.relpath(m.group(1), root) if os.path.isabs(m.group(1))
                         else m.group(1))
    return reports, unparsed


class RuffRun:
    """The independent linter with every rule selected, started over files in a few
    processes; reports() waits for them.  Its codes are rule codes ("PLR1711"); with
    preview rules selected the same field carries the rule's name ("useless-return")."""

    def __init__(self, root, files, preview=False, workers=1):
        self._dir = tempfile.TemporaryDirectory()
        self._runs = []
        args = ["node", RUFF_SCRIPT, root] + (["preview"] if preview else [])
        env = dict(os.environ, VEXORIN_RUFF_MODULES=RUFF_MODULES)
        for i in range(max(1, workers)):
            listed = os.path.join(self._dir.name, f"{i}.in")
            with open(listed, "w") as f:
                f.write("\n".join(files[i::max(1, workers)]))
            with open(listed) as stdin, open(listed + ".out", "w") as stdout:
                self._runs.append((subprocess.Popen(args, stdin=stdin, stdout=stdout, env=env),
                                   listed + ".out"))

    def reports(self):
        out = []
        for process, stdout in self._runs:
            if process.wait(timeout=1800) != 0:
                raise RuntimeError(f"the cross-check linter failed ({process.returncode})")
            with open(stdout) as f:
                for line in f.read().splitlines():
                    path, row, column, code, message = line.split("\t", 4)
                    out.append(RuffReport(path, int(row), int(column), code, message))
        self._dir.cleanup()
        return out


def run_ruff(root, files, preview=False, workers=1):
    """[RuffReport] of one run of the independent linter over the files."""
    return RuffRun(root, files, preview, workers).reports()
