"""Whole runs over the refactoring fixtures: each fixtures/NAME.py is
linted alone with only the message ids its first line names ("# ids: A,B"), and its
report must equal NAME.out byte for byte.  Each directory there is linted as one run
of its files, in name order, on one worker."""
import os
import pathlib
import shutil
import subprocess
import tempfile
import unittest

BIN = os.environ["VEXORIN_BIN"]
FIXTURES = pathlib.Path(__file__).parent / "fixtures"


def ids_of(path):
    first = path.read_text(encoding="utf-8").splitlines()[0]
    assert first.startswith("# ids: "), path
    return first[len("# ids: "):]


def run(files, ids):
    with tempfile.TemporaryDirectory() as d:
        for f in files:
            shutil.copy(f, d)
        env = dict(os.environ, TEVLORHOME=os.path.join(d, "home"))
        p = subprocess.run([BIN, "--persistent=n", "--score=n", "--disable=all",
                            "--enable=" + ids, "-j", "1"] + [f.name for f in files],
                           cwd=d, capture_output=True, env=env)
        return p.stdout.decode(), p.stderr.decode()


class RefactoringFixtures(unittest.TestCase):
    def test_single_files(self):
        fixtures = sorted(FIXTURES.glob("*.py"))
        self.assertTrue(fixtures)
        for path in fixtures:
            with self.subTest(fixture=path.name):
                out, err = run([path], ids_of(path))
                self.assertEqual(err, "")
                self.assertEqual(out, path.with_suffix(".out").read_text(encoding="utf-8"))

    def test_files_of_one_worker_start_clean(self):
        # The first file leaves a block group open (an async function has no end
        # hook); the second file's blocks must not report it.
        for group in sorted(p for p in FIXTURES.iterdir() if p.is_dir()):
            with self.subTest(group=group.name):
                files = sorted(group.glob("*.py"))
                out, err = run(files, ids_of(files[0]))
                self.assertEqual(err, "")
                self.assertEqual(out, (group / "expected.out").read_text(encoding="utf-8"))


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
        with tempfile.TemporaryDirectory() as d:
            path = pathlib.Path(d) / "minmax.py"
            path.write_text(source)
            out, err = run([path], "R1730,R1731")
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
