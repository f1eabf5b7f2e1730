"""Whole runs over fixtures of the naming-convention and docstring checks: the
style of each naming kind, the fixed good and disallowed names, type variables bound
by TypeVar calls, instance attributes, overriding methods, and missing or empty
docstrings of modules, classes and functions."""
import os
import unittest
import sys
import pathlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import report, run, run_failing  # noqa: E402

NAMING_IDS = "C0103,C0104,C0105,C0131,C0132"
DOCSTRING_IDS = "C0112,C0114,C0115,C0116"


def invalid(path, pos, label, name, style):
    return (f"{path}:{pos}: C0103: {label} name \"{name}\" doesn't conform to {style} "
            "(invalid-name)")


SNAKE = "snake_case naming style"
UPPER = "UPPER_CASE naming style"
PASCAL = "PascalCase naming style"
PREDEF = "predefined naming style"


class NameStyles(unittest.TestCase):
    def test_module_level_names(self):
        src = ("import os\n"
               "LIMIT = 1\n"
               "limit = 1\n"
               "items = [1]\n"
               "Items = [1]\n"
               "unknown = os.undefined_thing\n"
               "foo = 1\n"
               "i = 1\n"
               "__version__ = '1'\n"
               "X = 1\n"
               "X = 2\n"
               "if os:\n"
               "    Y = 1\n"
               "else:\n"
               "    Y = 2\n"
               "for Loop in []:\n"
               "    pass\n"
               "with open(os) as Handle:\n"
               "    pass\n"
               "éa = 1\n"
               "a, b = 1, 2\n")
        out, err, rc = run({"names.py": src}, "--enable=" + NAMING_IDS)
        self.assertEqual(err, "")
        self.assertEqual(out, report(
            "names",
            invalid("names.py", "3:0", "Constant", "limit", UPPER),
            invalid("names.py", "5:0", "Constant", "Items", UPPER),
            "names.py:7:0: C0104: Disallowed name \"foo\" (disallowed-name)",
            invalid("names.py", "10:0", "Variable", "X", SNAKE),
            invalid("names.py", "11:0", "Variable", "X", SNAKE),
            invalid("names.py", "20:0", "Constant", "éa", UPPER)))
        self.assertEqual(rc, 16)

    def test_module_names_bound_again(self):
        # A module name bound on another line of the module scope (by a definition, a
        # loop or an assignment) is no plain constant; bindings of nested scopes and
        # of the same line do not count.
        src = ('"""Module names bound again on other lines."""\n'
               'import os\n'
               '\n'
               'early = 1\n'
               'def early():\n'
               '    pass\n'
               'later_class = 2\n'
               'class later_class:\n'
               '    pass\n'
               'in_function = 3\n'
               'def f():\n'
               '    in_function = 4\n'
               '    return in_function\n'
               'loop_name = 5\n'
               'for loop_name in range(2):\n'
               '    pass\n'
               'comp_name = 6\n'
               'values = [comp_name for comp_name in range(2)]\n'
               'same = same2 = 7\n'
               'twice = 8; twice = 9\n'
               'walrus = 10\n'
               'if (walrus := os.sep):\n'
               '    pass\n'
               'class Holder:\n'
               '    nested = 1\n'
               'nested = 12\n'
               'plain = 11\n')
        out, err, _ = run({"rebound.py": src}, "--enable=" + NAMING_IDS)
        self.assertEqual(err, "")
        self.assertEqual(out, report(
            "rebound",
            invalid("rebound.py", "8:0", "Class", "later_class", PASCAL),
            invalid("rebound.py", "10:0", "Constant", "in_function", UPPER),
            invalid("rebound.py", "17:0", "Constant", "comp_name", UPPER),
            invalid("rebound.py", "19:0", "Constant", "same", UPPER),
            invalid("rebound.py", "19:7", "Constant", "same2", UPPER),
            invalid("rebound.py", "20:0", "Constant", "twice", UPPER),
            invalid("rebound.py", "20:11", "Constant", "twice", UPPER),
            invalid("rebound.py", "26:0", "Constant", "nested", UPPER),
            invalid("rebound.py", "27:0", "Constant", "plain", UPPER)))

    def test_module_file_name(self):
        out, _, _ = run({"pkg/__init__.py": "", "pkg/MyModule.py": "", "pkg/good_one.py": ""},
                        "--enable=" + NAMING_IDS)
        self.assertEqual(out, report(
            "pkg.MyModule",
            invalid("pkg/MyModule.py", "1:0", "Module", "MyModule", SNAKE)))

    def test_classes_functions_and_parameters(self):
        src = ("import abc\n"
               "class good_name:\n"
               "    x = 1\n"
               "    foo = 2\n"
               "    def __init__(self):\n"
               "        self.Attr = 1\n"
               "        self.Attr = 2\n"
               "        self.ok = 3\n"
               "    def Method(self, Arg, ok):\n"
               "        Local = 1\n"
               "        return Local, Arg, ok\n"
               "    @property\n"
               "    def Prop(self):\n"
               "        return 1\n"
               "    @Prop.setter\n"
               "    def Prop(self, value):\n"
               "        pass\n"
               "class Child(good_name):\n"
               "    def __init__(self):\n"
               "        super().__init__()\n"
               "        self.Attr = 4\n"
               "    def Method(self, Arg, ok):\n"
               "        return 0\n"
               "    def x(self):\n"
               "        return 0\n"
               "def Func(X, /, Y, *Args, Z, **Kw):\n"
               "    global G\n"
               "    G = 1\n"
               "    for Index in X:\n"
               "        pass\n"
               "    return Y, Args, Z, Kw\n"
               "class Foo_Bar:\n"
               "    pass\n"
               "class _Foo:\n"
               "    pass\n")
        out, err, rc = run({"defs.py": src}, "--enable=" + NAMING_IDS)
        self.assertEqual(err, "")
        self.assertEqual(out, report(
            "defs",
            invalid("defs.py", "2:0", "Class", "good_name", PASCAL),
            invalid("defs.py", "6:8", "Attribute", "Attr", SNAKE),
            "defs.py:4:4: C0104: Disallowed name \"foo\" (disallowed-name)",
            invalid("defs.py", "9:4", "Method", "Method", SNAKE),
            invalid("defs.py", "9:21", "Argument", "Arg", SNAKE),
            invalid("defs.py", "10:8", "Variable", "Local", SNAKE),
            invalid("defs.py", "13:4", "Attribute", "Prop", SNAKE),
            invalid("defs.py", "16:4", "Attribute", "Prop", SNAKE),
            invalid("defs.py", "26:0", "Function", "Func", SNAKE),
            invalid("defs.py", "26:15", "Argument", "Y", SNAKE),
            invalid("defs.py", "29:8", "Variable", "Index", SNAKE),
            invalid("defs.py", "32:0", "Class", "Foo_Bar", PASCAL)))
        self.assertEqual(rc, 16)

    def test_enum_members_are_class_constants(self):
        # Members the enum transform made are tested as constants; a value-less
        # annotation and the same name in a plain class are class attributes.
        src = ("import enum\n"
               "class Color(enum.Enum):\n"
               "    RED = 1\n"
               "    green = 2\n"
               "    blue: int\n"
               "class Plain:\n"
               "    green = 2\n")
        out, err, rc = run({"colors.py": src}, "--enable=" + NAMING_IDS)
        self.assertEqual(err, "")
        self.assertEqual(out, report(
            "colors", invalid("colors.py", "4:4", "Class constant", "green", UPPER)))
        self.assertEqual(rc, 16)

    def test_type_variables(self):
        src = ("from typing import TypeVar, ParamSpec\n"
               "T = TypeVar('T', covariant=True)\n"
               "T_contra = TypeVar('T_contra', covariant=True)\n"
               "K_co = TypeVar('K_co')\n"
               "B = TypeVar('B', covariant=True, contravariant=True)\n"
               "M = TypeVar('U')\n"
               "N = TypeVar(1)\n"
               "O = TypeVar(name='O')\n"
               "TKey = TypeVar('TKey')\n"
               "A, BadT = TypeVar('A'), TypeVar('BadT', contravariant=True)\n"
               "foo = TypeVar('foo', covariant=True)\n"
               "P = ParamSpec('P')\n"
               "p = ParamSpec('p')\n"
               "def gen[Tfoo, TBad](x: Tfoo) -> TBad:\n"
               "    return x\n"
               "type IntList = list[int]\n"
               "type ALIAS = int\n")
        out, err, rc = run({"tv.py": src}, "--enable=" + NAMING_IDS)
        self.assertEqual(err, "")
        variance = "tv.py:{}: C0105: Type variable name does not reflect variance{} " \
                   "(typevar-name-incorrect-variance)"
        self.assertEqual(out, report(
            "tv",
            variance.format("2:0", '. "T" is covariant, use "T_co" instead'),
            variance.format("3:0", '. "T_contra" is covariant, use "T_co" instead'),
            variance.format("4:0", '. "K_co" is invariant, use "K" instead'),
            "tv.py:5:0: C0131: TypeVar cannot be both covariant and contravariant "
            "(typevar-double-variance)",
            variance.format("5:0", ""),
            'tv.py:6:0: C0132: TypeVar name "U" does not match assigned variable name "M" '
            "(typevar-name-mismatch)",
            'tv.py:7:0: C0132: TypeVar name "1" does not match assigned variable name "N" '
            "(typevar-name-mismatch)",
            invalid("tv.py", "9:0", "Type variable", "TKey", PREDEF),
            variance.format("10:3", '. "BadT" is contravariant, use "BadT_contra" instead'),
            "tv.py:11:0: C0104: Disallowed name \"foo\" (disallowed-name)",
            invalid("tv.py", "13:0", "Parameter specification variable", "p", PREDEF),
            invalid("tv.py", "14:14", "Type variable", "TBad", PREDEF),
            invalid("tv.py", "17:5", "Type alias", "ALIAS", PREDEF)))
        self.assertEqual(rc, 16)

    def test_non_literal_variance_fails_the_file(self):
        src = ("from typing import TypeVar\n"
               "FLAG = True\n"
               "t = TypeVar('t', covariant=FLAG)\n"
               "later = 1\n")
        out, failure = run_failing("abort.py", src, NAMING_IDS)
        self.assertEqual(out, report(
            "abort", invalid("abort.py", "3:0", "Type variable", "t", PREDEF), failure))


class Docstrings(unittest.TestCase):
    def test_missing_and_empty(self):
        src = ("import os\n"
               "class _Private:\n"
               "    pass\n"
               "class A:\n"
               "    pass\n"
               "class WithDoc:\n"
               "    __doc__ = 'set later'\n"
               "class Base:\n"
               "    '''Base.'''\n"
               "    def run_it(self):\n"
               "        '''Doc.'''\n"
               "    value = 1\n"
               "    @property\n"
               "    def prop(self):\n"
               "        '''Doc.'''\n"
               "    @prop.setter\n"
               "    def prop(self, new):\n"
               "        pass\n"
               "class Child(Base):\n"
               "    '''Child.'''\n"
               "    def run_it(self):\n"
               "        pass\n"
               "    def value(self):\n"
               "        pass\n"
               "    def __init__(self):\n"
               "        pass\n"
               "    def blank(self):\n"
               "        '''   '''\n"
               "def top():\n"
               "    pass\n"
               "def outer():\n"
               "    '''Doc.'''\n"
               "    def inner():\n"
               "        ''' '''\n"
               "    return inner\n"
               "def _private():\n"
               "    pass\n"
               "def formatted():\n"
               "    '{}'.format(os)\n"
               "def printed():\n"
               "    print(os)\n"
               "def empty_doc():\n"
               "    '''\n"
               "    \\u3000'''\n"
               "from typing import overload\n"
               "@overload\n"
               "def stub(x: int) -> int: ...\n")
        out, err, rc = run({"docs.py": src}, "--enable=" + DOCSTRING_IDS)
        self.assertEqual(err, "")
        self.assertEqual(out, report(
            "docs",
            "docs.py:1:0: C0114: Missing module docstring (missing-module-docstring)",
            "docs.py:4:0: C0115: Missing class docstring (missing-class-docstring)",
            "docs.py:23:4: C0116: Missing function or method docstring "
            "(missing-function-docstring)",
            "docs.py:27:4: C0112: Empty method docstring (empty-docstring)",
            "docs.py:29:0: C0116: Missing function or method docstring "
            "(missing-function-docstring)",
            "docs.py:40:0: C0116: Missing function or method docstring "
            "(missing-function-docstring)",
            "docs.py:42:0: C0112: Empty function docstring (empty-docstring)"))
        self.assertEqual(rc, 16)

    def test_module_docstrings(self):
        files = {"empty.py": "", "blank.py": "\n\n", "spaces.py": "'''  '''\nimport os\n",
                 "bare.py": "import os\n", "good.py": "'''Doc.'''\n"}
        out, err, _ = run(files, "--enable=" + DOCSTRING_IDS)
        self.assertEqual(err, "")
        self.assertEqual(out, "".join([
            report("spaces", "spaces.py:1:0: C0112: Empty module docstring (empty-docstring)"),
            report("bare", "bare.py:1:0: C0114: Missing module docstring "
                   "(missing-module-docstring)"),
        ]))


if __name__ == "__main__":
    unittest.main()
