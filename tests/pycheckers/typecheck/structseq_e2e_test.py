"""The named tuples of the C modules (sys.version_info, sys.flags, ...) are instances of
their own classes, not tuples: nothing reports their fields missing, while plain tuples
and the module itself are still checked.  CPython decides which accesses work."""
import json
import os
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import QUIET, Project, messages, run  # noqa: E402

HEADER = "import sys\nfrom sys import flags as f\nimport sys as s\n"
NAMESPACE = {"sys": sys, "f": sys.flags, "s": sys}
# (owner expression, attribute): fields and methods of the named tuples, then plain
# tuples and the module, which stay checked.
ACCESSES = (
    ("sys.version_info", "major"), ("sys.version_info", "releaselevel"),
    ("sys.version_info", "count"), ("sys.flags", "optimize"), ("f", "safe_path"),
    ("s.float_info", "max"), ("sys.float_info", "epsilon"), ("sys.int_info", "bits_per_digit"),
    ("sys.hash_info", "width"), ("sys.thread_info", "name"), ("sys.version_info", "n_fields"),
    ("(3, 12)", "major"), ("sys.builtin_module_names", "name"), ("sys", "flagz"),
)


def expected_no_member(line, owner, attr):
    """The report line for OWNER.ATTR printed at LINE, or None when CPython finds it."""
    value = eval(owner, NAMESPACE)
    if hasattr(value, attr):
        return None
    what = "Module 'sys'" if value is sys else f"Instance of '{type(value).__name__}'"
    hint = "; maybe 'flags'?" if (value, attr) == (sys, "flagz") else ""
    return f"s.py:{line}:6: E1101: {what} has no '{attr}' member{hint} (no-member)"


class NamedTuplesOfCModules(unittest.TestCase):
    def report(self, source, enable):
        out, err, rc = run({"s.py": source}, "--enable=" + enable, timeout=120)
        self.assertEqual(err, "")
        return messages(out), rc

    def test_fields_are_not_missing_members(self):
        body = "".join(f"print({owner}.{attr})\n" for owner, attr in ACCESSES)
        first = HEADER.count("\n") + 1
        expected = [expected_no_member(first + i, owner, attr)
                    for i, (owner, attr) in enumerate(ACCESSES)]
        expected = [line for line in expected if line]
        self.assertEqual(len(expected), 3)
        self.assertEqual(self.report(HEADER + body, "E1101"), (expected, 2))

    def test_format_fields_of_a_named_tuple(self):
        source = ("import sys\nprint('{0.major}.{0.minor}'.format(sys.version_info))\n"
                  "print('{0.major}'.format((3, 12)))\n")
        lines, _ = self.report(source, "W1306")
        self.assertEqual(lines, ["s.py:3:6: W1306: Missing format attribute 'major' in format "
                                 "specifier '0.major' (missing-format-attribute)"])

    def test_dump_does_not_make_them_tuples(self):
        with Project({"s.py": "import sys\nsys.version_info\nsys.path\n",
                      "t.jsonl": json.dumps({"name": "s", "path": "s.py"}) + "\n"},
                     timeout=120) as p:
            out, err, rc = p.run(*QUIET, "--dump-infer", os.path.join(p.dir, "t.jsonl"))
        self.assertEqual((err, rc), ("", 0))
        lines = out.splitlines()
        self.assertIn("2:0:Attribute -> U", lines)
        self.assertTrue(any(line.startswith("3:0:Attribute -> List") for line in lines), lines)


if __name__ == "__main__":
    unittest.main()
