"""Whole runs over fixtures for the string constants: implicit string concatenation on
one line (W1404) and redundant u prefixes (W1406).  Each case is a small module and
the exact report lines for the enabled ids."""
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import messages, run  # noqa: E402

W1404 = "W1404: Implicit string concatenation found in {} (implicit-str-concat)"
W1406 = ("W1406: The u prefix for strings is no longer necessary in Python >=3.0 "
         "(redundant-u-string-prefix)")


class StringConstants(unittest.TestCase):
    # (source, expected message lines after "m.py:")
    CASES = [
        ("x = 'a' 'b'\n", ["1:0: " + W1404.format("assignment")]),
        ("f('a' 'b', 'c')\n", ["1:0: " + W1404.format("call")]),
        ("['a' 'b', 'c' 'd']\n", ["1:0: " + W1404.format("list")] * 2),
        ("x = ('a' 'b', 1)\n", ["1:0: " + W1404.format("tuple")]),
        ("s = {'a' 'b'}\n", ["1:0: " + W1404.format("set")]),
        ("x = ('a'\n     'b')\n", []),
        ("x = 'ab' ''\n", []),
        ("x = '\\x61' 'b'\n", ["1:0: " + W1404.format("assignment")]),
        ("x = b'a' b'b'\n", []),
        ("f(key='a' 'b')\n", []),
        ("d = {'k': 'a' 'b'}\n", []),
        ("x = f'a' 'b'\n", []),
        ("x = ('a'  # note\n     'b')\n", []),
        ("x = 1\nu'x'\n", ["2:0: " + W1406]),
        ("u'docstring'\n", []),
        ("x = [1, u'x']\n", ["1:8: " + W1406]),
        ("U'x'\n'x' u'y'\n", []),
        ("f'{x}' u'y'\n", []),
        ("x = u'a' 'b'\n", ["1:0: " + W1404.format("assignment"), "1:4: " + W1406]),
    ]

    def test_cases(self):
        for src, expected in self.CASES:
            with self.subTest(src=src):
                out, err, _ = run({"m.py": src}, "--enable=W1404,W1406")
                self.assertEqual(err, "")
                self.assertEqual(messages(out), ["m.py:" + e for e in expected])

    def test_u_prefix_of_a_package_init_given_as_a_file(self):
        files = {"pkg/__init__.py": "x = u'a'\ny = 'b' 'c'\n"}
        out, _, _ = run(files, "--enable=W1404,W1406")
        self.assertEqual(out, "************* Module pkg.__init__\n"
                              "pkg/__init__.py:1:4: " + W1406 + "\n"
                              "************* Module pkg\n"
                              "pkg/__init__.py:2:0: " + W1404.format("assignment") + "\n")


if __name__ == "__main__":
    unittest.main()
