"""The syntax oracle and probe scripts, run under CPython 3.12 as vexorin runs them.
Expected verdicts come from CPython's own parser in this process."""
import ast
import json
import os
import subprocess
import sys
import tempfile
import unittest
import warnings

warnings.filterwarnings("ignore", category=SyntaxWarning)

SOURCE = os.environ.get("VEXORIN_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
ORACLE = os.path.join(SOURCE, "data", "scripts", "syntax_oracle.py")
PROBE = os.path.join(SOURCE, "data", "scripts", "probe.py")


def ask_oracle(requests):
    text = "".join(json.dumps(r) + "\n\n" for r in requests)
    out = subprocess.run([sys.executable, "-I", ORACLE], input=text, capture_output=True,
                         text=True, timeout=120)
    return [json.loads(line) for line in out.stdout.splitlines() if line.strip()], out.stderr


def cpython_verdict(source, modname):
    try:
        ast.parse(source + "\n", modname)
    except SyntaxError as e:
        return {"kind": "syntax-error", "line": e.lineno or 0, "offset": e.offset,
                "msg": f"Parsing failed: '{e}'"}
    return {"ok": True}


class OracleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def write(self, name, data):
        path = os.path.join(self.tmp.name, name)
        with open(path, "wb") as fp:
            fp.write(data.encode("utf-8") if isinstance(data, str) else data)
        return path

    def test_syntax_errors_match_cpython(self):
        sources = {
            "bad_token": "x = 1\ny = 2\nif x $ y:\n    pass\n",
            "unclosed": "x = (1,\n",
            "indent": "def f():\nreturn 1\n",
            "tabs": "if x:\n\tif y:\n        pass\n",
            "string": "s = '''abc\n",
            "fstring": "f'{'\n",
            "keyword": "class = 3\n",
            "walrus": "(a.b := 1)\n",
            "assign": "f() = 1\n",
            "nonascii": "x = 1 €\n",
            "eof_cont": "x = 1 \\",
            "deep_parens": "x = " + "(" * 201 + ")" * 201 + "\n",
            "ok": "x = 1\n",
            "escape": "s = '\\d'\n",
        }
        requests, expected = [], []
        for name, src in sources.items():
            requests.append({"path": self.write(name + ".py", src), "modname": "pkg." + name})
            expected.append(cpython_verdict(src, "pkg." + name))
        got, err = ask_oracle(requests)
        self.assertEqual(got, expected)
        self.assertNotIn("SyntaxWarning", err)
        self.assertEqual(got[0]["line"], 3)

    def test_empty_modname_and_type_comment_retry(self):
        bad = "x = 1\ny = $\n"
        # Misplaced type comments fail only with type comments on.
        typed = "def f():\n    # type: () -> None\n    pass\nx = 1  # type: int\n"
        misplaced = "for x in y:  # type: int\n    pass\n    # type: int\n"
        requests = [
            {"path": self.write("e.py", bad), "modname": ""},
            {"path": self.write("t.py", typed), "modname": "t"},
            {"path": self.write("m.py", misplaced), "modname": "m"},
        ]
        got, _ = ask_oracle(requests)
        self.assertEqual(got[0], cpython_verdict(bad, "<unknown>"))
        self.assertEqual(got[1], {"ok": True})
        with self.assertRaises(SyntaxError):
            ast.parse(misplaced + "\n", type_comments=True)
        self.assertEqual(got[2], {"ok": True})

    def test_reading_failures(self):
        unknown = self.write("enc.py", "# -*- coding: no-such-codec -*-\nx = 1\n")
        undecodable = self.write("bytes.py", b"# coding: utf-8\nx = '\xff'\n")
        missing = os.path.join(self.tmp.name, "gone.py")
        got, _ = ask_oracle([{"path": p, "modname": "m"} for p in (unknown, undecodable, missing)])
        try:
            with open(unknown, "rb") as fp:
                __import__("tokenize").detect_encoding(fp.readline)
        except SyntaxError as e:
            want = {"kind": "syntax-error", "line": 0, "offset": None,
                    "msg": f"Parsing failed: '{e}'"}
        self.assertEqual(got[0], want)
        self.assertIn(unknown, got[0]["msg"])
        self.assertEqual(got[1], {"kind": "parse-error",
                                  "msg": f"Wrong or no encoding specified for {undecodable}."})
        try:
            open(missing, "rb")
        except OSError as e:
            self.assertEqual(got[2], {"kind": "parse-error",
                                      "msg": f"Unable to load file {missing}:\n{e}"})

    def test_tokenize_error_after_a_clean_parse(self):
        import tokenize

        path = self.write("cont.py", b"x = 1\n\\\n")
        with open(path, "rb") as fp:
            src = fp.read().decode()
        self.assertEqual(cpython_verdict(src, "cont"), {"ok": True})
        with open(path, "rb") as fp:
            with self.assertRaises(tokenize.TokenError) as cm:
                list(tokenize.tokenize(fp.readline))
        msg, (line, col) = cm.exception.args
        got, _ = ask_oracle([{"path": path, "modname": "cont"}])
        self.assertEqual(got, [{"ok": True, "tokenize": {"line": line, "col": col, "msg": msg}}])

    def test_source_resolution(self):
        d = tempfile.mkdtemp(dir=self.tmp.name)
        # Each file fails at its own offset, which tells which one was read.
        for name, text in {"a.py": "x = $\n", "a.pyi": "x: int\n", "b.pyi": "yy = $\n",
                           "c": "zzz = $\n", "d.txt": "wwww = $\n"}.items():
            with open(os.path.join(d, name), "w") as fp:
                fp.write(text)
        cwd = os.getcwd()
        os.chdir(d)
        try:
            got, _ = ask_oracle([{"path": p, "modname": "m"}
                                 for p in ("a.pyi", os.path.join(d, "b"), "c", "d.txt")])
        finally:
            os.chdir(cwd)
        self.assertEqual([v.get("kind") for v in got], ["syntax-error"] * 4)
        self.assertEqual([v["offset"] for v in got], [5, 6, 7, 8])

    def test_rebuild_depth_boundary(self):
        shapes = {
            "binop": lambda n: "x = " + "+".join(["a"] * (n + 1)),
            "unary": lambda n: "x = " + "-" * n + "a",
            "attr": lambda n: "x = a" + ".b" * n,
            "lambda": lambda n: "x = " + "lambda: " * n + "0",
        }
        requests, expected = [], []
        for name, make in shapes.items():
            for n, want in ((493, {"ok": True}), (494, {"kind": "nimbrel-error"})):
                requests.append({"path": self.write(f"{name}{n}.py", make(n) + "\n"),
                                 "modname": name})
                expected.append(want)
        got, _ = ask_oracle(requests)
        self.assertEqual(got, expected)

    def test_bad_requests(self):
        out = subprocess.run([sys.executable, "-I", ORACLE],
                             input='not json\n{"path": 3}\n{"modname": "x"}\n',
                             capture_output=True, text=True, timeout=60)
        self.assertEqual(out.stdout.splitlines(), ['{"kind": "nimbrel-error"}'] * 3)


class ProbeTest(unittest.TestCase):
    def test_probe_matches_a_plain_run_and_ignores_project_modules(self):
        with open(PROBE, encoding="utf-8") as fp:
            probe = fp.read()
        reference = (
            "import sys, os, json, importlib.machinery as m\n"
            "print(json.dumps([sys.path, sys.builtin_module_names, sorted(sys.stdlib_module_names),"
            " m.EXTENSION_SUFFIXES, os.path.__file__]))"
        )
        with tempfile.TemporaryDirectory() as clean, tempfile.TemporaryDirectory() as project:
            marker = os.path.join(project, "imported")
            with open(os.path.join(project, "json.py"), "w") as fp:
                fp.write(f"open({marker!r}, 'w').close()\nraise SystemExit(3)\n")
            ref = subprocess.run([sys.executable, "-c", reference], cwd=clean,
                                 capture_output=True, text=True)
            out = subprocess.run([sys.executable, "-P", "-c", probe], cwd=project,
                                 capture_output=True, text=True)
            self.assertEqual(out.returncode, 0, out.stderr)
            self.assertFalse(os.path.exists(marker))
        reply = json.loads(out.stdout)
        sys_path, builtin, stdlib, suffixes, os_path = json.loads(ref.stdout)
        self.assertEqual(list(reply), ["sys_path", "builtin", "stdlib", "ext_suffixes",
                                       "os_path_file", "frozen_specs"])
        self.assertEqual(reply["sys_path"], sys_path)
        self.assertEqual(reply["sys_path"][0], "")
        self.assertEqual(reply["builtin"], builtin)
        self.assertEqual(sorted(reply["stdlib"]), stdlib)
        self.assertEqual(reply["ext_suffixes"], suffixes)
        self.assertEqual(reply["os_path_file"], os_path)
        self.assertIn("os", reply["frozen_specs"])


if __name__ == "__main__":
    unittest.main()
