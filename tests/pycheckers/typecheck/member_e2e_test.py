"""Whole runs of the no-member check (E1101, I1101) with only those two messages
enabled: one table per owner family, one table of the owners and places that are
excused, the suggestion suffix, and compiled modules without source."""
import pathlib
import sys
import textwrap
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import Project, TableTest, message_lines  # noqa: E402


def lint_run(src, ids="E1101,I1101", extra_files=None):
    """(message lines, standard error) of a run over the dedented source as s.py, beside
    extra_files."""
    return message_lines({"s.py": textwrap.dedent(src), **(extra_files or {})}, ids,
                         targets=["s.py"])


def lint(src, ids="E1101,I1101", extra_files=None):
    """The message lines of lint_run."""
    return lint_run(src, ids, extra_files)[0]


def super_objects_inferred():
    """Whether super() calls infer as super objects rather than plain instances."""
    with Project({"s.py": "class A:\n    pass\nclass B(A):\n    def g(self):\n        super()\n",
                  "t.jsonl": '{"name": "s", "path": "s.py"}\n'}) as p:
        out, _, _ = p.run("--dump-infer", "t.jsonl")
        return "5:8:Call -> Inst:builtins.super" not in out


def e1101(line, col, word, owner, attr, maybe=None):
    suffix = f"; maybe '{maybe}'?" if maybe else ""
    return f"s.py:{line}:{col}: E1101: {word} '{owner}' has no '{attr}' member{suffix} (no-member)"


class Families(TableTest):
    def check(self, cases):
        self.check_rows(cases, lint_run)

    def test_instances(self):
        self.check([
            ("class C:\n    pass\nC().b\n", [e1101(3, 0, "Instance of", "C", "b")]),
            ("class C:\n    bb = 1\nC().b\n", [e1101(3, 0, "Instance of", "C", "b", "bb")]),
            ("class C:\n    def __init__(self):\n        self.b = 1\nC().b\n", []),
            # Only D has it: the member may be there, so nothing is said.
            ("class C:\n    pass\nclass D:\n    b = 1\nx = C() if input() else D()\nx.b\n", []),
            ("class C:\n    pass\nclass D:\n    pass\nx = C() if input() else D()\nx.b\n",
             [e1101(6, 0, "Instance of", "C", "b"), e1101(6, 0, "Instance of", "D", "b")]),
            ("class C:\n    pass\nx = C() if input() else C()\nx.b\n",
             [e1101(4, 0, "Instance of", "C", "b")]),
            ("import os\nclass C:\n    pass\nx = C() if input() else os\nx.b\n", []),
            ("x = [1]\nx.appendd(2)\n", [e1101(2, 0, "Instance of", "list", "appendd", "append")]),
            ("'a'.nope\n", [e1101(1, 0, "Instance of", "str", "nope")]),
            ("(1).real\n", []),
        ])

    def test_functions_and_methods(self):
        self.check([
            ("def f():\n    return 1\nf.b\n", [e1101(3, 0, "Function", "f", "b")]),
            ("def f(bb):\n    return bb\nf.b\n", [e1101(3, 0, "Function", "f", "b", "bb")]),
            ("def f():\n    return 1\nf.__name__, f.__delattr__, f.__setattr__\n", []),
            ("def f():\n    return 1\nf.tag = 1\nf.tag\n", []),
            ("def deco(fn):\n    return fn\n@deco\ndef f():\n    return 1\nf.b\n", []),
            ("def f():\n    pass\nf.b\n", []),
            ("def f():\n    raise NotImplementedError\nf.b\n", []),
            ("class C:\n    def meth(self):\n        return 1\nC().meth.b\n",
             [e1101(4, 0, "Method", "meth", "b")]),
            ("class C:\n    def meth(self):\n        return 1\nm = C().meth\n"
             "m.im_func, m.__func__, m.__self__\n", []),
            # A method whose body is `pass` is still judged.
            ("class C:\n    def meth(self):\n        pass\nC().meth.b\n",
             [e1101(4, 0, "Method", "meth", "b")]),
        ])

    def test_modules(self):
        self.check([
            ("import os\nos.pathh\n", [e1101(2, 0, "Module", "os", "pathh", "path")]),
            ("import math\nmath.nope\n", [e1101(2, 0, "Module", "math", "nope")]),
            ("import os\nif False:\n    os.nope\n", []),
            ("import os\ntry:\n    os.nope\nexcept AttributeError:\n    pass\n", []),
        ])

    def test_classes(self):
        self.check([
            ("class C:\n    color = 1\nC.colour\n", [e1101(3, 0, "Class", "C", "colour", "color")]),
            ("class C:\n    pass\nx = C if input() else C\nx.b\n", [e1101(4, 0, "Class", "C", "b")]),
            ("class C:\n    pass\nclass D:\n    b = 1\nx = C if input() else D\nx.b\n", []),
            ("class C:\n    x: int\nC.x\n", []),
            ("import argparse\nargparse.Namespace.b\n", []),
            ("class C:\n    pass\nC.__name__, C.mro, C.__dict__\n", []),
        ])

    def test_super(self):
        if not super_objects_inferred():
            self.skipTest("super() calls infer as plain instances of super here")
        self.check([
            ("class A:\n    def f(self):\n        return 1\n"
             "class B(A):\n    def g(self):\n        super().f()\n        super().nope\n",
             [e1101(7, 8, "Super of", "B", "nope")]),
            ("class AMixin:\n    pass\nclass BMixin(AMixin):\n    def g(self):\n"
             "        super().nope\n", []),
            ("class A(unknown_base):\n    pass\nclass B(A):\n    def g(self):\n"
             "        super().nope\n", []),
        ])

    def test_generators(self):
        self.check([
            ("def g():\n    yield 1\ng().nope\n", [e1101(3, 0, "Generator", "generator", "nope")]),
            ("def g():\n    yield 1\ng().send, g().close\n", []),
            ("async def g():\n    yield 1\ng().nope\n",
             [e1101(3, 0, "AsyncGenerator", "async_generator", "nope")]),
        ])


class Exemptions(TableTest):
    def test_table(self):
        head = "import contextlib\nclass C:\n    pass\nc = C()\n"
        cases = [
            ("try:\n    c.nope\nexcept AttributeError:\n    pass\n", []),
            ("try:\n    c.nope\nexcept (KeyError, AttributeError):\n    pass\n", []),
            ("with contextlib.suppress(AttributeError):\n    c.nope\n", []),
            ("if False:\n    c.nope\n", []),
            ("if 0:\n    if input():\n        for _ in []:\n            c.nope\n", []),
            ("if False:\n    pass\nelse:\n    c.nope\n", [e1101(8, 4, "Instance of", "C", "nope")]),
            ("if input():\n    c.nope\n", [e1101(6, 4, "Instance of", "C", "nope")]),
            ("y = c.nope if 0 else 1\n", []),
            ("y = 1 if 0 else c.nope\n", [e1101(5, 16, "Instance of", "C", "nope")]),
            ("def f():\n    c.nope\nif False:\n    f()\n", [e1101(6, 4, "Instance of", "C", "nope")]),
            ("None.nope\n", []),
            ("class FooMixin:\n    pass\nFooMixin().nope\n", []),
            ("class G:\n    def __getattr__(self, name):\n        return 1\nG().nope\n", []),
            ("class G:\n    def __getattribute__(self, name):\n        return 1\nG().nope\n", []),
            ("import enum\nclass E(enum.Enum):\n    A = 1\nE.nope\n", []),
            ("class A:\n    x: int\nA().x\nA().z\n", [e1101(8, 0, "Instance of", "A", "z", "x")]),
            ("class A:\n    x: int\nclass B(A):\n    pass\nB().x\n", []),
            ("class B(unknown):\n    pass\nB().nope\n", []),
            ("class K:\n    def m(self):\n        return self._K__k\n"
             "    def n(self):\n        return self._K__v\n    __v = 1\n",
             [e1101(7, 15, "Instance of", "K", "_K__k")]),
            ("class K:\n    def m(self):\n        if False:\n            return self._K__k\n",
             [e1101(8, 19, "Instance of", "K", "_K__k")]),
            ("import argparse\nargparse.Namespace().nope\n", []),
            ("import optparse\noptparse.Values().nope\n", []),
            ("class Namespace:\n    pass\nNamespace().nope\n",
             [e1101(7, 0, "Instance of", "Namespace", "nope")]),
        ]
        self.check_rows(cases, lambda body: lint_run(head + body))

    def test_base_cycle_ends(self):
        src = "class A(B):\n    pass\nclass B(A):\n    pass\nA().x\n"
        # The cycle makes the bases unknown; the point is that the run returns.
        out = lint(src)
        self.assertEqual(out, [])

    def test_future_annotations(self):
        body = "import os\ndef f(a: os.nope) -> os.nope2:\n    x: os.nope3 = 1\n    return a\n"
        self.assertEqual(lint("from __future__ import annotations\n" + body), [])
        self.assertEqual(lint(body), [e1101(2, 9, "Module", "os", "nope"),
                                     e1101(2, 21, "Module", "os", "nope2"),
                                     e1101(3, 7, "Module", "os", "nope3")])

    def test_pragma_disables_all_but_i1101(self):
        src = ("import fakeext\nimport math\nclass C:\n    pass\n"
               "fakeext.x  # tevlor: disable=E1101\nC().y  # tevlor: disable=E1101\n"
               "math.nope\n")
        long = ("s.py:5:0: I1101: Module 'fakeext' has no 'x' member, but source is unavailable. "
                "Consider adding this module to extension-pkg-allow-list if you want to perform "
                "analysis based on run-time introspection of living objects. "
                "(c-extension-no-member)")
        out = lint(src, extra_files={"fakeext.so": b""})
        self.assertEqual(out, [long, e1101(7, 0, "Module", "math", "nope")])


class Suggestions(unittest.TestCase):
    def test_table(self):
        def attrs(names):
            return "".join(f"    {n} = 1\n" for n in names)
        cases = [
            (["color"], "colour", "color"),
            (["ba"], "ab", None),
            (["y", "xy"], "x", "y"),
            (["xy", "y"], "x", "xy"),
            (["ab", "ab"], "abc", "ab"),
            (["café"], "cafe", "café"),
            (["abcd"], "ab", None),
        ]
        for names, missing, maybe in cases:
            with self.subTest(names=names, missing=missing):
                src = "class C:\n" + attrs(names) + f"C().{missing}\n"
                line = len(names) + 2
                self.assertEqual(lint(src), [e1101(line, 0, "Instance of", "C", missing, maybe)])

    def test_candidate_order(self):
        # Instance attributes, then the body, then the bases in resolution order.
        base = ("class A:\n    xa = 1\nclass B(A):\n    xb = 1\n"
                "class C(B):\n    xc = 1\n    def __init__(self):\n        self.xi = 1\n")
        self.assertEqual(lint(base + "C().x\n"), [e1101(9, 0, "Instance of", "C", "x", "xi")])
        no_inst = base.replace("self.xi = 1", "pass")
        self.assertEqual(lint(no_inst + "C().x\n"), [e1101(9, 0, "Instance of", "C", "x", "xc")])
        no_body = no_inst.replace("    xc = 1\n", "")
        self.assertEqual(lint(no_body + "C().x\n"), [e1101(8, 0, "Instance of", "C", "x", "xb")])


if __name__ == "__main__":
    unittest.main()
