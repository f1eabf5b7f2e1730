"""--dump-ancestors: the goldens under tests/pyinfer/fixtures/ancestors/ (each case
folder holds its modules, targets.jsonl, expected.out and optionally env.json, run
from inside the folder), and CPython's __mro__ as the oracle of consistent class
hierarchies: where the walk counted at most 100 values, both the recursive walk and
the closure of one-level walks find len(C.__mro__) - 1 classes."""
import json
import os
import pathlib
import random
import re
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import pyenv_probe, run_in  # noqa: E402

ROOT = os.path.join(os.environ["VEXORIN_SOURCE_DIR"], "tests", "pyinfer", "fixtures", "ancestors")
LINE = re.compile(r"^(.*):(\d+): (\S+) recurs_ancestors=(\d+) ni=(\d+) count_parents=(\d+)$")


def run_dump(case_dir, probe, extra_env=None):
    """(standard output, standard error, exit code) of the dump of the folder's targets."""
    env = {"VEXORIN_PYENV_JSON": probe, **(extra_env or {})}
    return run_in(case_dir, "--persistent=n", "--dump-ancestors", "targets.jsonl", timeout=300, **env)


def random_hierarchy(rng, count):
    """Source of `count` classes whose bases are earlier classes, kept only where
    CPython can order them, and each kept class's len(__mro__) - 1."""
    names, lines, ns = [], [], {}
    for i in range(count):
        name = f"K{i}"
        bases = rng.sample(names, min(len(names), rng.randint(0, 3)))
        line = f"class {name}({', '.join(bases)}):\n    pass\n"
        try:
            exec(line, ns)
        except TypeError:  # no consistent order
            continue
        names.append(name)
        lines.append(line)
    return "".join(lines), {n: len(ns[n].__mro__) - 1 for n in names}


class AncestorDump(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.probe = pyenv_probe()

    def test_goldens(self):
        cases = sorted(d for d in os.listdir(ROOT) if os.path.isdir(os.path.join(ROOT, d)))
        self.assertTrue(cases)
        for case in cases:
            with self.subTest(case=case):
                case_dir = os.path.join(ROOT, case)
                extra = {}
                env_file = os.path.join(case_dir, "env.json")
                if os.path.exists(env_file):
                    with open(env_file) as f:
                        extra = json.load(f)
                out, err, rc = run_dump(case_dir, self.probe, extra)
                with open(os.path.join(case_dir, "expected.out"), encoding="utf-8") as f:
                    self.assertEqual(out, f.read(), err)
                self.assertEqual(rc, 0, err)

    def test_unreadable_target_file_prints_nothing(self):
        with tempfile.TemporaryDirectory() as d:
            out, err, rc = run_dump(d, self.probe)
            self.assertEqual((out, rc), ("", 0), err)

    def test_counts_agree_with_cpython_mro(self):
        rng = random.Random(2026)
        compared = 0
        with tempfile.TemporaryDirectory() as d:
            for round_ in range(6):
                source, mro_lengths = random_hierarchy(rng, 40)
                name = f"h{round_}"
                with open(os.path.join(d, name + ".py"), "w") as f:
                    f.write(source)
                with open(os.path.join(d, "targets.jsonl"), "w") as f:
                    f.write(json.dumps({"name": name, "path": name + ".py"}) + "\n")
                out, err, rc = run_dump(d, self.probe)
                self.assertEqual(rc, 0, err)
                lines = out.splitlines()
                self.assertEqual(len(lines), len(mro_lengths))
                for line in lines:
                    m = LINE.match(line)
                    self.assertTrue(m, line)
                    cls = m.group(3).rsplit(".", 1)[1]
                    if int(m.group(5)) > 100:
                        continue
                    compared += 1
                    self.assertEqual(int(m.group(4)), mro_lengths[cls], line)
                    self.assertEqual(int(m.group(6)), mro_lengths[cls], line)
        self.assertGreater(compared, 100)

    def test_walks_past_the_depth_bound_match_the_untraced_walk(self):
        # A chain deeper than the walk's depth bound under a few levels of diamonds:
        # every class below the diamonds is reached by many paths and every walk is
        # cut at the bound.  The inference trace turns off every shortcut of the
        # walk, so the traced dump is the plain walk to compare with.
        lines = ["class L0:\n    pass\n"]
        lines += [f"class L{i}(L{i - 1}):\n    pass\n" for i in range(1, 106)]
        lines += ["class A0(L105):\n    pass\n", "class B0(L105):\n    pass\n"]
        for j in range(1, 7):
            lines.append(f"class A{j}(A{j - 1}, B{j - 1}):\n    pass\n")
            lines.append(f"class B{j}(A{j - 1}, B{j - 1}):\n    pass\n")
        lines.append("class Top(A6, B6, L3):\n    pass\n")
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "deep.py"), "w") as f:
                f.write("".join(lines))
            with open(os.path.join(d, "targets.jsonl"), "w") as f:
                f.write(json.dumps({"name": "deep", "path": "deep.py"}) + "\n")
            fast_out, fast_err, fast_rc = run_dump(d, self.probe)
            plain_out, _, plain_rc = run_dump(d, self.probe, {"VEXORIN_TRACE_INFER": "1"})
        self.assertEqual(fast_rc, 0, fast_err)
        self.assertEqual(plain_rc, 0)
        self.assertEqual(len(fast_out.splitlines()), len(lines))
        self.assertEqual(fast_out, plain_out)


if __name__ == "__main__":
    unittest.main()
