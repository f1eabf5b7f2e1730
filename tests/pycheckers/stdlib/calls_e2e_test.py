"""Whole runs of the standard-library checker: open calls and their modes, environment
lookups, environ copies, subprocess calls, unittest assertions, threads, breakpoints
and the decorators of methods and functions.  A case is a source and its report
lines as (line, column, message id, arguments).  CPython is the oracle of which open
modes are refused and which getenv keys raise."""
import itertools
import os
import pathlib
import re
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import TableTest, messages, run  # noqa: E402

IDS = "W1501,W1514,E1507,W1508,W1507,W1509,W1510,W1503,W1506,W1515,W1518,E1519,E1520"

SYMBOLS = {
    "W1501": "bad-open-mode", "W1514": "unspecified-encoding", "E1507": "invalid-envvar-value",
    "W1508": "invalid-envvar-default", "W1507": "shallow-copy-environ",
    "W1509": "subprocess-popen-preexec-fn", "W1510": "subprocess-run-check",
    "W1503": "redundant-unittest-assert", "W1506": "bad-thread-instantiation",
    "W1515": "forgotten-debug-statement", "W1518": "method-cache-max-size-none",
    "E1519": "singledispatch-method", "E1520": "singledispatchmethod-function",
}
TEXTS = {
    "W1501": "\"{}\" is not a valid mode for open.",
    "W1514": "Using open without explicitly specifying an encoding",
    "E1507": "os.getenv does not support {} type argument",
    "W1508": "os.getenv default type is {}. Expected str or None.",
    "W1507": "Using copy.copy(os.environ). Use os.environ.copy() instead.",
    "W1509": "Using preexec_fn keyword which may be unsafe in the presence of threads",
    "W1510": "'subprocess.run' used without explicitly defining the value for 'check'.",
    "W1503": "Redundant use of {} with constant value {}",
    "W1506": "threading.Thread needs the target function",
    "W1515": "Leaving functions creating breakpoints in production code is not recommended",
    "W1518": "'lru_cache(maxsize=None)' or 'cache' will keep all method args alive "
             "indefinitely, including 'self'",
    "E1519": "singledispatch decorator should not be used with methods, use "
             "singledispatchmethod instead.",
    "E1520": "singledispatchmethod decorator should not be used with functions, use "
             "singledispatch instead.",
}


def run_files(sources, ids=IDS):
    """Lints the sources as modules c0 ... cN in one run; the report lines of each."""
    names = [f"c{i}.py" for i in range(len(sources))]
    out, err, _ = run(dict(zip(names, sources)), "--enable=" + ids)
    lines = {name: [] for name in names}
    for line in messages(out):
        lines[line.split(":", 1)[0]].append("s.py:" + line.split(":", 1)[1])
    return [lines[name] for name in names], err


def m(line, col, msgid, *args):
    return f"s.py:{line}:{col}: {msgid}: {TEXTS[msgid].format(*args)} ({SYMBOLS[msgid]})"


class TableCase(TableTest):
    def check_table(self, cases, header="", ids=IDS):
        """The cases linted in one run, each after the header's lines."""
        base = header.count("\n")
        outs, err = run_files([header + src for src, _ in cases], ids)
        reports = {src: (out, err) for (src, _), out in zip(cases, outs)}
        self.check_rows(cases, reports.__getitem__,
                        lambda src, e: m(e[0] + base, *e[1:]))


class OpenCalls(TableCase):
    def test_builtin_open(self):
        cases = [
            ("open(p)\n", [(1, 0, "W1514")]),
            ("open(p, encoding=None)\n", [(1, 0, "W1514")]),
            ("open(p, encoding='utf-8')\n", []),
            ("open(p, 'rb')\n", []),
            ("open(p, 'rw')\n", [(1, 0, "W1501", "rw"), (1, 0, "W1514")]),
            ("open(p, 'rbb')\n", [(1, 0, "W1501", "rbb")]),
            ("open(p, 'rU', encoding='x')\n", []),
            ("open(p, 'wU', encoding='x')\n", [(1, 0, "W1501", "wU")]),
            ("open(p, 'rtb')\n", [(1, 0, "W1501", "rtb")]),
            ("open(p, '')\n", [(1, 0, "W1501", ""), (1, 0, "W1514")]),
            ("open(p, mode=1)\n", [(1, 0, "W1501", "1"), (1, 0, "W1514")]),
            ("open(p, None)\n", [(1, 0, "W1501", "None"), (1, 0, "W1514")]),
            ("open(p, 1.5)\n", [(1, 0, "W1501", "1.5"), (1, 0, "W1514")]),
            ("open(p, b'rb')\n", [(1, 0, "W1501", "b'...'")]),
            ("open(p, '\\udc80')\n", [(1, 0, "W1501", "\\udc80"), (1, 0, "W1514")]),
            ("open(p, 'r', -1, None)\n", [(1, 0, "W1514")]),
            ("open(p, 'r', -1, 'utf-8')\n", []),
            # The positional candidate wins over a keyword of the same name.
            ("open(p, 'r', -1, None, encoding='utf-8')\n", [(1, 0, "W1514")]),
            ("open(p, **{'mode': 'rb'})\n", []),
            ("open(p, **{'encoding': 'utf-8'})\n", []),
            ("open(p, **{k: 'utf-8'})\n", [(1, 0, "W1514")]),
            ("open(p, **opts)\n", [(1, 0, "W1514")]),
            # A mode that is not a constant skips the encoding check; one that does not
            # infer does not.
            ("open(p, object())\n", []),
            ("open(p, unknown_mode)\n", [(1, 0, "W1514")]),
            ("M = 'w'\nopen(p, M)\n", [(2, 0, "W1514")]),
            ("M = 'ww'\nopen(p, M, encoding='e')\n", [(2, 0, "W1501", "ww")]),
            ("with open(p) as f:\n    pass\n", [(1, 5, "W1514")]),
            ("import io\nio.open(p)\n", [(2, 0, "W1514")]),
            ("def open(x):\n    pass\nopen(p)\n", []),
        ]
        self.check_table(cases, "p = 'f'\n")

    def test_pathlib_methods(self):
        cases = [
            ("P.read_text()\n", [(1, 0, "W1514")]),
            ("P.read_text('utf-8')\n", []),
            ("P.write_text('abc')\n", []),
            ("P.write_text('data')\n", [(1, 0, "W1514")]),
            ("P.write_text('data', 'utf-8')\n", []),
            ("P.open()\n", [(1, 0, "W1514")]),
            ("P.open('rb')\n", []),
            ("P.open('rw', -1, 'utf-8')\n", [(1, 0, "W1501", "rw")]),
            # Only open and file have their mode checked.
            ("P.read_text('rw')\n", []),
        ]
        self.check_table(cases, "import pathlib\nP = pathlib.Path('f')\n")


class EnvironmentAndSubprocess(TableCase):
    def test_getenv(self):
        cases = [
            ("os.getenv('HOME')\n", []),
            ("os.getenv(1)\n", [(1, 0, "E1507", "builtins.int")]),
            ("os.getenv(None)\n", [(1, 0, "E1507", "builtins.NoneType")]),
            ("os.getenv(b'x')\n", [(1, 0, "E1507", "builtins.bytes")]),
            ("os.getenv('HOME', 1)\n", [(1, 0, "W1508", "builtins.int")]),
            ("os.getenv('HOME', None)\n", []),
            ("os.getenv('HOME', 'x')\n", []),
            ("os.getenv('HOME', 'x', 1)\n", []),
            ("os.getenv(key=1, default=2)\n",
             [(1, 0, "E1507", "builtins.int"), (1, 0, "W1508", "builtins.int")]),
            ("os.getenv([])\n", [(1, 0, "E1507", "builtins.list")]),
            ("os.getenv(unknown)\n", []),
            ("os.getenv(**{'key': 1})\n", []),
        ]
        self.check_table(cases, "import os\n")

    def test_environ_copy(self):
        cases = [
            ("copy.copy(os.environ)\n", [(1, 0, "W1507")]),
            ("copy.copy(x=os.environ)\n", [(1, 0, "W1507")]),
            ("copy.copy(**{'x': os.environ})\n", [(1, 0, "W1507")]),
            ("copy.copy(dict(os.environ))\n", []),
            ("copy.deepcopy(os.environ)\n", []),
        ]
        self.check_table(cases, "import copy\nimport os\n")

    def test_subprocess(self):
        cases = [
            ("subprocess.Popen(cmd, preexec_fn=f)\n", [(1, 0, "W1509")]),
            ("subprocess.Popen(cmd, **opts)\n", []),
            ("subprocess.run(cmd)\n", [(1, 0, "W1510")]),
            ("subprocess.run(cmd, **opts)\n", [(1, 0, "W1510")]),
            ("subprocess.run(cmd, check=False)\n", []),
        ]
        self.check_table(cases, "import subprocess\ncmd = f = opts = None\n")


class AssertionsThreadsBreakpoints(TableCase):
    def test_redundant_unittest_assert(self):
        header = "import unittest\nclass T(unittest.TestCase):\n    def test(self):\n"
        cases = [
            ("        self.assertTrue(True)\n", [(1, 8, "W1503", "assertTrue", "True")]),
            ("        self.assertFalse('x')\n", [(1, 8, "W1503", "assertFalse", "'x'")]),
            ("        self.assertFalse(\"it's\")\n",
             [(1, 8, "W1503", "assertFalse", "\"it's\"")]),
            ("        self.assertTrue(b'x')\n", [(1, 8, "W1503", "assertTrue", "b'...'")]),
            ("        self.assertTrue(1.0)\n", [(1, 8, "W1503", "assertTrue", "1.0")]),
            ("        self.assertTrue(None, 'msg')\n", [(1, 8, "W1503", "assertTrue", "None")]),
            ("        flag = True\n        self.assertTrue(flag)\n", []),
            ("        self.assertEqual(1, 1)\n", []),
            ("        self.assertTrue()\n", []),
        ]
        self.check_table(cases, header)

    def test_thread_without_target(self):
        cases = [
            ("threading.Thread()\n", [(1, 0, "W1506")]),
            ("threading.Thread(**kw)\n", [(1, 0, "W1506")]),
            ("threading.Thread(None)\n", [(1, 0, "W1506")]),
            ("threading.Thread(target=f)\n", []),
            ("threading.Thread(None, f)\n", []),
            ("threading.Thread(group, f, name)\n", []),
        ]
        self.check_table(cases, "import threading\nkw = f = group = name = None\n")

    def test_breakpoints(self):
        cases = [
            ("breakpoint()\n", [(1, 0, "W1515")]),
            ("  (breakpoint())\n".lstrip(), [(1, 1, "W1515")]),
            ("import pdb\npdb.set_trace()\n", [(2, 0, "W1515")]),
            ("import sys\nsys.breakpointhook()\n", [(2, 0, "W1515")]),
            ("def breakpoint():\n    pass\nbreakpoint()\n", []),
        ]
        self.check_table(cases)

    def test_each_inferred_callee_is_checked(self):
        # The first callee is a local function or subprocess.run, the second
        # subprocess.run or a builtin: each value is checked on its own.
        src = ("import subprocess\nif x:\n    def run(c):\n        pass\n"
               "else:\n    run = subprocess.run\nrun(c)\nf = subprocess.run if x else id\nf(c)\n")
        (out,), err = run_files([src])
        self.assertEqual((out, err), ([m(7, 0, "W1510"), m(9, 0, "W1510")], ""))


class Decorators(TableCase):
    def test_method_caches(self):
        header = "import enum\nimport functools\nfrom functools import lru_cache\nNONE = None\n"
        cases = [
            ("class C:\n    @functools.lru_cache(maxsize=None)\n    def f(self): pass\n",
             [(2, 5, "W1518")]),
            ("class C:\n    @lru_cache(None)\n    def f(self): pass\n", [(2, 5, "W1518")]),
            ("class C:\n    @functools.cache\n    def f(self): pass\n", [(2, 5, "W1518")]),
            ("class C:\n    @functools.lru_cache(**{'maxsize': None})\n    def f(self): pass\n",
             [(2, 5, "W1518")]),
            ("class C:\n    @functools.lru_cache(maxsize=128)\n    def f(self): pass\n", []),
            ("class C:\n    @functools.lru_cache\n    def f(self): pass\n", []),
            ("class C:\n    @functools.lru_cache(maxsize=NONE)\n    def f(self): pass\n", []),
            ("class C(enum.Enum):\n    @functools.cache\n    def f(self): pass\n", []),
            ("class B(enum.Enum):\n    pass\nclass C(B):\n    @functools.cache\n"
             "    def f(self): pass\n", []),
            ("class C:\n    @functools.cache\n    @classmethod\n    def f(cls): pass\n", []),
            ("class C:\n    @staticmethod\n    @functools.cache\n    def f(): pass\n", []),
            ("@functools.cache\ndef f(): pass\n", []),
            ("class C:\n    @functools.cache\n    @lru_cache(maxsize=None)\n"
             "    def f(self): pass\n", [(2, 5, "W1518"), (3, 5, "W1518")]),
            ("class C:\n    @functools.cache\n    async def f(self): pass\n", []),
        ]
        self.check_table(cases, header)

    def test_single_dispatch(self):
        header = ("import functools\nfrom functools import singledispatch, "
                  "singledispatchmethod\n")
        cases = [
            ("class C:\n    @singledispatch\n    def f(self, x): pass\n", [(2, 5, "E1519")]),
            ("@singledispatchmethod\ndef f(x): pass\n", [(1, 1, "E1520")]),
            ("class C:\n    @functools.singledispatch\n    def f(self, x): pass\n", []),
            ("class C:\n    @singledispatch\n    @singledispatchmethod\n    def f(self, x): pass\n",
             [(2, 5, "E1519")]),
            ("@singledispatch\n@singledispatchmethod\ndef f(x): pass\n", [(2, 1, "E1520")]),
            ("class C:\n    @staticmethod\n    @singledispatch\n    def f(x): pass\n",
             [(3, 5, "E1519")]),
            ("@singledispatch\ndef f(x): pass\nclass C:\n    @f.register\n"
             "    def g(self, x): pass\n", [(4, 5, "E1519")]),
            ("@singledispatch\ndef f(x): pass\n@f.register(int)\ndef g(x): pass\n", []),
            ("class C:\n    @singledispatchmethod\n    def f(self, x): pass\n"
             "    @f.register\n    def g(self, x): pass\n", []),
            ("@singledispatchmethod\ndef f(x): pass\n@f.register(int)\ndef g(x): pass\n",
             [(1, 1, "E1520"), (3, 1, "E1520")]),
            ("class C:\n    @singledispatch\n    async def f(self, x): pass\n", []),
        ]
        self.check_table(cases, header)


MODE_LETTERS = "rwatb+x"  # "U", refused by open() since 3.11, is left out


def cpython_refuses(mode):
    try:
        with open(os.devnull, mode):
            pass
    except ValueError:
        return True
    except OSError:
        return False
    return False


class Oracles(unittest.TestCase):
    def lines_with(self, src, msgid):
        (out,), err = run_files([src], msgid)
        self.assertEqual(err, "")
        return {int(re.match(r"s\.py:(\d+):", l).group(1)) for l in out}

    def test_mode_validity_follows_cpython(self):
        modes = ["".join(p) for size in range(5)
                 for p in itertools.product(MODE_LETTERS, repeat=size)]
        src = "".join(f"open(p, {mode!r})\n" for mode in modes)
        flagged = self.lines_with(src, "W1501")
        refused = {i + 1 for i, mode in enumerate(modes) if cpython_refuses(mode)}
        self.assertEqual(flagged, refused)

    def test_getenv_key_rows_follow_cpython(self):
        keys = ["'HOME'", "''", "1", "0", "None", "True", "1.5", "1j", "b'x'", "[]", "()",
                "{}", "...", "object()", "'\\udc80'"]
        src = "import os\n" + "".join(f"os.getenv({k})\n" for k in keys)
        flagged = self.lines_with(src, "E1507")
        raising = set()
        for i, key in enumerate(keys):
            try:
                os.getenv(eval(key))
            except TypeError:
                raising.add(i + 2)
            except (ValueError, UnicodeError):
                pass
        self.assertEqual(flagged, raising)


if __name__ == "__main__":
    unittest.main()
