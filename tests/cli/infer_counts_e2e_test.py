"""The inference counts of a lint run on standard error (VEXORIN_INFER_COUNTS): one
table per engine, by node kind, that leaves the report as it is."""
import pathlib
import re
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
from harness import Project  # noqa: E402

# a.py's calls wipe the caches, so some runs repeat.
PROJECT = {
    "a.py": '"""A."""\nlen(x)\nlen(y)\n',
    "b.py": '"""B."""\nimport os\nx = os.path.join("a", "b")\ny = x.upper()\n',
}
COLUMNS = ["calls", "cached", "tips", "bound", "depth", "runs", "repeats", "same-node"]
PREFIX = "[infercounts] "


def tables(err):
    """Each table in the lines: (rows by kind name, totals, the shares line)."""
    out = []
    lines = [l[len(PREFIX):] for l in err.splitlines() if l.startswith(PREFIX)]
    i = 0
    while i < len(lines):
        assert lines[i].split() == ["kind"] + COLUMNS, lines[i]
        rows = []
        i += 1
        while not lines[i].startswith("total "):
            name, *cells = lines[i].split()
            rows.append((name, dict(zip(COLUMNS, map(int, cells)))))
            i += 1
        total = dict(zip(COLUMNS, map(int, lines[i].split()[1:])))
        out.append((rows, total, lines[i + 1]))
        i += 2
    return out


class InferCounts(unittest.TestCase):
    def run_lint(self, *args, **switches):
        with Project(PROJECT, "--persistent=n", "--enable=all", timeout=120) as p:
            return p.run("a.py", "b.py", *args, **switches)

    def test_the_report_is_the_same_with_the_counts(self):
        out, err, rc = self.run_lint()
        counted_out, counted_err, counted_rc = self.run_lint(VEXORIN_INFER_COUNTS="")
        self.assertEqual((counted_out, counted_rc), (out, rc))
        self.assertNotIn(PREFIX, err)
        self.assertEqual(
            [l for l in counted_err.splitlines() if not l.startswith(PREFIX)], err.splitlines())

    def test_a_table_adds_up(self):
        [(rows, total, shares)] = tables(self.run_lint(VEXORIN_INFER_COUNTS="")[1])
        self.assertTrue(rows)
        for name, row in rows:
            self.assertEqual(row["calls"], sum(row[c] for c in COLUMNS[1:6]), name)
            self.assertLessEqual(row["repeats"], row["same-node"], name)
            self.assertLessEqual(row["same-node"], row["runs"], name)
        for column in COLUMNS:
            self.assertEqual(total[column], sum(row[column] for _, row in rows), column)
        runs = [row["runs"] for _, row in rows]
        self.assertEqual(runs, sorted(runs, reverse=True))
        self.assertIn("Name", [name for name, _ in rows])
        self.assertGreater(total["repeats"], 0)
        m = re.fullmatch(r"repeats (\d+\.\d)% of runs, same node (\d+\.\d)% of runs", shares)
        self.assertTrue(m, shares)
        self.assertAlmostEqual(float(m.group(1)), 100 * total["repeats"] / total["runs"], delta=0.051)

    def test_one_table_per_engine(self):
        err = self.run_lint(VEXORIN_INFER_COUNTS="", VEXORIN_SHARD_PROBE="2")[1]
        self.assertEqual(len(tables(err)), 2)


if __name__ == "__main__":
    unittest.main()
