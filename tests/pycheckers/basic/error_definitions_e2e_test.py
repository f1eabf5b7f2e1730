"""Whole runs over fixtures of the definition and call errors: nonlocal and global
together, names used before their global statement, generators and returns in
__init__, duplicate parameters, redefined functions, methods and classes; code after
calls that never return, format() on print's result, exec and eval, reversed() of
non-sequences and instantiated abstract classes.  The compile-time errors are also
held against CPython's own compiler."""
import os
import unittest
import sys
import pathlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import report, run  # noqa: E402

DEFINITION_IDS = "E0100,E0101,E0108,E0115,E0118"
CALL_IDS = "W0101,E0110,E0111,E0119,W0122,W0123"


def redefined(path, pos, word, line):
    return f"{path}:{pos}: E0102: {word} already defined line {line} (function-redefined)"


class DefinitionErrors(unittest.TestCase):
    def test_scope_declarations_init_and_parameters(self):
        src = ("def outer():\n"
               "    x = 1\n"
               "    def inner():\n"
               "        nonlocal x\n"
               "        global x\n"
               "    return inner\n"
               "def uses():\n"
               "    print(x)\n"
               "    global x\n"
               "    x = 2\n"
               "def twice():\n"
               "    y = 1\n"
               "    global y\n"
               "    print(z)\n"
               "    global z\n"
               "    print(z)\n"
               "    global z\n"
               "def nested():\n"
               "    def g():\n"
               "        return w\n"
               "    lam = lambda: w\n"
               "    vals = [w for _ in range(3)]\n"
               "    global w\n"
               "    return g, lam, vals\n"
               "class C:\n"
               "    def __init__(self):\n"
               "        yield 1\n"
               "        return 1\n"
               "class D:\n"
               "    def __init__(self, a):\n"
               "        if a:\n"
               "            return 1\n"
               "        if not a:\n"
               "            return 2\n"
               "        def helper():\n"
               "            return 3\n"
               "        return None\n"
               "class E:\n"
               "    def __init__(self):\n"
               "        return\n"
               "def __init__():\n"
               "    return 1\n"
               "def dup(a, b, a, c, a):\n"
               "    pass\n"
               "def dup2(a, /, a, *, b, **b):\n"
               "    pass\n")
        out, err, _ = run({"d.py": src}, "--enable=" + DEFINITION_IDS)
        self.assertEqual(err, "")
        self.assertEqual(out, report(
            "d",
            "d.py:3:4: E0115: Name 'x' is nonlocal and global (nonlocal-and-global)",
            "d.py:8:10: E0118: Name 'x' is used prior to global declaration "
            "(used-prior-global-declaration)",
            "d.py:14:10: E0118: Name 'z' is used prior to global declaration "
            "(used-prior-global-declaration)",
            "d.py:16:10: E0118: Name 'z' is used prior to global declaration "
            "(used-prior-global-declaration)",
            "d.py:26:4: E0100: __init__ method is a generator (init-is-generator)",
            "d.py:30:4: E0101: Explicit return in __init__ (return-in-init)",
            "d.py:43:14: E0108: Duplicate argument name 'a' in function definition "
            "(duplicate-argument-name)",
            "d.py:43:20: E0108: Duplicate argument name 'a' in function definition "
            "(duplicate-argument-name)",
            "d.py:45:15: E0108: Duplicate argument name 'a' in function definition "
            "(duplicate-argument-name)",
            "d.py:45:26: E0108: Duplicate argument name 'b' in function definition "
            "(duplicate-argument-name)"))

    def test_redefinitions(self):
        src = ("import functools\n"
               "import typing\n"
               "def f():\n"
               "    pass\n"
               "def f():\n"
               "    pass\n"
               "class K:\n"
               "    x: int\n"
               "    def x(self):\n"
               "        pass\n"
               "    y = 1\n"
               "    def y(self):\n"
               "        pass\n"
               "    def m(self):\n"
               "        pass\n"
               "    @staticmethod\n"
               "    def m():\n"
               "        pass\n"
               "    @property\n"
               "    def p(self):\n"
               "        return 1\n"
               "    @p.setter\n"
               "    def p(self, value):\n"
               "        pass\n"
               "    def __qualname__(self):\n"
               "        pass\n"
               "    def __module__(self):\n"
               "        pass\n"
               "class K:\n"
               "    pass\n"
               "if f:\n"
               "    def g():\n"
               "        pass\n"
               "else:\n"
               "    def g():\n"
               "        pass\n"
               "if not g:\n"
               "    def g():\n"
               "        pass\n"
               "if g is not None:\n"
               "    def g():\n"
               "        pass\n"
               "@typing.overload\n"
               "def h(a: int) -> int: ...\n"
               "@typing.overload\n"
               "def h(a: str) -> str: ...\n"
               "def h(a):\n"
               "    return a\n"
               "def h(a):\n"
               "    return a\n"
               "@functools.singledispatch\n"
               "def show(arg):\n"
               "    return arg\n"
               "@show.register\n"
               "def _(arg: int):\n"
               "    return arg\n"
               "@show.register(str)\n"
               "def _(arg):\n"
               "    return arg\n"
               "def _(arg):\n"
               "    return arg\n")
        out, err, _ = run({"r.py": src}, "--enable=E0102")
        self.assertEqual(err, "")
        self.assertEqual(out, report(
            "r",
            redefined("r.py", "5:0", "function", 3),
            redefined("r.py", "12:4", "method", 11),
            redefined("r.py", "17:4", "method", 14),
            redefined("r.py", "25:4", "method", 7),
            redefined("r.py", "29:0", "class", 7),
            redefined("r.py", "41:4", "function", 32),
            redefined("r.py", "49:0", "function", 47),
            redefined("r.py", "60:0", "function", 55)))

    def test_dispatch_methods_and_forward_references(self):
        src = (
               "import functools\n"
               "import typing\n"
               "\n"
               "\n"
               "class Disp:\n"
               "    @functools.singledispatchmethod\n"
               "    def handle(self, arg):\n"
               "        return arg\n"
               "\n"
               "    @handle.register\n"
               "    def _(self, arg: int):\n"
               "        return arg\n"
               "\n"
               "    @handle.register\n"
               "    def _(self, arg: str):\n"
               "        return arg\n"
               "\n"
               "\n"
               'Later = typing.ForwardRef("Later")\n'
               "\n"
               "\n"
               "class Later:\n"
               "    pass\n"
               "\n"
               "\n"
               "def use(data):\n"
               "    gen = (i for i in data)\n"
               "    if gen:\n"
               "        pass\n"
               "    return reversed(iter(data)), reversed(iter(undefined_thing))\n")
        out, err, _ = run({"x.py": src}, "--enable=E0102")
        self.assertEqual(err, "")
        self.assertEqual(out, "")
        # The same module with a plain static method and a plain first binding.
        src = src.replace("@functools.singledispatchmethod", "@staticmethod")
        src = src.replace('typing.ForwardRef("Later")', "1")
        out, _, _ = run({"y.py": src}, "--enable=E0102")
        self.assertEqual(out, report(
            "y", redefined("y.py", "15:4", "method", 11), redefined("y.py", "22:0", "class", 19)))


class CallErrors(unittest.TestCase):
    def test_call_checks(self):
        src = ("import abc\n"
               "import sys\n"
               "class Seq:\n"
               "    def __getitem__(self, i):\n"
               "        return i\n"
               "class Rev:\n"
               "    def __reversed__(self):\n"
               "        return iter(())\n"
               "class Half:\n"
               "    def __getitem__(self, i):\n"
               "        return i\n"
               "    def __len__(self):\n"
               "        return 0\n"
               "class Base(abc.ABC):\n"
               "    @abc.abstractmethod\n"
               "    def run(self):\n"
               "        pass\n"
               "    def clone(self):\n"
               "        return Base()\n"
               "class Meta(metaclass=abc.ABCMeta):\n"
               "    @abc.abstractmethod\n"
               "    def run(self):\n"
               "        pass\n"
               "class Done(Base):\n"
               "    def run(self):\n"
               "        return 1\n"
               "def main(data, eval):\n"
               "    reversed([1, 2])\n"
               "    reversed((1, 2))\n"
               "    reversed({1, 2})\n"
               "    reversed(Seq())\n"
               "    reversed(Rev())\n"
               "    reversed(Half())\n"
               "    reversed()\n"
               "    print(data).format(1)\n"
               "    'a{}'.format(1)\n"
               "    data.exec('1')\n"
               "    exec('1')\n"
               "    eval('1')\n"
               "    Base()\n"
               "    Meta()\n"
               "    Done()\n"
               "    sys.exit(1)\n"
               "    return data\n"
               "eval('2')\n")
        out, err, _ = run({"c.py": src}, "--enable=" + CALL_IDS)
        self.assertEqual(err, "")
        reversed_msg = ("E0111: The first reversed() argument is not a sequence "
                        "(bad-reversed-sequence)")
        self.assertEqual(out, report(
            "c",
            "c.py:30:4: " + reversed_msg,
            "c.py:31:4: " + reversed_msg,
            "c.py:35:4: E0119: format function is not called on str "
            "(misplaced-format-function)",
            "c.py:38:4: W0122: Use of exec (exec-used)",
            "c.py:40:4: E0110: Abstract class 'Base' with abstract methods instantiated "
            "(abstract-class-instantiated)",
            "c.py:41:4: E0110: Abstract class 'Meta' with abstract methods instantiated "
            "(abstract-class-instantiated)",
            "c.py:44:4: W0101: Unreachable code (unreachable)",
            "c.py:45:0: W0123: Use of eval (eval-used)"))

    def test_call_of_a_method_bound_from_a_lambda(self):
        src = ("class K:\n"
               "    run = lambda self: 1\n"
               "K().run()\n"
               "done = 1\n")
        out, err, rc = run({"b.py": src}, "--enable=W0101,F0002")
        self.assertEqual((out, err, rc), ("", "", 0))

    def test_exec_defined_by_the_program(self):
        src = ("def exec(code):\n"
               "    return code\n"
               "exec('1')\n")
        out, _, _ = run({"e.py": src}, "--enable=W0122")
        self.assertEqual(out, "")


def cpython_verdict(src):
    """The symbol-table error CPython's compiler gives for the snippet, if any."""
    try:
        compile(src, "s.py", "exec")
    except SyntaxError as e:
        for kind, needle in (("E0115", "is nonlocal and global"),
                             ("E0118", "used prior to global declaration"),
                             ("E0108", "duplicate argument")):
            if needle in e.msg:
                return kind
        return "other: " + e.msg
    return None


class AgainstCPython(unittest.TestCase):
    # Where the checker and the compiler part ways, and why.
    DIFFERENCES = {
        # Assignments before the global statement are not looked at, only loads.
        "def f():\n    x = 1\n    global x\n": (None, "other"),
        # Only def statements are examined, not lambdas.
        "lambda a, a: 1\n": (None, "E0108"),
    }
    SNIPPETS = [
        "def f():\n    print(x)\n    global x\n",
        "def f():\n    global x\n    print(x)\n",
        "def f():\n    def g():\n        return x\n    global x\n",
        "def f():\n    lam = lambda: x\n    global x\n",
        "def f():\n    v = [x for _ in y]\n    global x\n",
        "def f():\n    x = 1\n    global x\n",
        "def o():\n    x = 1\n    def f():\n        nonlocal x\n        global x\n",
        "def f():\n    nonlocal x\n    global x\n",
        "def f(a, b, a):\n    pass\n",
        "def f(a, /, a):\n    pass\n",
        "def f(a, *, a):\n    pass\n",
        "def f(a, *a):\n    pass\n",
        "def f(a, **a):\n    pass\n",
        "def f(a, b):\n    pass\n",
        "lambda a, a: 1\n",
    ]

    def test_snippets(self):
        for src in self.SNIPPETS:
            with self.subTest(src=src):
                out, err, _ = run({"s.py": src}, "--enable=E0108,E0115,E0118")
                ours = [line.split(": ")[1] for line in out.splitlines()[1:]]
                theirs = cpython_verdict(src)
                if src in self.DIFFERENCES:
                    mine, compiler = self.DIFFERENCES[src]
                    self.assertEqual(ours[:1], [mine] if mine else [])
                    self.assertTrue((theirs or "").startswith(compiler), theirs)
                    continue
                self.assertEqual(ours[:1], [theirs] if theirs else [])


class WholeChecker(unittest.TestCase):
    def test_every_message_enabled(self):
        src = (
               '"""Inventory helpers."""\n'
               "import abc\n"
               "import sys\n"
               "\n"
               "\n"
               "class Store(abc.ABC):\n"
               '    """A store of items."""\n'
               "\n"
               "    @abc.abstractmethod\n"
               "    def load(self):\n"
               '        """Load the items."""\n'
               "\n"
               "    def load(self):\n"
               '        """Load them again."""\n'
               "        return None\n"
               "\n"
               "\n"
               "def count(items=[]):\n"
               '    """Count the items."""\n'
               "    if count:\n"
               "        pass\n"
               "    for item in items:\n"
               "        if item == None:\n"
               "            continue\n"
               "    else:\n"
               "        return len(items)\n"
               "    return 0\n"
               '    print("never")\n'
               "\n"
               "\n"
               "def badName(key=lambda x: str(x)):\n"
               '    """Look the store up."""\n'
               "    value = Store()\n"
               "    value == value\n"
               "    try:\n"
               "        return {key: 1, key: 2}\n"
               "    finally:\n"
               "        return None\n"
               "\n"
               "\n"
               "class box:\n"
               "    def __init__(self):\n"
               "        return 1\n"
               "\n"
               "\n"
               "def helper(a, a):\n"
               '    exec("x = 1")\n'
               "    sys.exit(0)\n"
               "    helper()\n")
        with open(os.path.join(os.environ["VEXORIN_SOURCE_DIR"], "data", "gen",
                               "messages.txt"), encoding="utf-8") as f:
            ids = next(line.split("\t")[2].strip() for line in f
                       if line.startswith("checker\tbasic\t"))
        out, err, _ = run({"inventory.py": src}, "--enable=" + ids.replace(" ", ","))
        self.assertEqual(err, "")
        self.assertEqual(out, report(
            "inventory",
            redefined("inventory.py", "13:4", "method", 10),
            "inventory.py:18:0: W0102: Dangerous default value [] as argument "
            "(dangerous-default-value)",
            "inventory.py:20:7: W0126: Using a conditional statement with potentially wrong "
            "function or method call due to missing parentheses "
            "(missing-parentheses-for-call-in-test)",
            "inventory.py:20:7: W0125: Using a conditional statement with a constant value "
            "(using-constant-test)",
            "inventory.py:25:4: W0120: Else clause on loop without a break statement, remove "
            "the else and de-indent all the code inside it (useless-else-on-loop)",
            "inventory.py:23:11: C0121: Comparison 'item == None' should be 'item is None' "
            "(singleton-comparison)",
            "inventory.py:28:4: W0101: Unreachable code (unreachable)",
            "inventory.py:31:0: C0103: Function name \"badName\" doesn't conform to snake_case "
            "naming style (invalid-name)",
            "inventory.py:31:16: W0108: Lambda may not be necessary (unnecessary-lambda)",
            "inventory.py:33:12: E0110: Abstract class 'Store' with abstract methods "
            "instantiated (abstract-class-instantiated)",
            "inventory.py:34:4: W0104: Statement seems to have no effect (pointless-statement)",
            "inventory.py:34:4: R0124: Redundant comparison - value == value "
            "(comparison-with-itself)",
            "inventory.py:38:8: W0134: 'return' shadowed by the 'finally' clause. "
            "(return-in-finally)",
            "inventory.py:38:8: W0150: return statement in finally block may swallow "
            "exception (lost-exception)",
            "inventory.py:41:0: C0115: Missing class docstring (missing-class-docstring)",
            "inventory.py:41:0: C0103: Class name \"box\" doesn't conform to PascalCase naming "
            "style (invalid-name)",
            "inventory.py:42:4: E0101: Explicit return in __init__ (return-in-init)",
            "inventory.py:46:0: C0116: Missing function or method docstring "
            "(missing-function-docstring)",
            "inventory.py:46:14: E0108: Duplicate argument name 'a' in function definition "
            "(duplicate-argument-name)",
            "inventory.py:47:4: W0122: Use of exec (exec-used)",
            "inventory.py:49:4: W0101: Unreachable code (unreachable)"))


if __name__ == "__main__":
    unittest.main()
