"""Whole runs over fixtures for several statements on one line (C0321): each case is a
small module and the exact report lines with only C0321 enabled."""
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import messages, run  # noqa: E402

C0321 = "C0321: More than one statement on a single line (multiple-statements)"


class MultipleStatements(unittest.TestCase):
    # (source, [(line, column)] of the expected C0321)
    CASES = [
        ("x = 1; y = 2\n", [(1, 7)]),
        ("x = 1; y = 2; z = 3\n", [(1, 7)]),
        ("if x: y = 1\n", [(1, 6)]),
        ("for i in r: pass\n", [(1, 12)]),
        ("while x: pass\n", [(1, 9)]),
        ("with a: pass\n", [(1, 8)]),
        ("async def f():\n    async with a: pass\n", [(2, 18)]),
        ("def f(): ...\nclass C: ...\nasync def g(): ...\n", []),
        ("def f(): pass\n", [(1, 9)]),
        ("class C: x = 1\n", [(1, 9)]),
        ("x = ...; y = ...\n", [(1, 9)]),
        ("x = (1,\n2); y = 3\n", []),
        ("try: x = 1\nfinally: y = 2\n", [(1, 5), (2, 9)]),
        ("try:\n    x = 1\nexcept E: y = 2\nelse: z = 3\nfinally: w = 4\n",
         [(3, 10), (4, 6), (5, 9)]),
        ("try:\n    pass\nexcept E:\n    pass\nelse:\n    pass\nfinally: y = 2\n", [(7, 9)]),
        ("if x:\n    pass\nelse: y = 1\n", []),
        ("for i in r:\n    pass\nelse: y = 1\n", []),
        # The body's line is the end of the header, marked by the def.
        ("def f(a,\n      b): return a\n", []),
        ("@d\ndef f(): pass\n", [(2, 9)]),
        # A case is no statement: the body follows the match line.
        ("match x:\n    case 1: y = 1\n", []),
        ("match x:\n    case 1: y = 1; z = 2\n", [(2, 19)]),
        ("x = 1  # tevlor: disable=C0321\n", []),
    ]

    def test_cases(self):
        for src, expected in self.CASES:
            with self.subTest(src=src):
                out, err, _ = run({"m.py": src}, "--enable=C0321")
                self.assertEqual(err, "")
                self.assertEqual(messages(out), [f"m.py:{l}:{c}: {C0321}" for l, c in expected])

    def test_a_disabled_report_still_judges_its_line_once(self):
        # The first report of line 1 is dropped by the pragma; the later statements
        # of that line are not judged again, and line 2 is checked as usual.
        src = "x = 1; y = 2; z = 3  # tevlor: disable=multiple-statements\na = 1; b = 2\n"
        out, _, _ = run({"m.py": src}, "--enable=C0321")
        self.assertEqual(messages(out), [f"m.py:2:7: {C0321}"])

    def test_each_module_starts_with_no_line_marked(self):
        out, _, _ = run({"a.py": "x = (1,\n2)\n", "b.py": "x = 1\ny = 1; z = 2\n"},
                        "--enable=C0321")
        self.assertEqual(messages(out), [f"b.py:2:7: {C0321}"])


if __name__ == "__main__":
    unittest.main()
