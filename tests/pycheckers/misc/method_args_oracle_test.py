"""CPython as the oracle of E3102: the keyword names reported for a call are those of
CPython's "got some positional-only arguments passed as keyword arguments" TypeError
when the fixture call runs.  Every difference must be explained by a named rule; any
other fails the test."""
import pathlib
import re
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from crosscheck_util import run_vexorin_by_id  # noqa: E402
from harness import write_files  # noqa: E402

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
            found, _ = run_vexorin_by_id(d, files, ["E3102"], jobs=1)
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


if __name__ == "__main__":
    unittest.main()
