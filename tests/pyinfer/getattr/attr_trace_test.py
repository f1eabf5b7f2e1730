"""The class-attribute trace: with VEXORIN_TRACE_INFER set, each class attribute
inferred writes one IGA-ATTRS line to standard error, naming the class, the
attribute and the entries left after the same-scope rule (a base class's
definitions of a name the class defines itself are dropped)."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

BIN = os.environ["VEXORIN_BIN"]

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
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "m.py"), "w") as f:
                f.write(SOURCE)
            with open(os.path.join(d, "targets.jsonl"), "w") as f:
                f.write(json.dumps({"name": "m", "path": "m.py"}) + "\n")
            probe = json.dumps({"sys_path": [], "builtin": ["sys", "builtins"], "stdlib": [],
                                "ext_suffixes": []})
            env = {k: v for k, v in os.environ.items() if not k.startswith("VEXORIN_")}
            env.update(VEXORIN_PYTHON=os.environ.get("VEXORIN_PYTHON", sys.executable),
                       VEXORIN_PYENV_JSON=probe, VEXORIN_TRACE_INFER="1", HOME=d,
                       TEVLORHOME=os.path.join(d, ".stats"))
            p = subprocess.run([BIN, "--persistent=n", "--dump-infer", "targets.jsonl"], cwd=d,
                               capture_output=True, env=env, timeout=120)
            self.assertEqual(p.returncode, 0, p.stderr.decode())
            lines = [l for l in p.stderr.decode().splitlines() if l.startswith("IGA-ATTRS ")]
            self.assertIn("IGA-ATTRS m.B .m = [N:m.B.m]", lines)
            self.assertIn("IGA-ATTRS m.B .only = [N:m.A.only]", lines)


if __name__ == "__main__":
    unittest.main()
