"""Whole runs of vexorin over small fixture projects: exact standard output, standard
error and exit code.  Syntax-error texts and read failures come from this CPython."""
import ast
import os
import pathlib
import sys
import unittest
import warnings

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
import harness  # noqa: E402
from harness import NAMING_OFF  # noqa: E402

warnings.filterwarnings("ignore", category=SyntaxWarning)

SYNTAX_ERRORS = {
    "invalid.py": "def f(:\n    pass\n",
    "indent.py": "if True:\npass\n",
    "unclosed.py": "x = (1,\ny = 2\n",
    "string.py": "s = 'abc\n",
    "fstring.py": "x = f'{'\n",
    "walrus.py": "def g():\n    (a.b := 1)\n",
    # Parses, but CPython cannot build its tree: a ValueError without a position.
    "spec_debug.py": "x = 1\ny = f'{x:{x=}}'\n",
}
GOOD = {"good.py": "import os\nx = 1\nprint(os, x)\n", "other.py": "y = 2\n"}


def e0001_line(path, modname, source):
    try:
        ast.parse(source, modname)
    except (SyntaxError, ValueError) as e:
        line, offset = getattr(e, "lineno", None), getattr(e, "offset", None)
        return f"{path}:{max(line or 0, 1)}:{offset or 0}: E0001: Parsing failed: '{e}' (syntax-error)"
    raise AssertionError(f"{path} parses")


def statements(source):
    kinds = (ast.stmt, ast.excepthandler)
    return sum(isinstance(n, kinds) for n in ast.walk(ast.parse(source)))


def footer(score, previous=None):
    line = f"Your code has been rated at {score:.2f}/10"
    if previous is not None:
        line += f" (previous run: {previous:.2f}/10, {score - previous:+.2f})"
    return "\n" + "-" * len(line) + "\n" + line + "\n\n"


def score_of(errors, warnings_, stmts, fatal=0):
    if fatal:
        return 0.0
    return max(0.0, 10.0 - (5 * errors + warnings_) / stmts * 10.0)


# Answers every request by the file's base name, so that a test sees which files were
# put to the oracle and how each verdict is reported.
FAKE_ORACLE = r"""
import json, os, sys
for line in sys.stdin:
    if not line.strip():
        continue
    req = json.loads(line)
    base = os.path.basename(req["path"])
    if base.startswith("lib"):
        reply = {"kind": "nimbrel-error"}
    elif base.startswith("load"):
        reply = {"kind": "parse-error", "msg": "cannot load " + req["modname"]}
    elif base.startswith("okay"):
        reply = {"ok": True}
    elif base.startswith("tok"):
        reply = {"ok": True, "tokenize": {"line": 0, "col": 3, "msg": "bad token"}}
    else:
        reply = {"kind": "syntax-error", "line": 0, "offset": None, "msg": "oracle saw " + base}
    print(json.dumps(reply), flush=True)
"""


def ast_depth(source):
    def depth(node):
        kids = [c for c in ast.iter_child_nodes(node) if not isinstance(c, ast.expr_context)]
        return 1 + max(map(depth, kids), default=0)
    return depth(ast.parse(source))


class Project(harness.Project):
    """A fixture project whose runs leave the naming and docstring messages out."""

    def __init__(self, files):
        super().__init__(files, NAMING_OFF, timeout=120)


class RunTest(unittest.TestCase):
    def project(self, files):
        p = Project(files)
        self.addCleanup(p.close)
        return p

    def test_syntax_errors_then_footer(self):
        p = self.project({**SYNTAX_ERRORS, **GOOD})
        names = sorted(SYNTAX_ERRORS) + sorted(GOOD)
        out, err, rc = p.run(*names)
        expected = "".join(f"************* Module {n[:-3]}\n" + e0001_line(n, n[:-3], SYNTAX_ERRORS[n]) + "\n"
                           for n in sorted(SYNTAX_ERRORS))
        stmts = sum(statements(GOOD[n]) for n in GOOD)
        expected += footer(score_of(len(SYNTAX_ERRORS), 0, stmts))
        self.assertEqual((out, err, rc), (expected, "", 2))

    def test_pending_messages_come_before_phase2_and_in_file_order(self):
        p = self.project({"a.py": "x = 1\n", "b.py": "x = (\n", "c.py": "def (:\n"})
        for jobs in ("1", "2", "8"):
            out, err, rc = p.run("-j", jobs, "--persistent=n", "c.py", "a.py", "b.py")
            expected = "".join(f"************* Module {m}\n" + e0001_line(f"{m}.py", m, src) + "\n"
                               for m, src in (("c", "def (:\n"), ("b", "x = (\n")))
            self.assertEqual((out, err, rc), (expected + footer(0.0), "", 2), jobs)

    def test_unreadable_undecodable_and_bad_declaration(self):
        p = self.project({"cookie.py": "# coding: foo\nx = 1\n", "latin.py": b"# coding: ascii\nx = '\xe9'\n",
                          "ok.py": "x = 1\n"})
        # Reading this memory file at offset 0 fails even for root.
        os.symlink("/proc/self/mem", os.path.join(p.dir, "mem.py"))
        cwd = os.getcwd()
        os.chdir(p.dir)
        try:
            with open("mem.py", "rb") as f:
                f.read()
            self.skipTest("the fixture file is readable here")
        except OSError as e:
            read_failure = str(e)
        finally:
            os.chdir(cwd)
        out, err, rc = p.run("cookie.py", "latin.py", "mem.py", "ok.py")
        d = p.dir
        expected = (
            "************* Module cookie\n"
            f"cookie.py:1:0: E0001: Parsing failed: 'unknown encoding for {os.path.join(d, 'cookie.py')!r}: foo' (syntax-error)\n"
            "************* Module latin\n"
            f"latin.py:1:0: F0010: error while code parsing: Wrong or no encoding specified for {d}/latin.py. (parse-error)\n"
            "************* Module mem\n"
            f"mem.py:1:0: F0010: error while code parsing: Unable to load file {d}/mem.py:\n"
            f"{read_failure} (parse-error)\n")
        self.assertEqual((out, err, rc), (expected + footer(0.0), "", 3))

    def test_previous_run_and_stats_file(self):
        p = self.project({"pkg/__init__.py": "", "pkg/mod.py": "x = 1\ny = 2\n", "pkg/bad.py": "x = (\n"})
        first = p.run("pkg")
        self.assertEqual(first[2], 2)
        score = score_of(1, 0, 2)
        self.assertTrue(first[0].endswith(footer(score)), first[0])
        stats = os.listdir(p.home)
        self.assertIn("pkg_1.stats", stats)
        second = p.run("pkg")
        self.assertEqual(second[0], first[0].replace(footer(score), footer(score, score)))
        os.remove(os.path.join(p.dir, "pkg", "bad.py"))
        third = p.run("pkg")
        self.assertEqual(third, (footer(10.0, score), "", 0))

    def test_exit_code_options(self):
        p = self.project({"bad.py": "x = (\n", **GOOD})
        stmts = sum(statements(t) for t in GOOD.values())
        low = score_of(1, 0, stmts)
        cases = [
            ([], 2),
            (["--fail-under=0"], 0),
            (["--fail-under=0", "--fail-on=E0001"], 2),
            (["--fail-under=0", "--fail-on=W0611"], 0),
            (["--exit-zero"], 0),
            (["--fail-on=syntax-error", "--exit-zero"], 0),
        ]
        for opts, code in cases:
            out, err, rc = p.run("--persistent=n", *opts, "bad.py", *sorted(GOOD))
            self.assertEqual(rc, code, opts)
            self.assertTrue(out.endswith(footer(low)), (opts, out))

    def test_errors_only_has_no_footer(self):
        p = self.project({"bad.py": "x = (\n", **GOOD})
        out, err, rc = p.run("-E", "bad.py", "good.py")
        self.assertEqual((out, err, rc), ("************* Module bad\n" + e0001_line("bad.py", "bad", "x = (\n") + "\n", "", 2))
        self.assertFalse(os.path.exists(p.home))

    def test_oracle_verdicts_and_deep_trees(self):
        deep = "x = " + "not " * 347 + "y\n"
        shallow = "x = " + "not " * 346 + "y\n"
        self.assertEqual((ast_depth(deep), ast_depth(shallow)), (350, 349))
        rejected = "x = (\n"
        p = self.project({"a_deep.py": deep, "b_shallow.py": shallow, "c_syntax.py": rejected,
                          "load.py": rejected, "lib.py": rejected, "okay.py": rejected,
                          "tok.py": rejected, "z.py": "z = 1\n", "oracle.py": FAKE_ORACLE})
        files = ["a_deep.py", "b_shallow.py", "c_syntax.py", "lib.py", "load.py", "okay.py", "tok.py", "z.py"]
        # The deep files are long lines of double negations with an undefined name too;
        # those messages are not what this test is about.
        out, err, rc = p.run("--persistent=n",
                             "--disable=line-too-long,undefined-variable,unnecessary-negation",
                             *files,
                             VEXORIN_ORACLE=os.path.join(p.dir, "oracle.py"))
        crash = os.listdir(p.home)
        self.assertEqual(len(crash), 1, crash)
        crash_path = os.path.join(p.home, crash[0])
        lib = f"{p.dir}/lib.py"
        expected = (
            "************* Module a_deep\na_deep.py:1:0: E0001: oracle saw a_deep.py (syntax-error)\n"
            "************* Module c_syntax\nc_syntax.py:1:0: E0001: oracle saw c_syntax.py (syntax-error)\n"
            f"************* Module lib\nlib.py:1:0: F0002: {lib}: Fatal error while checking '{lib}'. Please open "
            "an issue in our bug tracker so we address this. There is a pre-filled template that you can use in "
            f"'{crash_path}'. (nimbrel-error)\n"
            "************* Module load\nload.py:1:0: F0010: error while code parsing: cannot load load (parse-error)\n"
            "************* Module tok\ntok.py:1:3: E0001: bad token (syntax-error)\n")
        self.assertEqual(out, expected + footer(0.0))
        self.assertEqual(err, "vexorin: okay.py parses with CPython but not with vexorin's parser; module skipped\n")
        self.assertEqual(rc, 3)

    def test_pragma_messages_follow_the_pending_ones(self):
        p = self.project({"a.py": "x = 1  # tevlor: foo=bar\n", "b.py": "# tevlor: skip-file\nx = 1\n",
                          "c.py": "x = (\n"})
        out, err, rc = p.run("--persistent=n", "--enable=I0013", "b.py", "a.py", "c.py")
        expected = ("************* Module c\n" + e0001_line("c.py", "c", "x = (\n") + "\n"
                    "************* Module b\nb.py:1:0: I0013: Ignoring entire file (file-ignored)\n"
                    "************* Module a\na.py:1:0: E0011: Unrecognized file option 'foo' "
                    "(unrecognized-inline-option)\n")
        self.assertEqual((out, err, rc), (expected + footer(0.0), "", 2))

    def test_developer_switches(self):
        p = self.project({"a.py": "x = 1\n", "b.py": "x = (\n", "c.py": "# tevlor: foo=bar\n", "d.py": "y = 2\n"})
        files = ["a.py", "b.py", "c.py", "d.py"]
        plain = p.run("--persistent=n", *files)
        for shards in ("+3", "2", "0", "x"):
            self.assertEqual(p.run("--persistent=n", *files, VEXORIN_SHARD_PROBE=shards), plain, shards)
        out, err, rc = p.run("--persistent=n", *files, VEXORIN_LIST_POS="")
        self.assertEqual((out, rc), plain[::2])
        self.assertEqual(err, "[pos] 0 a.py\n[pos] 1 c.py\n[pos] 2 d.py\n")
        self.assertEqual(p.run(*files, VEXORIN_PARSE_ONLY="1"), ("", "[phase] parse-only abort (files=4)\n", 0))
        # Without a rejected file no oracle is running when the process ends.
        self.assertEqual(p.run("a.py", "c.py", VEXORIN_BOOT_ONLY="1"), ("", "[phase] boot-only abort\n", 0))
        out, err, rc = p.run("--persistent=n", *files, VEXORIN_PHASE_TIMING="")
        self.assertEqual((out, rc), plain[::2])
        self.assertRegex(err, r"^\[phase\] discover     [ \d]{4}\.\d{3}s\n\[phase\] parse        [ \d]{4}\.\d{3}s\n"
                              r"\[phase\] engine-boot  [ \d]{4}\.\d{3}s\n\[phase\] phase2       [ \d]{4}\.\d{3}s\n$")
        # Only the first file is checked: the pragma message of c.py goes.
        out, err, rc = p.run("--persistent=n", *files, VEXORIN_WALK_PREFIX="1")
        self.assertNotIn("E0011", out)
        self.assertIn("E0001", out)
        out, err, rc = p.run("--persistent=n", *files, VEXORIN_WALK_PREFIX="1", VEXORIN_WALK_PLUS="c.")
        self.assertEqual(out, plain[0])

    def test_nothing_to_lint(self):
        p = self.project(GOOD)
        self.assertEqual(p.run(), ("No files to lint: exiting.\n", "", 32))
        self.assertEqual(p.run("--disable=all", "good.py"), ("No files to lint: exiting.\n", "", 32))

    def test_disabled_syntax_error_and_empty_files(self):
        p = self.project({"empty.py": "", "bad.py": "x = (\n"})
        self.assertEqual(p.run("--disable=E0001", "bad.py", "empty.py"), ("", "", 0))


if __name__ == "__main__":
    unittest.main()
