"""Whole runs over fixtures that the tree-only basic checks report on: statements
outside their function or loop, starred assignments, doubled signs, unbound nonlocal
names, returns shadowed by a finally clause, self-assignments and names bound twice.
Each run enables only the group's messages, so later checkers leave it unchanged."""
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import report, run  # noqa: E402

STATEMENT_IDS = "E0103,E0104,E0105,E0107,E0112,E0113,E0114,E0117,W0134,W0136,W0137"
ASSIGNMENT_IDS = "W0127,W0128"


class StatementErrors(unittest.TestCase):
    def test_outside_function_and_loop(self):
        src = ("return 1\n"
               "class A:\n"
               "    x = yield\n"
               "    return 2\n"
               "f = lambda: (yield)\n"
               "for i in x:\n"
               "    pass\n"
               "else:\n"
               "    break\n"
               "for i in x:\n"
               "    pass\n"
               "else:\n"
               "    if i:\n"
               "        break\n"
               "while x:\n"
               "    def g():\n"
               "        continue\n")
        out, err, rc = run({"s.py": src}, "--enable=" + STATEMENT_IDS)
        self.assertEqual(err, "")
        self.assertEqual(out, report(
            "s",
            "s.py:1:0: E0104: Return outside function (return-outside-function)",
            "s.py:3:8: E0105: Yield outside function (yield-outside-function)",
            "s.py:4:4: E0104: Return outside function (return-outside-function)",
            "s.py:9:4: E0103: 'break' not properly in loop (not-in-loop)",
            "s.py:17:8: E0103: 'continue' not properly in loop (not-in-loop)"))
        self.assertEqual(rc, 2)

    def test_finally_clauses(self):
        src = ("while x:\n"
               "    try:\n"
               "        pass\n"
               "    finally:\n"
               "        continue\n"
               "try:\n"
               "    pass\n"
               "finally:\n"
               "    continue\n"
               "def f():\n"
               "    try:\n"
               "        pass\n"
               "    finally:\n"
               "        try:\n"
               "            pass\n"
               "        finally:\n"
               "            return 1\n")
        out, _, rc = run({"fin.py": src}, "--enable=" + STATEMENT_IDS)
        self.assertEqual(out, report(
            "fin",
            "fin.py:5:8: W0136: 'continue' discouraged inside 'finally' clause (continue-in-finally)",
            "fin.py:9:4: W0136: 'continue' discouraged inside 'finally' clause (continue-in-finally)",
            "fin.py:9:4: E0103: 'continue' not properly in loop (not-in-loop)",
            "fin.py:17:12: W0134: 'return' shadowed by the 'finally' clause. (return-in-finally)",
            "fin.py:17:12: W0134: 'return' shadowed by the 'finally' clause. (return-in-finally)"))
        self.assertEqual(rc, 2 | 4)

    def test_stars_signs_and_nonlocal(self):
        src = ("*a, *b = c\n"
               "(a, (*b, *c)), *d = e\n"
               "(*a, (x, y)), *b = c\n"
               "[*a, *b] = c\n"
               "x = *a, *b = c\n"
               "*a = b\n"
               "a = *b\n"
               "a = [*b], f(*b), (*b,)\n"
               "z = --x, ++x, -+x, - -x, not not x\n"
               "def f():\n"
               "    x = 1\n"
               "    def g():\n"
               "        nonlocal x, y\n"
               "class C:\n"
               "    y = 1\n"
               "    def m(self):\n"
               "        nonlocal y\n")
        out, _, _ = run({"st.py": src}, "--enable=" + STATEMENT_IDS)
        self.assertEqual(out, report(
            "st",
            "st.py:1:0: E0112: More than one starred expression in assignment (too-many-star-expressions)",
            "st.py:2:0: E0112: More than one starred expression in assignment (too-many-star-expressions)",
            "st.py:6:0: E0113: Starred assignment target must be in a list or tuple (invalid-star-assignment-target)",
            "st.py:7:4: E0114: Can use starred expression only in assignment target (star-needs-assignment-target)",
            "st.py:9:4: E0107: Use of the non-existent -- operator (nonexistent-operator)",
            "st.py:9:9: E0107: Use of the non-existent ++ operator (nonexistent-operator)",
            "st.py:13:8: E0117: nonlocal name y found without binding (nonlocal-without-binding)"))


class AssignmentWarnings(unittest.TestCase):
    def test_self_assignment(self):
        src = ("x = x\n"
               "a, b = a, b\n"
               "a, b = b, a\n"
               "a, b = a, c\n"
               "a, = a\n"
               "a = b = a\n"
               "a, b = c, d = a, b\n"
               "x = (x)\n"
               "x.y = x.y\n"
               "x[0] = x[0]\n"
               "def f(y):\n"
               "    y = y\n"
               "class K:\n"
               "    x = x\n"
               "class L:\n"
               "    from m import z\n"
               "    z = z\n")
        out, _, rc = run({"sa.py": src}, "--enable=" + ASSIGNMENT_IDS)
        msg = "W0127: Assigning the same variable '{}' to itself (self-assigning-variable)"
        self.assertEqual(out, report(
            "sa",
            "sa.py:1:0: " + msg.format("x"),
            "sa.py:2:0: " + msg.format("a"),
            "sa.py:2:3: " + msg.format("b"),
            "sa.py:4:0: " + msg.format("a"),
            "sa.py:8:0: " + msg.format("x"),
            "sa.py:12:4: " + msg.format("y")))
        self.assertEqual(rc, 4)

    def test_redeclared_names(self):
        src = ("a, a = 1, 2\n"
               "a, b, a, b, b = t\n"
               "(a, a), b = t\n"
               "a, (b, b), a = t\n"
               "_, _ = t\n"
               "__, __ = t\n"
               "a, a, _x = t\n"
               "a, a, *a = t\n"
               "a, (b, _x), a = t\n"
               "x = y = (a, a)\n"
               "a, a = b, b = t\n"
               "[a, a] = t\n"
               "for k, k in pairs:\n"
               "    pass\n"
               "async def f():\n"
               "    async for k, k in pairs:\n"
               "        pass\n")
        out, _, _ = run({"rd.py": src}, "--enable=" + ASSIGNMENT_IDS)
        msg = "W0128: Redeclared variable '{}' in assignment (redeclared-assigned-name)"
        self.assertEqual(out, report(
            "rd",
            "rd.py:1:0: " + msg.format("a"),
            "rd.py:2:0: " + msg.format("b"),
            "rd.py:2:0: " + msg.format("a"),
            "rd.py:3:0: " + msg.format("a"),
            "rd.py:4:3: " + msg.format("b"),
            "rd.py:4:0: " + msg.format("a"),
            "rd.py:8:0: " + msg.format("a"),
            "rd.py:9:0: " + msg.format("a"),
            "rd.py:11:0: " + msg.format("a"),
            "rd.py:11:7: " + msg.format("b"),
            "rd.py:13:4: " + msg.format("k")))

    def test_messages_of_one_node_come_in_hook_order(self):
        out, _, _ = run({"o.py": "a, a, *b, *c = x\n"}, "--enable=W0128,E0112")
        self.assertEqual(out, report(
            "o",
            "o.py:1:0: W0128: Redeclared variable 'a' in assignment (redeclared-assigned-name)",
            "o.py:1:0: E0112: More than one starred expression in assignment (too-many-star-expressions)"))


class Gates(unittest.TestCase):
    SRC = ("def f():\n"
           "    try:\n"
           "        pass\n"
           "    finally:\n"
           "        return 1  # tevlor: disable=W0134\n")

    def test_an_open_gate_runs_the_hook_of_a_disabled_message(self):
        # W0127 opens the gate of the finally check, whose record reaches the sink and
        # uses the suppression.
        out, _, _ = run({"g.py": self.SRC}, "--enable=W0127,I0021")
        self.assertEqual(out, "")

    def test_a_closed_gate_leaves_the_suppression_useless(self):
        out, _, _ = run({"g.py": self.SRC}, "--enable=E0104,I0021")
        self.assertEqual(out, report(
            "g", "g.py:5:0: I0021: Useless suppression of 'return-in-finally' (useless-suppression)"))


if __name__ == "__main__":
    unittest.main()
