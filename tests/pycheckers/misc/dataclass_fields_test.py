"""Whole runs of the dataclass field() check (E3701) and the unnecessary-ellipsis
check (W2301): where field() belongs (an annotated value in a dataclass, or inside
make_dataclass called by name), and which bodies make an ellipsis superfluous."""
import unittest
import sys
import pathlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import run  # noqa: E402


def lines(src, ids):
    out, err, _ = run({"s.py": src}, "--enable=" + ids)
    return [l for l in out.splitlines() if not l.startswith("*****")]


OUTSIDE = ("E3701: Invalid usage of field(), it should be used within a dataclass or the "
           "make_dataclass() function. (invalid-field-call)")
NOT_A_VALUE = ("E3701: Invalid usage of field(), it should be the value of an assignment "
               "within a dataclass. (invalid-field-call)")
ELLIPSIS = "W2301: Unnecessary ellipsis constant (unnecessary-ellipsis)"


class FieldCalls(unittest.TestCase):
    def test_table(self):
        src = ("import dataclasses\n"
               "from dataclasses import dataclass, field, make_dataclass\n"
               "@dataclass\nclass A:\n"
               "    x: list = field(default_factory=list)\n"
               "    y = field()\n"
               "    z: int = (field(),)\n"
               "    w: int = dataclasses.field(default=0)\n"
               "    def m(self):\n        return field()\n"
               "@dataclasses.dataclass(frozen=True)\nclass B:\n    x: int = field(default=1)\n"
               "class NotDataclass:\n    x: int = field()\n"
               "field()\n"
               "make_dataclass('C', [('x', int, field(default=0))])\n"
               "dataclasses.make_dataclass('C', [('x', int, field(default=0))])\n"
               "print(field())\n"
               "def local():\n    def field():\n        return 1\n    return field()\n"
               "class Other:\n    def field(self):\n        return 1\n"
               "Other().field()\n")
        self.assertEqual(lines(src, "E3701"), [
            "s.py:6:8: " + NOT_A_VALUE,
            "s.py:7:14: " + NOT_A_VALUE,
            "s.py:10:15: " + NOT_A_VALUE,
            "s.py:15:13: " + OUTSIDE,
            "s.py:16:0: " + OUTSIDE,
            "s.py:18:44: " + OUTSIDE,
            "s.py:19:6: " + OUTSIDE,
        ])


class Ellipses(unittest.TestCase):
    def test_table(self):
        cases = [
            ("def f():\n    ...\n", []),
            ('def f():\n    """Doc."""\n    ...\n', [(3, 4)]),
            ("async def f():\n    ...\n    return 1\n", [(2, 4)]),
            ("class C:\n    ...\n", []),
            ('class C:\n    """Doc."""\n    ...\n', [(3, 4)]),
            ("if x:\n    ...\n", []),
            ("if x:\n    ...\n    y = 1\n", [(2, 4)]),
            # The body of the owner counts, even for an ellipsis in its else block.
            ("if x:\n    y = 1\n    z = 2\nelse:\n    ...\n", [(5, 4)]),
            ("while x:\n    pass\nelse:\n    ...\n", []),
            ("try:\n    ...\n    y = 1\nexcept E:\n    ...\n", [(2, 4)]),
            ("try:\n    y = 1\nexcept E:\n    ...\n    z = 1\n", [(4, 4)]),
            ("match v:\n    case 1:\n        ...\n        y = 1\n", [(3, 8)]),
            ("f(...)\nx[...]\ny = ...\n", []),
            ("...\nx = 1\n", [(1, 0)]),
            ('"""Doc."""\n...\n', []),
        ]
        for src, expected in cases:
            with self.subTest(src=src):
                self.assertEqual(lines(src, "W2301"), [f"s.py:{l}:{c}: {ELLIPSIS}"
                                                       for l, c in expected])


if __name__ == "__main__":
    unittest.main()
