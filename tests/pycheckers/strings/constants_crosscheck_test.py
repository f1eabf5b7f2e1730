"""Oracles for the string constant checks over CPython's library and small fixtures:
W1404 and W1406 against tokenize.  W1404 where `tokenize` shows an element of a call,
list, tuple, set or assigned value that starts with a STRING token followed by another
STRING token on the same line; W1406 where a str constant starts with a STRING token
written with a lowercase "u".  (constants_ruff_crosscheck_test.py compares the same
messages with the other linter.)

Every difference must be explained by a named rule; any other fails the test."""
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
from collections import Counter

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from crosscheck_util import library_run_by_id, library_workers, run_vexorin_by_id  # noqa: E402
from harness import main, write_files  # noqa: E402

warnings.filterwarnings("ignore")

# ---- W1404 and W1406 against tokenize ------------------------------------------------

IDS = ["W1404", "W1406"]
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


def oracle_rows(root, files, workers):
    """string_oracle over the files, split among forked workers."""
    with multiprocessing.get_context("fork").Pool(workers) as pool:
        return [r for part in pool.map(string_oracle,
                                       [(root, files[i::workers]) for i in range(workers)])
                for r in part]


class StringCrossCheck(unittest.TestCase):
    def check(self, root, files, workers, run=None):
        expected = oracle_rows(root, files, workers)
        found, unparsed = run or run_vexorin_by_id(root, files, IDS)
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
        lib, files, found, unparsed = library_run_by_id(IDS)
        self.check(lib, files, library_workers(), (found, unparsed))


if __name__ == "__main__":
    main()
