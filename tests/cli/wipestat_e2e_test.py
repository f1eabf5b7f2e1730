"""The wipe statistics of a lint run on standard error: the wipe count after phase 1
and after the checks, the count as each file starts, and the wipes by module and
the text builds by excerpt of the worker."""
import pathlib
import re
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
from harness import Project  # noqa: E402

PROJECT = {
    "a.py": '"""A."""\nlen(x)\nlen(y)\n',
    "b.py": '"""B."""\nx.ndarray\n',
}


class WipeStatistics(unittest.TestCase):
    def run_lint(self, **switches):
        with Project(PROJECT, "--persistent=n", timeout=120) as p:
            return p.run("a.py", "b.py", **switches)[1].splitlines()

    def test_lines_of_the_three_switches(self):
        err = self.run_lint(VEXORIN_WIPESTAT="", VEXORIN_WIPESRC="", VEXORIN_PERFILE_WIPES="1")
        stat = [re.fullmatch(r"\[wipestat\] after (phase-1 build|phase-2 checks): wipes=(\d+) mods=(\d+)", l)
                for l in err if l.startswith("[wipestat]")]
        self.assertEqual([m and m.group(1) for m in stat], ["phase-1 build", "phase-2 checks"], err)
        after_build, after_checks = (int(m.group(2)) for m in stat)
        starts = [re.fullmatch(r"PFW_START (\S+) wipes=(\d+)", l) for l in err if l.startswith("PFW_START")]
        self.assertEqual([m.group(1) for m in starts], ["a.py", "b.py"], err)
        counts = [after_build] + [int(m.group(2)) for m in starts] + [after_checks]
        self.assertEqual(counts, sorted(counts))

        head = err.index("=== vexorin wipe sources ===")
        rows = []
        for line in err[head + 1:]:
            m = re.fullmatch(r"  ([ \d]{6})  (.*)", line)
            if not m:
                break
            rows.append((int(m.group(1)), m.group(2)))
        self.assertIn((2, "mod:a"), rows)
        self.assertIn((1, "mod:b"), rows)
        self.assertEqual([n for n, _ in rows], sorted((n for n, _ in rows), reverse=True))
        # One worker and nothing else wipes: its table holds every wipe of the run.
        self.assertEqual(sum(n for n, _ in rows), after_checks)
        self.assertIn("       2  mod:a", err)

        total = re.fullmatch(r"=== vexorin template builds \(total=(\d+)\) ===", err[head + 1 + len(rows)])
        self.assertTrue(total, err[head + 1 + len(rows)])
        builds = [int(l[2:8]) for l in err[head + 2 + len(rows):] if re.fullmatch(r"  [ \d]{6}  .*", l)]
        self.assertEqual(sum(builds), int(total.group(1)))

    def test_switches_off_print_nothing(self):
        err = self.run_lint()
        self.assertFalse([l for l in err if l.startswith(("[wipestat]", "PFW_START", "=== vexorin"))], err)


if __name__ == "__main__":
    unittest.main()
