"""Developer traces during a lint run: the report holds standard output for the whole
run, so a trace written from the checking worker must reach standard error without
touching standard output.  Each switch gives its lines, and the report and exit code
are those of the same run without it."""
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
from harness import Project  # noqa: E402

SOURCE = '''"""Fixture."""
import abc


class Meta(type):
    def hello(cls):
        return cls


class Base(abc.ABC, metaclass=Meta):
    x = 1

    @abc.abstractmethod
    def run(self):
        pass


class Child(Base):
    def more(self):
        return super().x


print(Child.x, Child.hello(), Child())
'''

# (switch, value, lines the run writes to standard error)
CASES = [
    ("VEXORIN_TRACE_INFER", "1", [
        "GETATTR a.Child .x cc=true",
        "MLA a.Child .hello",
        "GAFM self=a.Child (ModId(2),NodeId(26)) meta=a.Meta (ModId(2),NodeId(4))"
        " implicit=(ModId(0),NodeId(8)) .hello",
    ]),
    ("VEXORIN_DBG_MRO", "Child", ['MROIB a.Child ib=["a.Base"]']),
    ("VEXORIN_DBG_INFBASES", "Child", [
        "  [base node cached at (base,None,None,None)? true]",
        "INFBASE a.Child base#0 -> last=Node(a.Base) (nvals=1) ni_before=0 ni_after=0",
    ]),
    ("VEXORIN_DBG_UNIMPL", "Child",
     ['UNIMPL a.Child mro=["a.Child", "a.Base", "abc.ABC", "builtins.object"]']),
]


class TraceLinesDuringLint(unittest.TestCase):
    def test_each_switch(self):
        with Project({"a.py": SOURCE}, "--persistent=n", timeout=120) as p:
            plain_out, _, plain_rc = p.run("a.py")
            for switch, value, lines in CASES:
                with self.subTest(switch=switch):
                    out, err, rc = p.run("a.py", **{switch: value})
                    self.assertEqual((rc, out), (plain_rc, plain_out))
                    err = err.splitlines()
                    for line in lines:
                        self.assertIn(line, err)


if __name__ == "__main__":
    unittest.main()
