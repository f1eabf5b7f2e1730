"""The class-attribute trace: with VEXORIN_TRACE_INFER set, each class attribute
inferred writes one IGA-ATTRS line to standard error, naming the class, the
attribute and the entries left after the same-scope rule (a base class's
definitions of a name the class defines itself are dropped)."""
import json
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import Project  # noqa: E402

SOURCE = """class A:
    def m(self):
        pass

    def only(self):
        pass


class B(A):
    def m(self):
        pass


B.m
B.only
"""


class AttributeTrace(unittest.TestCase):
    def test_lines(self):
        probe = json.dumps({"sys_path": [], "builtin": ["sys", "builtins"], "stdlib": [],
                            "ext_suffixes": []})
        files = {"m.py": SOURCE, "targets.jsonl": json.dumps({"name": "m", "path": "m.py"}) + "\n"}
        with Project(files, timeout=120) as p:
            _, err, rc = p.run("--persistent=n", "--dump-infer", "targets.jsonl",
                               VEXORIN_PYENV_JSON=probe, VEXORIN_TRACE_INFER="1")
        self.assertEqual(rc, 0, err)
        lines = [l for l in err.splitlines() if l.startswith("IGA-ATTRS ")]
        self.assertIn("IGA-ATTRS m.B .m = [N:m.B.m]", lines)
        self.assertIn("IGA-ATTRS m.B .only = [N:m.A.only]", lines)


if __name__ == "__main__":
    unittest.main()
