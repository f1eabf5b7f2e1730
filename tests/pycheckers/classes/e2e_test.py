"""Whole runs over the classes checker fixtures: each fixtures/NAME.py is linted alone
with only the message ids its first line names ("# ids: A,B"), a second line
"# flags: ..." adding command-line options, and its report must equal NAME.out byte
for byte."""
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import check_fixtures  # noqa: E402

FIXTURES = pathlib.Path(__file__).parent / "fixtures"


class ClassesFixtures(unittest.TestCase):
    def test_fixtures(self):
        check_fixtures(self, FIXTURES)


if __name__ == "__main__":
    unittest.main()
