"""CPython and pycodestyle as oracles for the statement-level checks.

- E3102: the keyword names reported for a call are those of CPython's "got some
  positional-only arguments passed as keyword arguments" TypeError when the fixture
  call runs.
- W1404 and W1406 over CPython's library: W1404 where `tokenize` shows an element of
  a call, list, tuple, set or assigned value that starts with a STRING token followed
  by another STRING token on the same line; W1406 where a str constant starts with a
  STRING token written with a lowercase "u".
- C0321 over CPython's library against pycodestyle's E701, E702 and E704 (Debian's
  python3-pycodestyle; skipped when it is not installed).
- W1404 and W1406 over CPython's library against the other linter's
  single-line-implicit-string-concatenation and unicode-kind-prefix.

Every difference must be explained by a named rule; any other fails the test."""
import ast
import io
import multiprocessing
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import tokenize
import unittest
import warnings
from collections import Counter

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
from crosscheck_util import (RuffCrossCheck, explain_differences, file_facts,  # noqa: E402
                             load_pycodestyle, summarized)
from lib_corpus import library_files, run_env  # noqa: E402

warnings.filterwarnings("ignore")

BIN = os.environ["VEXORIN_BIN"]
REPORT = re.compile(r"^(.*?):(\d+):(\d+): (\w\d{4}): (.*) \([a-z-]+\)$")
SKIP_NOTE = re.compile(r"^vexorin: (.*) parses with CPython but not with .*; module skipped$")


def write_files(root, files):
    for name, text in files.items():
        with open(os.path.join(root, name), "w", encoding="utf-8") as f:
            f.write(text)


def run_vexorin(root, files, ids, jobs=4):
    """{msgid: [(file, line, column, text)]} and the files vexorin did not parse."""
    with tempfile.TemporaryDirectory() as home:
        p = subprocess.run([BIN, "-j", str(jobs), "--persistent=n", "--score=n",
                            "--disable=all", "--enable=" + ",".join(ids + ["E0001", "F0010"]),
                            *files], cwd=root, capture_output=True, env=run_env(home),
                           timeout=600)
    found, unparsed = {}, set()
    for line in p.stdout.decode(errors="replace").splitlines():
        if m := REPORT.match(line):
            path, n, col, msgid, text = m.groups()
            if msgid in ("E0001", "F0010"):
                unparsed.add(path)
            found.setdefault(msgid, []).append((path, int(n), int(col), text))
    for line in p.stderr.decode(errors="replace").splitlines():
        if m := SKIP_NOTE.match(line):
            unparsed.add(os.path.relpath(m.group(1), root) if os.path.isabs(m.group(1))
                         else m.group(1))
    return found, unparsed


# ---- E3102 against CPython's own argument binding ----------------------------------

# (definitions, call); each call is otherwise valid, so that the TypeError CPython
# raises, if any, is the positional-only one.
POSONLY_CASES = [
    ("def f(a, b, /, c): pass", "f(a=1, b=2, c=3)"),
    ("def f(a, b, /, c): pass", "f(1, 2, c=3)"),
    ("def f(a, b, /, c): pass", "f(1, b=2, c=3)"),
    ("def f(a, b, /, c): pass", "f(b=1, a=2, c=3)"),
    ("def f(a, /, **kw): pass", "f(a=1)"),
    ("def f(a, /, *args): pass", "f(a=1)"),
    ("def f(a=0, /, *, b): pass", "f(a=1, b=2)"),
    ("def f(a, /, b=0): pass", "f(1, b=2)"),
    ("async def f(a, /): pass", "f(a=1).close()"),
    ("class O:\n    def m(self, a, /): pass\nobj = O()", "obj.m(a=1)"),
    ("class O:\n    def m(self, a, /): pass", "O.m(O(), a=1)"),
    ("class O:\n    @staticmethod\n    def s(a, /): pass", "O.s(a=1)"),
    ("class O:\n    @classmethod\n    def c(cls, a, b, /): pass", "O.c(b=1, a=2)"),
    ("f = lambda a, /: a", "f(a=1)"),
    ("class K:\n    def __init__(self, a, /): pass", "K(a=1)"),
]

POSONLY_ERROR = re.compile(r"got some positional-only arguments passed as keyword "
                           r"arguments: '([^']*)'$")
E3102_NAMES = re.compile(r"passed as keyword arguments: (.*)$")

# (name, why, test on (definitions, call))
POSONLY_RULES = [
    ("not-a-function", "E3102 judges only callees that infer to a function or method; a "
     "lambda or a class is not one", lambda d, c, mine, theirs: not mine and
     ("lambda" in d or "__init__" in d)),
    ("call-order", "E3102 names the keywords in call order, CPython in parameter order",
     lambda d, c, mine, theirs: sorted(mine) == sorted(theirs) and
     mine == [n for n in re.findall(r"(\w+)=", c) if n in mine]),
]


def cpython_posonly_names(defs, call):
    scope = {}
    exec(defs, scope)
    try:
        exec(call, scope)
    except TypeError as e:
        if m := POSONLY_ERROR.search(str(e)):
            return m.group(1).split(", ")
    return []


class PositionalOnlyOracle(unittest.TestCase):
    def test_names_match_cpython(self):
        with tempfile.TemporaryDirectory() as d:
            cases = {f"case{i:02}.py": f"{defs}\n{call}\n"
                     for i, (defs, call) in enumerate(POSONLY_CASES)}
            write_files(d, cases)
            files = sorted(cases)
            found, _ = run_vexorin(d, files, ["E3102"], jobs=1)
        ours = {}
        for path, n, _, text in found.get("E3102", []):
            ours[path] = E3102_NAMES.search(text).group(1)
        unexplained, explained = [], set()
        for i, (defs, call) in enumerate(POSONLY_CASES):
            theirs = cpython_posonly_names(defs, call)
            mine = ours.get(f"case{i:02}.py")
            mine = [n.strip("'") for n in mine.split(", ")] if mine else []
            if mine == theirs:
                continue
            rule = next((r for r in POSONLY_RULES if r[2](defs, call, mine, theirs)), None)
            if rule:
                explained.add(rule[0])
            else:
                unexplained.append(f"{call!r}: vexorin {mine}, CPython {theirs}")
        self.assertEqual(unexplained, [])
        self.assertEqual(explained, {"not-a-function", "call-order"})


# ---- W1404 and W1406 against tokenize ------------------------------------------------

SKIPPED = (tokenize.NL, tokenize.NEWLINE, tokenize.COMMENT)


def string_value(text):
    """A string token's text without an r/u/f prefix and its quotes (as written)."""
    low = text[:2].lower()
    text = text[2:] if low in ("fr", "rf") else text[1:] if low[:1] in "ruf" else text
    if len(text) > 2 and text[:3] in ('"""', "'''"):
        return text[3:-3]
    return text[1:-1] if len(text) >= 2 else ""


class TokenFacts:
    """The STRING tokens of a file by (line, byte column), each with whether the next
    significant token is a STRING on the same line."""

    def __init__(self, data):
        self.tokens = {}
        toks = list(tokenize.tokenize(io.BytesIO(data).readline))
        lines = data.split(b"\n")
        for i, t in enumerate(toks):
            if t.type != tokenize.STRING:
                continue
            j = i + 1
            while j < len(toks) and toks[j].type in SKIPPED:
                j += 1
            joined = j < len(toks) and toks[j].type == tokenize.STRING and \
                toks[j].start[0] == t.start[0]
            line = lines[t.start[0] - 1].decode("utf-8", "replace")
            col = len(line[:t.start[1]].encode())
            self.tokens[(t.start[0], col)] = (t.string, joined)


def docstrings(tree):
    out = set()
    for node in ast.walk(tree):
        if isinstance(node, (ast.Module, ast.ClassDef, ast.FunctionDef, ast.AsyncFunctionDef)):
            if node.body and isinstance(node.body[0], ast.Expr) and \
                    isinstance(node.body[0].value, ast.Constant) and \
                    isinstance(node.body[0].value.value, str):
                out.add(id(node.body[0].value))
    return out


def container_elements(tree):
    """(container word, element) for the elements the concatenation check looks at."""
    for node in ast.walk(tree):
        if isinstance(node, ast.Call):
            yield from (("call", e) for e in node.args)
        elif isinstance(node, (ast.List, ast.Tuple, ast.Set)):
            yield from ((type(node).__name__.lower(), e) for e in node.elts)
        elif isinstance(node, ast.Assign):
            yield "assignment", node.value


def is_str_const(node):
    return isinstance(node, ast.Constant) and isinstance(node.value, str)


# Why the oracle sees a case that vexorin, by design, does not report.
STRING_RULES = {
    "first-literal-is-the-value": "W1404 compares the first literal as written with the "
    "joined value: 'ab' '' is silent",
    "docstring-not-walked": "a docstring is not one of its body's statements, so its "
    "constant is not visited",
    "fstring-part": "the literal parts of an f-string are not judged for a u prefix",
}


def string_oracle(args):
    """Per file: the expected W1404 (line, word) and W1406 (line, column) with the
    named rule that keeps each case from being expected, if any."""
    root, files = args
    out = []
    for path in files:
        try:
            with open(os.path.join(root, path), "rb") as f:
                data = f.read()
            tree = ast.parse(data)
            facts = TokenFacts(data)
        except (SyntaxError, ValueError, tokenize.TokenError, UnicodeDecodeError):
            continue
        w1404, w1406 = [], []
        for word, e in container_elements(tree):
            if not is_str_const(e):
                continue
            tok = facts.tokens.get((e.lineno, e.col_offset))
            if tok and tok[1]:
                quiet = "first-literal-is-the-value" if string_value(tok[0]) == e.value else None
                w1404.append(((e.lineno, word), quiet))
        docs = docstrings(tree)
        fstring_parts = {id(v) for n in ast.walk(tree) if isinstance(n, ast.JoinedStr)
                         for v in n.values}
        for node in ast.walk(tree):
            if not is_str_const(node):
                continue
            tok = facts.tokens.get((node.lineno, node.col_offset))
            if tok and tok[0].startswith("u"):
                quiet = "docstring-not-walked" if id(node) in docs else \
                    "fstring-part" if id(node) in fstring_parts else None
                w1406.append(((node.lineno, node.col_offset), quiet))
        out.append((path, w1404, w1406))
    return out


def compare(expected, ours, explained, unexplained, what):
    """`expected`: [(key, rule or None)], a key once per expected message; `ours`:
    the reported keys.  A key with a rule is one the oracle sees but vexorin, by
    that rule, does not report."""
    want = Counter(k for k, rule in expected if rule is None)
    got = Counter(ours)
    for key in sorted(set(want) | set(got)):
        if want[key] != got[key]:
            unexplained.append(f"{what} at {key}: expected {want[key]}, reported {got[key]}")
    for key, rule in expected:
        if rule is not None:
            assert rule in STRING_RULES, rule
            explained[rule] = explained.get(rule, 0) + 1


# Small files for the cases the library never reaches.
STRING_FIXTURES = {
    "concat.py": ("x = 'a' 'b'\n"
                  "f('a' 'b', 'c', k='d' 'e')\n"
                  "y = ['a' 'b', 'c' 'd', ('e' 'f',)]\n"
                  "z = {'a' 'b'}, 'ab' '', r'\\d' '', '\\x61' 'b'\n"
                  "w = ('a'\n     'b')\n"
                  "v = b'a' b'b', f'a' 'b', 'a' f'b'\n"),
    "prefix.py": ("'''u doc'''\n"
                  "def f():\n    u'doc'\n    return u'x'\n"
                  "x = u'a', U'b', 'c' u'd', f'{x}' u'e', u'a' 'b'\n"
                  "y = u'''\nmulti''' + 'é' + u'é'\n"),
}


LIBRARY_IDS = ["W1404", "W1406", "C0321"]
_library_run = []


def library_run():
    """One vexorin run over the library for every comparison of this file."""
    if not _library_run:
        lib, files = library_files()
        _library_run.append((lib, files, *run_vexorin(lib, files, LIBRARY_IDS)))
    return _library_run[0]


def workers():
    return max(2, min(8, os.cpu_count() or 2))


class StringCrossCheck(unittest.TestCase):
    def check(self, root, files, workers, run=None):
        with multiprocessing.get_context("fork").Pool(workers) as pool:
            expected = [r for part in pool.map(string_oracle,
                                               [(root, files[i::workers])
                                                for i in range(workers)]) for r in part]
        found, unparsed = run or run_vexorin(root, files, ["W1404", "W1406"])
        ours1404, ours1406 = {}, {}
        for path, n, col, text in found.get("W1404", []):
            ours1404.setdefault(path, []).append((n, text.rsplit(" ", 1)[1]))
        for path, n, col, _ in found.get("W1406", []):
            ours1406.setdefault(path, []).append((n, col))
        unexplained, explained = [], {}
        for path, w1404, w1406 in expected:
            if path in unparsed:
                continue
            compare(w1404, ours1404.pop(path, []), explained, unexplained, f"{path} W1404")
            compare(w1406, ours1406.pop(path, []), explained, unexplained, f"{path} W1406")
        unexplained += [f"{p}: W1404 in a file without an oracle" for p in ours1404]
        unexplained += [f"{p}: W1406 in a file without an oracle" for p in ours1406]
        print(f"{root}: {len(files)} files, explained {explained}")
        self.assertEqual(unexplained, [])
        return explained

    def test_fixtures(self):
        with tempfile.TemporaryDirectory() as d:
            write_files(d, STRING_FIXTURES)
            explained = self.check(d, sorted(STRING_FIXTURES), 1)
        self.assertEqual(set(explained), {"first-literal-is-the-value", "docstring-not-walked",
                                          "fstring-part"})

    def test_library(self):
        lib, files, found, unparsed = library_run()
        self.check(lib, files, workers(), (found, unparsed))


# ---- C0321 against pycodestyle ------------------------------------------------------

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
            self.skipTest("SKIP: pycodestyle is not installed (Debian's python3-pycodestyle)")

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
        lib, files, found, unparsed = library_run()
        self.check(lib, files, workers(), (found, unparsed))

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
            explained = self.check(d, sorted(fixtures), 1, run_vexorin(d, sorted(fixtures),
                                                                       ["C0321"], jobs=1))
        self.assertEqual(set(explained), {"stub-ellipsis", "docstring-body",
                                          "continued-line-marked", "else-line-body",
                                          "def-header-start", "pycodestyle-fstring"})


# ---- W1404 and W1406 against the other linter ---------------------------------------

RUFF_MODULES = os.path.join(os.environ.get("VEXORIN_SOURCE_DIR", ""), "build-tools", "ruff",
                            "node_modules")
RUFF_CODES = {"ISC001": "W1404", "UP025": "W1406"}


def ruff_lines(root, files):
    """{vexorin id: set of (file, line)} of the other linter's matching rules."""
    script = os.path.join(os.environ.get("VEXORIN_SOURCE_DIR", ""), "tools", "ruff", "check.js")
    p = subprocess.run(["node", script, root], input="\n".join(files), capture_output=True,
                       text=True, env=dict(os.environ, VEXORIN_RUFF_MODULES=RUFF_MODULES),
                       timeout=1800, check=True)
    out = {v: set() for v in RUFF_CODES.values()}
    for line in p.stdout.splitlines():
        path, row, _, code, _ = line.split("\t", 4)
        if code in RUFF_CODES:
            out[RUFF_CODES[code]].add((path, int(row)))
    return out


# (name, tool that reports alone, ids, why, test on ({id: lines the tokenize oracle
# expects vexorin to report in the file}, line, id))
RUFF_RULES = [
    ("ruff-every-context", "other", {"W1404"},
     "the other linter reports every pair of literals joined on one line, in any "
     "expression and of bytes and f-strings too; W1404 judges only the first two literals of "
     "a str element of a call's positional arguments, a list, tuple or set, or an assigned "
     "value", lambda expected, n, mid: n not in expected[mid]),
    ("ruff-every-literal", "other", {"W1406"},
     "the other linter reports every u-prefixed literal, docstrings and later literals of "
     "a concatenation included; W1406 judges a constant's first literal",
     lambda expected, n, mid: n not in expected[mid]),
]


class StringRuffCrossCheck(RuffCrossCheck):
    def check(self, root, files, workers, run):
        theirs = ruff_lines(root, files)
        with multiprocessing.get_context("fork").Pool(workers) as pool:
            oracle = [r for part in pool.map(string_oracle,
                                             [(root, files[i::workers])
                                              for i in range(workers)]) for r in part]
        expected = {}  # path -> {id: lines}
        for path, w1404, w1406 in oracle:
            expected[path] = {"W1404": {k[0] for k, rule in w1404 if rule is None},
                              "W1406": {k[0] for k, rule in w1406 if rule is None}}
        found, unparsed = run
        ours = {(p, n, msgid) for msgid in ("W1404", "W1406")
                for p, n, _, _ in found.get(msgid, [])}
        theirs = {(p, n, msgid) for msgid, lines in theirs.items() for p, n in lines}
        facts_of = lambda path: expected.get(path, {"W1404": set(), "W1406": set()})
        unexplained, explained, _ = summarized(root, files, explain_differences(
            ours, theirs, unparsed, RUFF_RULES, facts_of))
        self.assertEqual(unexplained, [])
        return explained

    def test_fixtures(self):
        with tempfile.TemporaryDirectory() as d:
            write_files(d, STRING_FIXTURES)
            files = sorted(STRING_FIXTURES)
            explained = self.check(d, files, 1, run_vexorin(d, files, ["W1404", "W1406"]))
        self.assertEqual(set(explained), {"ruff-every-context", "ruff-every-literal"})

    def test_library(self):
        lib, files, found, unparsed = library_run()
        self.check(lib, files, workers(), (found, unparsed))


if __name__ == "__main__":
    unittest.main()
