"""Whole runs of the async checks: `async with` over values without the asynchronous
context-manager protocol (E1701) and `yield from` in an async def (E1700).  CPython
judges: entering each reported value with `async with` raises its protocol
TypeError, and compile() refuses exactly the `yield from` E1700 names."""
import asyncio
import unittest
import sys
import pathlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import run  # noqa: E402


def lines(src, ids):
    out, err, _ = run({"s.py": src}, "--enable=" + ids)
    return [l for l in out.splitlines() if not l.startswith("*****")]


def not_async(name):
    return (f"E1701: Async context manager '{name}' doesn't implement __aenter__ and "
            "__aexit__. (not-async-context-manager)")


YIELD_FROM = "E1700: Yield inside async function (yield-inside-async-function)"

DEFINITIONS = ("import contextlib\n"
               "class Both:\n    async def __aenter__(self):\n        return self\n"
               "    async def __aexit__(self, *args):\n        return None\n"
               "class OnlyEnter:\n    async def __aenter__(self):\n        return self\n"
               "class Plain:\n    pass\n"
               "class LockMixin:\n    pass\n"
               "@contextlib.asynccontextmanager\nasync def managed():\n    yield 1\n"
               "async def raw():\n    yield 1\n"
               "def sync_gen():\n    yield 1\n")

# (context expression, name in E1701 or None); the checker's two exemptions, mixin
# names and classes with unknown bases, are not in this table: CPython refuses them.
VALUES = [
    ("Both()", None),
    ("OnlyEnter()", "OnlyEnter"),
    ("Plain()", "Plain"),
    ("managed()", None),
    ("raw()", "async_generator"),
    ("sync_gen()", "generator"),
    ("raw", "raw"),
    ("Plain", "Plain"),
    ("1", "int"),
    ("[1]", "list"),
]


class AsyncWith(unittest.TestCase):
    def test_table_against_cpython(self):
        src = DEFINITIONS + "async def main():\n"
        start = src.count("\n") + 1
        for expr, _ in VALUES:
            src += f"    async with {expr}:\n        pass\n"
        expected = [f"s.py:{start + 2 * i}:4: {not_async(name)}"
                    for i, (_, name) in enumerate(VALUES) if name is not None]
        self.assertEqual(lines(src, "E1701"), expected)
        namespace = {}
        exec(compile(DEFINITIONS, "s.py", "exec"), namespace)
        for expr, name in VALUES:
            with self.subTest(expr=expr):
                async def enter():
                    async with eval(expr, namespace):
                        pass
                try:
                    asyncio.run(enter())
                    error = None
                except TypeError as e:
                    error = str(e)
                if name is None:
                    self.assertIsNone(error)
                else:
                    self.assertIn("does not support the asynchronous context manager protocol",
                                  error)

    def test_exemptions_and_several_items(self):
        src = (DEFINITIONS + "class Unknown(Missing):\n    pass\n"
               "async def main():\n    async with LockMixin(), Unknown():\n        pass\n"
               "    async with Plain(), OnlyEnter() as x:\n        pass\n")
        line = src.count("\n") - 1
        self.assertEqual(lines(src, "E1701"), [f"s.py:{line}:4: {not_async('Plain')}",
                                               f"s.py:{line}:4: {not_async('OnlyEnter')}"])


class YieldFrom(unittest.TestCase):
    def test_table_against_compile(self):
        cases = [
            ("async def f():\n    yield from g()\n", [(2, 4)]),
            ("async def f():\n    x = 1\n    if x:\n        x = (yield from g())\n",
             [(4, 13)]),
            ("async def f():\n    yield 1\n", []),
            ("async def f():\n    def inner():\n        yield from g()\n"
             "    h = lambda: (yield from g())\n", []),
            ("def f():\n    yield from g()\n", []),
            ("async def f():\n    async def inner():\n        yield from g()\n", [(3, 8)]),
        ]
        for src, expected in cases:
            with self.subTest(src=src):
                self.assertEqual(lines(src, "E1700"),
                                 [f"s.py:{l}:{c}: {YIELD_FROM}" for l, c in expected])
                try:
                    compile(src, "s.py", "exec")
                    refused = None
                except SyntaxError as e:
                    refused = e
                if expected:
                    self.assertEqual(refused.msg, "'yield from' inside async function")
                    self.assertEqual((refused.lineno, refused.offset - 1), expected[0])
                else:
                    self.assertIsNone(refused)


if __name__ == "__main__":
    unittest.main()
