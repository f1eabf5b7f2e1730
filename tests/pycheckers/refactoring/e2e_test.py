"""Whole runs over the refactoring fixtures: each fixtures/NAME.py is linted alone
with only the message ids its first line names ("# ids: A,B"), and its report must
equal NAME.out byte for byte.  Each folder there is linted as one run of its files, in
name order, on one worker, with the ids of its first file: the first file leaves a
block group open (an async function has no end hook), and the second file's blocks
must not report it."""
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import check_fixtures, run  # noqa: E402

FIXTURES = pathlib.Path(__file__).parent / "fixtures"


class RefactoringFixtures(unittest.TestCase):
    def test_fixtures(self):
        check_fixtures(self, FIXTURES)


# Every `if L op R: T = V` over two names and a constant; the names start as ints.
OPERATORS = ["<", "<=", ">", ">=", "==", "!="]
SHAPES = [("x", "y", "x", "y"), ("y", "x", "x", "y"), ("x", "y", "x", "x"),
          ("x", "0", "x", "0"), ("0", "x", "x", "0"), ("y", "x", "x", "x")]


class MinMaxSuggestions(unittest.TestCase):
    def test_suggestion_gives_what_the_if_gives(self):
        cases = [(l, op, r, t, v) for op in OPERATORS for (l, r, t, v) in SHAPES]
        lines = []
        for l, op, r, t, v in cases:
            lines.append(f"if {l} {op} {r}:")
            lines.append(f"    {t} = {v}")
        source = "def f(x, y):\n" + "".join("    " + ln + "\n" for ln in lines)
        out, err, _ = run({"minmax.py": source}, "--enable=R1730,R1731", "-j", "1")
        self.assertEqual(err, "")
        reported = {}
        for line in out.splitlines()[1:]:
            where, rest = line.split(": ", 1)
            text = rest.split("Consider using '", 1)[1].split("' instead", 1)[0]
            reported[int(where.split(":")[1])] = text
        self.assertTrue(reported)
        for line, suggestion in reported.items():
            l, op, r, t, v = cases[(line - 2) // 2]
            for x in range(-2, 3):
                for y in range(-2, 3):
                    with self.subTest(statement=f"if {l} {op} {r}: {t} = {v}", x=x, y=y):
                        by_if = {"x": x, "y": y}
                        exec(f"if {l} {op} {r}:\n    {t} = {v}", {}, by_if)
                        by_builtin = {"x": x, "y": y}
                        exec(suggestion, {}, by_builtin)
                        self.assertEqual(by_builtin[t], by_if[t])


if __name__ == "__main__":
    unittest.main()
