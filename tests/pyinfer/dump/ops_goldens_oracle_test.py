"""The constants of the operator goldens against CPython: in every case folder
named ops_*, each dumped Name whose only value is a constant reads, in CPython, a
value of that type and text at that point of the module.

The module's top-level statements run one by one in one namespace (a statement
that raises is skipped, as inference skips it); a name is read just before the
statement that holds it."""
import ast
import os
import re
import unittest
import warnings

ROOT = os.path.join(os.environ["VEXORIN_SOURCE_DIR"], "tests", "pyinfer", "fixtures", "infer")
# Where inference keeps its own answer on purpose: (case, name) and why.
DELIBERATE = {
    ("ops_subscript", "first_dup"): "a dict literal's first matching key answers",
}
LINE = re.compile(r"^(\d+):(\d+):Name -> Const:([A-Za-z]+):(.*)$")


def dump_text(value):
    text = repr(value) if isinstance(value, (str, bytes)) else str(value)
    return text[:40]


def constant_lines(expected):
    for line in expected.splitlines():
        m = LINE.match(line)
        if m and " | " not in line:
            yield int(m.group(1)), int(m.group(2)), m.group(3), m.group(4)


def name_at(tree, lineno, col):
    for node in ast.walk(tree):
        if isinstance(node, ast.Name) and node.lineno == lineno and node.col_offset == col:
            return node.id
    return None


class OperatorGoldensAgainstCPython(unittest.TestCase):
    def test_constants(self):
        warnings.simplefilter("ignore")
        cases = sorted(d for d in os.listdir(ROOT) if d.startswith("ops_"))
        self.assertTrue(cases)
        checked = 0
        for case in cases:
            with open(os.path.join(ROOT, case, "m.py"), encoding="utf-8") as f:
                source = f.read()
            with open(os.path.join(ROOT, case, "expected.out"), encoding="utf-8") as f:
                expected = f.read()
            tree = ast.parse(source)
            wanted = {}
            for lineno, col, type_name, text in constant_lines(expected):
                wanted.setdefault(lineno, []).append((col, type_name, text))
            namespace = {}
            for stmt in tree.body:
                for lineno in range(stmt.lineno, stmt.end_lineno + 1):
                    for col, type_name, text in wanted.get(lineno, []):
                        name = name_at(stmt, lineno, col)
                        if name is None or name not in namespace or (case, name) in DELIBERATE:
                            continue
                        with self.subTest(case=case, line=lineno, name=name):
                            value = namespace[name]
                            self.assertEqual(type(value).__name__, type_name)
                            self.assertEqual(dump_text(value), text)
                            checked += 1
                try:
                    exec(compile(ast.Module([stmt], []), "m.py", "exec"), namespace)
                except Exception:
                    pass
        self.assertGreater(checked, 0)


if __name__ == "__main__":
    unittest.main()
