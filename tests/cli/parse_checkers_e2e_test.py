"""Whole runs over fixtures that only the parse-phase checkers report on: raw lines,
note comments, string escapes and the Unicode checks."""
import os
import subprocess
import tempfile
import unittest

BIN = os.environ["VEXORIN_BIN"]
# The naming and docstring messages are not what these runs are about.
NAMING_OFF = "--disable=C0103,C0104,C0112,C0114,C0115,C0116"


def run(files, *args):
    with tempfile.TemporaryDirectory() as d:
        for name, data in files.items():
            with open(os.path.join(d, name), "wb") as f:
                f.write(data)
        env = dict(os.environ, TEVLORHOME=os.path.join(d, "home"))
        p = subprocess.run([BIN, NAMING_OFF, "--persistent=n", "--score=n", *args, *files], cwd=d,
                           capture_output=True, env=env)
        return p.stdout.decode(), p.stderr.decode(), p.returncode


class ParsePhaseCheckers(unittest.TestCase):
    def test_lines_notes_and_escapes(self):
        src = b'x = 1;  \n# TODO: fix\ns = "\\d"\nlong = "' + b"a" * 100 + b'"\n'
        out, err, rc = run({"w.py": src})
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
        out, _, rc = run({"p.py": src}, "--disable=C0303")
        self.assertEqual((out, rc), ("", 0))

    def test_crlf_and_missing_final_newline(self):
        out, _, _ = run({"c.py": b"x = 1\r\ny = 2\ny = 3"})
        self.assertIn("c.py:3:0: C0304: Final newline missing (missing-final-newline)\n", out)
        self.assertIn("C0327", out)


if __name__ == "__main__":
    unittest.main()
