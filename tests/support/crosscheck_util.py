"""What the cross-check tests share: one run of the built program over many files,
the independent linters they compare with (Debian's pyflakes and pycodestyle, the
pinned npm linter of tools/ruff) and their runs in worker processes."""
import ast
import multiprocessing
import os
import re
import subprocess
import sys
import tempfile
import unittest
import warnings
from collections import namedtuple

from harness import QUIET, run_in, write_files
from lib_corpus import library_files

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


# The longest line the program allows by default.
MAX_LINE = 100
# A comment by which pycodestyle leaves a line alone.
NOQA = re.compile(r"# no(?:qa|pep8)\b", re.I)


def pycodestyle_reports(args):
    """(file, line, code) of pycodestyle's messages of the given codes over some
    files, lines held to the program's default length."""
    root, files, codes = args
    pcs = load_pycodestyle()
    found = []

    class Collect(pcs.BaseReport):
        def error(self, line_number, offset, text, check):
            code = super().error(line_number, offset, text, check)
            if code:
                found.append((os.path.relpath(self.filename, root), line_number, code))
            return code

    os.chdir(root)
    guide = pcs.StyleGuide(select=codes, max_line_length=MAX_LINE, reporter=Collect, quiet=True)
    guide.check_files(files)
    return found


def describe(facts, key):
    """file:line, the rest of a (file, line, kind) key and the text of the line."""
    return f"{key[0]}:{key[1]} {key[2]}: {facts.line(key[1])!r}"


# Why the comparisons with the independent linter skip where it is missing.
RUFF_MISSING = "the cross-check linter is not installed (tools/setup)"


def ruff_installed():
    return os.path.isdir(os.path.join(RUFF_MODULES, "@astral-sh", "ruff-wasm-nodejs"))


def library_workers():
    """Worker processes for the other tool's run over the library."""
    return max(2, min(8, os.cpu_count() or 2))


def in_workers(function, root, files, workers=None, *extra):
    """function((root, some files, *extra)) over the files split among forked workers
    (by default as many as a library run takes, at most one a file), its lists of
    results joined."""
    workers = workers or max(1, min(library_workers(), len(files)))
    chunks = [(root, files[i::workers], *extra) for i in range(workers)]
    with multiprocessing.get_context("fork").Pool(workers) as pool:
        return [r for part in pool.map(function, chunks) for r in part]


def skipped_files(root, err):
    """The files a run's standard error says it skipped, relative to root."""
    return {os.path.relpath(m.group(1), root) if os.path.isabs(m.group(1)) else m.group(1)
            for m in map(SKIP_NOTE.match, err.splitlines()) if m}


def run_vexorin(root, files, ids, timeout=1800):
    """([Report] of the given ids, files vexorin did not parse) of one run over the
    files, relative to root.  A syntax error in another module that an import reaches
    ("Cannot import ...") is the importing file's report, not its parse failure."""
    out, err, rc = run_in(root, "-j", "4", *QUIET, "--disable=all",
                          "--enable=" + ",".join(tuple(ids) + PARSE_IDS), *files,
                          timeout=timeout, decode="replace")
    # A run killed by a signal (out of memory, say) prints nothing, which would read
    # as a tool that reports nothing.
    if rc < 0:
        raise RuntimeError(f"vexorin was killed by signal {-rc}")
    reports, unparsed = [], set()
    for line in out.splitlines():
        m = REPORT.match(line)
        if not m:
            continue
        r = Report(m.group(1), int(m.group(2)), int(m.group(3)), m.group(4), m.group(5))
        if r.msgid in PARSE_IDS and not r.text.startswith("Cannot import"):
            unparsed.add(r.path)
        elif r.msgid in ids:
            reports.append(r)
    unparsed |= skipped_files(root, err)
    return reports, unparsed


# A report line that ends with its symbol, as the by-id runs read it.
SYMBOL_REPORT = re.compile(r"^(.*?):(\d+):(\d+): (\w\d{4}): (.*) \([a-z-]+\)$")


def run_vexorin_by_id(root, files, ids, jobs=4):
    """{msgid: [(file, line, column, text)]} of one run over the files, and the files
    vexorin did not parse: those with an E0001 or F0010 report of any kind, and those
    it skipped."""
    out, err, _ = run_in(root, "-j", str(jobs), *QUIET, "--disable=all",
                         "--enable=" + ",".join(ids + ["E0001", "F0010"]), *files,
                         timeout=600, decode="replace")
    found, unparsed = {}, set()
    for line in out.splitlines():
        if m := SYMBOL_REPORT.match(line):
            path, n, col, msgid, text = m.groups()
            if msgid in ("E0001", "F0010"):
                unparsed.add(path)
            found.setdefault(msgid, []).append((path, int(n), int(col), text))
    unparsed |= skipped_files(root, err)
    return found, unparsed


def library_run_by_id(ids):
    """(CPython's library folder, its files, and run_vexorin_by_id's reports and
    unparsed files) of one run over the library."""
    lib, files = library_files()
    return (lib, files, *run_vexorin_by_id(lib, files, ids))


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


def pyflakes_runs(root, files):
    """(file, CPython's tree, pyflakes' messages) of each of the files that CPython
    parses."""
    warnings.simplefilter("ignore")
    pf = load_pyflakes()
    for rel in files:
        try:
            with open(os.path.join(root, rel), "rb") as f:
                tree = ast.parse(f.read(), filename=rel)
        except (SyntaxError, ValueError):
            continue
        yield rel, tree, pf.checker.Checker(tree, filename=rel).messages


def file_facts(factory, root):
    """facts_of(path): factory(root, path), built once a file."""
    facts = {}

    def facts_of(path):
        if path not in facts:
            facts[path] = factory(root, path)
        return facts[path]

    return facts_of


def explain_differences(ours, theirs, unparsed, rules, facts_of, other=("other",),
                        kind_at=2, describe=None):
    """(unexplained, explained, agreed) of two sets of reports keyed (file, line or
    place, ...).  A report only one tool has is explained by its file being one vexorin
    did not parse, or by the first rule (name, tool that reports alone: "vexorin", "both"
    or a name in other, ids of key[kind_at] or None for any, why, test on (file facts,
    *key[1:])) that fits it; explained counts them by name and unexplained lists the
    rest, as "<tool> only: " and describe(file facts, key) (file:line and the rest of
    the key by default), the other tool named other[0]."""
    unexplained, explained = [], {}
    for side, names, only in (("vexorin", ("vexorin", "both"), ours - theirs),
                              (other[0], (*other, "both"), theirs - ours)):
        for key in sorted(only):
            if key[0] in unparsed:
                name = "unparsed-file"
            else:
                facts = facts_of(key[0])
                rule = next((r for r in rules if r[1] in names
                             and (r[2] is None or key[kind_at] in r[2])
                             and r[4](facts, *key[1:])), None)
                if rule is None:
                    unexplained.append(f"{side} only: " + (
                        describe(facts, key) if describe else
                        f"{key[0]}:{key[1]}" + "".join(f" {k}" for k in key[2:])))
                    continue
                name = rule[0]
            explained[name] = explained.get(name, 0) + 1
    return unexplained, explained, ours & theirs


def ruff_differences(root, files, ids, rules, facts, theirs_of, our_id=None, preview=False):
    """explain_differences of one run of each tool over the files: vexorin's reports of
    the ids keyed by our_id(report) (its msgid by default), the other linter's by
    theirs_of([RuffReport], facts_of); facts(root, path) is what the rules read of a
    file."""
    facts_of = file_facts(facts, root)
    ruff = RuffRun(root, files, preview, workers=4)
    reports, unparsed = run_vexorin(root, files, ids)
    theirs = theirs_of(ruff.reports(), facts_of)
    ours = {(r.path, r.line, our_id(r) if our_id else r.msgid) for r in reports}
    return explain_differences(ours, theirs, unparsed, rules, facts_of)


def summarized(root, files, differences):
    """The (unexplained, explained, agreed) differences, their summary on stderr."""
    _, explained, agreed = differences
    print(f"{root}: {len(files)} files, {len(agreed)} agreed, explained {explained}",
          file=sys.stderr)
    return differences


def fixture_differences(differences, source):
    """differences(root, files) over the source: one file, cases.py, holding a text,
    or the files of a {relative path: text}."""
    sources = source if isinstance(source, dict) else {"cases.py": source}
    with tempfile.TemporaryDirectory() as d:
        write_files(d, sources)
        return summarized(d, sorted(sources), differences(d, sorted(sources)))


def library_differences(differences):
    """differences(root, files) over CPython's library, with a summary on stderr."""
    lib, files = library_files()
    return summarized(lib, files, differences(lib, files))


class ExplainedCrossCheck(unittest.TestCase):
    """A comparison with another tool whose every difference must be explained."""

    def assert_explained(self, differences):
        unexplained, _, _ = differences
        self.assertEqual(unexplained, [], "\n".join(unexplained[:200]))
        return differences

    def assert_library_explained(self, differences, least_agreed=None):
        """Every difference over CPython's library explained, and more than least_agreed
        reports agreed when it is given."""
        _, _, agreed = self.assert_explained(library_differences(differences))
        if least_agreed is not None:
            self.assertGreater(len(agreed), least_agreed)


class RuffCrossCheck(ExplainedCrossCheck):
    """A comparison with the independent linter, skipped where it is not installed."""

    def setUp(self):
        if not ruff_installed():
            self.skipTest(RUFF_MISSING)
