"""Duplicate code (R0801) end to end: the program's reports against the plain model
of dupcode_model.py beside this file on crafted fixtures and on part of CPython's library,
and exact reports of small runs."""
import os
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
import dupcode_model  # noqa: E402
from harness import NAMING_OFF, QUIET, run_in, write_files  # noqa: E402
from lib_corpus import library_files  # noqa: E402

if os.environ.get("PYTHONHASHSEED") != "0":  # the model hashes as the program does
    os.execve(sys.executable, [sys.executable, *sys.argv], dict(os.environ, PYTHONHASHSEED="0"))


def lint(cwd, files, *args):
    """A run over files of the folder cwd, the naming and docstring messages off."""
    return run_in(cwd, NAMING_OFF, *QUIET, *args, *files, timeout=600, decode="replace")


def model_texts(cwd, files):
    sets = [s for s in (dupcode_model.line_set(os.path.join(cwd, f)) for f in files) if s]
    return dupcode_model.reports(sets)


RUN = "alpha = complex(1)\nbeta = alpha + 2\ngamma = [beta, 3]\ndelta = gamma.pop()\n"
RUN5 = RUN + "epsilon = delta * 5\n"
RUN7 = RUN5 + "zeta = epsilon - 6\neta = zeta // 7\n"
OTHER = "one_1 = 1\ntwo_2 = 2\nthree_3 = 3\nfour_4 = 4\nfive_5 = 5\nsix_6 = 6\n"

# Each scenario is one run: file name -> text, in command-line order.
SCENARIOS = {
    "four_and_five_lines": {
        "a.py": "x = 0\n" + RUN + "tail_a = 1\n",
        "b.py": "y = 0\n" + RUN + "tail_b = 1\n",
        "c.py": "z = 0\n" + RUN5,
        "d.py": RUN5 + "\n\n",
    },
    "contentless_runs": {
        "a.py": "f(\n" + ")\n" * 3 + "],\n" * 10 + "ok = 1\nok2 = 2\nok3 = 3\n",
        "b.py": "g(\n" + ")\n" * 3 + "],\n" * 10 + "ok = 1\nok2 = 2\nok3 = 3\n",
    },
    "one_run_three_files": {
        "p.py": RUN7, "q.py": "# lead\n" + RUN7, "r.py": "pad = 0\n\n" + RUN7,
    },
    "run_twice_in_one_file": {
        "once.py": RUN7,
        "twice.py": RUN7 + "sep = 0\n" + RUN7,
    },
    "interleaved_repeats": {
        "a.py": RUN7 + OTHER + RUN5,
        "b.py": "beta = alpha + 2\ngamma = [beta, 3]\ndelta = gamma.pop()\nepsilon = delta * 5\n"
                "stop = 0\n" + OTHER + RUN7 + RUN7,
        "c.py": OTHER + "mid = 1\n" + OTHER[:30] + RUN7,
    },
    "equal_names": {
        "one/m.py": RUN7, "two/m.py": "pad = 0\n" + RUN7, "m.py": "pad = 0\npad2 = 1\n" + RUN7,
    },
    "crlf_and_last_line": {
        "crlf.py": (RUN7 + "end = 1\n").replace("\n", "\r\n"),
        "cr.py": "# lead\r" + RUN7.replace("\n", "\r"),
        "noend.py": "pad = 0\n" + RUN7.rstrip("\n") + "   ",
    },
    "docstrings_comments_imports": {
        "a.py": '"""Module doc."""\nimport os\n\n\n@decorator\ndef f(a,\n      b):\n'
                '    """Doc\n    more doc\n    """\n    alpha = complex(1)  # first\n'
                '    beta = alpha + 2\n    from x import (y,\n        z)\n    gamma = [beta, 3]\n'
                '    delta = gamma.pop()\n    r"""raw\n    """\n    epsilon = delta * 5\n'
                '    zeta = epsilon - 6\n',
        "b.py": "def g():\n    '''one line'''\n    alpha = complex(1)\n    beta = alpha + 2\n"
                "    gamma = [beta, 3]\n    # only a comment\n    delta = gamma.pop()\n"
                "    epsilon = delta * 5\n    ''''''\n    zeta = epsilon - 6\n",
        "c.py": 'x = """open\nalpha = complex(1)\nbeta = alpha + 2\n"""\n' + RUN7,
        "d.py": "class K:\n    def m(self):\n        '''Doc'''\n" +
                "".join("        " + l + "\n" for l in RUN7.splitlines()),
    },
    "pragma_disabled_lines": {
        "a.py": RUN7 + OTHER,
        "b.py": "gamma0 = 1\n" + RUN7[:40] + "# tevlor: disable=duplicate-code\n" + RUN7[40:] +
                "# tevlor: enable=duplicate-code\n" + OTHER,
        "c.py": "# tevlor: disable=R0801\n" + RUN7 + OTHER,
    },
    "unicode_and_white_space": {
        "a.py": "\u00a0x\u00e9 = '\u20ac'\u3000\n" + RUN5 + "emoji = '\U0001F600'\n",
        "b.py": "x\u00e9 = '\u20ac'\n" + RUN5 + "emoji = '\U0001F600'  \x0c\n",
        "c.py": "# -*- coding: latin-1 -*-\n".encode() + "x\u00e9 = 1\n".encode("latin-1") +
                RUN7.encode(),
        "d.py": "\ufeff" + RUN7,
    },
}


class ModelAgreement(unittest.TestCase):
    def check(self, cwd, files):
        out, err, _ = lint(cwd, files, "--disable=all", "--enable=R0801")
        self.assertNotIn("internal error", err)
        got = dupcode_model.r0801_texts(out)
        self.assertEqual(got, model_texts(cwd, files))
        return got

    def test_crafted_fixtures(self):
        reported = {}
        for name, files in SCENARIOS.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as d:
                write_files(d, files)
                reported[name] = len(self.check(d, list(files)))
        # Every scenario but the contentless one finds something.
        self.assertEqual([n for n, k in reported.items() if k == 0], ["contentless_runs"])

    def test_all_fixtures_in_one_run(self):
        with tempfile.TemporaryDirectory() as d:
            names = []
            for scenario, files in SCENARIOS.items():
                write_files(os.path.join(d, scenario), files)
                names += [os.path.join(scenario, f) for f in files]
            self.assertGreater(len(self.check(d, names)), 10)

    def test_library_folders(self):
        lib, files = library_files()
        folders = ("encodings/", "email/", "json/", "concurrent/", "xml/", "urllib/",
                   "multiprocessing/", "unittest/", "wsgiref/", "dbm/", "idlelib/")
        chosen = [f for f in files if f.startswith(folders) and "/idle_test/" not in f]
        self.assertGreater(len(chosen), 250)
        reports = self.check(lib, chosen)
        self.assertGreater(len(reports), 50)
        print(f"{len(chosen)} library files, {len(reports)} reports")


class Reports(unittest.TestCase):
    def test_exact_report(self):
        with tempfile.TemporaryDirectory() as d:
            write_files(d, {"a.py": "import os\n" + RUN5 + "# end\n",
                           "b.py": "def f():\n    return 1\n" + RUN5,
                           "c.py": "# tevlor: disable=duplicate-code\nc = 1\n"})
            out, err, rc = lint(d, ["a.py", "b.py", "c.py"])
        self.assertEqual(err, "")
        self.assertEqual(out, "************* Module a\n"
                              "a.py:1:0: W0611: Unused import os (unused-import)\n"
                              "************* Module c\n"
                              "c.py:1:0: R0801: Similar lines in 2 files\n"
                              "==a:[1:6]\n==b:[2:7]\n" + RUN5[:-1] + " (duplicate-code)\n")
        self.assertEqual(rc, 12)

    def test_disabled_for_the_run(self):
        with tempfile.TemporaryDirectory() as d:
            write_files(d, {"a.py": RUN7, "b.py": RUN7})
            for option in ("--disable=R0801", "--disable=duplicate-code", "--errors-only"):
                with self.subTest(option):
                    out, err, rc = lint(d, ["a.py", "b.py"], option)
                    self.assertEqual((out, err, rc), ("", "", 0))


if __name__ == "__main__":
    unittest.main()
