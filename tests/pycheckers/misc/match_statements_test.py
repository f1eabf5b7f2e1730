"""Whole runs of the match-statement checks: bare name captures (E1901), class
patterns against __match_args__ (E1903, R1906, E1904), `int(x)` binding the subject
(R1905) and __match_args__ definitions (E1902).  CPython judges too: compile()
refuses exactly the capture E1901 names, and running the class patterns raises
"accepts N positional sub-patterns" exactly at E1903 and "got multiple
sub-patterns" exactly at E1904."""
import re
import unittest
import sys
import pathlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import run  # noqa: E402

IDS = "--enable=E1901,E1902,E1903,E1904,R1905,R1906"


def lines(src, ids=IDS):
    out, err, _ = run({"s.py": src}, ids)
    return [l for l in out.splitlines() if not l.startswith("*****")]


def capture(name):
    return (f"E1901: The name capture `case {name}` makes the remaining patterns unreachable. "
            "Use a dotted name (for example an enum) to fix this. (bare-name-capture-pattern)")


def too_many(cls, n, p):
    return (f"E1903: {cls} expects {n} positional sub-patterns (given {p}) "
            "(too-many-positional-sub-patterns)")


def positional(names):
    return (f"R1906: Use keyword attributes instead of positional ones ({names}) "
            "(match-class-positional-attributes)")


def multiple(name):
    return f"E1904: Multiple sub-patterns for attribute {name} (multiple-class-sub-patterns)"


def bind_self(cls, name):
    return f"R1905: Use '{cls}() as {name}' instead (match-class-bind-self)"


BAD_ARGS = "E1902: `__match_args__` must be a tuple of strings. (invalid-match-args-definition)"

CLASSES = ("import builtins\n"
           "class Point:\n    __match_args__ = ('x', 'y')\n"
           "    def __init__(self, x=0, y=0):\n        self.x, self.y = x, y\n"
           "class Twice:\n    __match_args__ = ('x', 'x')\n    x = 0\n"
           "class Empty:\n    __match_args__ = ()\n"
           "class BadList:\n    __match_args__ = ['x']\n    x = 0\n"
           "class BadElement:\n    __match_args__ = ('x', 1)\n    x = 0\n"
           "class Pair(tuple):\n    __match_args__ = ('a',)\n    a = 0\n"
           "class QualifiedPair(builtins.tuple):\n    __match_args__ = ('a',)\n    a = 0\n"
           "class Bare:\n    pass\n")
CLASS_LINES = CLASSES.count("\n")

# (pattern, subject, messages at the MatchClass)
CLASS_PATTERNS = [
    ("int(x)", "5", []),
    ("int(x, y)", "5", [too_many("int", 1, 2)]),
    ("Point(a, b)", "Point()", [positional("'x', 'y'")]),
    ("Point(a, x=0)", "Point()", [positional("'x'"), multiple("x")]),
    ("Point(a, b, c)", "Point()", [too_many("Point", 2, 3)]),
    ("Empty(a)", "Empty()", [too_many("Empty", 0, 1)]),
    ("BadList(a)", "BadList()", []),
    ("BadElement(a)", "BadElement()", []),
    ("Bare(a)", "Bare()", []),
    ("Pair(a)", "Pair()", []),
    ("QualifiedPair(a)", "QualifiedPair()", [positional("'a'")]),
    # A name three times is reported once.
    ("Twice(a, b, x=1)", "Twice()", [positional("'x', 'x'"), multiple("x")]),
    ("Point(x=1, y=2)", "Point()", []),
    ("str(a, b)", "'s'", [too_many("str", 1, 2)]),
]
# Classes whose __match_args__ the checker does not know: CPython may still refuse
# their positional sub-patterns, the checker stays silent.
UNKNOWN_MATCH_ARGS = ["Bare(a)", "BadList(a)", "BadElement(a)"]


class ClassPatterns(unittest.TestCase):
    def test_table_and_runtime(self):
        src = CLASSES
        for i, (pattern, _, _) in enumerate(CLASS_PATTERNS):
            src += f"def case{i}(v):\n    match v:\n        case {pattern}:\n            pass\n"
        got = lines(src, "--enable=E1903,E1904,R1906")
        expected = []
        namespace = {}
        exec(compile(src, "s.py", "exec"), namespace)
        for i, (pattern, subject, messages) in enumerate(CLASS_PATTERNS):
            line = CLASS_LINES + 4 * i + 3
            expected += [f"s.py:{line}:13: {m}" for m in messages]
            with self.subTest(pattern=pattern):
                try:
                    namespace[f"case{i}"](eval(subject, namespace))
                    error = ""
                except TypeError as e:
                    error = str(e)
                ids = {m[:5] for m in messages}
                if pattern in UNKNOWN_MATCH_ARGS:
                    self.assertFalse(ids & {"E1903", "E1904", "R1906"})
                    continue
                self.assertEqual("E1903" in ids,
                                 bool(re.search(r"accepts \d+ positional sub-patterns?", error)),
                                 error)
                self.assertEqual("E1904" in ids, "got multiple sub-patterns" in error, error)
        self.assertEqual(got, expected)

    def test_no_positional_sub_pattern_asks_nothing(self):
        # `__match_args__` is not looked at without positional sub-patterns.
        src = CLASSES + "match p:\n    case Empty(x=1, x=2):\n        pass\n"
        self.assertEqual(lines(src, "--enable=E1903,E1904,R1906"),
                         [f"s.py:{CLASS_LINES + 2}:9: {multiple('x')}"])


class Captures(unittest.TestCase):
    def test_table_against_compile(self):
        cases = [
            ("case a:\n        pass\n    case 1:\n        pass\n", ["a"]),
            ("case 1:\n        pass\n    case a:\n        pass\n", []),
            ("case a if a > 0:\n        pass\n    case 1:\n        pass\n", []),
            ("case _:\n        pass\n    case 1:\n        pass\n", []),
            ("case (a):\n        pass\n    case 1:\n        pass\n", ["a"]),
            ("case [a] as b:\n        pass\n    case 1:\n        pass\n", []),
            ("case a:\n        pass\n    case b:\n        pass\n    case c:\n        pass\n",
             ["a", "b"]),
        ]
        for body, names in cases:
            src = "match v:\n    " + body
            with self.subTest(src=src):
                got = lines(src, "--enable=E1901")
                pattern_lines = [i + 1 for i, l in enumerate(src.splitlines())
                                 if l.lstrip().startswith("case ")]
                text = src.splitlines()
                cols = {n: text[l - 1].index(n, text[l - 1].index("case ") + 5)
                        for n, l in zip(names, pattern_lines)}
                self.assertEqual(got, [f"s.py:{pattern_lines[i]}:{cols[n]}: {capture(n)}"
                                       for i, n in enumerate(names)])
                try:
                    compile(src, "s.py", "exec")
                    refused = None
                except SyntaxError as e:
                    refused = e
                if names:
                    self.assertRegex(refused.msg, r"^name capture '\w+' makes remaining "
                                                  r"patterns unreachable$")
                    self.assertEqual(f"s.py:{refused.lineno}:{refused.offset - 1}:",
                                     got[0].split(" ")[0])
                else:
                    self.assertTrue(refused is None or "name capture" not in refused.msg)


class BindSelf(unittest.TestCase):
    def test_table(self):
        cases = [
            ("int(x)", [(13, "int", "x")]),
            ("int(x as y)", []),
            ("Point(x)", []),
            ("builtins.int(x)", []),
            ("int(y, real=x)", [(13, "int", "y"), (21, "int", "x")]),
            ("int(0, real=x)", [(21, "int", "x")]),
            ("int(0, 1, real=x)", []),
            ("str(s)", [(13, "str", "s")]),
        ]
        for pattern, expected in cases:
            src = CLASSES + f"match v:\n    case {pattern}:\n        pass\n"
            with self.subTest(pattern=pattern):
                self.assertEqual(lines(src, "--enable=R1905"),
                                 [f"s.py:{CLASS_LINES + 2}:{c}: {bind_self(k, n)}"
                                  for c, k, n in expected])


class MatchArgsDefinitions(unittest.TestCase):
    def test_table(self):
        src = ("class A:\n    __match_args__ = ('a', 'b')\n"
               "class B:\n    __match_args__ = ['a']\n"
               "class C:\n    __match_args__ = ('a', 1)\n"
               "class D:\n    __match_args__ = 'a'\n"
               "class E:\n    __match_args__: tuple = (1,)\n    __match_args__ += (1,)\n"
               "    __match_args__, b = [1], 2\n    __match_args__ = ()\n"
               "class F:\n    x = __match_args__ = [1]\n"
               "__match_args__ = [1]\n"
               "def f():\n    __match_args__ = [1]\n")
        self.assertEqual(lines(src, "--enable=E1902"), [
            f"s.py:4:21: {BAD_ARGS}", f"s.py:6:21: {BAD_ARGS}", f"s.py:8:21: {BAD_ARGS}",
            f"s.py:15:25: {BAD_ARGS}",
        ])


if __name__ == "__main__":
    unittest.main()
