"""C0321 over CPython's library and a fixture against pycodestyle's E701, E702 and E704
(Debian's python3-pycodestyle; skipped when it is not installed).  Every difference
must be explained by a named rule; any other fails the test."""
import ast
import io
import multiprocessing
import os
import pathlib
import sys
import tempfile
import tokenize
import unittest
import warnings

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from crosscheck_util import (explain_differences, file_facts, library_run_by_id,  # noqa: E402
                             library_workers, load_pycodestyle, run_vexorin_by_id, summarized)
from harness import main, write_files  # noqa: E402

warnings.filterwarnings("ignore")

STATEMENT_CODES = ["E701", "E702", "E704"]


def pycodestyle_lines(args):
    """(file, line) of pycodestyle's multiple-statement messages over some files."""
    root, files = args
    pcs = load_pycodestyle()
    found = set()

    class Collect(pcs.BaseReport):
        def error(self, line_number, offset, text, check):
            code = super().error(line_number, offset, text, check)
            if code:
                found.add((os.path.relpath(self.filename, root), line_number))
            return code

    os.chdir(root)
    guide = pcs.StyleGuide(select=STATEMENT_CODES, reporter=Collect, quiet=True)
    guide.check_files(files)
    return found


def header_end(node):
    """The last line of a statement's header, as vexorin marks it."""
    if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
        if node.returns:
            return node.returns.end_lineno
        last = max([a.end_lineno for a in ast.walk(node.args) if hasattr(a, "end_lineno")],
                   default=node.lineno)
        return max(last, node.lineno)
    if isinstance(node, ast.ClassDef):
        return node.bases[-1].end_lineno if node.bases else node.lineno
    if isinstance(node, (ast.For, ast.AsyncFor)):
        return node.iter.end_lineno
    if isinstance(node, (ast.While, ast.If)):
        return node.test.end_lineno
    if isinstance(node, (ast.With, ast.AsyncWith)):
        return node.items[-1].context_expr.end_lineno
    if isinstance(node, (ast.Try, ast.TryStar, ast.Match)):
        return node.lineno
    if isinstance(node, ast.ExceptHandler):
        return node.type.end_lineno if node.type else node.lineno
    return node.end_lineno


class StatementFacts:
    """What the rules ask of one file."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        self.lines = data.decode("utf-8", "replace").split("\n")
        self.continued = set()  # later lines of a statement's header
        self.stub_lines = set()  # def or class lines whose body is a lone "..." or docstring
        self.docstring_lines = set()
        self.def_header_lines = set()  # first lines of a def whose body ends its header
        self.fstring_lines = set()
        self.else_lines = set()  # else lines of if, for and while
        self.try_clause_lines = set()  # else, except and finally lines of a try
        try:
            tree = ast.parse(data)
            toks = list(tokenize.tokenize(io.BytesIO(data).readline))
        except (SyntaxError, ValueError, tokenize.TokenError):
            return
        starts = []
        for t in toks:
            if t.type == tokenize.FSTRING_START:
                starts.append(t.start[0])
            elif t.type == tokenize.FSTRING_END and starts:
                self.fstring_lines.update(range(starts.pop(), t.end[0] + 1))
        for node in ast.walk(tree):
            if isinstance(node, (ast.stmt, ast.ExceptHandler)):
                self.continued.update(range(node.lineno + 1, header_end(node) + 1))
            if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
                first = node.body[0]
                if isinstance(first, ast.Expr) and isinstance(first.value, ast.Constant):
                    if first.value.value is Ellipsis:
                        self.stub_lines.add(first.lineno)
                    elif isinstance(first.value.value, str):
                        self.docstring_lines.add(first.lineno)
            if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)) and \
                    node.lineno < header_end(node) == node.body[0].lineno:
                self.def_header_lines.add(node.lineno)
            if isinstance(node, (ast.If, ast.For, ast.AsyncFor, ast.While)) and node.orelse:
                self.else_lines.add(node.orelse[0].lineno)
            if isinstance(node, (ast.Try, ast.TryStar)):
                for block in (node.orelse, node.finalbody):
                    if block:
                        self.try_clause_lines.add(block[0].lineno)
                self.try_clause_lines.update(h.lineno for h in node.handlers)

    def line(self, n):
        return self.lines[n - 1] if 0 < n <= len(self.lines) else ""


# (name, tool that reports alone, ids, why, test on (file facts, line))
STATEMENT_RULES = [
    ("stub-ellipsis", "pycodestyle", None,
     "a lone '...' body on a def or class line is how stubs are written: vexorin leaves it",
     lambda f, n: n in f.stub_lines),
    ("docstring-body", "pycodestyle", None,
     "a docstring is not one of its function's or class's statements",
     lambda f, n: n in f.docstring_lines),
    ("continued-line-marked", "pycodestyle", None,
     "a statement that starts on a later line of an earlier statement (or of a compound "
     "statement's header) is not judged: vexorin judges a line once, at its first statement",
     lambda f, n: n in f.continued),
    ("else-line-body", "pycodestyle", None,
     "the statement after 'else:' of an if or a loop follows its header's line, not the "
     "else line", lambda f, n: n in f.else_lines),
    ("def-header-start", "pycodestyle", None,
     "pycodestyle puts E704 on the first line of a def whose header spans lines; the body "
     "stands on the header's last line, which the def has marked",
     lambda f, n: n in f.def_header_lines),
    ("pycodestyle-fstring", "pycodestyle", None,
     "pycodestyle 2.10 reads the f-string tokens of Python 3.12 as code, so a ':' or ';' "
     "inside an f-string ends a statement for it", lambda f, n: n in f.fstring_lines),
]


class StatementCrossCheck(unittest.TestCase):
    def setUp(self):
        if load_pycodestyle() is None:
            self.skipTest("pycodestyle is not installed (Debian's python3-pycodestyle)")

    def check(self, root, files, workers, run):
        with multiprocessing.get_context("fork").Pool(workers) as pool:
            theirs = set().union(*pool.map(pycodestyle_lines,
                                           [(root, files[i::workers]) for i in range(workers)]))
        found, unparsed = run
        ours = {(p, n) for p, n, _, _ in found.get("C0321", [])}
        facts_of = file_facts(lambda root, path: StatementFacts(os.path.join(root, path)), root)
        unexplained, explained, _ = summarized(root, files, explain_differences(
            ours, theirs, unparsed, STATEMENT_RULES, facts_of, other=("pycodestyle",),
            describe=lambda f, key: f"{key[0]}:{key[1]}: {f.line(key[1])!r}"))
        self.assertEqual(unexplained, [])
        return explained

    def test_library(self):
        lib, files, found, unparsed = library_run_by_id(["C0321"])
        self.check(lib, files, library_workers(), (found, unparsed))

    def test_fixtures(self):
        fixtures = {
            "stmts.py": ("x = 1; y = 2\n"
                         "def f(): ...\n"
                         "def g(): 'doc'\n"
                         "x = (1,\n2); y = 3\n"
                         "if x:\n    pass\nelse: y = 1\n"
                         "match x:\n    case 1: y = 1\n"
                         "def h(a,\n      b): pass\n"
                         "s = f'{x}; {y}'\n"
                         "with a: pass\n"
                         "try: x = 1\nfinally: y = 2\n"),
        }
        with tempfile.TemporaryDirectory() as d:
            write_files(d, fixtures)
            explained = self.check(d, sorted(fixtures), 1, run_vexorin_by_id(d, sorted(fixtures),
                                                                       ["C0321"], jobs=1))
        self.assertEqual(set(explained), {"stub-ellipsis", "docstring-body",
                                          "continued-line-marked", "else-line-body",
                                          "def-header-start", "pycodestyle-fstring"})


if __name__ == "__main__":
    main()
