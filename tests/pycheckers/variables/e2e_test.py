"""Whole runs over the variables fixtures: each fixtures/NAME.py is linted
alone with only the name-resolution and loop-variable messages enabled, and its
report must equal NAME.out byte for byte."""
import os
import pathlib
import shutil
import subprocess
import tempfile
import unittest

BIN = os.environ["VEXORIN_BIN"]
FIXTURES = pathlib.Path(__file__).parent / "fixtures"
IDS = "E0601,E0602,E0606,W0631,W0640,W0622"


def run(path):
    with tempfile.TemporaryDirectory() as d:
        shutil.copy(path, d)
        env = dict(os.environ, TEVLORHOME=os.path.join(d, "home"))
        p = subprocess.run([BIN, "--persistent=n", "--score=n", "--disable=all",
                            "--enable=" + IDS, path.name],
                           cwd=d, capture_output=True, env=env)
        return p.stdout.decode(), p.stderr.decode()


class VariablesFixtures(unittest.TestCase):
    def test_fixtures(self):
        fixtures = sorted(FIXTURES.glob("*.py"))
        self.assertTrue(fixtures)
        for path in fixtures:
            with self.subTest(fixture=path.name):
                out, err = run(path)
                self.assertEqual(err, "")
                self.assertEqual(out, path.with_suffix(".out").read_text(encoding="utf-8"))


if __name__ == "__main__":
    unittest.main()
