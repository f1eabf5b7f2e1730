"""Cross-check of the exceptions checker against two independent linters over
CPython's library: pyflakes' raise of NotImplemented (E0711), and the other
linter's bare raise outside a handler (E0704), binary operation as the caught
type (W0711) and bare except (W0702).  Reports are compared per (file, line);
every difference must be explained by a named rule:
  - body-raises: a bare except clause whose own body has a raise statement gets no
    W0702 (the other linter reports every bare except);
  - unparsed: files vexorin cannot parse (E0001) are left out on both sides."""
import ast
import os
import pathlib
import sys
import unittest
import warnings

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from crosscheck_util import (RUFF_MISSING, load_pyflakes, ruff_installed,  # noqa: E402
                             run_ruff, run_vexorin)
from harness import main  # noqa: E402
from lib_corpus import library_files  # noqa: E402

warnings.filterwarnings("ignore")

RUFF_CODES = {"PLE0704": "E0704", "PLW0711": "W0711", "E722": "W0702"}


def vexorin_reports(root, files):
    reports, unparsed = run_vexorin(root, files, ("E0704", "E0711", "W0702", "W0711"),
                                    timeout=900)
    return {(r.path, r.line, r.msgid) for r in reports}, unparsed


def ruff_reports(root, files):
    return {(r.path, r.line, RUFF_CODES[r.code]) for r in run_ruff(root, files)
            if r.code in RUFF_CODES}


def pyflakes_reports(root, files):
    from pyflakes import checker, messages
    out = set()
    for path in files:
        try:
            with open(os.path.join(root, path), "rb") as f:
                tree = ast.parse(f.read(), path)
        except (SyntaxError, ValueError):
            continue
        for m in checker.Checker(tree, filename=path).messages:
            if isinstance(m, messages.RaiseNotImplemented):
                out.add((path, m.lineno, "E0711"))
    return out


def bare_handler_body_raises(root, path, line):
    with open(os.path.join(root, path), "rb") as f:
        tree = ast.parse(f.read(), path)
    return any(isinstance(n, ast.ExceptHandler) and n.type is None and n.lineno == line and
               any(isinstance(s, ast.Raise) for s in n.body) for n in ast.walk(tree))


class ExceptionsCrossCheck(unittest.TestCase):
    def compare(self, ours, theirs, root, unparsed):
        theirs = {r for r in theirs if r[0] not in unparsed}
        unexplained = []
        for r in sorted(theirs - ours):
            if r[2] == "W0702" and bare_handler_body_raises(root, r[0], r[1]):
                continue  # body-raises
            unexplained.append(f"other only: {r}")
        unexplained += [f"vexorin only: {r}" for r in sorted(ours - theirs)]
        self.assertEqual(unexplained, [])
        return len(ours & theirs)

    def test_library(self):
        if not ruff_installed():
            self.skipTest(RUFF_MISSING)
        if load_pyflakes() is None:
            self.skipTest("pyflakes is not installed")
        lib, files = library_files()
        ours, unparsed = vexorin_reports(lib, files)
        theirs = ruff_reports(lib, files) | pyflakes_reports(lib, files)
        agreed = self.compare(ours, theirs, lib, unparsed)
        print(f"{lib}: {len(files)} files, {agreed} agreed", file=sys.stderr)
        self.assertGreater(agreed, 200)


if __name__ == "__main__":
    main(warnings="ignore")
