"""Cross-check of the `%` template messages and of W1309 against pyflakes, and of
E1300 and E1310 against the other linter (ruff), over CPython's library and a fixture
of strip calls.

The tools run once over all files; reports are compared per (file, line, id) with
pyflakes' percent-format messages and FStringMissingPlaceholders, and ruff's
bad-string-format-character and bad-str-strip-call, mapped to ids.
Every difference must be explained by a named rule below, each a documented
behaviour of one of the tools; the test fails on any other difference and lists it:
  - other-operand: pyflakes counts arguments and asks for a mapping only for tuple,
    list and dict literals, so vexorin's E1303, E1305 and E1306 for another operand (a
    single constant, a lambda, a comprehension, a name bound to a tuple) are its own;
  - unclosed-key: pyflakes reads a template whose "%(" key is never closed as having
    an unsupported character (E1300), vexorin as ending inside a conversion (E1301);
  - format-call: ruff also reads the specifications of str.format templates for
    bad characters, while E1300 is about `%` templates only;
  - strip-receiver: ruff counts the bytes of a bytes argument, vexorin only the
    characters of a str argument; vexorin infers the receiver through any
    expression, ruff only through simple names;
  - format-count: E1305 and E1306 also come from str.format calls, which the
    str.format cross-check compares; on a line without a `%` template they are left out;
  - unparsed: files vexorin cannot parse (E0001, F0010) are left out on both sides."""
import ast
import multiprocessing
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import unittest
import warnings

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from crosscheck_util import (RUFF_MISSING, RUFF_MODULES, RUFF_SCRIPT,  # noqa: E402
                             load_pyflakes, ruff_installed)
from harness import QUIET, main, run_in  # noqa: E402
from lib_corpus import library_files  # noqa: E402

warnings.filterwarnings("ignore")

IDS = ("E1300", "E1301", "E1302", "E1303", "E1304", "E1305", "E1306", "E1310", "W1301",
       "W1309")
RUFF_CODES = {"PLE1300": "E1300", "PLE1310": "E1310"}
STRIP_FIXTURE = ("s = 'abc'\n"
                 "'abc'.strip('xx')\n"
                 "'abc'.lstrip('xy')\n"
                 "s.rstrip('aba')\n"
                 "b'abc'.strip(b'xx')\n"
                 "'abc'.strip()\n"
                 "'abc'.rstrip('\u00e9\u00e9')\n")
REPORT = re.compile(r"^(.*?):(\d+):\d+: (\w\d{4}): ")


def vexorin_reports(root, files):
    out, err, rc = run_in(root, "-j", "4", *QUIET, "--disable=all", "--enable=" + ",".join(IDS),
                          *files, timeout=900, decode="replace")
    # A fatal or usage error would leave the comparison with nothing on our side.
    assert rc & (1 | 32) == 0, err
    reports, unparsed = set(), set()
    for line in out.splitlines():
        m = REPORT.match(line)
        if m and m.group(3) in ("E0001", "F0010"):
            unparsed.add(m.group(1))
        elif m:
            reports.add((m.group(1), int(m.group(2)), m.group(3)))
    return reports, unparsed


def start_ruff(root, files):
    p = subprocess.Popen(["node", RUFF_SCRIPT, root], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         text=True, env=dict(os.environ, VEXORIN_RUFF_MODULES=RUFF_MODULES))
    p.stdin.write("\n".join(files))
    p.stdin.close()
    return p


def ruff_reports(p):
    out = set()
    with p.stdout:
        text = p.stdout.read()
    for line in text.splitlines():
        path, row, _, code, _ = line.split("\t", 4)
        if code in RUFF_CODES:
            out.add((path, int(row), RUFF_CODES[code]))
    assert p.wait(timeout=1800) == 0
    return out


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


def format_template_lines(root, path):
    """The lines of the str literals whose format method is called."""
    with open(os.path.join(root, path), "rb") as f:
        tree = ast.parse(f.read(), path)
    lines = set()
    for n in ast.walk(tree):
        if (isinstance(n, ast.Call) and isinstance(n.func, ast.Attribute) and
                n.func.attr == "format" and isinstance(n.func.value, ast.Constant)):
            lines.update(range(n.func.value.lineno, n.func.value.end_lineno + 1))
    return lines


def strip_calls(root, path, line):
    with open(os.path.join(root, path), "rb") as f:
        tree = ast.parse(f.read(), path)
    return [n for n in ast.walk(tree)
            if isinstance(n, ast.Call) and isinstance(n.func, ast.Attribute) and
            n.func.attr in ("strip", "lstrip", "rstrip") and n.lineno == line]


def explained(root, report, side):
    path, line, msgid = report
    if side == "ruff" and msgid == "E1300" and line in format_template_lines(root, path):
        return True  # format-call
    if msgid == "E1310":
        calls = strip_calls(root, path, line)
        literal = [c for c in calls if isinstance(c.func.value, ast.Constant)]
        str_arg = [c for c in literal if c.args and isinstance(c.args[0], ast.Constant) and
                   isinstance(c.args[0].value, str)]
        # strip-receiver
        return bool(calls) and (not literal if side == "vexorin" else not str_arg)
    ops = percent_operations(root, path, line)
    if side == "vexorin" and msgid in ("E1305", "E1306") and not ops:
        return True  # format-count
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
            self.skipTest("pyflakes is not installed")
        if not ruff_installed():
            self.skipTest(RUFF_MISSING)
        lib, files = library_files()
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "strip_calls.py"), "w", encoding="utf-8") as f:
                f.write(STRIP_FIXTURE)
            ruff = [start_ruff(lib, files), start_ruff(d, ["strip_calls.py"])]
            ours, unparsed = vexorin_reports(lib, files)
            fixture_ours, _ = vexorin_reports(d, ["strip_calls.py"])
            flakes = pyflakes_reports(lib, files)
            ruff_lib, ruff_fixture = (ruff_reports(p) for p in ruff)
            theirs = {r for r in flakes | ruff_lib if r[0] not in unparsed}
            unexplained = self.differences(lib, ours, theirs, ruff_lib)
            unexplained += self.differences(d, fixture_ours, ruff_fixture, ruff_fixture)
        self.assertEqual(unexplained, [], "\n".join(unexplained))
        agreed = len(ours & theirs)
        print(f"{lib}: {len(files)} files, {agreed} agreed", file=sys.stderr)
        self.assertGreater(agreed, 50)
        self.assertEqual(len(fixture_ours & ruff_fixture), 3)

    @staticmethod
    def differences(root, ours, theirs, ruff):
        out = [f"other only: {r}" for r in sorted(theirs - ours)
               if not explained(root, r, "ruff" if r in ruff else "pyflakes")]
        out += [f"vexorin only: {r}" for r in sorted(ours - theirs)
                if not explained(root, r, "vexorin")]
        return out


if __name__ == "__main__":
    main(warnings="ignore")
