"""Whole runs over small fixtures with inline pragmas: the pragma messages, the block
each pragma governs, skipped files and the suppression report, as the report prints
them.  Statement counts come from this CPython's ast."""
import ast
import os
import pathlib
import re
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
from harness import Project, run_in  # noqa: E402
from lib_corpus import library_files  # noqa: E402

# The naming, docstring and class-size messages are not what these runs are about.
NAMING_OFF = "--disable=C0103,C0104,C0112,C0114,C0115,C0116,R0903"

RANGES = """import os


def f():
    x = 1
    # tevlor: disable=unused-import
    return x


class A:  # tevlor: disable=C0103
    y = 2  # tevlor: disable-msg=W0612


# tevlor: disable-next=invalid-name
z = 3  # tevlor: enable=nosuch
# tevlor: foo=bar
w = 1 + \\
    2  # tevlor: disable=E1102
"""

SUPPRESSED = """# tevlor: disable=I0011
import os  # tevlor: disable=W0611
# tevlor: disable=W0012
x = 1  # tevlor: enable=nosuch
"""

DUPLICATE_REPORT = """************* Module b
b.py:1:0: R0801: Similar lines in 2 files
==a:[1:7]
==b:[0:6]
x = 1
y = x + 2
z = y * 3
w = z - 4
v = w / 5
print(v) (duplicate-code)
"""


def statements(source):
    kinds = (ast.stmt, ast.excepthandler)
    return sum(isinstance(n, kinds) for n in ast.walk(ast.parse(source)))


def footer(errors, warnings, stmts):
    score = max(0.0, 10.0 - (5 * errors + warnings) / stmts * 10.0)
    line = f"Your code has been rated at {score:.2f}/10"
    return "\n" + "-" * len(line) + "\n" + line + "\n\n"


class PragmaRunTest(unittest.TestCase):
    def run_files(self, files, *args):
        with Project(files, NAMING_OFF, "--persistent=n", timeout=120) as p:
            return p.run(*args, *files)

    def test_block_rules_keywords_and_errors(self):
        out, err, rc = self.run_files({"a.py": RANGES}, "--enable=all")
        expected = """************* Module a
a.py:6:0: I0011: Locally disabling unused-import (W0611) (locally-disabled)
a.py:10:0: I0011: Locally disabling invalid-name (C0103) (locally-disabled)
a.py:11:0: I0022: Pragma "disable-msg" is deprecated, use "disable" instead (deprecated-pragma)
a.py:11:0: I0011: Locally disabling unused-variable (W0612) (locally-disabled)
a.py:15:0: I0011: Locally disabling invalid-name (C0103) (locally-disabled)
a.py:15:0: W0012: Unknown option value for 'enable', expected a valid tevlor message and got 'nosuch' (unknown-option-value)
a.py:16:0: E0011: Unrecognized file option 'foo' (unrecognized-inline-option)
a.py:17:0: I0011: Locally disabling not-callable (E1102) (locally-disabled)
a.py:1:0: C0114: Missing module docstring (missing-module-docstring)
a.py:4:0: C0116: Missing function or method docstring (missing-function-docstring)
a.py:10:0: C0115: Missing class docstring (missing-class-docstring)
a.py:10:0: R0903: Too few public methods (0/2) (too-few-public-methods)
a.py:17:0: C0103: Constant name "w" doesn't conform to UPPER_CASE naming style (invalid-name)
a.py:1:0: W0611: Unused import os (unused-import)
a.py:6:0: I0021: Useless suppression of 'unused-import' (useless-suppression)
a.py:10:0: I0021: Useless suppression of 'invalid-name' (useless-suppression)
a.py:11:0: I0021: Useless suppression of 'unused-variable' (useless-suppression)
a.py:17:0: I0021: Useless suppression of 'not-callable' (useless-suppression)
a.py:15:0: I0020: Suppressed 'invalid-name' (from line 15) (suppressed-message)
"""
        # One error, two warnings, one refactoring and four conventions.
        self.assertEqual((out, err, rc), (expected + footer(1, 7, statements(RANGES)), "", 30))

    def test_default_run_shows_only_the_problems(self):
        out, err, rc = self.run_files({"a.py": RANGES})
        expected = """************* Module a
a.py:15:0: W0012: Unknown option value for 'enable', expected a valid tevlor message and got 'nosuch' (unknown-option-value)
a.py:16:0: E0011: Unrecognized file option 'foo' (unrecognized-inline-option)
a.py:1:0: W0611: Unused import os (unused-import)
"""
        self.assertEqual((out, err, rc), (expected + footer(1, 2, statements(RANGES)), "", 6))

    def test_skipped_files(self):
        files = {"b.py": "x = 1\n# tevlor: skip-file\n", "c.py": "import os\n# tevlor: disable=all\n",
                 "d.py": "# tevlor: disable-all\n", "e.py": "y = 2\n"}
        out, err, rc = self.run_files(files, "--enable=I")
        expected = """************* Module b
b.py:2:0: I0013: Ignoring entire file (file-ignored)
************* Module c
c.py:2:0: I0022: Pragma "disable=all" is deprecated, use "skip-file" instead (deprecated-pragma)
c.py:2:0: I0013: Ignoring entire file (file-ignored)
************* Module d
d.py:1:0: I0022: Pragma "disable-all" is deprecated, use "skip-file" instead (deprecated-pragma)
d.py:1:0: I0013: Ignoring entire file (file-ignored)
"""
        self.assertEqual((out, err, rc), (expected + footer(0, 0, 1), "", 0))

    def test_useless_then_suppressed_in_pragma_order(self):
        out, err, rc = self.run_files({"s.py": SUPPRESSED}, "--enable=I")
        expected = """************* Module s
s.py:2:0: I0020: Suppressed 'locally-disabled' (from line 1) (suppressed-message)
s.py:3:0: I0020: Suppressed 'locally-disabled' (from line 1) (suppressed-message)
s.py:4:0: I0020: Suppressed 'unknown-option-value' (from line 3) (suppressed-message)
s.py:2:0: I0020: Suppressed 'unused-import' (from line 2) (suppressed-message)
"""
        self.assertEqual((out, err, rc), (expected + footer(0, 0, statements(SUPPRESSED)), "", 0))

    def test_warning_for_an_enable_that_cannot_be_emitted(self):
        # Spelling messages need a dictionary, which no run has.
        out, err, rc = self.run_files({"w.py": "X = 1  # tevlor: enable=C0401,C0103,W0611,E0602\n"})
        self.assertEqual(err, "vexorin: warning: inline 'enable=C0401' names unimplemented message C0401 "
                              "(wrong-spelling-in-comment) \u2014 it cannot be emitted\n")
        self.assertEqual(rc, 0)

    def test_no_warning_for_the_similarity_message(self):
        dup = "x = 1\ny = x + 2\nz = y * 3\nw = z - 4\nv = w / 5\nprint(v)\n"
        files = {"a.py": "# tevlor: enable=duplicate-code\n" + dup, "b.py": dup}
        out, err, rc = self.run_files(files, "--disable=all", "--enable=R0801", "--score=n")
        self.assertEqual((out, err, rc), (DUPLICATE_REPORT, "", 8))

    def test_every_emitted_message_may_be_enabled_quietly(self):
        lib, rel = library_files()
        out, _, _ = run_in(os.getcwd(), "--enable=all", "--persistent=n", "--score=n", "--jobs=2",
                           *(os.path.join(lib, r) for r in rel[::40]), timeout=600)
        ids = sorted(set(re.findall(r"^[^ ]+:\d+:\d+: ([CEFIRW]\d{4}): ", out, re.M)))
        self.assertIn("C0103", ids)
        out, err, rc = self.run_files({"e.py": "X = 1  # tevlor: enable=" + ",".join(ids) + "\n"})
        self.assertEqual(err, "")


if __name__ == "__main__":
    unittest.main()
