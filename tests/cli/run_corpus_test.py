"""One run over every file of this CPython's library: it ends without a crash, and
every file it reports a syntax error for is one that CPython rejects too."""
import ast
import os
import pathlib
import re
import sys
import unittest
import warnings

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
from harness import run_in  # noqa: E402
from lib_corpus import library_files  # noqa: E402

warnings.filterwarnings("ignore")

SKIP_NOTE = re.compile(r"^vexorin: (.*) parses with CPython but not with .*; module skipped$")
# A file's own syntax error; "Cannot import ..." is about a module it imports.
E0001 = re.compile(r"^(.*?):\d+:\d+: E0001: (?!Cannot import )")


def cpython_rejects(path):
    try:
        with open(path, "rb") as f:
            ast.parse(f.read(), path)
    except (SyntaxError, ValueError, UnicodeDecodeError):
        return True
    return False


class CorpusTest(unittest.TestCase):
    def test_library_run(self):
        lib, files = library_files()
        out, err, rc = run_in(lib, "-j", "4", "--persistent=n", "--disable=all", "--enable=E0001",
                              "--score=n", *files, timeout=600, decode="replace")
        err = err.splitlines()
        self.assertLess(rc, 32, err[-5:])
        self.assertFalse([l for l in err if "internal error" in l], err[-5:])
        reported = {E0001.match(l).group(1) for l in out.splitlines() if E0001.match(l)}
        wrong = sorted(p for p in reported if not cpython_rejects(os.path.join(lib, p)))
        self.assertEqual(wrong, [])
        skipped = [SKIP_NOTE.match(l).group(1) for l in err if SKIP_NOTE.match(l)]
        print(f"library run: {len(files)} files, {len(reported)} with E0001, "
              f"{len(skipped)} skipped by the parser: {skipped}")


if __name__ == "__main__":
    unittest.main()
