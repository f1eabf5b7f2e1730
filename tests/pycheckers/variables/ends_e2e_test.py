"""Whole runs over the scope-end fixtures: each ends_fixtures/NAME.py, and
each project directory NAME/ (linted as a whole, its packages in one run), is
linted with only the variables checker's messages enabled; the report must equal
NAME.out byte for byte."""
import os
import pathlib
import shutil
import subprocess
import tempfile
import unittest

BIN = os.environ["VEXORIN_BIN"]
FIXTURES = pathlib.Path(__file__).parent / "ends_fixtures"
IDS = ("W0611,W0614,W0612,W0613,W0641,E0601,E0602,E0603,E0604,E0605,E0606,W0621,W0622,"
       "W0601,W0602,W0603,W0604,W0642,E0633,W0632,W0644,E0643,E0611")


def run(source, extra=()):
    with tempfile.TemporaryDirectory() as d:
        if source.is_dir():
            for entry in sorted(source.iterdir()):
                shutil.copytree(entry, os.path.join(d, entry.name)) if entry.is_dir() \
                    else shutil.copy(entry, d)
            targets = sorted(e.name for e in source.iterdir())
        else:
            shutil.copy(source, d)
            targets = [source.name]
        env = dict(os.environ, TEVLORHOME=os.path.join(d, "home"))
        p = subprocess.run([BIN, "--persistent=n", "--score=n", "--disable=all",
                            "--enable=" + IDS, *extra, *targets],
                           cwd=d, capture_output=True, env=env)
        return p.stdout.decode(), p.stderr.decode()


class VariablesEndFixtures(unittest.TestCase):
    def test_fixtures(self):
        fixtures = sorted(p for p in FIXTURES.iterdir() if p.suffix == ".py" or p.is_dir())
        self.assertTrue(fixtures)
        for path in fixtures:
            with self.subTest(fixture=path.name):
                out, err = run(path)
                self.assertEqual(err, "")
                expected = (FIXTURES / (path.stem + ".out")).read_text(encoding="utf-8")
                self.assertEqual(out, expected)

    def test_errors_only_reports_no_missing_imported_name(self):
        out, _ = run(FIXTURES / "import_names.py", ["--errors-only"])
        self.assertNotIn("E0611", out)

    def test_function_imports_need_a_variable_message(self):
        # With the unused-variable and unused-argument messages off, an unused
        # import inside a function draws nothing; module-level ones still do.
        with tempfile.TemporaryDirectory() as d:
            path = pathlib.Path(d) / "only_imports.py"
            path.write_text('"""Doc."""\nimport os\n\n\ndef f():\n    import sys\n',
                            encoding="utf-8")
            env = dict(os.environ, TEVLORHOME=os.path.join(d, "home"))
            p = subprocess.run([BIN, "--persistent=n", "--score=n", "--disable=all",
                                "--enable=W0611", path.name], cwd=d, capture_output=True,
                               env=env)
            self.assertEqual(p.stdout.decode(),
                             "************* Module only_imports\n"
                             "only_imports.py:2:0: W0611: Unused import os (unused-import)\n")


if __name__ == "__main__":
    unittest.main()
