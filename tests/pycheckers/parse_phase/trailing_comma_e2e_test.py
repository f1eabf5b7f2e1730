"""Trailing-comma tuples (R1707): whole runs over small fixtures with their exact
report lines, and one run over CPython's library compared with the lines that the
rule gives over CPython's own tokenize stream."""
import os
import pathlib
import sys
import tokenize
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import NAMING_OFF, QUIET, run_default, run_in  # noqa: E402
from lib_corpus import library_files  # noqa: E402

R1707 = ": R1707: Disallow trailing comma tuple (trailing-comma-tuple)"


# (name, source, extra options, lines reported); the warnings that a tuple, as an
# expression statement, has no effect or is assigned to nothing are not what these runs
# are about either.
CASES = [
    ("values", "x = 1,\ndef f():\n    return 1,\ndef g():\n    yield 1,\n", (), [1, 3, 5]),
    ("not_tuples",
     "foo(1,\n    2)\nprint(1),\ny = (1,\n     2)\nw = 1, ; v = 2\nz = [\n    1,\n]\n",
     ("--disable=undefined-variable,expression-not-assigned,multiple-statements",), []),
    ("comment_after", "z = 1,  # note\n", (), [1]),
    # Any "=" in a token of the logical line counts, strings and comparisons included;
    # so does a comment line before an expression statement, as it shares its tokens.
    ("equals_anywhere",
     's = 1\nf = print\nf("a=b"),\nf(key=1),\ns == 1,\n# a = b\nprint(2),\n',
     ("--disable=expression-not-assigned,pointless-statement",), [3, 4, 5, 7]),
    ("continued", "x = 1 + \\\n    2,\n", (), [2]),
    ("elif_untouched", "x = y = 0\nif x:\n    pass\nelif y:\n    z = 1,\n", (), [5]),
    ("crlf", "x = 1,\r\ny = 2,\r\n", ("--disable=all", "--enable=R1707"), [1, 2]),
    # Lone carriage returns do not end lines for the tokenizer: one line, whose first
    # comma is followed by more code.
    ("lone_cr", "x = 1,\ry = 2,\r", ("--disable=all", "--enable=R1707"), [1]),
    # Off for the run: the comment turns the test on from itself, and the pragma's own
    # block still decides which of the later lines report.
    ("enabled_in_file",
     "a = 1,\n# tevlor: enable=trailing-comma-tuple\nb = 2,\n", ("--disable=R1707",), [3]),
    ("enabled_in_function",
     "a = 1,\ndef f():\n    #tevlor:enable=R1707\n    return 1,\nb = 2,\n",
     ("--disable=R1707",), [4]),
    # The name must lie past the comment's fifteenth character: enabling the whole
    # checker by its name opens the message's state but not the test.
    ("enabled_by_checker_name",
     "a = 1,\n#tevlor:enable=refactoring\nb = 2,\n# tevlor: enable=R1707\nc = 3,\n",
     ("--disable=R1707",), [5]),
    # A comment that starts the test in the middle of a logical line: the "=" before it
    # on that logical line still counts.
    ("enabled_mid_statement",
     "#tevlor:enable=refactoring\nx = (1,  # tevlor: enable R1707\n),\n",
     ("--disable=R1707",), [3]),
    ("disabled_in_file", "a = 1,\nb = 2,  # tevlor: disable=R1707\nc = 3,\n", (), [1, 3]),
    # With every R17 message off the pass does not run, so no comment can start it.
    ("all_refactoring_off", "# tevlor: enable=R1707\na = 1,\n", ("--disable=R",), []),
    ("only_r1707", "a = 1,\n", ("--disable=all", "--enable=R1707"), [1]),
    # Another R17 message runs the pass, with the comma test off until a comment.
    ("other_r17_enabled", "a = 1,\n# tevlor: enable=R1707\nb = 2,\n",
     ("--disable=all", "--enable=R1710"), [3]),
    ("errors_only", "a = 1,\n", ("--errors-only",), []),
    ("errors_only_enabled", "a = 1,\n", ("--errors-only", "--enable=R1707"), [1]),
]


class TrailingCommaFixtures(unittest.TestCase):
    def test_cases(self):
        for name, src, args, lines in CASES:
            with self.subTest(name):
                out, _, rc = run_default({name + ".py": src}, *args, timeout=600,
                                         decode="replace")
                want = "".join(f"{name}.py:{n}:0{R1707}\n" for n in lines)
                self.assertEqual(out, f"************* Module {name}\n" + want if lines else "")
                self.assertEqual(rc, 8 if lines else 0)

    def test_syntax_error_reports_no_tuple(self):
        out, _, _ = run_default({"bad.py": "x = 1,\ny = (\n"}, timeout=600, decode="replace")
        self.assertNotIn("R1707", out)
        self.assertIn("E0001", out)


def model_lines(path):
    """The trailing-comma lines of a file by the rule, over CPython's tokens."""
    with open(path, "rb") as f:
        toks = list(tokenize.tokenize(f.readline))
    lines = []
    for i, t in enumerate(toks):
        if t.type != tokenize.OP or t.string != "," or i + 1 == len(toks):
            continue
        line = t.start[0]
        if toks[i + 1].start[0] == line and toks[i + 1].type not in (tokenize.NEWLINE,
                                                                       tokenize.COMMENT):
            continue  # the first of the tests below, done without the whole stream
        rest = [u for u in toks[i + 1:] if u.start[0] == line]
        if not rest or any(u.type not in (tokenize.NEWLINE, tokenize.COMMENT) for u in rest):
            continue
        j = i - 1
        while j >= 0 and toks[j].type != tokenize.NEWLINE:
            j -= 1
        if any("=" in u.string or u.string in ("yield", "return") for u in toks[j + 1:i]):
            lines.append(line)
    return lines


class TrailingCommaLibrary(unittest.TestCase):
    def test_library_against_tokenize(self):
        lib, rel = library_files()
        out, _, _ = run_in(lib, NAMING_OFF, *QUIET, "-j", "4", "--disable=all",
                           "--enable=R1707,E0001", *rel, timeout=600, decode="replace")
        got = {(l.split(":")[0], int(l.split(":")[1])) for l in out.splitlines() if R1707 in l}
        rejected = {l.split(":")[0] for l in out.splitlines() if ": E0001: " in l}
        # Files that do not parse, or with an in-file pragma about the message, are left
        # to the fixtures.
        compared, want = set(), set()
        for p in rel:
            full = os.path.join(lib, p)
            with open(full, "rb") as f:
                data = f.read()
            if p in rejected or b"R1707" in data or b"trailing-comma-tuple" in data:
                continue
            compared.add(p)
            want |= {(p, n) for n in model_lines(full)}
        got = {g for g in got if g[0] in compared}
        self.assertEqual(sorted(got - want), [])
        self.assertEqual(sorted(want - got), [])
        self.assertTrue(want)


if __name__ == "__main__":
    unittest.main()
