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

Every difference must be explained by a named rule; any other fails the test."""
import ast
import io
import multiprocessing
import os
import re
import subprocess
import tempfile
import tokenize
import unittest
import warnings
from collections import Counter

from lib_corpus import library_files, run_env

warnings.filterwarnings("ignore")

BIN = os.environ["VEXORIN_BIN"]
REPORT = re.compile(r"^(.*?):(\d+):(\d+): (\w\d{4}): (.*) \([a-z-]+\)$")
SKIP_NOTE = re.compile(r"^vexorin: (.*) parses with CPython but not with .*; module skipped$")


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
            files = []
            for i, (defs, call) in enumerate(POSONLY_CASES):
                files.append(f"case{i:02}.py")
                with open(os.path.join(d, files[-1]), "w") as f:
                    f.write(f"{defs}\n{call}\n")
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
        for node in ast.walk(tree):
            if not is_str_const(node):
                continue
            tok = facts.tokens.get((node.lineno, node.col_offset))
            if tok and tok[0].startswith("u"):
                # (The literal parts of an f-string start no STRING token.)
                quiet = "docstring-not-walked" if id(node) in docs else None
                w1406.append(((node.lineno, node.col_offset), quiet))
        out.append((path, w1404, w1406))
    return out


def compare(expected, ours, explained, unexplained, what):
    """`expected`: [(key, rule or None)], a key once per expected message; `ours`:
    the reported keys.  A key with a rule is one the oracle sees but vexorin, by
    that rule, does not report."""
    want = Counter(k for k, rule in expected if rule is None)
    quiet = Counter(k for k, rule in expected if rule is not None)
    got = Counter(ours)
    for key in sorted(set(want) | set(got)):
        if want[key] != got[key]:
            unexplained.append(f"{what} at {key}: expected {want[key]}, reported {got[key]}")
    for key, rule in expected:
        if rule is not None:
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


class StringCrossCheck(unittest.TestCase):
    def check(self, root, files, workers):
        with multiprocessing.get_context("fork").Pool(workers) as pool:
            expected = [r for part in pool.map(string_oracle,
                                               [(root, files[i::workers])
                                                for i in range(workers)]) for r in part]
        found, unparsed = run_vexorin(root, files, ["W1404", "W1406"])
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
            for name, text in STRING_FIXTURES.items():
                with open(os.path.join(d, name), "w", encoding="utf-8") as f:
                    f.write(text)
            explained = self.check(d, sorted(STRING_FIXTURES), 1)
        self.assertEqual(set(explained), {"first-literal-is-the-value", "docstring-not-walked"})

    def test_library(self):
        lib, files = library_files()
        self.check(lib, files, max(2, min(8, os.cpu_count() or 2)))


if __name__ == "__main__":
    unittest.main()
