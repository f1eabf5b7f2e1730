"""Cross-checks of the design metrics and the small checkers over CPython's library.

Gate independence: the R0917 lines are the same whether R0917 is enabled alone or
together with the whole design group (and the small checkers' ids).

Against the other linter, per (file, line), exact for too-many-branches (R0912),
too-many-return-statements (R0911), too-many-boolean-expressions (R0916),
nested-min-max (W3301), non-ascii-name (C2401), non-ascii-import-name (C2403),
unnecessary-direct-lambda-call (C3002), useless-with-lock (W2101) and
yield-from-in-async-function (E1700); every difference must be explained by a
named rule:
  - unparsed: files vexorin cannot parse (E0001) are left out on both sides;
  - else-if: an else block that holds nothing but an if statement counts as an
    elif here (one branch), as two branches there; a function the other linter
    reports goes unreported when its count without those extra branches is within
    the limit;
  - nfkc: CPython's tokenizer stores identifiers in NFKC form, so a name written
    with compatibility characters ("ｗｉｄｔｈ") is the ASCII name "width" here,
    while the other linter reads the raw text.
unnecessary-dunder-call (C2801), too-many-arguments (R0913), too-many-locals
(R0914), too-many-statements (R0915), too-many-positional-arguments (R0917) and
too-many-public-methods (R0904) are printed as a comparison only: the first asks
inference about the receiver here and not there, the others count differently."""
import ast
import os
import pathlib
import re
import sys
import unicodedata
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from crosscheck_util import RUFF_MISSING, ruff_installed, run_ruff, run_vexorin  # noqa: E402
from harness import main  # noqa: E402
from lib_corpus import library_files  # noqa: E402

DESIGN_IDS = ["R0901", "R0902", "R0903", "R0904", "R0911", "R0912", "R0913", "R0914", "R0915",
              "R0916", "R0917"]
SMALL_IDS = ["W3301", "C2801", "C2401", "C2403", "C3002", "W2101", "E1700"]
EXACT = {"too-many-branches": "R0912", "too-many-return-statements": "R0911",
         "too-many-boolean-expressions": "R0916", "nested-min-max": "W3301",
         "non-ascii-name": "C2401", "non-ascii-import-name": "C2403",
         "unnecessary-direct-lambda-call": "C3002", "useless-with-lock": "W2101",
         "yield-from-in-async-function": "E1700"}
LOOSE = {"unnecessary-dunder-call": "C2801", "too-many-arguments": "R0913",
         "too-many-locals": "R0914", "too-many-statements": "R0915",
         "too-many-positional-arguments": "R0917", "too-many-public-methods": "R0904"}
MAX_BRANCHES = 12


def vexorin_reports(root, files, ids):
    """((path, line, id) rows, the full reports, files vexorin did not parse)."""
    reports, unparsed = run_vexorin(root, files, ids)
    return {(r.path, r.line, r.msgid) for r in reports}, reports, unparsed


def ruff_reports(root, files):
    """(path, line, our id) -> the other linter's message, for the compared rules."""
    out = {}
    for r in run_ruff(root, files, preview=True):
        if r.code in EXACT or r.code in LOOSE:
            out[(r.path, r.line, EXACT.get(r.code) or LOOSE[r.code])] = r.message
    return out


def else_ifs(function):
    """The else blocks of the function that hold only an if statement written `if`."""
    count, work = 0, list(function.body)
    while work:
        node = work.pop()
        if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef, ast.Lambda)):
            continue
        if (isinstance(node, ast.If) and len(node.orelse) == 1 and
                isinstance(node.orelse[0], ast.If)):
            inner = node.orelse[0]
            count += inner.col_offset > node.col_offset  # `elif` starts where `if` does
        work.extend(ast.iter_child_nodes(node))
    return count


def else_if_explains(root, path, line, message):
    m = re.match(r"Too many branches \((\d+) > \d+\)", message)
    with open(os.path.join(root, path), "rb") as f:
        tree = ast.parse(f.read(), path)
    for node in ast.walk(tree):
        if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)) and node.lineno == line:
            return bool(m) and int(m.group(1)) - else_ifs(node) <= MAX_BRANCHES
    return False


def nfkc_explains(message):
    m = re.search(r"`([^`]*)`", message)
    return bool(m) and unicodedata.normalize("NFKC", m.group(1)).isascii()


def explained(root, row, message):
    if row[2] == "R0912":
        return else_if_explains(root, row[0], row[1], message)
    if row[2] == "C2401":
        return nfkc_explains(message)
    return False


class DesignCrossCheck(unittest.TestCase):
    def test_library(self):
        have_ruff = ruff_installed()
        lib, files = library_files()
        ours, all_reports, unparsed = vexorin_reports(lib, files, DESIGN_IDS + SMALL_IDS)
        _, alone, _ = vexorin_reports(lib, files, ["R0917"])
        with self.subTest("R0917 alone and with the design group"):
            self.assertEqual(sorted(r for r in all_reports if r.msgid == "R0917"), sorted(alone))
            self.assertGreater(len(alone), 100)
        if not have_ruff:
            self.skipTest(RUFF_MISSING)
        theirs = {r: m for r, m in ruff_reports(lib, files).items() if r[0] not in unparsed}
        exact_ids = set(EXACT.values())
        unexplained = [f"other only: {r} {theirs[r]}" for r in sorted(theirs.keys() - ours)
                       if r[2] in exact_ids and not explained(lib, r, theirs[r])]
        unexplained += [f"vexorin only: {r}" for r in sorted(ours - theirs.keys())
                        if r[2] in exact_ids]
        self.assertEqual(unexplained, [])
        agreed = {i: 0 for i in sorted(exact_ids | set(LOOSE.values()))}
        for r in ours & theirs.keys():
            agreed[r[2]] += 1
        self.assertGreater(sum(agreed[i] for i in exact_ids), 500)
        for i in sorted(LOOSE.values()):
            mine = sum(1 for r in ours if r[2] == i)
            other = sum(1 for r in theirs if r[2] == i)
            print(f"{i}: {agreed[i]} agreed, {mine - agreed[i]} vexorin only, "
                  f"{other - agreed[i]} other only", file=sys.stderr)
        print(f"{lib}: {len(files)} files, exact rows agreed: "
              f"{sum(agreed[i] for i in exact_ids)}", file=sys.stderr)


if __name__ == "__main__":
    main()
