"""Whole runs of the call checks: callees that cannot be called, arguments bound
against the callee's parameters, the type argument of isinstance, arguments out
of order, forwarded variadic arguments and assignments from calls that give
nothing.  Each table runs with only its messages enabled; a case is a source and
its report lines as (line, column, message) or (column, message) on the last
line."""
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import TableTest, message_lines  # noqa: E402

SYMBOLS = {
    "E1102": "not-callable", "E1111": "assignment-from-no-return",
    "E1120": "no-value-for-parameter", "E1121": "too-many-function-args",
    "E1123": "unexpected-keyword-arg", "E1124": "redundant-keyword-arg",
    "E1125": "missing-kwoa", "E1128": "assignment-from-none", "E1132": "repeated-keyword",
    "W1114": "arguments-out-of-order", "W1115": "non-str-assignment-to-dunder-name",
    "W1116": "isinstance-second-argument-not-valid-type",
    "W1117": "kwarg-superseded-by-positional-arg",
}
CALL_IDS = "E1102,E1120,E1121,E1123,E1124,E1125,E1132,W1114,W1116,W1117"
ASSIGN_IDS = "E1111,E1128,W1115"


def message(msgid, text):
    return f"{msgid}: {text} ({SYMBOLS[msgid]})"


def no_value(name, kind="function"):
    return message("E1120", f"No value for argument {name} in {kind} call")


def too_many(kind="function"):
    return message("E1121", f"Too many positional arguments for {kind} call")


def unexpected(name, kind="function"):
    return message("E1123", f"Unexpected keyword argument '{name}' in {kind} call")


def redundant(name, kind="function"):
    return message("E1124", f"Argument '{name}' passed by position and keyword in {kind} call")


def missing_kwoa(name, kind="function"):
    return message("E1125", f"Missing mandatory keyword argument '{name}' in {kind} call")


def repeated(name):
    return message("E1132", f"Got multiple values for keyword argument '{name}' in function call")


def not_callable(text):
    return message("E1102", f"{text} is not callable")


OUT_OF_ORDER = message("W1114", "Positional arguments appear to be out of order")
NOT_A_TYPE = message("W1116", "Second argument of isinstance is not a type")
NO_RETURN = message("E1111", "Assigning result of a function call, where the function has no "
                             "return")
RETURNS_NONE = message("E1128", "Assigning result of a function call, where the function "
                                "returns None")
DUNDER_NAME = message("W1115", "Non-string value assigned to __name__")


def report_line(src, e):
    """The report line of a row: (line, column, message), or (column, message) or the
    message alone at column 0 on the source's last line."""
    if isinstance(e, str):
        e = (0, e)
    if len(e) == 2:
        e = (src.count("\n"),) + e
    return f"s.py:{e[0]}:{e[1]}: {e[2]}"


class TableCase(TableTest):
    def check_table(self, cases, ids):
        self.check_rows(cases, lambda src: message_lines(src, ids), report_line)


class ArgumentBinding(TableCase):
    def test_positional_and_keyword_table(self):
        f = "def f(a, b=1, *, key):\n    pass\n"
        cases = [
            (f + "f(1, key=2)\n", []),
            (f + "f(key=2)\n", [no_value("'a'")]),
            (f + "f(1)\n", [missing_kwoa("key")]),
            (f + "f(1, 2, 3, key=4)\n", [too_many()]),
            (f + "f(1, 2, 3, 4, key=5)\n", [too_many()]),
            (f + "f(1, a=2, key=3)\n", [redundant("a")]),
            (f + "f(1, key=2, other=3)\n", [unexpected("other")]),
            # A keyword written twice keeps its last value: only a `**` repeats one.
            (f + "f(1, key=2, key=3)\n", []),
            # A keyword given twice ends the checks of the call.
            (f + "f(key=1, **{'key': 2})\n", [repeated("key")]),
            # A `**` argument fills every named positional slot.
            (f + "f(**{}, key=1)\n", []),
            (f + "f(*args, key=1)\n", []),
            # Order: E1121, keyword messages in keyword order, E1120, E1125.
            ("def g(a, *, k):\n    pass\ng(x=1, a=2, y=3)\n",
             [unexpected("x"), unexpected("y"), missing_kwoa("k")]),
            ("def g(a, b):\n    pass\ng(b=1)\n", [no_value("'a'")]),
            ("def g(a, b, /, **kw):\n    pass\ng(1, 2, a=3)\n",
             [message("W1117", "'a' will be included in '**kw' since a positional-only "
                               "parameter with this name already exists")]),
            ("def g(a, /):\n    pass\ng(a=1)\n", []),
            ("def g(*args):\n    pass\ng(1, 2, 3)\n", []),
            ("def g(**kw):\n    pass\ng(x=1)\n", []),
            ("def g(a, a2, a3, a4):\n    pass\ng(1)\n",
             [no_value("'a2'"), no_value("'a3'"), no_value("'a4'")]),
            ("h = lambda x: x\nh()\n", [no_value("'x'", "lambda")]),
            # Duplicate parameter names stop the checks.
            ("def g(a, a):\n    pass\ng(b=1, b=2)\n", []),
        ]
        self.check_table(cases, CALL_IDS)

    def test_methods_and_constructors(self):
        cls = ("class C:\n"
               "    def __init__(self, a):\n        self.a = a\n"
               "    def m(self, x):\n        return x\n"
               "    @classmethod\n    def c(cls, x):\n        return x\n"
               "    @staticmethod\n    def s(x):\n        return x\n")
        cases = [
            (cls + "C(1)\n", []),
            (cls + "C(1, 2)\n", [too_many("constructor")]),
            (cls + "C()\n", [no_value("'a'", "constructor")]),
            (cls + "C(1).m()\n", [no_value("'x'", "method")]),
            (cls + "C(1).m(1, 2)\n", [too_many("method")]),
            (cls + "C.c()\n", [no_value("'x'", "classmethod")]),
            (cls + "C.s()\n", [no_value("'x'", "staticmethod")]),
            (cls + "C.s(1, 2)\n", [too_many("staticmethod")]),
            (cls + "C.m(C(1), 1)\n", []),
            (cls + "C.m(C(1))\n", [no_value("'x'", "unbound method")]),
            # A class without __new__ or __init__ of its own binds object's nothing.
            ("class E:\n    pass\nE(1, 2)\n", []),
            # The later of two __init__ definitions is the constructor.
            ("class D:\n    def __init__(self):\n        pass\n"
             "    def __init__(self, a, b):\n        pass\nD(1)\n",
             [no_value("'b'", "constructor")]),
            # A method called by name in its own class body binds self first.
            ("class K:\n    def m(self, a):\n        return a\n    m(1, 2)\n", []),
            ("class K:\n    def m(self, a):\n        return a\n    m(1, 2, 3)\n",
             [(4, too_many("method"))]),
        ]
        self.check_table(cases, CALL_IDS)

    def test_overload_and_forwarding(self):
        cases = [
            ("import typing\n@typing.overload\ndef f(a):\n    pass\n"
             "f()\nf(1, 2)\nf(b=1)\n", []),
            ("def g(a, b):\n    pass\ndef f(*args):\n    g(*args)\n", []),
            ("def g(a, b):\n    pass\ndef f(*args):\n    g(*list(args))\n", []),
            ("def g(*, k):\n    pass\ndef f(**kw):\n    return g(**kw)\n", []),
            ("def g(*, k):\n    pass\ndef f(**kw):\n    x = g(**kw)\n    return x\n", []),
            ("def g(*, k):\n    pass\ndef f(**kw):\n    x = h(g(**kw))\n    return x\n",
             [(4, 10, missing_kwoa("k"))]),
            ("def g(a, b):\n    pass\nf = lambda *a: g(*a)\n", []),
            # A decorator that cannot be inferred accepts every keyword.
            ("from mystery import deco\n@deco\ndef f(a):\n    pass\nf(1, z=2)\n", []),
            ("def deco(fn):\n    def wrapper(*args, **kwargs):\n        return fn(*args, **kwargs)\n"
             "    return wrapper\n@deco\ndef f(a):\n    pass\nf(1, z=2)\n", []),
            ("def deco(fn):\n    def wrapper(*more):\n        return fn(*more)\n"
             "    return wrapper\n@deco\ndef f(a):\n    pass\nf(1, z=2)\n", [unexpected("z")]),
        ]
        self.check_table(cases, CALL_IDS)

    def test_str_format_self(self):
        cases = [
            ("'{self}'.format(self=1)\n", []),
        ]
        self.check_table(cases, "E1124")


class NotCallable(TableCase):
    def test_table(self):
        cases = [
            ("x = 1\nx()\n", [not_callable("x")]),
            ("[1, 2]()\n", [not_callable("[1, 2]")]),
            ("(1, 2)()\n", [not_callable("(1, 2)")]),
            ("class A:\n    pass\nA()()\n", [not_callable("A()")]),
            ("class A:\n    def __call__(self):\n        pass\nA()()\n", []),
            ("class A:\n    def __get__(self, obj, t):\n        pass\nA()()\n", []),
            ("class G:\n    def __get__(self, obj, t):\n        pass\n"
             "class A(G):\n    pass\nA()()\n", [not_callable("A()")]),
            ("from mystery import Base\nclass A(Base):\n    pass\nA()()\n", []),
            ("def gen():\n    yield 1\ngen()()\n", [not_callable("gen()")]),
            ("import os\nos()\n", [not_callable("os")]),
            ("class P:\n    @property\n    def p(self):\n        return 1\nP().p()\n",
             [not_callable("P().p")]),
            ("class P:\n    @property\n    def p(self):\n        return len\nP().p()\n", []),
            ("import functools\nclass P:\n    @functools.cached_property\n    def p(self):\n"
             "        return 1\nP().p()\n", [not_callable("P().p")]),
            ("f = unknown()\nf()\n", []),
        ]
        self.check_table(cases, "E1102")


class IsinstanceAndOrder(TableCase):
    def test_isinstance_table(self):
        cases = [
            ("isinstance()\n", [no_value("'_obj'"), no_value("'__class_or_tuple'")]),
            ("isinstance(1)\n", [no_value("'__class_or_tuple'")]),
            ("isinstance(1, 2, 3)\n", [too_many(), NOT_A_TYPE]),
            ("isinstance(1, int, str)\n", [too_many()]),
            ("isinstance(x, int | None)\n", []),
            ("isinstance(x, None | int)\n", []),
            ("isinstance(x, int | 3)\n", [NOT_A_TYPE]),
            ("isinstance(x, (int, str))\n", []),
            ("isinstance(x, (int, 3))\n", [NOT_A_TYPE]),
            ("isinstance(x, [int])\n", [NOT_A_TYPE]),
            ("isinstance(x, None)\n", [NOT_A_TYPE]),
            ("isinstance(x, 3)\n", [NOT_A_TYPE]),
            ("class A:\n    pass\nisinstance(x, A)\n", []),
            # A tuple whose element infers back to the tuple itself ends.
            ("def h():\n    return (int, A)\nA = h()\nisinstance(x, A)\n", []),
        ]
        self.check_table(cases, CALL_IDS)

    def test_out_of_order_table(self):
        f = "def f(a, b):\n    pass\na = b = c = 1\n"
        cases = [
            (f + "f(b, a)\n", [OUT_OF_ORDER]),
            (f + "f(a, b)\n", []),
            (f + "f(a, b=b)\n", []),
            (f + "f(b=b, a=a)\n", []),
            (f + "f(b, a=a)\n", [OUT_OF_ORDER]),
            (f + "f(b, c)\n", []),
            (f + "f(b, x.a)\n", []),
            ("class C:\n    def m(self, a, b):\n        pass\na = b = 1\nC().m(b, a)\n",
             [OUT_OF_ORDER]),
            ("class C:\n    @classmethod\n    def m(cls, a, b):\n        pass\n"
             "a = b = 1\nC.m(b, a)\n", []),
        ]
        self.check_table(cases, "W1114")


class AssignFromCall(TableCase):
    def test_table(self):
        cases = [
            ("def f():\n    pass\nx = f()\n", [NO_RETURN]),
            ("def f():\n    return\nx = f()\n", [RETURNS_NONE]),
            ("def f():\n    return None\nx = f()\n", [RETURNS_NONE]),
            ("def f(a):\n    if a:\n        return 1\n    return\nx = f(1)\n", []),
            ("def d(fn):\n    return fn\n@d\ndef f():\n    pass\nx = f()\n", []),
            ("def f():\n    yield\nx = f()\n", []),
            ("async def f():\n    pass\nx = f()\n", []),
            ("def f():\n    raise ValueError\nx = f()\n", []),
            ("x = (lambda: None)()\n", []),
            ("s = set()\ny = s.add(1)\n", [NO_RETURN]),
            ("d = {}\ny = d.update(a=1)\n", [NO_RETURN]),
            ("l = []\ny = l.sort()\n", [NO_RETURN]),
            ("l = []\ny = l.copy()\n", []),
            ("def f():\n    pass\nx = y = f()\n", [NO_RETURN]),
            ("class C:\n    pass\no = C()\no.__name__ = 3\n", [DUNDER_NAME]),
            ("class C:\n    pass\no = C()\no.__name__ = 'n'\n", []),
            ("class C:\n    pass\no = C()\nn = 'n'\no.__name__ = n\n", []),
            ("class C:\n    pass\no = C()\no.__name__ = mystery()\n", []),
            ("class C:\n    pass\no = C()\na, o.__name__ = 1, 2\n", []),
        ]
        self.check_table(cases, ASSIGN_IDS)


class CalleeTrace(unittest.TestCase):
    def test_one_line_per_traced_callee(self):
        src = "def f(a):\n    pass\nf(1)\nf(2)\ng = f\ng(3)\n"
        out, err = message_lines(src, CALL_IDS, VEXORIN_TRACE_SICC="f,6:0")
        self.assertEqual(out, message_lines(src, CALL_IDS)[0])
        lines = err.splitlines()
        self.assertEqual(len(lines), 3, err)
        for line, where in zip(lines, ["f:3:0", "f:4:0", "g:6:0"]):
            self.assertTrue(line.startswith("SICC " + where + " -> Discriminant(1) ##"), line)
            self.assertIn(" wipes=", line)


if __name__ == "__main__":
    unittest.main()
