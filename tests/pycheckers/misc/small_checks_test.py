"""Whole runs of the small checkers: nested min/max (W3301), unnecessary dunder
calls (C2801), bad chained comparisons (W3601), lambda expressions (C3001, C3002)
and useless locks (W2101), each table with only its message enabled.  Where CPython
can judge, it does: a flattened min/max suggestion evaluates to the same value, and
the operators of a reported chain come from different groups."""
import ast
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import message_lines  # noqa: E402


def nested(name, suggestion):
    return (f"W3301: Do not use nested call of '{name}'; it's possible to do '{suggestion}' "
            "instead (nested-min-max)")


class NestedMinMax(unittest.TestCase):
    def test_table(self):
        cases = [
            ("min(1, min(2, 3))\n", [nested("min", "min(1, 2, 3)")]),
            # Every call is checked: the middle one is reported on its own too.
            ("max(1, max(2, max(3, 4)))\n", [nested("max", "max(1, 2, 3, 4)"),
                                             (7, nested("max", "max(2, 3, 4)"))]),
            ("max(max([[1, 2], [3]]))\n", []),
            ("min(1, max(2, 3))\n", []),
            ("min(1, min(x for x in y))\n", []),
            ("min(a, min(b, c), key=f)\n", [nested("min", "min(a, b, c, key=f)")]),
            ("min(1, min([2, 3]))\n", [nested("min", "min(1, *[2, 3])")]),
            ("xs = [1, 2]\nmin(xs, min(y, z), w)\n", [nested("min", "min(*xs)")]),
            ("import builtins\nbuiltins.min(1, builtins.min(2, 3))\n",
             [nested("min", "builtins.min(1, 2, 3)")]),
        ]
        for src, expected in cases:
            with self.subTest(src=src):
                line = src.count("\n")
                out = message_lines(src, "W3301")[0]
                self.assertEqual(out, [f"s.py:{line}:{e[0]}: {e[1]}" if isinstance(e, tuple)
                                       else f"s.py:{line}:0: {e}" for e in expected])

    def test_suggestions_evaluate_alike(self):
        calls = ["min(1, min(2, 3))", "max(1, max(2, max(3, 4)))", "min(5, min(7, 2), 9)",
                 "max(3, max(1, max(8, 2)), 4)"]
        for call in calls:
            with self.subTest(call=call):
                out = message_lines(call + "\n", "W3301")[0]
                self.assertTrue(out)
                suggestion = out[0].split("it's possible to do '")[1].split("' instead")[0]
                self.assertEqual(eval(call), eval(suggestion))


class DunderCalls(unittest.TestCase):
    def test_table(self):
        def msg(method, text):
            return f"C2801: Unnecessarily calls dunder method {method}. {text}. " \
                   "(unnecessary-dunder-call)"
        src = ("items = [1]\nitems.__len__()\n"
               "class K:\n"
               "    def __eq__(self, other):\n        return self.__eq__(other)\n"
               "    def compare(self, other):\n        return self.__eq__(other)\n"
               "    def __init__(self):\n        super().__init__()\n        object.__init__(self)\n"
               "g = lambda x: x.__iadd__(1)\nh = lambda x: x.__len__()\n"
               "x.__index__()\nx.__foo__()\nmystery.__str__()\n")
        self.assertEqual(message_lines(src, "C2801")[0], [
            "s.py:2:0: " + msg("__len__", "Use len built-in function"),
            "s.py:7:15: " + msg("__eq__", "Use == operator"),
            "s.py:12:14: " + msg("__len__", "Use len built-in function"),
            "s.py:15:0: " + msg("__str__", "Use str built-in function"),
        ])


class ChainedComparisons(unittest.TestCase):
    def test_table(self):
        def msg(k, ops):
            return (f"W3601: Suspicious {k}-part chained comparison using semantically "
                    f"incompatible operators ({ops}) (bad-chained-comparison)")
        cases = [
            ("0 < x is None\n", [msg(2, "'<' and 'is'")]),
            ("a < b in c is d\n", [msg(3, "'<', 'in' and 'is'")]),
            ("a == b == c is d\n", [msg(3, "'==' and 'is'")]),
            ("a < b <= c\n", []), ("a is b is not c\n", []), ("a in b not in c\n", []),
            ("a not in b < c\n", [msg(2, "'<' and 'not in'")]),
            ("a < b\n", []),
        ]
        groups = [{"<", "<=", ">", ">=", "!=", "=="}, {"is", "is not"}, {"in", "not in"}]
        names = {ast.Lt: "<", ast.LtE: "<=", ast.Gt: ">", ast.GtE: ">=", ast.NotEq: "!=",
                 ast.Eq: "==", ast.Is: "is", ast.IsNot: "is not", ast.In: "in",
                 ast.NotIn: "not in"}
        for src, expected in cases:
            with self.subTest(src=src):
                self.assertEqual(message_lines(src, "W3601")[0],
                                 [f"s.py:1:0: {e}" for e in expected])
                ops = {names[type(o)] for o in ast.parse(src).body[0].value.ops}
                mixed = sum(1 for g in groups if ops & g) > 1
                self.assertEqual(mixed, bool(expected))


class LambdasAndLocks(unittest.TestCase):
    def test_lambdas(self):
        assigned = ('C3001: Lambda expression assigned to a variable. Define a function using '
                    'the "def" keyword instead. (unnecessary-lambda-assignment)')
        src = ("(lambda: 1)()\nf = lambda x: x\nf = g = lambda: 0\n"
               "a, b = lambda: 1, lambda: 2\na, b = lambda: 1, 2\n"
               "a, b, c = lambda: 1, lambda: 2\n[a, b] = lambda: 1, lambda: 2\n"
               "obj.attr = lambda: 1\n(h := lambda: 1)\n")
        self.assertEqual(message_lines(src, "C3001,C3002")[0], [
            "s.py:1:0: C3002: Lambda expression called directly. Execute the expression "
            "inline instead. (unnecessary-direct-lambda-call)",
            "s.py:2:4: " + assigned,
            "s.py:3:8: " + assigned,
            "s.py:4:7: " + assigned,
            "s.py:4:18: " + assigned,
            "s.py:5:7: " + assigned,
            "s.py:6:10: " + assigned,
            "s.py:6:21: " + assigned,
            "s.py:9:6: " + assigned,
        ])

    def test_locks(self):
        def msg(q):
            return f"W2101: '{q}()' directly created in 'with' has no effect (useless-with-lock)"
        src = ("import threading\nwith threading.Lock():\n    pass\n"
               "lock = threading.Lock()\nwith lock:\n    pass\n"
               "with threading.Lock(), threading.RLock():\n    pass\n")
        self.assertEqual(message_lines(src, "W2101")[0], [
            "s.py:2:0: " + msg("threading.Lock"),
            "s.py:7:0: " + msg("threading.Lock"),
            "s.py:7:0: " + msg("threading.RLock"),
        ])


if __name__ == "__main__":
    unittest.main()
