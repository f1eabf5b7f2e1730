"""Cross-check of the `%` template messages and of W1309 against pyflakes over
CPython's library.

Both tools run once over all files; reports are compared per (file, line, id) with
pyflakes' percent-format messages and FStringMissingPlaceholders mapped to ids.
Every difference must be explained by a named rule below, each a documented
behaviour of one of the tools; the test fails on any other difference and lists it:
  - other-operand: pyflakes counts arguments and asks for a mapping only for tuple,
    list and dict literals, so vexorin's E1303, E1305 and E1306 for another operand (a
    single constant, a lambda, a comprehension, a name bound to a tuple) are its own;
  - unclosed-key: pyflakes reads a template whose "%(" key is never closed as having
    an unsupported character (E1300), vexorin as ending inside a conversion (E1301);
  - unparsed: files vexorin cannot parse (E0001, F0010) are left out on both sides."""
import ast
import multiprocessing
import os
import re
import subprocess
import sys
import tempfile
import unittest
import warnings

from flakes_crosscheck_test import load_pyflakes
from lib_corpus import library_files, run_env

warnings.filterwarnings("ignore")

BIN = os.environ["VEXORIN_BIN"]
IDS = ("E1300", "E1301", "E1302", "E1303", "E1304", "E1305", "E1306", "W1301", "W1309")
REPORT = re.compile(r"^(.*?):(\d+):\d+: (\w\d{4}): ")


def vexorin_reports(root, files):
    with tempfile.TemporaryDirectory() as home:
        p = subprocess.run([BIN, "-j", "4", "--persistent=n", "--score=n", "--disable=all",
                            "--enable=" + ",".join(IDS), *files],
                           cwd=root, capture_output=True, env=run_env(home), timeout=900)
    # A fatal or usage error would leave the comparison with nothing on our side.
    assert p.returncode & (1 | 32) == 0, p.stderr.decode(errors="replace")
    out, unparsed = set(), set()
    for line in p.stdout.decode(errors="replace").splitlines():
        m = REPORT.match(line)
        if m and m.group(3) in ("E0001", "F0010"):
            unparsed.add(m.group(1))
        elif m:
            out.add((m.group(1), int(m.group(2)), m.group(3)))
    return out, unparsed


def flakes_id(m, messages):
    simple = {
        messages.PercentFormatUnsupportedFormatCharacter: "E1300",
        messages.PercentFormatInvalidFormat: "E1301",
        messages.PercentFormatMixedPositionalAndNamed: "E1302",
        messages.PercentFormatStarRequiresSequence: "E1302",
        messages.PercentFormatExpectedMapping: "E1303",
        messages.PercentFormatMissingArgument: "E1304",
        messages.PercentFormatExtraNamedArguments: "W1301",
        messages.PercentFormatExpectedSequence: "E1306",
        messages.FStringMissingPlaceholders: "W1309",
    }
    if type(m) in simple:
        return simple[type(m)]
    if isinstance(m, messages.PercentFormatPositionalCountMismatch):
        wanted, given = m.message_args
        return "E1305" if given > wanted else "E1306"
    return None


def pyflakes_file(args):
    root, path = args
    warnings.simplefilter("ignore")
    load_pyflakes()
    from pyflakes import checker, messages
    try:
        with open(os.path.join(root, path), "rb") as f:
            tree = ast.parse(f.read(), path)
    except (SyntaxError, ValueError):
        return []
    out = []
    for m in checker.Checker(tree, filename=path).messages:
        msgid = flakes_id(m, messages)
        if msgid:
            out.append((path, m.lineno, msgid))
    return out


def pyflakes_reports(root, files):
    with multiprocessing.Pool(4) as pool:
        return {r for rs in pool.map(pyflakes_file, [(root, f) for f in files], chunksize=16)
                for r in rs}


def percent_operations(root, path, line):
    """The `%` operations on a str literal that start at the line."""
    with open(os.path.join(root, path), "rb") as f:
        tree = ast.parse(f.read(), path)
    return [n for n in ast.walk(tree)
            if isinstance(n, ast.BinOp) and isinstance(n.op, ast.Mod) and n.lineno == line and
            isinstance(n.left, ast.Constant) and isinstance(n.left.value, str)]


def explained(root, report, side):
    path, line, msgid = report
    ops = percent_operations(root, path, line)
    if side == "vexorin" and msgid in ("E1303", "E1305", "E1306"):
        if ops and all(not isinstance(o.right, (ast.Tuple, ast.List, ast.Dict)) for o in ops):
            return True  # other-operand
    if msgid in ("E1300", "E1301") and ops:
        unclosed = all("%(" in o.left.value and ")" not in o.left.value.split("%(", 1)[1]
                       for o in ops)
        return unclosed  # unclosed-key
    return False


class PercentCrossCheck(unittest.TestCase):
    def test_library(self):
        if load_pyflakes() is None:
            self.skipTest("SKIP: pyflakes is not installed")
        lib, files = library_files()
        ours, unparsed = vexorin_reports(lib, files)
        theirs = {r for r in pyflakes_reports(lib, files) if r[0] not in unparsed}
        unexplained = [f"pyflakes only: {r}" for r in sorted(theirs - ours)
                       if not explained(lib, r, "pyflakes")]
        unexplained += [f"vexorin only: {r}" for r in sorted(ours - theirs)
                        if not explained(lib, r, "vexorin")]
        self.assertEqual(unexplained, [], "\n".join(unexplained))
        agreed = len(ours & theirs)
        print(f"{lib}: {len(files)} files, {agreed} agreed", file=sys.stderr)
        self.assertGreater(agreed, 50)


if __name__ == "__main__":
    unittest.main(warnings="ignore")
