"""Whole runs over fixtures for the checks of call arguments: calls of request
functions without a timeout (W3101) and positional-only parameters passed by keyword
(E3102).  Each case is a small module and the exact report lines for the enabled ids."""
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import messages, run  # noqa: E402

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
        out, _, _ = run(dict(REQUESTS, **{"m.py": src}), "--enable=W3101", targets=["m.py"])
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
        out, _, _ = run({"m.py": src}, "--enable=E3102")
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
                        "--enable=W3101,E3102", targets=["m.py"])
        self.assertEqual(messages(out), ["m.py:2:0: " + W3101.format("requests.put")])


if __name__ == "__main__":
    unittest.main()
