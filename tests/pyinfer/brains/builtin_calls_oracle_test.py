"""Calls of int, len, bool and the container constructors over literal constants,
inferred with --dump-infer and checked against what CPython computes for the same
expression.  Where inference keeps a deliberate answer of its own, the case sits
in QUIRKS with that answer instead."""
import json
import pathlib
import re
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import Project, pyenv_probe  # noqa: E402

INT_CASES = [
    "int()", "int(True)", "int(False)", "int(-5)", "int(' 42\\n')", "int('-7')", "int('+7')",
    "int('1_000')", "int('\\u0663')", "int('\\u0661\\u0662')", "int('\\u2003 12\\u3000')",
    "int('0012')", "int('9' * 30)", "int('-' + '9' * 19)", "int('-9223372036854775808')",
    "int(123456789012345678901234567890)", "int('7' * 4300)",
]
LEN_CASES = [
    "len('h\\u00e9llo')", "len('')", "len('\\U0001F600x')", "len(b'abc')", "len([1, 2, 3])",
    "len((1,))", "len({'a': 1, 'b': 2})", "len(list('abc'))", "len(set([1, 1.0, True, 2]))",
    "len(frozenset('abca'))", "len(tuple({'a': 1}))",
]
BOOL_CASES = [
    "bool()", "bool(0)", "bool(1)", "bool('')", "bool('a')", "bool([])", "bool([0])", "bool(())",
    "bool({})", "bool(None)", "bool(0.0)", "bool(b'')", "bool(2.5)",
]
# Ordered containers: every element, in order.
SEQUENCE_CASES = [
    "list((1, 'a', 2.5))", "tuple([1, 2])", "list('abca')", "list(b'xy')", "tuple({'a': 1, 'b': 2})",
    "list({1: 'x', 2: 'y'})", "tuple('h\\u00e9')", "list([None, True])",
]
# Sets: the members (as a multiset) and how many.
SET_CASES = [
    "set([1, 1.0, True, 2])", "frozenset('abca')", "set((0, False, 0.0, 0j))", "set(['1', 1])",
    "set([9007199254740992, 9007199254740992.0])", "frozenset(b'aab')", "set({'k': 1, 'k2': 2})",
    "set([2.5, 2.5, 5e-324])",
]
# The answers inference keeps although CPython says otherwise (or raises).
QUIRKS = {
    "str(5)": ("str", "''"),
    "int(3.7)": ("int", "0"),
    "int('ff', 16)": ("int", "0"),
    "int('4_2.0')": ("int", "0"),
    "int('1__0')": ("int", "0"),
    "int('0x10')": ("int", "0"),
    "int('7' * 4301)": ("int", "0"),
}
LINE = re.compile(r"^(\d+):0:Name -> Const:([A-Za-z]+):(.*)$")


def dump_text(value):
    text = repr(value) if isinstance(value, (str, bytes)) else str(value)
    return text[:40]


def element_expressions():
    """(expression, how to read it back) per checked value."""
    out = []
    for e in INT_CASES + LEN_CASES + BOOL_CASES:
        out.append((e, e))
    for e in SEQUENCE_CASES:
        for i in range(len(eval(e))):
            out.append((f"{e}[{i}]", f"{e}[{i}]"))
    for e in SET_CASES:
        out.append((f"len({e})", f"len({e})"))
        for i in range(len(eval(e))):
            out.append((f"tuple({e})[{i}]", None))
    return out


def run_dump(source):
    files = {"m.py": source, "t.jsonl": json.dumps({"name": "m", "path": "m.py"}) + "\n"}
    with Project(files, timeout=120) as p:
        out, _, _ = p.run("--persistent=n", "--dump-infer", "t.jsonl", VEXORIN_PYENV_JSON=pyenv_probe())
    answers = {}
    for line in out.splitlines():
        m = LINE.match(line)
        if m and " | " not in line:
            answers[int(m.group(1))] = (m.group(2), m.group(3))
    return answers


class BuiltinCallsAgainstCPython(unittest.TestCase):
    def test_calls(self):
        cases = element_expressions()
        quirks = list(QUIRKS)
        lines = []
        for i, (expr, _) in enumerate(cases + [(q, q) for q in quirks]):
            lines += [f"v{i} = {expr}", f"v{i}"]
        answers = run_dump("\n".join(lines) + "\n")
        set_members = {}
        for i, (expr, oracle) in enumerate(cases):
            got = answers.get(2 * i + 2)
            if oracle is None:
                set_expr = expr[len("tuple("):expr.rindex(")")]
                set_members.setdefault(set_expr, []).append(got)
                continue
            value = eval(oracle)
            with self.subTest(expr=expr):
                self.assertEqual(got, (type(value).__name__, dump_text(value)))
        for set_expr, got in set_members.items():
            with self.subTest(expr=set_expr):
                wanted = sorted((type(v).__name__, dump_text(v)) for v in eval(set_expr))
                self.assertEqual(sorted(g for g in got if g), wanted)
                self.assertEqual(len(got), len(wanted))
        for j, q in enumerate(quirks):
            with self.subTest(quirk=q):
                self.assertEqual(answers.get(2 * (len(cases) + j) + 2), QUIRKS[q])


if __name__ == "__main__":
    unittest.main()
