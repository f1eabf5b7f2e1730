"""Whole runs over fixtures for the statement-level checks of calls and lines:
several statements on one line (C0321), implicit string concatenation on one line
(W1404), redundant u prefixes (W1406), calls of request functions without a timeout
(W3101) and positional-only parameters passed by keyword (E3102).  Each case is a
small module and the exact report lines for the enabled ids."""
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
from lib_corpus import run_env  # noqa: E402

BIN = os.environ["VEXORIN_BIN"]

# A stand-in for the web request package: enough for the callee to infer to the
# package's own request functions.
REQUESTS = {
    "requests/__init__.py": "from .api import get, post, request\nfrom .sessions import Session\n",
    "requests/api.py": ("def request(method, url, **kwargs):\n"
                        "    return None\n"
                        "def get(url, params=None, **kwargs):\n"
                        "    return request('get', url, params=params, **kwargs)\n"
                        "def post(url, data=None, **kwargs):\n"
                        "    return request('post', url, data=data, **kwargs)\n"),
    "requests/sessions.py": ("class Session:\n"
                             "    def get(self, url, **kwargs):\n"
                             "        return None\n"),
}


def run(files, ids, targets=None):
    with tempfile.TemporaryDirectory() as d:
        for name, data in files.items():
            os.makedirs(os.path.dirname(os.path.join(d, name)), exist_ok=True)
            with open(os.path.join(d, name), "w", encoding="utf-8") as f:
                f.write(data)
        p = subprocess.run([BIN, "--persistent=n", "--score=n", "--disable=all",
                            "--enable=" + ids, *(targets or files)],
                           cwd=d, capture_output=True, env=run_env(os.path.join(d, "home")))
        return p.stdout.decode(), p.stderr.decode(), p.returncode


def messages(out):
    """The message lines of a report, without the module headers."""
    return [l for l in out.splitlines() if not l.startswith("*************")]


C0321 = "C0321: More than one statement on a single line (multiple-statements)"


class MultipleStatements(unittest.TestCase):
    # (source, [(line, column)] of the expected C0321)
    CASES = [
        ("x = 1; y = 2\n", [(1, 7)]),
        ("x = 1; y = 2; z = 3\n", [(1, 7)]),
        ("if x: y = 1\n", [(1, 6)]),
        ("for i in r: pass\n", [(1, 12)]),
        ("while x: pass\n", [(1, 9)]),
        ("with a: pass\n", [(1, 8)]),
        ("async def f():\n    async with a: pass\n", [(2, 18)]),
        ("def f(): ...\nclass C: ...\nasync def g(): ...\n", []),
        ("def f(): pass\n", [(1, 9)]),
        ("class C: x = 1\n", [(1, 9)]),
        ("x = ...; y = ...\n", [(1, 9)]),
        ("x = (1,\n2); y = 3\n", []),
        ("try: x = 1\nfinally: y = 2\n", [(1, 5), (2, 9)]),
        ("try:\n    x = 1\nexcept E: y = 2\nelse: z = 3\nfinally: w = 4\n",
         [(3, 10), (4, 6), (5, 9)]),
        ("try:\n    pass\nexcept E:\n    pass\nelse:\n    pass\nfinally: y = 2\n", [(7, 9)]),
        ("if x:\n    pass\nelse: y = 1\n", []),
        ("for i in r:\n    pass\nelse: y = 1\n", []),
        # The body's line is the end of the header, marked by the def.
        ("def f(a,\n      b): return a\n", []),
        ("@d\ndef f(): pass\n", [(2, 9)]),
        # A case is no statement: the body follows the match line.
        ("match x:\n    case 1: y = 1\n", []),
        ("match x:\n    case 1: y = 1; z = 2\n", [(2, 19)]),
        ("x = 1  # tevlor: disable=C0321\n", []),
    ]

    def test_cases(self):
        for src, expected in self.CASES:
            with self.subTest(src=src):
                out, err, _ = run({"m.py": src}, "C0321")
                self.assertEqual(err, "")
                self.assertEqual(messages(out), [f"m.py:{l}:{c}: {C0321}" for l, c in expected])

    def test_a_disabled_report_still_judges_its_line_once(self):
        # The first report of line 1 is dropped by the pragma; the later statements
        # of that line are not judged again, and line 2 is checked as usual.
        src = "x = 1; y = 2; z = 3  # tevlor: disable=multiple-statements\na = 1; b = 2\n"
        out, _, _ = run({"m.py": src}, "C0321")
        self.assertEqual(messages(out), [f"m.py:2:7: {C0321}"])

    def test_each_module_starts_with_no_line_marked(self):
        out, _, _ = run({"a.py": "x = (1,\n2)\n", "b.py": "x = 1\ny = 1; z = 2\n"}, "C0321")
        self.assertEqual(messages(out), [f"b.py:2:7: {C0321}"])


W1404 = "W1404: Implicit string concatenation found in {} (implicit-str-concat)"
W1406 = ("W1406: The u prefix for strings is no longer necessary in Python >=3.0 "
         "(redundant-u-string-prefix)")


class StringConstants(unittest.TestCase):
    # (source, expected message lines after "m.py:")
    CASES = [
        ("x = 'a' 'b'\n", ["1:0: " + W1404.format("assignment")]),
        ("f('a' 'b', 'c')\n", ["1:0: " + W1404.format("call")]),
        ("['a' 'b', 'c' 'd']\n", ["1:0: " + W1404.format("list")] * 2),
        ("x = ('a' 'b', 1)\n", ["1:0: " + W1404.format("tuple")]),
        ("s = {'a' 'b'}\n", ["1:0: " + W1404.format("set")]),
        ("x = ('a'\n     'b')\n", []),
        ("x = 'ab' ''\n", []),
        ("x = '\\x61' 'b'\n", ["1:0: " + W1404.format("assignment")]),
        ("x = b'a' b'b'\n", []),
        ("f(key='a' 'b')\n", []),
        ("d = {'k': 'a' 'b'}\n", []),
        ("x = f'a' 'b'\n", []),
        ("x = ('a'  # note\n     'b')\n", []),
        ("x = 1\nu'x'\n", ["2:0: " + W1406]),
        ("u'docstring'\n", []),
        ("x = [1, u'x']\n", ["1:8: " + W1406]),
        ("U'x'\n'x' u'y'\n", []),
        ("f'{x}' u'y'\n", []),
        ("x = u'a' 'b'\n", ["1:0: " + W1404.format("assignment"), "1:4: " + W1406]),
    ]

    def test_cases(self):
        for src, expected in self.CASES:
            with self.subTest(src=src):
                out, err, _ = run({"m.py": src}, "W1404,W1406")
                self.assertEqual(err, "")
                self.assertEqual(messages(out), ["m.py:" + e for e in expected])

    def test_u_prefix_of_a_package_init_given_as_a_file(self):
        files = {"pkg/__init__.py": "x = u'a'\ny = 'b' 'c'\n"}
        out, _, _ = run(files, "W1404,W1406")
        self.assertEqual(out, "************* Module pkg.__init__\n"
                              "pkg/__init__.py:1:4: " + W1406 + "\n"
                              "************* Module pkg\n"
                              "pkg/__init__.py:2:0: " + W1404.format("assignment") + "\n")


W3101 = ("W3101: Missing timeout argument for method '{}' can cause your program to hang "
         "indefinitely (missing-timeout)")
E3102 = ("E3102: `{}()` got some positional-only arguments passed as keyword arguments: {} "
         "(positional-only-arguments-expected)")


class MethodArguments(unittest.TestCase):
    def test_missing_timeout(self):
        src = ("import requests\n"
               "from requests import api\n"
               "requests.get(url)\n"
               "requests.get(url, timeout=5)\n"
               "requests.get(url, **{'timeout': 5})\n"
               "requests.get(url, **opts)\n"
               "client = requests.Session()\n"
               "client.get(url)\n"
               "api.post(url, data=1)\n"
               "requests.request('get', url, timeout=None)\n"
               "get = requests.get\n"
               "get(url, headers={})\n")
        out, _, _ = run(dict(REQUESTS, **{"m.py": src}), "W3101", ["m.py"])
        self.assertEqual(messages(out), [
            "m.py:3:0: " + W3101.format("requests.get"),
            "m.py:9:0: " + W3101.format("api.post"),
            "m.py:12:0: " + W3101.format("get"),
        ])

    def test_positional_only_keywords(self):
        src = ("def f(a, b, /, c): ...\n"
               "f(a=1, b=2, c=3)\n"
               "f(1, 2, c=3)\n"
               "f(b=1, a=2, **{'c': 3})\n"
               "def g(a, /, **kw): ...\n"
               "g(a=1)\n"
               "class O:\n"
               "    def m(self, a, /): ...\n"
               "    @classmethod\n"
               "    def c(cls, a, /): ...\n"
               "obj = O()\n"
               "obj.m(a=1)\n"
               "O.m(obj, a=1)\n"
               "O.c(a=1)\n"
               "h = lambda a, /: a\n"
               "h(a=1)\n"
               "class K:\n"
               "    def __init__(self, a, /): ...\n"
               "K(a=1)\n")
        out, _, _ = run({"m.py": src}, "E3102")
        self.assertEqual(messages(out), [
            "m.py:2:0: " + E3102.format("f", "'a', 'b'"),
            "m.py:4:0: " + E3102.format("f", "'b', 'a'"),
            "m.py:12:0: " + E3102.format("obj.m", "'a'"),
            "m.py:13:0: " + E3102.format("O.m", "'a'"),
            "m.py:14:0: " + E3102.format("O.c", "'a'"),
        ])

    def test_timeout_comes_before_positional_only_on_one_call(self):
        files = dict(REQUESTS)
        files["requests/api.py"] += "def put(url, /, data=None, **kwargs):\n    return None\n"
        files["requests/__init__.py"] += "from .api import put\n"
        out, _, _ = run(dict(files, **{"m.py": "import requests\nrequests.put(url=1)\n"}),
                        "W3101,E3102", ["m.py"])
        self.assertEqual(messages(out), ["m.py:2:0: " + W3101.format("requests.put")])


if __name__ == "__main__":
    unittest.main()
