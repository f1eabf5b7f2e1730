"""Cross-check of the standard-library checker against the other linter over
CPython's library: bad-open-mode, unspecified-encoding, invalid-envvar-value,
invalid-envvar-default, subprocess-popen-preexec-fn, subprocess-run-without-check
and shallow-copy-environ.  Reports are compared per (file, line, id); every
difference must be explained by a named rule:
  - name-based: the other linter knows a callee by how it is written (a bare open,
    os.environ.get, tempfile and io.TextIOWrapper openers), vexorin by what it
    infers to (io.open, builtins.open, self.open bound to open), so a call whose
    callee is written otherwise is checked by one side only;
  - unknown-mode: a mode given as a name, parameter or other non-literal, or
    arguments passed through * or **, is skipped by the other linter, while
    vexorin checks the encoding when the mode does not infer;
  - keyword-position: the other linter places subprocess-popen-preexec-fn at the
    keyword, vexorin at the call;
  - unparsed: files vexorin cannot parse (E0001) are left out on both sides."""
import ast
import os
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from crosscheck_util import RUFF_MISSING, ruff_installed, run_ruff, run_vexorin  # noqa: E402
from harness import main  # noqa: E402
from lib_corpus import library_files  # noqa: E402

RUFF_CODES = {"bad-open-mode": "W1501", "unspecified-encoding": "W1514",
              "invalid-envvar-value": "E1507", "invalid-envvar-default": "W1508",
              "subprocess-popen-preexec-fn": "W1509", "subprocess-run-without-check": "W1510",
              "shallow-copy-environ": "W1507"}


def vexorin_reports(root, files):
    reports, unparsed = run_vexorin(root, files, tuple(RUFF_CODES.values()), timeout=900)
    return {(r.path, r.line, r.msgid) for r in reports}, unparsed


def ruff_reports(root, files):
    return {(r.path, r.line, RUFF_CODES[r.code]) for r in run_ruff(root, files, preview=True)
            if r.code in RUFF_CODES}


class Calls:
    """The Call nodes of the library's files, parsed on demand."""

    def __init__(self, root):
        self.root, self.trees = root, {}

    def at(self, path, line):
        if path not in self.trees:
            with open(os.path.join(self.root, path), "rb") as f:
                self.trees[path] = [n for n in ast.walk(ast.parse(f.read(), path))
                                    if isinstance(n, ast.Call)]
        return [c for c in self.trees[path] if c.lineno == line]

    def preexec_call_line(self, path, line):
        for call in self.trees_of(path):
            if any(k.arg == "preexec_fn" and k.value.lineno == line for k in call.keywords):
                return call.lineno
        return line

    def trees_of(self, path):
        self.at(path, 0)
        return self.trees[path]


def written_open(call):
    return isinstance(call.func, ast.Name) and call.func.id == "open"


def mode_unknown(call):
    if any(isinstance(a, ast.Starred) for a in call.args) or any(k.arg is None
                                                                  for k in call.keywords):
        return True
    mode = call.args[1] if len(call.args) > 1 else next(
        (k.value for k in call.keywords if k.arg == "mode"), None)
    return mode is not None and not isinstance(mode, ast.Constant)


def explained(calls, record):
    path, line, msgid = record
    here = calls.at(path, line)
    if msgid in ("W1514", "W1501", "W1508", "E1507"):
        if here and not any(written_open(c) for c in here) and msgid in ("W1514", "W1501"):
            return True  # name-based
        if msgid in ("W1508", "E1507") and any(
                isinstance(c.func, ast.Attribute) and c.func.attr == "get" for c in here):
            return True  # name-based: os.environ.get
        if msgid == "W1514" and any(written_open(c) and mode_unknown(c) for c in here):
            return True  # unknown-mode
    return False


class StdlibCrossCheck(unittest.TestCase):
    def test_library(self):
        if not ruff_installed():
            self.skipTest(RUFF_MISSING)
        lib, files = library_files()
        ours, unparsed = vexorin_reports(lib, files)
        calls = Calls(lib)
        theirs = set()
        for path, line, msgid in ruff_reports(lib, files):
            if path in unparsed:
                continue
            if msgid == "W1509":
                line = calls.preexec_call_line(path, line)  # keyword-position
            theirs.add((path, line, msgid))
        unexplained = [f"other only: {r}" for r in sorted(theirs - ours)
                       if not explained(calls, r)]
        unexplained += [f"vexorin only: {r}" for r in sorted(ours - theirs)
                        if not explained(calls, r)]
        self.assertEqual(unexplained, [])
        agreed = len(ours & theirs)
        print(f"{lib}: {len(files)} files, {agreed} agreed", file=sys.stderr)
        self.assertGreater(agreed, 250)


if __name__ == "__main__":
    main()
