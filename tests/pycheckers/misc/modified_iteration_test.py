"""Whole runs of the modified-iteration checker (W4701, E4702, E4703): which changes
of the iterated list, dict or set are reported, the deleted loop variable, what
is scanned of the loop (nested blocks and defs, not the else block), and the
explicit-stack scan over a deeply nested body."""
import unittest
import sys
import pathlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import run  # noqa: E402

IDS = "--enable=W4701,E4702,E4703"


def lines(src):
    out, err, _ = run({"s.py": src}, IDS)
    return [l for l in out.splitlines() if not l.startswith("*****")]


def lst(name):
    return (f"W4701: Iterated list '{name}' is being modified inside for loop body, consider "
            "iterating through a copy of it instead. (modified-iterating-list)")


def dct(name):
    return (f"E4702: Iterated dict '{name}' is being modified inside for loop body, iterate "
            "through a copy of it instead. (modified-iterating-dict)")


def st(name):
    return (f"E4703: Iterated set '{name}' is being modified inside for loop body, iterate "
            "through a copy of it instead. (modified-iterating-set)")


class ModifiedIteration(unittest.TestCase):
    def test_table(self):
        # (source, [(line, column, message)])
        cases = [
            ("items = [1, 2]\nfor x in items:\n    items.append(x)\n", [(3, 4, lst("items"))]),
            ("items = [1, 2]\nfor x in items:\n    items.remove(x)\n", [(3, 4, lst("items"))]),
            ("items = [1, 2]\nfor x in items:\n    items.insert(0, x)\n    items.extend([x])\n"
             "    items.pop()\n    del items[0]\n    items += [x]\n    items[0:1] = []\n", []),
            ("d = {}\nfor k in d:\n    d[k] = 1\n", []),
            ("d = {}\nfor k in d:\n    d[k + 1] = 1\n    d['new'] = 1\n    d.pop(k)\n",
             [(3, 4, dct("d")), (4, 4, dct("d"))]),
            ("d = {}\nfor k, v in d.items():\n    d[k] = 1\n", []),
            ("s = {1}\nfor x in s:\n    s.discard(x)\n    s.add(x)\n    s.update([x])\n",
             [(3, 4, st("s")), (4, 4, st("s"))]),
            ("for x in [1, 2]:\n    del x\n", [(2, 4, lst("list"))]),
            ("for x in {1: 2}:\n    del x\n", [(2, 4, dct("dict"))]),
            ("for x in {1}:\n    del x\n", [(2, 4, st("set"))]),
            ("for x in (1, 2):\n    del x\n", []),
            ("pairs = [(1, (2, 3))]\nfor a, (b, *c) in pairs:\n    del c\n    del b\n    del z\n",
             [(3, 4, lst("pairs")), (4, 4, lst("pairs"))]),
            # Over a call's result only the deleted variable counts, with no name.
            ("items = [1]\nfor x in list(items):\n    items.append(x)\n    del x\n",
             [(4, 4, lst(""))]),
            # Nested blocks, statements after a break and nested defs are scanned; the
            # loop's own else block is not.
            ("items = [1]\nfor x in items:\n    if x:\n        break\n        items.append(1)\n"
             "    def inner():\n        items.remove(2)\nelse:\n    items.append(1)\n",
             [(5, 8, lst("items")), (7, 8, lst("items"))]),
            ("items = [1]\nasync def f():\n    async for x in items:\n        items.append(x)\n",
             []),
            # The receiver must be a plain name that infers to the iterated node.
            ("items = [1]\nclass C:\n    def __init__(self):\n        self.items = items\n"
             "    def m(self):\n        for x in self.items:\n            items.append(x)\n"
             "            self.items.append(x)\n", [(7, 12, lst("items"))]),
            ("items = [1]\nother = [1]\nfor x in items:\n    other.append(x)\n", []),
        ]
        for src, expected in cases:
            with self.subTest(src=src):
                self.assertEqual(lines(src), [f"s.py:{l}:{c}: {m}" for l, c, m in expected])

    def test_outer_and_inner_loops_both_report(self):
        src = "items = [1]\nfor x in items:\n    for y in items:\n        items.append(y)\n"
        self.assertEqual(lines(src), ["s.py:4:8: " + lst("items")] * 2)

    def test_deep_body_scans_without_recursion(self):
        depth = 90
        body = "".join("    " * (i + 1) + "if x:\n" for i in range(depth))
        src = ("items = [1]\nx = 1\nfor x in items:\n" + body + "    " * (depth + 1) +
               "items.append(" + "(" * 150 + "1" + ")" * 150 + ")\n")
        self.assertEqual(lines(src), [f"s.py:{depth + 4}:{4 * (depth + 1)}: " + lst("items")])


if __name__ == "__main__":
    unittest.main()
