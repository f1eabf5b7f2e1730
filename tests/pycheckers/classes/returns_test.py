"""The special-method return checks against CPython: every return expression of the
table, for each method name, becomes one class; CPython runs the operation that
calls the method, and vexorin must report exactly where CPython raises TypeError,
ValueError or OverflowError, but for the named rules below."""
import operator
import pathlib
import re
import sys
import unittest
import warnings

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import run  # noqa: E402


# name -> (message id, the operation that calls the method)
METHODS = {
    "__len__": ("E0303", len),
    "__bool__": ("E0304", bool),
    "__index__": ("E0305", operator.index),
    "__repr__": ("E0306", repr),
    "__str__": ("E0307", str),
    "__bytes__": ("E0308", bytes),
    "__hash__": ("E0309", hash),
    "__length_hint__": ("E0310", operator.length_hint),
    "__format__": ("E0311", lambda o: format(o, "")),
    "__iter__": ("E0301", iter),
    "__getnewargs__": ("E0312", lambda o: object.__reduce_ex__(o, 2)),
    "__getnewargs_ex__": ("E0313", lambda o: object.__reduce_ex__(o, 2)),
}
RETURNS = ["-1", "0", "1", "True", "False", "2**70", "-(2**70)", "'s'", "b'b'", "1.5",
           "None", "(1, 2)", "(1,)", "[1]", "((1,), {})", "((1,), [])", "(1, 2, 3)",
           "(x for x in [])", "{'a': 1}"]
REPORT = re.compile(r"^\S+?:(\d+):\d+: (E\d{4}): ")


def named_rule(name, expr):
    """Documented differences: vexorin does not size big ints for __len__ and
    __length_hint__ (CPython overflows); a returned generator expression gives the
    checks no value to judge (only __iter__ accepts it, as CPython does)."""
    if name in ("__len__", "__length_hint__") and expr == "2**70":
        return True
    return expr == "(x for x in [])" and name != "__iter__"


def cpython_raises(name, expr):
    params = "self, spec" if name == "__format__" else "self"
    namespace = {}
    exec(f"class K:\n    def {name}({params}):\n        return {expr}\n", namespace)
    obj = namespace["K"]()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        try:
            METHODS[name][1](obj)
        except (TypeError, ValueError, OverflowError):
            return True
    return False


class SpecialReturns(unittest.TestCase):
    def test_reports_where_cpython_raises(self):
        cases, lines = [], []
        for name in METHODS:
            params = "self, spec" if name == "__format__" else "self"
            for expr in RETURNS:
                cases.append((name, expr, len(lines) + 2))
                lines += [f"class K{len(cases)}:", f"    def {name}({params}):",
                          f"        return {expr}", ""]
        ids = ",".join(sorted({mid for mid, _ in METHODS.values()}))
        out, _, _ = run({"returns.py": "\n".join(lines)}, "--enable=" + ids)
        reported = {}
        for line in out.splitlines():
            if m := REPORT.match(line):
                reported[int(m.group(1))] = m.group(2)
        checked = 0
        for name, expr, line in cases:
            if named_rule(name, expr):
                continue
            with self.subTest(method=name, returns=expr):
                expected = METHODS[name][0] if cpython_raises(name, expr) else None
                self.assertEqual(reported.get(line), expected)
                checked += 1
        self.assertTrue(checked)


if __name__ == "__main__":
    unittest.main()
