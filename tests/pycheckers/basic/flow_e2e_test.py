"""Whole runs over fixtures of the control-flow and definition warnings: tests with a
constant value and callables tested without a call, code after return, break,
continue and raise, return and break in finally clauses, mutable defaults, lambdas
that only forward their parameters, and with statements over a yield whose generator
context manager skips its cleanup."""
import unittest
import sys
import pathlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import report, run, run_failing  # noqa: E402


CONSTANT = "W0125: Using a conditional statement with a constant value (using-constant-test)"
MISSING_CALL = ("W0126: Using a conditional statement with potentially wrong function or "
                "method call due to missing parentheses (missing-parentheses-for-call-in-test)")
UNREACHABLE = "W0101: Unreachable code (unreachable)"


def lost(keyword):
    return f"W0150: {keyword} statement in finally block may swallow exception (lost-exception)"


class ConstantTests(unittest.TestCase):
    def test_tests_of_if_ifexp_and_comprehensions(self):
        src = ("import os\n"
               "def func():\n"
               "    return 1\n"
               "def gens():\n"
               "    return (i for i in range(3))\n"
               "def bare():\n"
               "    return\n"
               "class Klass:\n"
               "    pass\n"
               "x = 1\n"
               "if func:\n"
               "    pass\n"
               "if lambda: 1:\n"
               "    pass\n"
               "if gens():\n"
               "    pass\n"
               "if bare():\n"
               "    pass\n"
               "if x:\n"
               "    pass\n"
               "if Klass:\n"
               "    pass\n"
               "if os:\n"
               "    pass\n"
               "if '':\n"
               "    pass\n"
               "if []:\n"
               "    pass\n"
               "if x and func:\n"
               "    pass\n"
               "if not x:\n"
               "    pass\n"
               "y = [v for v in range(3) if True if v]\n"
               "z = 1 if func else 2\n"
               "while func:\n"
               "    break\n")
        out, err, _ = run({"t.py": src}, "--enable=W0125,W0126")
        self.assertEqual(err, "")
        self.assertEqual(out, report(
            "t",
            "t.py:11:3: " + MISSING_CALL,
            "t.py:11:3: " + CONSTANT,
            "t.py:13:3: " + CONSTANT,
            "t.py:15:0: " + CONSTANT,
            "t.py:21:3: " + CONSTANT,
            "t.py:23:3: " + CONSTANT,
            "t.py:25:3: " + CONSTANT,
            "t.py:27:3: " + CONSTANT,
            "t.py:33:28: " + CONSTANT,
            "t.py:34:9: " + MISSING_CALL,
            "t.py:34:9: " + CONSTANT))

class AbortedFiles(unittest.TestCase):
    def test_with_metaclass_helper(self):
        src = ("import os\n"
               "if os:\n"
               "    pass\n"
               "def with_metaclass(meta, *bases):\n"
               "    return meta\n"
               "if with_metaclass:\n"
               "    pass\n"
               "if []:\n"
               "    pass\n")
        out, failure = run_failing("w.py", src, "W0125,W0126")
        self.assertEqual(out, report("w", "w.py:2:3: " + CONSTANT, failure))

    def test_nan_call_that_does_not_infer(self):
        src = ("import os\n"
               "if os:\n"
               "    pass\n"
               "x = 1\n"
               "x == nope('nan')\n"
               "if os:\n"
               "    pass\n")
        out, failure = run_failing("n.py", src, "W0125,W0177")
        self.assertEqual(out, report("n", "n.py:2:3: " + CONSTANT, failure))

    def test_two_positional_parameters_are_an_ordinary_function(self):
        src = ("def with_metaclass(meta, base, *bases):\n"
               "    return meta\n"
               "if with_metaclass:\n"
               "    pass\n")
        out, _, _ = run({"o.py": src}, "--enable=W0125,W0126,F0002")
        self.assertEqual(out, report("o", "o.py:3:3: " + MISSING_CALL, "o.py:3:3: " + CONSTANT))


class Flow(unittest.TestCase):
    def test_unreachable_and_lost_exceptions(self):
        src = ("def gen():\n"
               "    return\n"
               "    yield\n"
               "def gen2():\n"
               "    return\n"
               "    yield\n"
               "    x = 1\n"
               "    return x\n"
               "def f(items):\n"
               "    for i in items:\n"
               "        try:\n"
               "            pass\n"
               "        finally:\n"
               "            break\n"
               "    for i in items:\n"
               "        continue\n"
               "        print(i)\n"
               "    try:\n"
               "        return 1\n"
               "    except ValueError:\n"
               "        return 0\n"
               "    finally:\n"
               "        for i in items:\n"
               "            break\n"
               "        def inner():\n"
               "            return 2\n"
               "        return 3\n"
               "def g():\n"
               "    raise ValueError\n"
               "    yield\n")
        out, err, _ = run({"u.py": src}, "--enable=W0101,W0150")
        self.assertEqual(err, "")
        self.assertEqual(out, report(
            "u",
            "u.py:7:4: " + UNREACHABLE,
            "u.py:14:12: " + lost("break"),
            "u.py:17:8: " + UNREACHABLE,
            "u.py:27:8: " + lost("return"),
            "u.py:30:4: " + UNREACHABLE))


class Definitions(unittest.TestCase):
    def test_dangerous_defaults(self):
        src = ("import collections\n"
               "SHARED = []\n"
               "def f(x=[], y={}, z=set(), *, k={1}):\n"
               "    return x, y, z, k\n"
               "def g(a=(), b=frozenset(), c=list, d=collections.OrderedDict(), e=SHARED):\n"
               "    return a, b, c, d, e\n")
        out, err, _ = run({"m.py": src}, "--enable=W0102")
        self.assertEqual(err, "")
        self.assertEqual(out, report(
            "m",
            "m.py:3:0: W0102: Dangerous default value [] as argument (dangerous-default-value)",
            "m.py:3:0: W0102: Dangerous default value {} as argument (dangerous-default-value)",
            "m.py:3:0: W0102: Dangerous default value set() (builtins.set) as argument "
            "(dangerous-default-value)",
            "m.py:3:0: W0102: Dangerous default value set() as argument "
            "(dangerous-default-value)",
            "m.py:5:0: W0102: Dangerous default value OrderedDict() (collections.OrderedDict) "
            "as argument (dangerous-default-value)",
            "m.py:5:0: W0102: Dangerous default value SHARED (builtins.list) as argument "
            "(dangerous-default-value)"))

    def test_unnecessary_lambdas(self):
        lambdas = [
            ("lambda x: f(x)", True),
            ("lambda: f()", True),
            ("lambda x: f(x, 1)", False),
            ("lambda x, y: f(y, x)", False),
            ("lambda x=1: f(x)", False),
            ("lambda x: g().h(x)", False),
            ("lambda *a: f(*a)", True),
            ("lambda **k: f(**k)", True),
            ("lambda x, *a, **k: f(x, *a, **k)", True),
            ("lambda *a: f(a)", False),
            ("lambda **k: f()", False),
            ("lambda x, **k: f(x, key=k)", True),
            ("lambda x, **k: f(x, key=1, **k)", False),
            ("lambda x: x.method(x)", False),
            ("lambda f: f(f)", False),
        ]
        src = "def f(*a, **k):\n    return a, k\ng = f\n"
        src += "".join(f"v{i} = {text}\n" for i, (text, _) in enumerate(lambdas))
        src += "w = (\n    1,\n    lambda x:\n    f(x))\n"
        out, err, _ = run({"l.py": src}, "--enable=W0108")
        self.assertEqual(err, "")
        first = 4
        expected = [f"l.py:{first + i}:{len(f'v{i} = ')}: W0108: Lambda may not be necessary "
                    "(unnecessary-lambda)" for i, (_, hit) in enumerate(lambdas) if hit]
        expected.append("l.py:21:4: W0108: Lambda may not be necessary (unnecessary-lambda)")
        self.assertEqual(out, report("l", *expected))

    def test_context_manager_cleanup(self):
        src = ("import contextlib\n"
               "@contextlib.contextmanager\n"
               "def cm():\n"
               "    yield 1\n"
               "    print('cleanup')\n"
               "@contextlib.contextmanager\n"
               "def safe():\n"
               "    try:\n"
               "        yield 1\n"
               "    finally:\n"
               "        print('cleanup')\n"
               "@contextlib.contextmanager\n"
               "def caught():\n"
               "    try:\n"
               "        yield 1\n"
               "    except GeneratorExit:\n"
               "        pass\n"
               "    print('cleanup')\n"
               "@contextlib.contextmanager\n"
               "def pair():\n"
               "    try:\n"
               "        yield 1\n"
               "    except (GeneratorExit, ValueError):\n"
               "        pass\n"
               "    print('cleanup')\n"
               "@contextlib.contextmanager\n"
               "def last():\n"
               "    print('setup')\n"
               "    yield 1\n"
               "def gen():\n"
               "    with cm() as v:\n"
               "        yield v\n"
               "    with safe() as v, caught() as w:\n"
               "        yield v, w\n"
               "    with pair() as v, cm() as w:\n"
               "        yield v, w\n"
               "    with last() as v, cm():\n"
               "        yield v\n"
               "def plain():\n"
               "    with cm() as v:\n"
               "        yield\n"
               "def outer():\n"
               "    def inner():\n"
               "        with cm() as v:\n"
               "            yield v\n"
               "    return inner\n")
        out, err, _ = run({"g.py": src}, "--enable=W0135")
        self.assertEqual(err, "")

        def msg(pos, name):
            return (f"g.py:{pos}: W0135: The context used in function '{name}' will not be "
                    "exited. (contextmanager-generator-missing-cleanup)")
        self.assertEqual(out, report(
            "g",
            msg("31:4", "gen"),
            msg("35:4", "gen"),
            msg("35:4", "gen"),
            msg("44:8", "outer"),
            msg("44:8", "inner")))


if __name__ == "__main__":
    unittest.main()
