"""Whole runs over fixtures of the comparison checks and of the statement and literal
warnings: callables, self-comparisons, type() checks, constants, singletons, NaN and
literal identity tests; pointless statements, loop else clauses, needless pass,
confusing with items, asserts, and repeated dict keys and set values."""
import os
import unittest
import sys
import pathlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import report, run  # noqa: E402

COMPARISON_IDS = "C0121,C0123,R0123,R0124,R0133,W0143,W0177"
STATEMENT_IDS = "W0104,W0105,W0106,W0131,W0133,W0120,W0107,W0124,W0199,W0129,W0109,W0130"


def singleton(pos, cmp, suggestion):
    return f"c.py:{pos}: C0121: Comparison '{cmp}' should be {suggestion} (singleton-comparison)"


def truth(example, value, third, phrase):
    return (f"'{example}' if checking for the singleton value {value}, or '{third}' "
            f"if testing for {phrase}")


class Comparisons(unittest.TestCase):
    def test_each_pattern(self):
        src = ("import numpy as np\n"
               "def f():\n"
               "    return 1\n"
               "def g():\n"
               "    raise ValueError\n"
               "x = y = object()\n"
               "f == g\n"
               "f == 1\n"
               "f() == 1\n"
               "g == 1\n"
               "x == x\n"
               "x < x\n"
               "1 == 1.0\n"
               "'a' == 'a'\n"
               "x.a == x.a\n"
               "x == None\n"
               "None != x\n"
               "x == True\n"
               "if x != True:\n"
               "    pass\n"
               "x == False\n"
               "x != False\n"
               "x == float('nan')\n"
               "x is not np.NaN\n"
               "x is 1\n"
               "x is not []\n"
               "x is None\n"
               "x is ()\n"
               "type(x) == int\n"
               "int == type(x)\n"
               "type(x) == type(y)\n"
               "type(x) is type([])\n"
               "x < y < x\n")
        out, err, rc = run({"c.py": src}, "--enable=" + COMPARISON_IDS)
        self.assertEqual(err, "")
        callable_msg = ("W0143: Comparing against a callable, did you omit the parenthesis? "
                        "(comparison-with-callable)")
        self.assertEqual(out, report(
            "c",
            "c.py:7:0: " + callable_msg,
            "c.py:8:0: " + callable_msg,
            "c.py:11:0: R0124: Redundant comparison - x == x (comparison-with-itself)",
            "c.py:12:0: R0124: Redundant comparison - x < x (comparison-with-itself)",
            "c.py:13:0: R0124: Redundant comparison - 1 == 1.0 (comparison-with-itself)",
            "c.py:13:0: R0133: Comparison between constants: \"1 == 1.0\" has a constant "
            "value (comparison-of-constants)",
            "c.py:14:0: R0124: Redundant comparison - a == a (comparison-with-itself)",
            "c.py:14:0: R0133: Comparison between constants: \"'a' == 'a'\" has a constant "
            "value (comparison-of-constants)",
            singleton("16:0", "x == None", "'x is None'"),
            singleton("17:0", "None != x", "'None is not x'"),
            singleton("18:0", "x == True", truth("x is True", "True", "bool(x)", "truthiness")),
            singleton("19:3", "x != True",
                      truth("x is not True", "True", "not x", "falsiness")),
            singleton("21:0", "x == False",
                      truth("x is False", "False", "not x", "falsiness")),
            singleton("22:0", "x != False",
                      truth("x is not False", "False", "bool(x)", "truthiness")),
            "c.py:23:0: W0177: Comparison 'x == float('nan')' should be 'math.isnan(x)' "
            "(nan-comparison)",
            "c.py:24:0: W0177: Comparison 'x is not np.NaN' should be 'not math.isnan(x)' "
            "(nan-comparison)",
            "c.py:25:0: R0123: In 'x is 1', use '==' when comparing constant literals not "
            "'is' ('x == 1') (literal-comparison)",
            "c.py:26:0: R0123: In 'x is not []', use '!=' when comparing constant literals "
            "not 'is not' ('x != []') (literal-comparison)",
            "c.py:29:0: C0123: Use isinstance() rather than type() for a typecheck. "
            "(unidiomatic-typecheck)",
            "c.py:30:0: C0123: Use isinstance() rather than type() for a typecheck. "
            "(unidiomatic-typecheck)",
            "c.py:32:0: C0123: Use isinstance() rather than type() for a typecheck. "
            "(unidiomatic-typecheck)"))

    def test_text_replacement_over_the_rendered_comparison(self):
        src = "this = 1\nthis is 1\nthis is 'is not'\n"
        out, _, _ = run({"c.py": src}, "--enable=R0123")
        self.assertEqual(out, report(
            "c",
            "c.py:2:0: R0123: In 'this is 1', use '==' when comparing constant literals not "
            "'is' ('th== == 1') (literal-comparison)",
            "c.py:3:0: R0123: In 'this is 'is not'', use '!=' when comparing constant literals "
            "not 'is not' ('this is '!='') (literal-comparison)"))


class Statements(unittest.TestCase):
    def test_expression_statements(self):
        src = ("'''Module.'''\n"
               "import os\n"
               "X = 1\n"
               "'''Attribute docstring.'''\n"
               "if os:\n"
               "    '''Opens the block.'''\n"
               "class A:\n"
               "    y = 1\n"
               "    '''Attribute.'''\n"
               "    def __init__(self):\n"
               "        self.z = 1\n"
               "        '''Attribute.'''\n"
               "    def method(self):\n"
               "        self.z = 2\n"
               "        '''Not one.'''\n"
               "Exception('x')\n"
               "exception = print\n"
               "exception('x')\n"
               "try:\n"
               "    1\n"
               "except ValueError:\n"
               "    pass\n"
               "try:\n"
               "    1\n"
               "    2\n"
               "finally:\n"
               "    pass\n"
               "...\n"
               "os.sep\n"
               "[os.getcwd() for _ in '']\n"
               "(y := os.getcwd())\n"
               "b'bytes'\n")
        out, err, rc = run({"s.py": src}, "--enable=" + STATEMENT_IDS)
        self.assertEqual(err, "")
        self.assertEqual(out, report(
            "s",
            "s.py:6:4: W0105: String statement has no effect (pointless-string-statement)",
            "s.py:15:8: W0105: String statement has no effect (pointless-string-statement)",
            "s.py:16:0: W0133: Exception statement has no effect "
            "(pointless-exception-statement)",
            "s.py:24:4: W0104: Statement seems to have no effect (pointless-statement)",
            "s.py:25:4: W0104: Statement seems to have no effect (pointless-statement)",
            "s.py:29:0: W0104: Statement seems to have no effect (pointless-statement)",
            "s.py:30:0: W0106: Expression \"[os.getcwd() for _ in '']\" is assigned to nothing "
            "(expression-not-assigned)",
            "s.py:31:0: W0131: Named expression used without context "
            "(named-expr-without-context)",
            "s.py:32:0: W0104: Statement seems to have no effect (pointless-statement)"))

    def test_loops_pass_with_assert_and_literals(self):
        src = ("def f(items, a, b, c, d, x):\n"
               "    '''Doc.'''\n"
               "    for i in items:\n"
               "        if i:\n"
               "            break\n"
               "    else:\n"
               "        pass\n"
               "    for i in items:\n"
               "        while i:\n"
               "            break\n"
               "    else:\n"
               "\n"
               "        i = 2\n"
               "    while x:\n"
               "        def g():\n"
               "            for _ in items:\n"
               "                break\n"
               "        g()\n"
               "    else:\n"
               "        x = 1\n"
               "    with open(a) as fa, open(b):\n"
               "        pass\n"
               "    with a as fb, c:\n"
               "        x = 1\n"
               "        pass\n"
               "    with a as (fc, fd), d:\n"
               "        pass\n"
               "    assert 'text'\n"
               "    assert ''\n"
               "    assert (x, 'msg')\n"
               "    assert ()\n"
               "    return ({'a': 1, 'a': 2}, {x.y: 1, x.y: 2, 'x.y': 3}, {1: 1, True: 2},\n"
               "            {a: 1, a: 2}, {1, 2, 1}, {0.5, 0.5}, {'a', b'a'}, fa, fb, fc, fd)\n"
               "def h():\n"
               "    '''Doc.'''\n"
               "    pass\n"
               "def k():\n"
               "    pass\n")
        out, err, rc = run({"l.py": src}, "--enable=" + STATEMENT_IDS)
        self.assertEqual(err, "")
        self.assertEqual(out, report(
            "l",
            "l.py:12:4: W0120: Else clause on loop without a break statement, remove the else "
            "and de-indent all the code inside it (useless-else-on-loop)",
            "l.py:19:4: W0120: Else clause on loop without a break statement, remove the else "
            "and de-indent all the code inside it (useless-else-on-loop)",
            "l.py:23:4: W0124: Following \"as\" with another context manager looks like a "
            "tuple. (confusing-with-statement)",
            "l.py:25:8: W0107: Unnecessary pass statement (unnecessary-pass)",
            "l.py:28:4: W0129: Assert statement has a string literal as its first argument. "
            "The assert will never fail. (assert-on-string-literal)",
            "l.py:29:4: W0129: Assert statement has a string literal as its first argument. "
            "The assert will always fail. (assert-on-string-literal)",
            "l.py:30:4: W0199: Assert called on a populated tuple. Did you mean 'assert x,y'? "
            "(assert-on-tuple)",
            "l.py:32:12: W0109: Duplicate key 'a' in dictionary (duplicate-key)",
            "l.py:32:30: W0109: Duplicate key 'x.y' in dictionary (duplicate-key)",
            "l.py:32:30: W0109: Duplicate key 'x.y' in dictionary (duplicate-key)",
            "l.py:32:58: W0109: Duplicate key True in dictionary (duplicate-key)",
            "l.py:33:26: W0130: Duplicate value 1 in set (duplicate-value)",
            "l.py:33:37: W0130: Duplicate value 0.5 in set (duplicate-value)",
            "l.py:36:4: W0107: Unnecessary pass statement (unnecessary-pass)"))


def displays_and_duplicates(module, displays):
    """The source of one display per line (even lines dicts, odd lines sets) and the
    duplicate messages CPython's own == finds in them."""
    lines, expected = [], []
    for i, keys in enumerate(displays):
        kind, template = ("W0109", "Duplicate key %s in dictionary (duplicate-key)")
        prefix = f"d{i} = "
        text = prefix + "{" + ", ".join(f"{k}: 0" for k in keys) + "}"
        if i % 2:
            kind, template = ("W0130", "Duplicate value %s in set (duplicate-value)")
            prefix = f"s{i} = "
            text = prefix + "{" + ", ".join(keys) + "}"
        lines.append(text)
        seen = []
        for k in keys:
            value = eval(k)
            if value in seen:
                expected.append(f"{module}.py:{i + 1}:{len(prefix)}: {kind}: " +
                                template % repr(value))
            seen.append(value)
    return "\n".join(lines) + "\n", expected


class RepeatedConstantsAgainstCPython(unittest.TestCase):
    # Literal spellings of constants; 10**15 and -0.0 are left out because they are
    # operations in the tree, not constants, and are never compared.
    POOL = ["1", "1.0", "True", "1e15", "1000000000000000", "0j", "0", "0.0", "False", "1j",
            "'a'", '"a"', "b'a'", "'\\xe9'", "''", "b''", "None"]
    # Numbers that meet only by exact value across int, big int, float and complex
    # (2**53 + 1 is no float, 2**64 is one, 1e400 is inf).
    WIDE_POOL = ["9007199254740993", "9007199254740992", "9007199254740992.0",
                 "18446744073709551616", "1.8446744073709552e19", "1e400", "1e401", "2e308",
                 "0", "0.0", "False", "0j", "1e-5", "0.00001", "'k'", "b'k'", "None", "2.5",
                 "123456789012345678901234567890", "1.2345678901234568e29", "True", "1j"]

    def check(self, module, displays):
        source, expected = displays_and_duplicates(module, displays)
        out, err, _ = run({module + ".py": source}, "--enable=W0109,W0130")
        self.assertEqual(err, "")
        self.assertEqual(out, report(module, *expected) if expected else "")

    def test_displays_of_constants(self):
        import random
        rng = random.Random(1509)
        self.check("k", [[rng.choice(self.POOL) for _ in range(rng.randint(2, 5))]
                         for _ in range(60)])

    def test_long_displays_of_wide_numbers(self):
        # Long enough that each constant has many earlier ones to be told apart from.
        import random
        rng = random.Random(7211)
        self.check("w", [[rng.choice(self.WIDE_POOL) for _ in range(rng.randint(20, 60))]
                         for _ in range(8)])


if __name__ == "__main__":
    unittest.main()
