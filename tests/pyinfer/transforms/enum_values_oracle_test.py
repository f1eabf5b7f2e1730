"""Enum members against CPython: for generated enums whose members are single
targets with distinct constant values, --dump-infer of E.M.value and E.M.name
gives the values CPython's enum gives.  And the trace line of each member class's
new parent."""
import json
import pathlib
import re
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import Project, pyenv_probe  # noqa: E402

# Pairwise unequal (equal values would make aliases), so every name is a member.
VALUES = ["0", "-7", "100000000000000000000", "'a'", "'caf\\xe9'", "''", "'\\u2028'", "2.5", "1e100",
          "0.1", "True", "None", "0x10", "'q\"uote'"]


def dump_module(source, **switches):
    """(standard output, standard error, exit code) of --dump-infer over module m."""
    files = {"m.py": source, "targets.jsonl": json.dumps({"name": "m", "path": "m.py"}) + "\n"}
    with Project(files, timeout=300) as p:
        return p.run("--persistent=n", "--dump-infer", "targets.jsonl",
                     VEXORIN_PYENV_JSON=pyenv_probe(), **switches)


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
        out, err, rc = dump_module(source)
        self.assertEqual(rc, 0, err)
        got = {}
        for line in out.splitlines():
            parts = line.split(":", 3)
            if len(parts) == 4 and parts[1] == "0" and parts[2].startswith("Attribute ->"):
                got.setdefault(int(parts[0]), parts[2][len("Attribute -> "):] + ":" + parts[3])
        actual = [got.get(first_line + i, "<no line>") for i in range(len(probes))]
        rows = [f"{p}: got {a} want {e}" for p, a, e in zip(probes, actual, expected) if a != e]
        self.assertEqual(rows, [])



class ReparentTrace(unittest.TestCase):
    def test_each_member_class_names_its_target_parent(self):
        source = "from enum import Enum\nclass Color(Enum):\n    RED = 1\n    A, B = 2, 3\n"
        _, err, rc = dump_module(source, VEXORIN_TRACE_INFER="")
        self.assertEqual(rc, 0, err[-2000:])
        lines = [l for l in err.splitlines() if l.startswith("REPARENT fake ")]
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
