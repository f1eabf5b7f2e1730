"""Whole runs over the refactoring fixtures: each fixtures/refactoring/NAME.py is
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
FIXTURES = pathlib.Path(__file__).parent / "fixtures" / "refactoring"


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


if __name__ == "__main__":
    unittest.main()
