"""Whole runs of the protocol checks of the type checker with only their messages
enabled: iteration, mapping and membership contexts, hashability, subscripts and
slices, context managers, await, unary operands, metaclasses and defaults before
*args."""
import pathlib
import sys
import textwrap
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import TableTest, message_lines  # noqa: E402

IDS = ("E1126,E1127,E1129,E1130,E1133,E1134,E1135,E1136,E1137,E1138,E1139,E1141,"
       "E1142,E1143,E1144,E1145,W1113")

SYMBOLS = {
    "E1126": "invalid-sequence-index", "E1127": "invalid-slice-index",
    "E1129": "not-context-manager", "E1130": "invalid-unary-operand-type",
    "E1133": "not-an-iterable", "E1134": "not-a-mapping",
    "E1135": "unsupported-membership-test", "E1136": "unsubscriptable-object",
    "E1137": "unsupported-assignment-operation", "E1138": "unsupported-delete-operation",
    "E1139": "invalid-metaclass", "E1141": "dict-iter-missing-items",
    "E1142": "await-outside-async", "E1143": "unhashable-member", "E1144": "invalid-slice-step",
    "E1145": "async-context-manager-with-regular-with", "W1113": "keyword-arg-before-vararg",
}


def lint(src, ids=IDS):
    """(message lines, standard error) of a run over the dedented source."""
    return message_lines(textwrap.dedent(src), ids)


def msg(line, col, msgid, text):
    return f"s.py:{line}:{col}: {msgid}: {text} ({SYMBOLS[msgid]})"


def not_iterable(line, col, text):
    return msg(line, col, "E1133", f"Non-iterable value {text} is used in an iterating context")


class Table(TableTest):
    def check(self, cases):
        self.check_rows(cases, lint)


class Iteration(Table):
    def test_table(self):
        self.check([
            ("for x in 5:\n    pass\n", [not_iterable(1, 9, "5")]),
            ("for x in [1, 2]:\n    pass\n", []),
            ("async def f():\n    async for x in 5:\n        pass\n", [not_iterable(2, 19, "5")]),
            ("async def f():\n    async for x in [1]:\n        pass\n",
             [not_iterable(2, 19, "[1]")]),
            ("for x in [y for y in z]:\n    pass\n", []),
            ("class FooMixin:\n    def f(self):\n        for x in 5:\n            pass\n", []),
            ("[a for a in 5 for b in 6]\n", [not_iterable(1, 12, "5"), not_iterable(1, 23, "6")]),
            ("f(*1, **2)\n", [not_iterable(1, 3, "1"),
                              msg(1, 8, "E1134", "Non-mapping value 2 is used in a mapping context")]),
            ("f(*(a for a in b), **{k: v for k, v in x})\n", []),
            ("f(x=1)\n", []),
            ("def g():\n    yield from 5\n", [not_iterable(2, 15, "5")]),
            ("1 in 2\n", [msg(1, 5, "E1135", "Value '2' doesn't support membership test")]),
            ("1 in [2]\n", []),
            ("a < b in 3\n", []),
            ("class It:\n    def __iter__(self):\n        return iter([])\n1 in It()\n", []),
            ("class C:\n    pass\nfor x in C():\n    pass\n", [not_iterable(3, 9, "C()")]),
        ])

    def test_dict_iteration(self):
        e1141 = "Unpacking a dictionary in iteration without calling .items()"
        self.check([
            ("d = {'a': 1}\nfor k, v in d:\n    pass\n", [msg(2, 0, "E1141", e1141)]),
            ("d = {(1, 2): 3}\nfor k, v in d:\n    pass\n", []),
            ("d = {}\nfor k, v in d:\n    pass\n", []),
            ("d = {'a': 1}\nfor k, v, w in d:\n    pass\n", []),
            ("d = {'a': 1}\nfor k, v in d.items():\n    pass\n", []),
        ])


class Subscripts(Table):
    def test_hashable(self):
        self.check([
            ("{[1]: 2}\n", [msg(1, 1, "E1143",
                                "'[1]' is unhashable and can't be used as a key in a dict")]),
            ("{[1], 2}\n", [msg(1, 1, "E1143",
                                "'[1]' is unhashable and can't be used as a member in a set")]),
            ("{1: 2}[[3]]\n", [msg(1, 0, "E1143",
                                   "'[3]' is unhashable and can't be used as a key in a dict")]),
            ("class H:\n    def __hash__(self):\n        return 1\n{H(): 1, int: 2, lambda: 0: 3}\n",
             []),
            ("class U:\n    __hash__ = None\n{U(): 1}\n",
             [msg(3, 1, "E1143", "'U()' is unhashable and can't be used as a key in a dict")]),
        ])

    def test_subscript_protocol(self):
        self.check([
            ("1[0]\n", [msg(1, 0, "E1136", "Value '1' is unsubscriptable")]),
            ("x = 1\ndel x[0]\n", [msg(2, 4, "E1138", "'x' does not support item deletion")]),
            ("x = (1,)\nx[0] = 2\n", [msg(2, 0, "E1137", "'x' does not support item assignment")]),
            ("[x for x in y][0]\n{k: v for k, v in y}[0]\n", []),
            ("{x for x in y}[0]\n", [msg(1, 0, "E1136", "Value '{x for x in y}' is unsubscriptable")]),
            ("class C:\n    pass\nC[int]\n", [msg(3, 0, "E1136", "Value 'C' is unsubscriptable")]),
            ("class M(type):\n    def __getitem__(cls, key):\n        return key\n"
             "class ByMeta(metaclass=M):\n    pass\n"
             "import enum\nclass Colour(enum.Enum):\n    RED = 1\n"
             "print(ByMeta[0], Colour['RED'])\n", []),
            ("class M(type):\n    __getitem__ = None\nclass C(metaclass=M):\n    pass\nC[0]\n",
             [msg(5, 0, "E1136", "Value 'C' is unsubscriptable")]),
            ("class C:\n    def __class_getitem__(cls, item):\n        return cls\n"
             "class D(C):\n    pass\nD[int]\n", []),
            ("class AMixin:\n    def f(self):\n        return 1[0]\n", []),
            ("from typing import TYPE_CHECKING\nif TYPE_CHECKING:\n    1[0]\n", []),
        ])

    def test_sequence_index_and_slices(self):
        e1126 = "Sequence index is not an int, slice, or instance with __index__"
        e1127 = "Slice index is not an int, None, or instance with __index__"
        self.check([
            ('[1, 2]["a"]\n', [msg(1, 0, "E1126", e1126)]),
            ("[1, 2][True]\n[1, 2][0]\n", []),
            ("class I:\n    def __index__(self):\n        return 0\n[1, 2][I()]\n", []),
            ('{}["a"]\n', []),
            ('[1, 2]["a":]\n', [msg(1, 7, "E1127", e1127)]),
            ("[1, 2][None:2]\n", []),
            ("[1, 2][::0]\n", [msg(1, 9, "E1144", "Slice step cannot be 0")]),
            ("n = 0\n[1, 2][::n]\n", []),
            ("[1, 2][1.5:]\n", [msg(1, 7, "E1127", e1127)]),
            ("class L(list):\n    pass\nx = L()\nx[1.5:]\n", []),
        ])


class Others(Table):
    def test_context_managers(self):
        def cm(name):
            return f"Context manager '{name}' doesn't implement __enter__ and __exit__."
        self.check([
            ("class M:\n    def __enter__(self):\n        return self\n"
             "    def __exit__(self, *a):\n        return None\nclass N(M):\n    pass\n"
             "with N():\n    pass\n", []),
            ("with 1:\n    pass\n", [msg(1, 0, "E1129", cm("int"))]),
            ("with 1, 'a':\n    pass\n", [msg(1, 0, "E1129", cm("int")),
                                           msg(1, 0, "E1129", cm("str"))]),
            ("import contextlib\n@contextlib.contextmanager\ndef f():\n    yield\n"
             "with f():\n    pass\n", []),
            ("def f():\n    yield\nwith f():\n    pass\n", [msg(3, 0, "E1129", cm("generator"))]),
            ("import contextlib\n@contextlib.asynccontextmanager\nasync def f():\n    yield\n"
             "with f():\n    pass\n",
             [msg(5, 0, "E1145",
                  "Context manager 'f' is async and should be used with 'async with'.")]),
            ("async def f():\n    yield\nwith f():\n    pass\n",
             [msg(3, 0, "E1129", cm("async_generator"))]),
            ("class BaseMixin:\n    pass\nwith BaseMixin():\n    pass\n", []),
            ("class FooMIXIN:\n    pass\nwith FooMIXIN():\n    pass\n", []),
            ("class K(unknown):\n    pass\nwith K():\n    pass\n", []),
        ])

    def test_unary(self):
        def bad(op, name):
            return f"bad operand type for unary {op}: {name}"
        self.check([
            ('-"a"\n', [msg(1, 0, "E1130", bad("-", "str"))]),
            ("~1.5\n", [msg(1, 0, "E1130", bad("~", "float"))]),
            ("x = 1 if input() else 'a'\n-x\n", [msg(2, 0, "E1130", bad("-", "str"))]),
            ("x = 1 if input() else unknown\n-x\n", []),
            ("def f():\n    return 1\nnot f\n", []),
            ("def f():\n    return 1\n-f\n", [msg(3, 0, "E1130", bad("-", "f"))]),
            ("class N:\n    def __neg__(self):\n        return 1\n-N()\n", []),
            ("class P:\n    pass\n-P()\n", [msg(3, 0, "E1130", bad("-", "P"))]),
            ("-[1]\nnot [1]\n", [msg(1, 0, "E1130", bad("-", "list"))]),
        ])

    def test_metaclass(self):
        self.check([
            ("class A(metaclass=1):\n    pass\n", [msg(1, 0, "E1139", "Invalid metaclass '1' used")]),
            ("from abc import ABCMeta\nclass A(metaclass=ABCMeta):\n    pass\n", []),
            ("class M:\n    pass\nclass A(metaclass=M):\n    pass\n",
             [msg(3, 0, "E1139", "Invalid metaclass 'M' used")]),
            ("class M(type):\n    pass\ndef f():\n    return M\nclass A(metaclass=f):\n    pass\n",
             []),
        ])

    def test_await(self):
        e1142 = "'await' should be used within an async function"
        self.check([
            ("await x\n", [msg(1, 0, "E1142", e1142)]),
            ("def f():\n    await x\n", [msg(2, 4, "E1142", e1142)]),
            ("async def f():\n    [await y for y in x]\n", []),
            ("async def f():\n    class C:\n        await x\n", []),
            ("async def f():\n    g = lambda: await x\n", [msg(2, 16, "E1142", e1142)]),
        ])

    def test_keyword_before_vararg(self):
        def w(line, name):
            return msg(line, 0, "W1113", "Keyword argument before variable positional arguments "
                                         f"list in the definition of {name} function")
        self.check([
            ("def f(a, b=1, *args):\n    pass\n", [w(1, "f")]),
            ("def f(a, /, b=1, *args):\n    pass\n", [w(1, "f")]),
            ("def f(a=1, /, *args):\n    pass\n", []),
            ("def f(a, *args, b=1):\n    pass\n", []),
        ])


if __name__ == "__main__":
    unittest.main()
