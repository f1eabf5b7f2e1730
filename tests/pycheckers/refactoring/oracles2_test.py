"""CPython decides the suggestions of the boolean and call checks: every suggestion
vexorin makes over generated expressions must evaluate like the code it replaces,
for every binding of the expression's names to a small domain."""
import ast
import itertools
import pathlib
import sys
import unittest
import warnings

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import run  # noqa: E402

DOMAIN = [0, 1, 2, -1, "", "a", "b", None, [], [1]]
INTS_AND_STRS = [0, 1, 2, -1, "", "a", "b"]


def lint(source, ids):
    """The reported (line, message text) pairs of one file."""
    out, err, _ = run({"gen.py": source}, "--enable=" + ids, "-j", "1")
    assert err == "", err
    found = []
    for line in out.splitlines()[1:]:
        where, msgid, rest = line.split(": ", 2)
        found.append((int(where.split(":")[1]), msgid, rest.rsplit(" (", 1)[0]))
    return found


def outcome(expr, env):
    """The value of the expression, or the type of the exception it raises."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        try:
            return ("value", eval(expr, {}, dict(env)))
        except Exception as e:  # the replaced code must fail the same way
            return ("raises", type(e))


def truth(expr, env):
    kind, v = outcome(expr, env)
    return (kind, bool(v)) if kind == "value" else (kind, v)


def between(text, head, tail):
    assert text.startswith(head) and text.endswith(tail), text
    return text[len(head):len(text) - len(tail)]


def bindings(names, domain):
    for values in itertools.product(domain, repeat=len(names)):
        yield dict(zip(names, values))


class MembershipSuggestion(unittest.TestCase):
    def test_in_tuple_evaluates_like_the_comparisons(self):
        operands = ["x", "y", "1", "'a'", "None"]
        exprs = []
        for op, join in (("==", " or "), ("!=", " and ")):
            for n in (2, 3):
                for pairs in itertools.product(itertools.product(operands, repeat=2), repeat=n):
                    # Kept as the checker has it: a name compared with itself leaves
                    # itself out of the values, which then say something else.
                    if any(l == r for l, r in pairs):
                        continue
                    exprs.append(join.join(f"{l} {op} {r}" for l, r in pairs))
        source = "def f(x, y):\n" + "".join(f"    r = {e}\n" for e in exprs)
        reported = {line: text for line, msgid, text in lint(source, "R1714")}
        self.assertGreater(len(reported), 100)
        for line, text in reported.items():
            expr = exprs[line - 2]
            suggestion = between(text, "Consider merging these comparisons with 'in' by using '",
                                 "'. Use a set instead if elements are hashable.")
            for env in bindings(["x", "y"], DOMAIN):
                self.assertEqual(truth(suggestion, env), truth(expr, env), (expr, suggestion, env))


class ConditionReduction(unittest.TestCase):
    def test_reduced_condition_parses_and_keeps_the_truth(self):
        atoms = ["x", "y", "True", "False", "0", "1", "''", "'a'", "[]", "None"]
        inner = [f"({a} {op} {b})" for a in atoms[:6] for b in atoms for op in ("and", "or")]
        exprs = [f"{a} {op} {b}" for a in atoms for b in atoms for op in ("and", "or")]
        exprs += [f"{a} {op} {b}" for a in inner[::3] for b in atoms for op in ("and", "or")]
        exprs += [f"{a} or {b} and {c}" for a, b, c in itertools.product(atoms[:5], repeat=3)]
        source = "def f(x, y):\n" + "".join(f"    if {e}:\n        pass\n" for e in exprs)
        found = lint(source, "R1726,R1727")
        self.assertGreater(len(found), 100)
        seen = set()
        for line, msgid, text in found:
            expr = exprs[(line - 2) // 2]
            if msgid == "R1726":
                reduced = between(text.rsplit(' may be simplified to "', 1)[1], "", '"')
            else:
                reduced = between(text.rsplit(" will always evaluate to '", 1)[1], "", "'")
                self.assertNotIn("x", reduced)  # an operand that names nothing
            seen.add(msgid)
            ast.parse(reduced, mode="eval")
            for env in bindings(["x", "y"], DOMAIN):
                self.assertEqual(truth(reduced, env), truth(expr, env), (expr, reduced, env))
        self.assertEqual(seen, {"R1726", "R1727"})


class NegationSuggestion(unittest.TestCase):
    def test_suggestion_equals_the_negation(self):
        ops = ["<", "<=", ">", ">=", "==", "!=", "in", "is"]
        values = ["1", "2", "'a'", "'ab'"]
        cases = [(a, op, b) for op in ops for a in values for b in values]
        lines = []
        for i, (a, op, b) in enumerate(cases):
            lines += [f"def case{i}():", f"    a = {a}", f"    b = {b}",
                      f"    return not a {op} b", ""]
        found = lint("\n".join(lines) + "\n", "C0117")
        self.assertEqual(len(found), len(cases))
        for line, msgid, text in found:
            a, op, b = cases[(line - 4) // 5]
            suggestion = between(text, f'Consider changing "not a {op} b" to "', '"')
            env = {"a": eval(a), "b": eval(b)}
            self.assertEqual(outcome(suggestion, env), outcome(f"not a {op} b", env),
                             (a, op, b, suggestion))


class ImplicitBooleanessSuggestion(unittest.TestCase):
    # Named rule: the suggestion holds for a Name operand only; other operands are
    # not parenthesised.
    def test_suggestion_has_the_truth_of_the_comparison(self):
        cases = []
        for const, domain, ids in (("0", [0, 1, -1, 2], "C1805"), ("''", ["", "a"], "C1804")):
            for op in ("==", "!=", "is", "is not"):
                for cmp in (f"x {op} {const}", f"{const} {op} x"):
                    cases.append((cmp, domain))
        shapes = ["if {}:\n        pass", "r = {}", "if y or {}:\n        pass",
                  "while not {}:\n        break", "r = [y for y in z if {}]"]
        body, where = [], {}
        for cmp, domain in cases:
            for shape in shapes:
                where[len(body) + 2] = (cmp, domain)
                body += ("    " + shape.format(cmp)).split("\n")
        found = lint("def f(x, y, z):\n" + "\n".join(body) + "\n", "C1804,C1805")
        self.assertEqual(len(found), len(cases) * len(shapes))
        for line, msgid, text in found:
            cmp, domain = where[line]
            suggestion = text.split('" can be simplified to "', 1)[1].split('", if it is', 1)[0]
            for x in domain:
                self.assertEqual(truth(suggestion, {"x": x}), truth(cmp, {"x": x}),
                                 (cmp, suggestion, x))


class DictLiteralSuggestion(unittest.TestCase):
    # Named rule: a ** mapping that repeats a keyword makes the call raise.
    def test_suggestion_evaluates_to_the_dict(self):
        keywords = ["a=1", "b='x'", "c=[1]", "**e", "**g"]
        calls = [f"dict({', '.join(p)})" for n in range(1, 4)
                 for p in itertools.permutations(keywords, n)]
        source = "def f(e, g):\n" + "".join(f"    r = {c}\n" for c in calls)
        found = lint(source, "R1735")
        self.assertEqual(len(found), len(calls))
        mappings = [{}, {"z": 1}, {"a": 2}, {"b": 3, "y": 4}]
        for line, msgid, text in found:
            call = calls[line - 2]
            suggestion = between(text, "Consider using '", "' instead of a call to 'dict'.")
            for e, g in itertools.product(mappings, repeat=2):
                env = {"e": e, "g": g}
                expected = outcome(call, env)
                if expected[0] == "raises":
                    continue
                self.assertEqual(outcome(suggestion, env), expected, (call, suggestion, env))


if __name__ == "__main__":
    unittest.main()
