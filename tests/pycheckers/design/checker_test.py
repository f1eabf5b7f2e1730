"""Whole runs of the design checker: function sizes (arguments, locals, returns,
branches, statements, boolean expressions) and class sizes (ancestors, instance
attributes, public methods), each table with only its messages enabled."""
import pathlib
import sys
import textwrap
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import message_lines  # noqa: E402

FUNCTION_IDS = "R0911,R0912,R0913,R0914,R0915,R0916,R0917"
CLASS_IDS = "R0901,R0902,R0903,R0904"


def lint(files, ids, paths=None):
    """(message lines, standard error) of the dedented files."""
    return message_lines({name: textwrap.dedent(data) for name, data in files.items()}, ids,
                         targets=paths)


def body(lines, indent="    "):
    return "".join(indent + l + "\n" for l in lines)


class FunctionMetrics(unittest.TestCase):
    def check(self, src, expected, ids=FUNCTION_IDS):
        out, err = lint({"f.py": src}, ids)
        self.assertEqual(err, "")
        self.assertEqual(out, ["f.py:" + e for e in expected])

    def test_arguments_table(self):
        cases = [
            ("def f(a, b, c, d, e, _ignored): pass\n", []),
            ("def f(a, b, c, d, e, f, _x): pass\n",
             ["1:0: R0913: Too many arguments (7/5) (too-many-arguments)",
              "1:0: R0917: Too many positional arguments (6/5) (too-many-positional-arguments)"]),
            ("def f(*, a, b, c, d, e, f): pass\n",
             ["1:0: R0913: Too many arguments (6/5) (too-many-arguments)"]),
            ("def f(a, b, c, d, e, f, /): pass\n",
             ["1:0: R0913: Too many arguments (6/5) (too-many-arguments)",
              "1:0: R0917: Too many positional arguments (6/5) (too-many-positional-arguments)"]),
            ("def f(a, b, c, d, e, *args, unused_x, **kw): pass\n", []),
        ]
        for src, expected in cases:
            with self.subTest(src=src):
                self.check(src, expected)

    def test_locals(self):
        names = [f"v{i} = {i}" for i in range(15)] + ["_ = 0"]
        self.check("def f():\n" + body(names), [])
        self.check("def f():\n" + body(names + ["w = 1"]),
                   ["1:0: R0914: Too many local variables (16/15) (too-many-locals)"])

    def test_returns_and_booleans(self):
        returns = [f"if x == {i}: return {i}" for i in range(6)] + ["return 7"]
        self.check("def f(x):\n" + body(returns),
                   ["1:0: R0911: Too many return statements (7/6) (too-many-return-statements)"])
        nested = "def f():\n    def g():\n" + body(returns, "        ") + "    return 1\n"
        self.check(nested,
                   ["2:4: R0911: Too many return statements (7/6) (too-many-return-statements)"])
        self.check("return 1\n", [])
        self.check("def f(x):\n"
                   "    if a and b and c and (d or e or g):\n        pass\n"
                   "    if not (a and b and c and d and e and g):\n        pass\n",
                   ["2:7: R0916: Too many boolean expressions in if statement (6/5) "
                    "(too-many-boolean-expressions)"])

    def test_branch_rules(self):
        # if/elif/elif/else adds 1 + 1 + 2; a for with an else adds 2; try with two
        # handlers, an else and a finally adds 4; a match with 3 cases adds 3: 13.
        src = ("def f(x):\n"
               "    if x: pass\n    elif x: pass\n    elif x: pass\n    else: pass\n"
               "    for i in x:\n        pass\n    else:\n        pass\n"
               "    try:\n        pass\n    except A:\n        pass\n    except B:\n        pass\n"
               "    else:\n        pass\n    finally:\n        pass\n"
               "    match x:\n        case 1: pass\n        case 2: pass\n        case _: pass\n")
        self.check(src, ["1:0: R0912: Too many branches (13/12) (too-many-branches)"])
        # An else holding an if and another statement counts 2 for the outer if.
        twelve = src.replace("    if x: pass\n    elif x: pass\n    elif x: pass\n    else: pass\n",
                             "    if x: pass\n    else:\n        if x: pass\n        y = 1\n", 1)
        self.assertNotEqual(twelve, src)
        self.check(twelve, [])

    def test_branches_count_for_their_own_scope(self):
        # Seven branches are under the limit, fourteen over: a count that leaked into
        # another function or module would show.
        def ifs(indent):
            return body([f"if x == {i}: pass" for i in range(7)], indent)

        over = body([f"if x == {i}: pass" for i in range(13)], "        ")
        cases = [
            ({"f.py": "def f(x):\n    def g(x):\n" + ifs("        ") + ifs("    ")}, []),
            ({"f.py": "def f(x):\n    def g(x):\n" + over + "    return g\n"},
             ["f.py:2:4: R0912: Too many branches (13/12) (too-many-branches)"]),
            ({"f.py": ifs("") + ifs("") + "def f(x):\n" + ifs("    ")}, []),
            ({"f.py": "def f(x):\n    class C:\n" + over + ifs("    ")}, []),
            ({"f.py": "def f(x):\n" + ifs("    ") + "def f(x):\n" + ifs("    ")}, []),
            ({"a.py": "def f(x):\n" + ifs("    "), "b.py": "def f(x):\n" + ifs("    ")}, []),
        ]
        for files, expected in cases:
            with self.subTest(files=files):
                out, err = lint(files, "R0912")
                self.assertEqual(err, "")
                self.assertEqual(out, expected)
        # A stub beside its module names the same module, which is walked for each of
        # the two files: the second walk counts on from what the first left.
        files = {"pkg/__init__.py": "", "pkg/m.py": "def f(x):\n" + ifs("    "),
                 "pkg/m.pyi": "def f(x: int) -> int: ...\n"}
        out, err = lint(files, "R0912", ["pkg"])
        self.assertEqual(err, "")
        self.assertEqual(out, ["pkg/m.py:1:0: R0912: Too many branches (14/12) (too-many-branches)"])

    def test_statements_and_message_order(self):
        returns = [f"if x == {i}: return {i}" for i in range(7)]
        ifs = [f"if x == {i}: y = {i}" for i in range(13)]
        # 1 (def) + 7 ifs + 13 ifs + 13 assignments + 17 = 51.
        src = "def f(x):\n" + body(returns + ifs + ["z = 0"] * 17)
        self.check(src, [
            "1:0: R0911: Too many return statements (7/6) (too-many-return-statements)",
            "1:0: R0912: Too many branches (20/12) (too-many-branches)",
            "1:0: R0915: Too many statements (51/50) (too-many-statements)"])
        # Nested functions' statements count for the outer one too.
        inner = "def f():\n    def g():\n" + body(["z = 0"] * 49, "        ") + "    y = 1\n"
        self.check(inner, ["1:0: R0915: Too many statements (51/50) (too-many-statements)"])

    def test_gate_changes_counts(self):
        # With the branch messages off, an if with an else counts one statement.
        src = "def f(x):\n" + body(["if x:\n        y = 1\n    else:\n        y = 2"] * 13)
        self.check(src, ["1:0: R0915: Too many statements (53/50) (too-many-statements)"],
                   ids="R0915,R0916")
        self.check(src, [], ids="R0915")


class ClassMetrics(unittest.TestCase):
    def check(self, files, expected, paths=None):
        out, err = lint(files, CLASS_IDS, paths)
        self.assertEqual(err, "")
        self.assertEqual(out, expected)

    def test_public_methods_table(self):
        cases = [
            ("class A:\n    pass\n", ["1:0: R0903: Too few public methods (0/2) (too-few-public-methods)"]),
            ("class A:\n    def m(self): pass\n",
             ["1:0: R0903: Too few public methods (1/2) (too-few-public-methods)"]),
            ("class A:\n    def m(self): pass\n    def __str__(self): return ''\n", []),
            ("class A:\n    def __init__(self): pass\n    def m(self): pass\n",
             ["1:0: R0903: Too few public methods (1/2) (too-few-public-methods)"]),
            ("class B:\n    def a(self): pass\n    def b(self): pass\nclass A(B):\n    pass\n", []),
            ("import enum\nclass A(enum.Enum):\n    X = 1\n", []),
            ("class E(Exception):\n    pass\n", []),
            ("class M(type):\n    pass\n", []),
            ("from dataclasses import dataclass\n@dataclass\nclass A:\n    x: int = 0\n", []),
            ("import dataclasses\n@dataclasses.dataclass\nclass A:\n    x: int = 0\n", []),
            ("import dataclasses as dc\n@dc.dataclass\nclass A:\n    x: int = 0\n",
             ["3:0: R0903: Too few public methods (0/2) (too-few-public-methods)"]),
            ("class E(Exception):\n" + body([f"def m{i}(self): pass" for i in range(21)]),
             ["1:0: R0904: Too many public methods (21/20) (too-many-public-methods)"]),
        ]
        for src, expected in cases:
            with self.subTest(src=src):
                self.check({"c.py": src}, ["c.py:" + e for e in expected])

    def test_ancestors_and_attributes(self):
        chain = "class L0:\n    def a(self): pass\n    def b(self): pass\n" + "".join(
            f"class L{i}(L{i - 1}): pass\n" for i in range(1, 9))
        self.check({"c.py": chain},
                   ["c.py:11:0: R0901: Too many ancestors (8/7) (too-many-ancestors)"])
        ignored = ("import typing\nclass A(dict, typing.Mapping, object):\n"
                   "    def a(self): pass\n    def b(self): pass\n")
        self.check({"c.py": ignored}, [])
        attrs = ("class C:\n    def __init__(self):\n"
                 + body([f"self.a{i} = {i}" for i in range(8)], "        ")
                 + "    def m(self): pass\n    def n(self): pass\n")
        self.check({"c.py": attrs},
                   ["c.py:1:0: R0902: Too many instance attributes (8/7) "
                    "(too-many-instance-attributes)"])
        elsewhere = {"c.py": "class C:\n    def m(self): pass\n    def n(self): pass\n",
                     "d.py": "from c import C\nx = C()\n" + "".join(f"x.a{i} = {i}\n" for i in range(8))}
        self.check(elsewhere, [], paths=["c.py", "d.py"])


if __name__ == "__main__":
    unittest.main()
