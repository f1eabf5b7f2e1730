"""The inference goldens: each folder under tests/pyinfer/fixtures/infer/ is one
case, dumped with --dump-infer from inside the folder, and its standard output must
equal the folder's expected.out.

A case folder holds its modules (*.py, any depth), expected.out, and optionally
targets.jsonl (the target file; by default every .py file, sorted by path, named by
its dotted path) and env.json (extra environment variables)."""
import json
import os
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import pyenv_probe, run_in  # noqa: E402

ROOT = os.path.join(os.environ["VEXORIN_SOURCE_DIR"], "tests", "pyinfer", "fixtures", "infer")


def default_targets(case_dir):
    paths = []
    for base, _, files in os.walk(case_dir):
        paths += [os.path.relpath(os.path.join(base, f), case_dir) for f in files if f.endswith(".py")]
    lines = []
    for path in sorted(paths):
        name = path[:-3].replace(os.sep, ".")
        if name.endswith(".__init__"):
            name = name[: -len(".__init__")]
        lines.append(json.dumps({"name": name, "path": path}))
    return "".join(line + "\n" for line in lines)


class InferGoldens(unittest.TestCase):
    def test_cases(self):
        cases = sorted(d for d in os.listdir(ROOT) if os.path.isdir(os.path.join(ROOT, d)))
        self.assertTrue(cases)
        probe = pyenv_probe()
        for case in cases:
            with self.subTest(case=case):
                self.check(os.path.join(ROOT, case), probe)

    def check(self, case_dir, probe):
        env = {"VEXORIN_PYENV_JSON": probe}
        env_file = os.path.join(case_dir, "env.json")
        if os.path.exists(env_file):
            with open(env_file) as f:
                env.update(json.load(f))
        targets = os.path.join(case_dir, "targets.jsonl")
        with tempfile.TemporaryDirectory() as tmp:
            if os.path.exists(targets):
                target_arg = "targets.jsonl"
            else:
                # The default target file is written outside the case folder, so the
                # folder stays as it is checked in.
                target_arg = os.path.join(tmp, "targets.jsonl")
                with open(target_arg, "w", encoding="utf-8") as f:
                    f.write(default_targets(case_dir))
            out, err, rc = run_in(case_dir, "--persistent=n", "--dump-infer", target_arg,
                                  timeout=120, **env)
        with open(os.path.join(case_dir, "expected.out"), encoding="utf-8") as f:
            expected = f.read()
        self.assertEqual(out, expected, err)
        self.assertEqual(rc, 0, err)


if __name__ == "__main__":
    unittest.main()
