"""Whole runs of the deprecation checks with only their messages enabled: classes
in imports and calls, methods and arguments by the callee's values, attributes,
decorators and __import__ of a deprecated module."""
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import message_lines  # noqa: E402

IDS = "W4901,W4902,W4903,W4904,W4905,W4906"


def cls(name, module):
    return f"W4904: Using deprecated class {name} of module {module} (deprecated-class)"


def method(name):
    return f"W4902: Using deprecated method {name}() (deprecated-method)"


def argument(arg, name):
    return f"W4903: Using deprecated argument {arg} of method {name}() (deprecated-argument)"


class DeprecatedChecks(unittest.TestCase):
    def check(self, src, expected, ids=IDS):
        self.assertEqual(message_lines(src, ids)[0], [f"s.py:{e}" for e in expected])

    def test_classes(self):
        self.check("import collections.Mapping\nimport collections.abc\n"
                   "import collections.abc.Mapping\n"
                   "from collections import Mapping, Sized as S, deque\n"
                   "from typing import ByteString\nfrom collections.abc import ByteString\n"
                   "import ast\nimport os\nimport collections as c\n"
                   "ast.Num(1)\nos.path.Mapping()\ncollections.abc.ByteString()\nc.Mapping()\n",
                   ["1:0: " + cls("Mapping", "collections"),
                    "4:0: " + cls("Mapping", "collections"), "4:0: " + cls("Sized", "collections"),
                    "5:0: " + cls("ByteString", "typing"),
                    "6:0: " + cls("ByteString", "collections.abc"),
                    "10:0: " + cls("Num", "ast")], "W4904")

    def test_relative_import_in_package(self):
        out, _ = message_lines({"pkg/__init__.py": "", "pkg/typing.py": "ByteString = 1\n",
                                "pkg/s.py": "from .typing import ByteString\n"}, "W4904",
                               targets=["pkg/s.py"])
        self.assertEqual(out, [])

    def test_methods_and_arguments(self):
        self.check("import logging\nimport shutil\nimport argparse\nimport unittest\n"
                   "logging.warn('x')\n"
                   "int(x=5)\nint(5)\n"
                   "shutil.rmtree('p', True, print)\nshutil.rmtree('p', onerror=print)\n"
                   "argparse.BooleanOptionalAction(1, 2, 3, 4, 5, type=int, metavar='m')\n"
                   "class T:\n    def assertEquals(self, a, b):\n"
                   "        self.assertEquals(a, b)\n"
                   "def failUnless():\n    pass\n"
                   "failUnless()\n"
                   "handlers = [print]\nhandlers[0](1)\n",
                   ["5:0: " + method("warn"),
                    "6:0: " + argument("x", "int"),
                    "8:0: " + argument("onerror", "rmtree"),
                    "9:0: " + argument("onerror", "rmtree"),
                    "10:0: " + argument("type", "BooleanOptionalAction"),
                    "10:0: " + argument("choices", "BooleanOptionalAction"),
                    "10:0: " + argument("metavar", "BooleanOptionalAction"),
                    "13:8: " + method("assertEquals"),
                    "16:0: " + method("failUnless")], "W4902,W4903")

    def test_partials_match_by_written_name_only(self):
        # A partial's own qualified name is "PartialFunction", not its function's.
        self.check("import functools\nimport logging\nimport shutil\n"
                   "p = functools.partial(logging.warn, 'x')\np()\n"
                   "pr = functools.partial(shutil.rmtree, 'p')\npr(onerror=None)\n"
                   "failIf = functools.partial(logging.warn, 'x')\nfailIf()\n",
                   ["9:0: " + method("failIf")], "W4902,W4903")

    def test_callee_with_two_values(self):
        self.check("import logging\nimport sys\n"
                   "if sys.argv:\n    f = logging.warn\nelse:\n    f = logging.Logger.warn\n"
                   "f('x')\n", ["7:0: " + method("f"), "7:0: " + method("f")], "W4902")

    def test_attributes(self):
        self.check("import sys\nimport calendar\nimport configparser\n"
                   "sys.last_traceback\nsys.last_value\nsys.last_exc\ncalendar.January\n"
                   "e = configparser.ParsingError('s')\ne.filename\n"
                   "sys.last_type = None\ndel sys.last_value\n",
                   ["4:0: W4906: Using deprecated attribute 'sys.last_traceback' "
                    "(deprecated-attribute)",
                    "5:0: W4906: Using deprecated attribute 'sys.last_value' (deprecated-attribute)",
                    "7:0: W4906: Using deprecated attribute 'calendar.January' "
                    "(deprecated-attribute)",
                    "9:0: W4906: Using deprecated attribute 'configparser.ParsingError.filename' "
                    "(deprecated-attribute)"], "W4906")

    def test_decorators(self):
        deco = "W4905: Using deprecated decorator abc.abstractproperty() (deprecated-decorator)"
        self.check("import abc\nimport os\n"
                   "class A:\n    @abc.abstractproperty\n    @property\n    def f(self):\n        pass\n"
                   "    @property\n    @abc.abstractproperty\n    def g(self):\n        pass\n"
                   "@abc.abstractproperty()\ndef h():\n    pass\n",
                   ["4:4: " + deco, "12:0: " + deco], "W4905")

    def test_dynamic_import(self):
        self.check("__import__('imp')\n__import__('imp', globals())\nname = input()\n"
                   "__import__(name)\n__import__('distutils.core')\n"
                   "import importlib\nimportlib.import_module('imp')\n",
                   ["1:0: W4901: Deprecated module 'imp' (deprecated-module)",
                    "5:0: W4901: Deprecated module 'distutils.core' (deprecated-module)"], "W4901")


if __name__ == "__main__":
    unittest.main()
