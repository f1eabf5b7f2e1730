"""Enum members against CPython: for generated enums whose members are single
targets with distinct constant values, --dump-infer of E.M.value and E.M.name
gives the values CPython's enum gives.  And the trace line of each member class's
new parent."""
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

BIN = os.environ["VEXORIN_BIN"]

# Pairwise unequal (equal values would make aliases), so every name is a member.
VALUES = ["0", "-7", "100000000000000000000", "'a'", "'caf\\xe9'", "''", "'\\u2028'", "2.5", "1e100",
          "0.1", "True", "None", "0x10", "'q\"uote'"]


def probe_json():
    code = ("import json, sys\nprint(json.dumps({'sys_path': sys.path, 'builtin': list(sys.builtin_module_names),"
            " 'stdlib': sorted(sys.stdlib_module_names), 'ext_suffixes': []}))")
    return subprocess.run([sys.executable, "-I", "-c", code], capture_output=True, text=True, check=True).stdout.strip()


def generate():
    lines = ["from enum import Enum", ""]
    values = VALUES
    enums = []
    for e in range(4):
        members = []
        lines.append(f"class E{e}(Enum):")
        for k in range(len(values) - e):
            name = ("M" if k % 2 else "m") + str(k)
            lines.append(f"    {name} = {values[(k + e) % len(values)]}")
            members.append(name)
        enums.append((f"E{e}", members))
    lines.append("")
    probes = []
    for enum_name, members in enums:
        for member in members:
            for attr in ("value", "name"):
                probes.append(f"{enum_name}.{member}.{attr}")
    first_probe = len(lines) + 1
    lines.extend(probes)
    return "\n".join(lines) + "\n", probes, first_probe


def dump_text(value):
    return f"Const:{type(value).__name__}:{value!r}"


class EnumValuesOracle(unittest.TestCase):
    def test_member_values_and_names(self):
        source, probes, first_line = generate()
        namespace = {}
        exec(compile(source, "m.py", "exec"), namespace)
        expected = [dump_text(eval(p, namespace)) for p in probes]
        with tempfile.TemporaryDirectory() as case:
            with open(os.path.join(case, "m.py"), "w", encoding="utf-8") as f:
                f.write(source)
            with open(os.path.join(case, "targets.jsonl"), "w") as f:
                f.write(json.dumps({"name": "m", "path": "m.py"}) + "\n")
            env = {k: v for k, v in os.environ.items() if not k.startswith("VEXORIN_") or k == "VEXORIN_PYTHON"}
            env.update(VEXORIN_PYENV_JSON=probe_json(), HOME=case, TEVLORHOME=os.path.join(case, ".stats"))
            p = subprocess.run([BIN, "--persistent=n", "--dump-infer", "targets.jsonl"], cwd=case,
                               capture_output=True, env=env, timeout=300)
        self.assertEqual(p.returncode, 0, p.stderr.decode())
        got = {}
        for line in p.stdout.decode().splitlines():
            parts = line.split(":", 3)
            if len(parts) == 4 and parts[1] == "0" and parts[2].startswith("Attribute ->"):
                got.setdefault(int(parts[0]), parts[2][len("Attribute -> "):] + ":" + parts[3])
        actual = [got.get(first_line + i, "<no line>") for i in range(len(probes))]
        rows = [f"{p}: got {a} want {e}" for p, a, e in zip(probes, actual, expected) if a != e]
        self.assertEqual(rows, [])



class ReparentTrace(unittest.TestCase):
    def test_each_member_class_names_its_target_parent(self):
        source = "from enum import Enum\nclass Color(Enum):\n    RED = 1\n    A, B = 2, 3\n"
        with tempfile.TemporaryDirectory() as case:
            with open(os.path.join(case, "m.py"), "w", encoding="utf-8") as f:
                f.write(source)
            with open(os.path.join(case, "targets.jsonl"), "w") as f:
                f.write(json.dumps({"name": "m", "path": "m.py"}) + "\n")
            env = {k: v for k, v in os.environ.items() if not k.startswith("VEXORIN_") or k == "VEXORIN_PYTHON"}
            env.update(VEXORIN_PYENV_JSON=probe_json(), VEXORIN_TRACE_INFER="", HOME=case,
                       TEVLORHOME=os.path.join(case, ".stats"))
            p = subprocess.run([BIN, "--persistent=n", "--dump-infer", "targets.jsonl"], cwd=case,
                               capture_output=True, env=env, timeout=300)
        self.assertEqual(p.returncode, 0, p.stderr.decode()[-2000:])
        lines = [l for l in p.stderr.decode().splitlines() if l.startswith("REPARENT fake ")]
        # The Assign holds RED; the tuple holds A and B, so both name one parent.
        pattern = re.compile(r"^REPARENT fake (\w+) -> GNode \{ m: ModId\((\d+)\), n: NodeId(\(\d+\)) \}$")
        parsed = [pattern.match(l) for l in lines]
        self.assertTrue(all(parsed), lines)
        names = [m.group(1) for m in parsed if m]
        self.assertEqual([n for n in names if n in ("RED", "A", "B")], ["RED", "A", "B", "A", "B"])
        parents = [m.group(2) + m.group(3) for m in parsed if m and m.group(1) in ("RED", "A", "B")]
        self.assertEqual(len(set(parents[1:])), 1)
        self.assertNotEqual(parents[0], parents[1])


if __name__ == "__main__":
    unittest.main()
