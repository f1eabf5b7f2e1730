"""Whole runs over the classes checker fixtures: each fixtures/NAME.py is
linted alone with only the message ids its first line names ("# ids: A,B"); a
second line "# flags: ..." adds command-line options.  Its report must equal
NAME.out byte for byte."""
import os
import pathlib
import shutil
import subprocess
import tempfile
import unittest

BIN = os.environ["VEXORIN_BIN"]
FIXTURES = pathlib.Path(__file__).parent / "fixtures"


def header_of(path):
    lines = path.read_text(encoding="utf-8").splitlines()
    assert lines[0].startswith("# ids: "), path
    flags = []
    if len(lines) > 1 and lines[1].startswith("# flags: "):
        flags = lines[1][len("# flags: "):].split()
    return lines[0][len("# ids: "):], flags


def run(files, ids, flags=()):
    with tempfile.TemporaryDirectory() as d:
        for f in files:
            shutil.copy(f, d)
        env = dict(os.environ, TEVLORHOME=os.path.join(d, "home"))
        p = subprocess.run([BIN, "--persistent=n", "--score=n", "--disable=all",
                            "--enable=" + ids, "-j", "1", *flags] + [f.name for f in files],
                           cwd=d, capture_output=True, env=env)
        return p.stdout.decode(), p.stderr.decode()


class ClassesFixtures(unittest.TestCase):
    def test_single_files(self):
        fixtures = sorted(FIXTURES.glob("*.py"))
        self.assertTrue(fixtures)
        for path in fixtures:
            with self.subTest(fixture=path.name):
                ids, flags = header_of(path)
                out, err = run([path], ids, flags)
                self.assertEqual(err, "")
                self.assertEqual(out, path.with_suffix(".out").read_text(encoding="utf-8"))


if __name__ == "__main__":
    unittest.main()
