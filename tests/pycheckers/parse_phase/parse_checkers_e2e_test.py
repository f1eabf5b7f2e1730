"""Whole runs over fixtures that only the parse-phase checkers report on: raw lines,
note comments, string escapes and the Unicode checks."""
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import run_default  # noqa: E402


class ParsePhaseCheckers(unittest.TestCase):
    def test_lines_notes_and_escapes(self):
        src = b'x = 1;  \n# TODO: fix\ns = "\\d"\nlong = "' + b"a" * 100 + b'"\n'
        out, err, rc = run_default({"w.py": src})
        self.assertEqual(err, "")
        self.assertEqual(out, "************* Module w\n"
                              "w.py:1:6: C0303: Trailing whitespace (trailing-whitespace)\n"
                              "w.py:1:0: W0301: Unnecessary semicolon (unnecessary-semicolon)\n"
                              "w.py:4:0: C0301: Line too long (109/100) (line-too-long)\n"
                              "w.py:2:1: W0511: TODO: fix (fixme)\n"
                              "w.py:3:5: W1401: Anomalous backslash in string: '\\d'. String "
                              "constant might be missing an r prefix. (anomalous-backslash-in-string)\n")
        self.assertEqual(rc, 4 | 16)

    def test_disabled_by_pragma_and_option(self):
        src = b'long = "' + b"a" * 100 + b'"  # tevlor: disable=line-too-long\nx = 1  \n'
        out, _, rc = run_default({"p.py": src}, "--disable=C0303")
        self.assertEqual((out, rc), ("", 0))

    def test_crlf_and_missing_final_newline(self):
        out, _, _ = run_default({"c.py": b"x = 1\r\ny = 2\ny = 3"})
        self.assertIn("c.py:3:0: C0304: Final newline missing (missing-final-newline)\n", out)
        self.assertIn("C0327", out)


if __name__ == "__main__":
    unittest.main()
