"""Cross-check of the line and layout messages against Debian's pycodestyle over
CPython's library (and a few small files that reach the rules Lib/ never does).

Both tools run once over all files; their reports are compared per (file, line,
kind) for the messages that mean the same thing.  Every difference must be explained
by one of the named rules below, each a documented behaviour of one of the tools;
the test fails on any other difference and lists it."""
import io
import os
import pathlib
import re
import sys
import tokenize
import warnings

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from crosscheck_util import (MAX_LINE, NOQA, ExplainedCrossCheck, describe,  # noqa: E402
                             explain_differences, file_facts, fixture_differences, in_workers,
                             load_pycodestyle, pycodestyle_reports, run_vexorin)
from harness import main  # noqa: E402

warnings.filterwarnings("ignore")

# kind -> (vexorin ids, pycodestyle codes)
KINDS = {
    "long": ({"C0301"}, {"E501"}),
    "trailing-space": ({"C0303"}, {"W291", "W293"}),
    "final-newline": ({"C0304"}, {"W292"}),
    "trailing-blank": ({"C0305"}, {"W391"}),
    "semicolon": ({"W0301"}, {"E703"}),
    "indent": ({"W0311"}, {"E111"}),
}
KIND_OF = {c: k for k, (ours, theirs) in KINDS.items() for c in ours | theirs}
PYCODESTYLE_CODES = sorted(c for _, theirs in KINDS.values() for c in theirs)


def vexorin_reports(root, files):
    """((file, line, id) reports, files vexorin did not parse) over the files."""
    ids = sorted(c for ours, _ in KINDS.values() for c in ours)
    reports, unparsed = run_vexorin(root, files, ids, timeout=600)
    return [(r.path, r.line, r.msgid) for r in reports], unparsed


class FileFacts:
    """What the rules ask of one file: its physical lines and CPython's tokens."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        try:
            encoding, _ = tokenize.detect_encoding(io.BytesIO(data).readline)
            text = data.decode(encoding)
        except (SyntaxError, UnicodeDecodeError):
            text = data.decode("latin-1")
        self.lines = [l.rstrip("\r\n") for l in text.split("\n")]
        self.examined = {}  # line -> whether the first token of its line is a string
        self.string_lines = set()  # non-last lines of a multi-line string token
        self.noqa_lines = set()
        try:
            toks = list(tokenize.tokenize(io.BytesIO(data).readline))
        except (SyntaxError, tokenize.TokenError):
            toks = []
        self._read_tokens(toks)

    def _read_tokens(self, toks):
        seen = set()
        for i, t in enumerate(toks):
            if t.type in (tokenize.ENCODING, tokenize.ENDMARKER) or t.start[0] in seen:
                continue
            seen.add(t.start[0])
            first = toks[i + 1] if t.type == tokenize.INDENT and i + 1 < len(toks) else t
            for n in range(t.start[0], first.end[0] + 1):
                self.examined.setdefault(n, first.type == tokenize.STRING)
        for t in toks:
            if t.type == tokenize.STRING and "\n" in t.string:
                lines = range(t.start[0], t.end[0])
                self.string_lines.update(lines)
                if NOQA.search(t.line.split("\n")[-1] if t.line else ""):
                    self.noqa_lines.update(lines)

    def line(self, n):
        return self.lines[n - 1] if 0 < n <= len(self.lines) else ""


URL_LINE = re.compile(r"^\s*(# )?<?https?://\S+>?$")


def one_word_exempt(facts, n, kind):
    line = facts.line(n).rstrip()
    chunks = line.split()
    return (((len(chunks) == 1 and n in facts.string_lines) or
             (len(chunks) == 2 and chunks[0] == "#")) and
            len(line) - len(chunks[-1]) < MAX_LINE - 7)


def indent_width(line):
    width = 0
    for c in line:
        if c == "\t":
            width = width // 8 * 8 + 8
        elif c == " ":
            width += 1
        else:
            break
    return width


# (name, tool that reports alone, kinds, why, test on (file facts, line, kind))
RULES = [
    ("line-not-examined", "pycodestyle", {"long", "trailing-space"},
     "vexorin reads physical lines through the first token that starts on a line: the later "
     "lines of a token (a multi-line string) that begins after other code are not examined",
     lambda f, n, kind: n not in f.examined),
    ("string-line-space", "pycodestyle", {"trailing-space"},
     "white space at the end of the lines of a string that starts its line is string "
     "content to vexorin", lambda f, n, kind: f.examined.get(n, False)),
    ("pycodestyle-one-word", "vexorin", {"long"},
     "pycodestyle lets through a line of one word in a multi-line string, or a comment of "
     "'#' and one word, when its indentation is under max-line-length - 7 (long URLs)",
     one_word_exempt),
    ("pycodestyle-noqa", "vexorin", set(KINDS),
     "pycodestyle skips the checks of a line marked '# noqa' (or of a multi-line string "
     "whose last line is)", lambda f, n, kind: bool(NOQA.search(f.line(n))) or n in f.noqa_lines),
    ("pycodestyle-shebang", "vexorin", {"long"},
     "pycodestyle does not measure a shebang on line 1",
     lambda f, n, kind: n == 1 and f.line(1).startswith("#!")),
    ("vexorin-url-line", "pycodestyle", {"long"},
     "vexorin does not measure a line that is only a web address, optionally after '# '",
     lambda f, n, kind: bool(URL_LINE.search(f.line(n).rstrip()))),
    ("vexorin-pragma", "pycodestyle", {"long"},
     "vexorin measures a line without its tevlor pragma, and a pragma disabling "
     "line-too-long silences it", lambda f, n, kind: "tevlor:" in f.line(n)),
    ("indent-depth", "vexorin", {"indent"},
     "W0311 compares the indentation with four spaces per block level (a tab is a wrong "
     "character); E111 asks only that its width, tabs to 8, be a multiple of 4",
     lambda f, n, kind: indent_width(f.line(n)) % 4 == 0),
]

# Small files for the rules that CPython's library never reaches.
FIXTURES = {
    "spaces.py": "x = 1 \ny = 2\t\n\ndef f():\n    s = '''a  \n  b'''\n    return s \n"
                 "t = (\n    '''c  \nd''')\n",
    "indents.py": "if True:\n  x = 1\nif True:\n\ty = 2\nif True:\n        z = 3\n",
    "endings.py": "x = 1;\ny = 2;  # note\nz = 3\n\n\n",
    "nofinal.py": "x = 1\ny = 2",
    "breaks.py": "x = 1 \r\ny = 2\r\nz = 3\f\nw = 4  # c\v\nv = 5\n   \n",
    "longs.py": "#!/usr/bin/env python3 " + "a" * 90 + "\n"
                "x = 1  # noqa: E501 " + "b" * 90 + "\n"
                "y = 2  # tevlor: disable=line-too-long " + "c" * 70 + "\n"
                "#   https://example.com/" + "d" * 90 + "\n"
                "s = '''\n" + "e" * 120 + "\n'''\n"
                "t = 1; s = '''\n" + "f " * 60 + "\n'''\n",
    "broken.py": "def f(:\n    return 1 \n",
}


def keyed(reports):
    return {(path, n, KIND_OF[code]) for path, n, code in reports}


def differences(root, files):
    theirs = in_workers(pycodestyle_reports, root, files, None, PYCODESTYLE_CODES)
    ours, unparsed = vexorin_reports(root, files)
    facts_of = file_facts(lambda root, path: FileFacts(os.path.join(root, path)), root)
    return explain_differences(keyed(ours), keyed(theirs), unparsed, RULES, facts_of,
                               other=("pycodestyle",), describe=describe)


class StyleCrossCheck(ExplainedCrossCheck):
    def setUp(self):
        if load_pycodestyle() is None:
            self.skipTest("pycodestyle is not installed (Debian's python3-pycodestyle)")

    def test_library(self):
        self.assert_library_explained(differences)

    def test_fixtures(self):
        _, explained, _ = self.assert_explained(fixture_differences(differences, FIXTURES))
        # Each rule that the fixtures were written for is reached.
        for rule in ("unparsed-file", "string-line-space", "pycodestyle-noqa",
                     "pycodestyle-shebang", "pycodestyle-one-word", "indent-depth",
                     "vexorin-pragma", "line-not-examined"):
            self.assertIn(rule, explained)


if __name__ == "__main__":
    main()
