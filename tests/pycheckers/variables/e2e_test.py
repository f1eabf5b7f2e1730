"""Whole runs over the variables fixtures: each fixtures/NAME.py, and each project
folder NAME/ (linted as a whole, its packages in one run), is linted with only the
messages that fixtures/options gives it, the name-resolution and loop-variable
messages or those of the names left at a scope's end; the report must equal NAME.out
byte for byte."""
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import check_fixtures, run, run_case  # noqa: E402

FIXTURES = pathlib.Path(__file__).parent / "fixtures"


class VariablesFixtures(unittest.TestCase):
    def test_fixtures(self):
        check_fixtures(self, FIXTURES)

    def test_errors_only_reports_no_missing_imported_name(self):
        out, _, _ = run_case(FIXTURES / "import_names.py", "--errors-only")
        self.assertNotIn("E0611", out)

    def test_function_imports_need_a_variable_message(self):
        # With the unused-variable and unused-argument messages off, an unused
        # import inside a function draws nothing; module-level ones still do.
        src = '"""Doc."""\nimport os\n\n\ndef f():\n    import sys\n'
        out, _, _ = run({"only_imports.py": src}, "--enable=W0611")
        self.assertEqual(out,
                         "************* Module only_imports\n"
                         "only_imports.py:2:0: W0611: Unused import os (unused-import)\n")


if __name__ == "__main__":
    unittest.main()
