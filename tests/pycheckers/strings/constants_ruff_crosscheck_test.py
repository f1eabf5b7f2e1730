"""W1404 and W1406 against the other linter's single-line-implicit-string-concatenation
and unicode-kind-prefix, over CPython's library and small fixtures; the tokenize
oracle of constants_crosscheck_test.py tells which of the other linter's reports
vexorin leaves out by design.  Apart from that oracle's own comparison, so that a
machine without this linter shows the script as skipped.

Every difference must be explained by a named rule; any other fails the test."""
import os
import pathlib
import subprocess
import sys
import tempfile
import warnings

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from constants_crosscheck_test import IDS, STRING_FIXTURES, oracle_rows  # noqa: E402
from crosscheck_util import (RUFF_MODULES, RUFF_SCRIPT, RuffCrossCheck,  # noqa: E402
                             explain_differences, library_run_by_id, library_workers,
                             run_vexorin_by_id, summarized)
from harness import main, write_files  # noqa: E402

warnings.filterwarnings("ignore")

RUFF_CODES = {"ISC001": "W1404", "UP025": "W1406"}


def ruff_lines(root, files):
    """{vexorin id: set of (file, line)} of the other linter's matching rules."""
    p = subprocess.run(["node", RUFF_SCRIPT, root], input="\n".join(files), capture_output=True,
                       text=True, env=dict(os.environ, VEXORIN_RUFF_MODULES=RUFF_MODULES),
                       timeout=1800, check=True)
    out = {v: set() for v in RUFF_CODES.values()}
    for line in p.stdout.splitlines():
        path, row, _, code, _ = line.split("\t", 4)
        if code in RUFF_CODES:
            out[RUFF_CODES[code]].add((path, int(row)))
    return out


# (name, tool that reports alone, ids, why, test on ({id: lines the tokenize oracle
# expects vexorin to report in the file}, line, id))
RUFF_RULES = [
    ("ruff-every-context", "other", {"W1404"},
     "the other linter reports every pair of literals joined on one line, in any "
     "expression and of bytes and f-strings too; W1404 judges only the first two literals of "
     "a str element of a call's positional arguments, a list, tuple or set, or an assigned "
     "value", lambda expected, n, mid: n not in expected[mid]),
    ("ruff-every-literal", "other", {"W1406"},
     "the other linter reports every u-prefixed literal, docstrings and later literals of "
     "a concatenation included; W1406 judges a constant's first literal",
     lambda expected, n, mid: n not in expected[mid]),
]


class StringRuffCrossCheck(RuffCrossCheck):
    def check(self, root, files, workers, run):
        theirs = ruff_lines(root, files)
        expected = {}  # path -> {id: lines}
        for path, w1404, w1406 in oracle_rows(root, files, workers):
            expected[path] = {"W1404": {k[0] for k, rule in w1404 if rule is None},
                              "W1406": {k[0] for k, rule in w1406 if rule is None}}
        found, unparsed = run
        ours = {(p, n, msgid) for msgid in IDS for p, n, _, _ in found.get(msgid, [])}
        theirs = {(p, n, msgid) for msgid, lines in theirs.items() for p, n in lines}
        facts_of = lambda path: expected.get(path, {"W1404": set(), "W1406": set()})
        unexplained, explained, _ = summarized(root, files, explain_differences(
            ours, theirs, unparsed, RUFF_RULES, facts_of))
        self.assertEqual(unexplained, [])
        return explained

    def test_fixtures(self):
        with tempfile.TemporaryDirectory() as d:
            write_files(d, STRING_FIXTURES)
            files = sorted(STRING_FIXTURES)
            explained = self.check(d, files, 1, run_vexorin_by_id(d, files, IDS))
        self.assertEqual(set(explained), {"ruff-every-context", "ruff-every-literal"})

    def test_library(self):
        lib, files, found, unparsed = library_run_by_id(IDS)
        self.check(lib, files, library_workers(), (found, unparsed))


if __name__ == "__main__":
    main()
