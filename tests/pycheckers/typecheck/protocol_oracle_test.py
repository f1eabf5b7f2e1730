"""The protocol checks against CPython itself: every value of a table used in every
context of a table; a message must stand in a context's lines exactly where CPython
raises that context's TypeError (ValueError for a zero slice step), apart from the
differences named below.  And `await` in every kind of scope: E1142 exactly where
compile() rejects it, apart from two named differences."""
import pathlib
import re
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import run  # noqa: E402
IDS = ("E1126,E1127,E1129,E1130,E1133,E1134,E1135,E1136,E1137,E1138,E1139,E1141,E1142,"
       "E1143,E1144,E1145")

CLASS = "class C:\n{}\nV = C()\n"
VALUES = {
    "int": "V = 2\n", "float": "V = 1.5\n", "complex": "V = 1j\n", "str": "V = 'ab'\n",
    "bytes": "V = b'ab'\n", "none": "V = None\n", "bool": "V = True\n",
    "ellipsis": "V = ...\n", "list": "V = [1]\n", "tuple": "V = (1,)\n", "set": "V = {1}\n",
    "dict": "V = {1: 2}\n", "generator": "def gen():\n    yield 1\nV = gen()\n",
    "genexp": "V = (x for x in [1])\n",
    "plain": CLASS.format("    pass"),
    "iter": CLASS.format("    def __iter__(self):\n        return iter([])"),
    "getitem": CLASS.format("    def __getitem__(self, i):\n        raise IndexError"),
    "contains": CLASS.format("    def __contains__(self, x):\n        return False"),
    "mapping": CLASS.format("    def keys(self):\n        return []\n"
                            "    def __getitem__(self, k):\n        raise KeyError"),
    "setitem": CLASS.format("    def __setitem__(self, k, v):\n        return None"),
    "delitem": CLASS.format("    def __delitem__(self, k):\n        return None"),
    "unhashable": CLASS.format("    __hash__ = None"),
    "eq_only": CLASS.format("    def __eq__(self, o):\n        return True"),
    "context": CLASS.format("    def __enter__(self):\n        return self\n"
                            "    def __exit__(self, *a):\n        return None"),
    "operators": CLASS.format("    def __neg__(self):\n        return 1\n"
                              "    def __pos__(self):\n        return 1\n"
                              "    def __invert__(self):\n        return 1"),
    "index": CLASS.format("    def __index__(self):\n        return 1"),
    "class": "class C:\n    pass\nV = C\n",
    "class_getitem": "class C:\n    def __class_getitem__(cls, i):\n        return cls\nV = C\n",
    "meta_iter": "class M(type):\n    def __iter__(cls):\n        return iter([])\n"
                 "class C(metaclass=M):\n    pass\nV = C\n",
    "meta_getitem": "class M(type):\n    def __getitem__(cls, k):\n        raise IndexError\n"
                    "class C(metaclass=M):\n    pass\nV = C\n",
}

CONTEXTS = {
    "for": ("for _ in V:\n    pass\n", TypeError),
    "in": ("1 in V\n", TypeError),
    "star": ("f(*V)\n", TypeError),
    "starstar": ("f(**V)\n", TypeError),
    "yield_from": ("def g():\n    yield from V\nlist(g())\n", TypeError),
    "load": ("V[0]\n", TypeError),
    # A class with one of __setitem__ and __delitem__ fails the other with an
    # AttributeError.
    "store": ("V[0] = 1\n", (TypeError, AttributeError)),
    "delete": ("del V[0]\n", (TypeError, AttributeError)),
    "key": ("{V: 1}\n", TypeError),
    "member": ("{V}\n", TypeError),
    "with": ("with V:\n    pass\n", TypeError),
    "neg": ("-V\n", TypeError), "pos": ("+V\n", TypeError), "invert": ("~V\n", TypeError),
    "not": ("not V\n", TypeError),
    "metaclass": ("class D(metaclass=V):\n    pass\n", TypeError),
}
for seq in ("[1, 2]", "(1, 2)", "'ab'", "b'ab'"):
    CONTEXTS[f"{seq}[V]"] = (f"{seq}[V]\n", TypeError)
    CONTEXTS[f"{seq}[V:]"] = (f"{seq}[V:]\n", TypeError)
    CONTEXTS[f"{seq}[::V]"] = (f"{seq}[::V]\n", (TypeError, ValueError))

# (value, context) pairs where the checker and CPython part, by the checker's rules.
KNOWN = {
    # A class with __eq__ and no __hash__ counts as hashable.
    ("eq_only", "key"), ("eq_only", "member"),
    # Only the right operand of `in` is judged; an int in a str fails by its left one.
    ("str", "in"),
    # A `**` mapping's keys are not judged.
    ("dict", "starstar"),
}
# A generator expression infers to its own node, which no protocol check judges.
NEVER_JUDGED = {"genexp"}
# Values that are classes: E1130 names the class, not its type.
CLASS_VALUES = {"class", "class_getitem", "meta_iter", "meta_getitem"}
# The constant's class is named as the builtins the checker knows name it.
TYPE_NAMES = {"ellipsis": "Ellipsis"}

PRELUDE = "def f(*a, **k):\n    return None\n"


def cpython_raises(value_src, context_src, errors):
    ns = {}
    exec(PRELUDE + value_src, ns)
    try:
        exec(context_src, ns)
    except errors:
        return True
    except Exception:  # IndexError, KeyError and the like are no protocol failure
        return False
    return False


def vexorin_lines(src):
    report, _, _ = run({"s.py": src}, "--enable=" + IDS)
    out = {}
    for line in report.splitlines():
        m = re.match(r"s\.py:(\d+):\d+: (\w+): (.*) \(", line)
        if m:
            out.setdefault(int(m.group(1)), []).append((m.group(2), m.group(3)))
    return out


class ValuesInContexts(unittest.TestCase):
    def test_every_value_in_every_context(self):
        for value, value_src in VALUES.items():
            with self.subTest(value=value):
                self.check_value(value, value_src)

    def check_value(self, value, value_src):
        src, spans = PRELUDE + value_src, {}
        for context, (context_src, _) in CONTEXTS.items():
            first = src.count("\n") + 1
            src += context_src
            spans[context] = range(first, src.count("\n") + 1)
        reported = vexorin_lines(src)
        disagree = []
        for context, (context_src, errors) in CONTEXTS.items():
            if (value, context) in KNOWN:
                continue
            got = [m for line in spans[context] for m in reported.get(line, [])]
            raises = cpython_raises(value_src, context_src, errors) and value not in NEVER_JUDGED
            if bool(got) != raises:
                disagree.append((context, got, raises))
            for msgid, text in got:
                if msgid == "E1130" and value not in CLASS_VALUES:
                    ns = {}
                    exec(PRELUDE + value_src, ns)
                    name = TYPE_NAMES.get(value, type(ns["V"]).__name__)
                    self.assertTrue(text.endswith(": " + name), text)
        self.assertEqual(disagree, [])


AWAITS = [
    # (source, whether compile() accepts it)
    ("await x\n", False),
    ("def f():\n    await x\n", False),
    ("async def f():\n    await x\n", True),
    ("f = lambda: await x\n", False),
    ("async def f():\n    g = lambda: await x\n", False),
    ("[await y for y in x]\n", False),
    ("def f():\n    [await y for y in x]\n", False),
    ("async def f():\n    [await y for y in x]\n", True),
    ("async def f():\n    (await y for y in x)\n", True),
    ("def f(a=await x):\n    pass\n", False),
    ("class C:\n    await x\n", False),
    ("def f():\n    class C:\n        await x\n", False),
]
# Where the checker and compile() part, by the checker's rules.
AWAITS_KNOWN = [
    # The climb goes through class bodies: a class in an async def takes its await.
    ("async def f():\n    class C:\n        await x\n", False, False),
    # A generator expression with await is an asynchronous one to CPython.
    ("def f():\n    (await y for y in x)\n", True, True),
    # A default is judged in the scope of its own def, not the one it runs in.
    ("async def g():\n    def f(a=await x):\n        pass\n", True, True),
]


class AwaitOracle(unittest.TestCase):
    def test_compile_agrees(self):
        for src, accepted in AWAITS:
            with self.subTest(src=src):
                try:
                    compile(src, "s.py", "exec")
                    compiled = True
                except SyntaxError:
                    compiled = False
                self.assertEqual(compiled, accepted)
                got = any(m == "E1142" for ms in vexorin_lines(src).values() for m, _ in ms)
                self.assertEqual(got, not accepted)

    def test_named_differences(self):
        for src, reported, accepted in AWAITS_KNOWN:
            with self.subTest(src=src):
                try:
                    compile(src, "s.py", "exec")
                    compiled = True
                except SyntaxError:
                    compiled = False
                self.assertEqual(compiled, accepted)
                got = any(m == "E1142" for ms in vexorin_lines(src).values() for m, _ in ms)
                self.assertEqual(got, reported)


if __name__ == "__main__":
    unittest.main()
