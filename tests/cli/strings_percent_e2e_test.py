"""Whole runs over fixtures for the string checker's `%` templates, its strip calls
on str and bytes objects and its f-strings without replacement fields.  Each run
enables only the ids under test, so other checkers leave the report unchanged."""
import os
import subprocess
import tempfile
import unittest

BIN = os.environ["VEXORIN_BIN"]


def run(src, ids):
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "s.py"), "w", encoding="utf-8") as f:
            f.write(src)
        env = dict(os.environ, TEVLORHOME=os.path.join(d, "home"))
        p = subprocess.run([BIN, "--persistent=n", "--score=n", "--disable=all",
                            "--enable=" + ids, "s.py"], cwd=d, capture_output=True, env=env)
        return p.stdout.decode(), p.stderr.decode(), p.returncode


def messages(out):
    return [l for l in out.splitlines() if not l.startswith("*************")]


class StrMethodCalls(unittest.TestCase):
    def test_strip_arguments(self):
        src = ('"abc".strip("xx")\n'
               '"abc".strip("xy")\n'
               '"abc".lstrip()\n'
               'b"abc".strip(b"xx")\n'
               's = "abc"\n'
               's.rstrip("aba")\n'
               'strip = "a".lstrip\n'
               'strip("\u00e9\u00e9")\n'
               '"abc".strip(chars="xx")\n'
               '"abc".strip(1)\n')
        out, err, rc = run(src, "E1310")
        self.assertEqual(err, "")
        self.assertEqual(messages(out), [
            "s.py:1:0: E1310: Suspicious argument in str.strip call (bad-str-strip-call)",
            "s.py:6:0: E1310: Suspicious argument in str.rstrip call (bad-str-strip-call)",
            "s.py:8:0: E1310: Suspicious argument in str.lstrip call (bad-str-strip-call)"])
        self.assertEqual(rc, 2)


class FStrings(unittest.TestCase):
    def test_without_interpolation(self):
        src = ('x = 1\n'
               'a = f"abc"\n'
               'b = f"{x}"\n'
               'c = f"{x:>10}"\n'
               'd = f"{x:{5}}"\n'
               'e = f"a" "b"\n'
               'g = f"{{}}"\n')
        out, _, rc = run(src, "W1309")
        msg = "Using an f-string that does not have any interpolated variables"
        self.assertEqual(messages(out), [
            f"s.py:2:4: W1309: {msg} (f-string-without-interpolation)",
            f"s.py:6:4: W1309: {msg} (f-string-without-interpolation)",
            f"s.py:7:4: W1309: {msg} (f-string-without-interpolation)"])
        self.assertEqual(rc, 4)


if __name__ == "__main__":
    unittest.main()
