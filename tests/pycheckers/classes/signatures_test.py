"""The special-method signature check against CPython: generated parameter lists
(ordinary parameters, defaults, `*args`) for names that CPython calls with a fixed
number of arguments.  A list is compatible when `inspect.signature(f).bind` accepts
the arguments CPython passes; vexorin must report E0302 exactly for the others."""
import inspect
import pathlib
import re
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import run  # noqa: E402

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
        out, _, _ = run({"sigs.py": "\n".join(lines)}, "--enable=E0302")
        reported = {int(m.group(1)) for line in out.splitlines()
                    if (m := REPORT.match(line))}
        self.assertTrue(reported)
        for name, params, passed, line in cases:
            with self.subTest(method=name, params=params):
                self.assertEqual(line in reported, not compatible(params, passed))


if __name__ == "__main__":
    unittest.main()
