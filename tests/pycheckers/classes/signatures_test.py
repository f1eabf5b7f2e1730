"""The special-method signature check against CPython: generated parameter lists
(ordinary parameters, defaults, `*args`) for names that CPython calls with a fixed
number of arguments.  A list is compatible when `inspect.signature(f).bind` accepts
the arguments CPython passes; vexorin must report E0302 exactly for the others."""
import inspect
import os
import re
import subprocess
import tempfile
import unittest

BIN = os.environ["VEXORIN_BIN"]
# name -> the number of arguments CPython passes besides the instance
NAMES = {"__len__": 0, "__eq__": 1, "__getitem__": 1, "__setitem__": 2, "__get__": 2,
         "__exit__": 3}
REPORT = re.compile(r"^\S+?:(\d+):\d+: E0302: ")


def parameter_lists():
    for count in range(5):
        for defaults in range(count + 1):
            for star in (False, True):
                names = [f"a{i}" for i in range(count)]
                params = ["self"] + [n + ("=None" if i >= count - defaults else "")
                                     for i, n in enumerate(names)]
                if star:
                    params.append("*args")
                yield ", ".join(params)


def compatible(params, passed):
    namespace = {}
    exec(f"def f({params}):\n    pass\n", namespace)
    try:
        inspect.signature(namespace["f"]).bind(None, *range(passed))
    except TypeError:
        return False
    return True


class SpecialSignatures(unittest.TestCase):
    def test_reports_what_cpython_cannot_bind(self):
        cases, lines = [], []
        for name, passed in NAMES.items():
            for params in parameter_lists():
                cases.append((name, params, passed, len(lines) + 2))
                lines += [f"class K{len(cases)}:", f"    def {name}({params}):",
                          "        pass", ""]
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "sigs.py"), "w") as f:
                f.write("\n".join(lines))
            p = subprocess.run([BIN, "--persistent=n", "--score=n", "--disable=all",
                                "--enable=E0302", "sigs.py"], cwd=d, capture_output=True,
                               env=dict(os.environ, TEVLORHOME=os.path.join(d, "home")))
        reported = {int(m.group(1)) for line in p.stdout.decode().splitlines()
                    if (m := REPORT.match(line))}
        self.assertTrue(reported)
        for name, params, passed, line in cases:
            with self.subTest(method=name, params=params):
                self.assertEqual(line in reported, not compatible(params, passed))


if __name__ == "__main__":
    unittest.main()
