"""The interpreter judges the suggestions of the loop and split checks: a suggested
split gives the same piece as the original expression, a suggested loop variable
holds the element that the index lookup fetches, and a suggested call builds the
same value as the comprehension it replaces."""
import itertools
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import run  # noqa: E402


def lint(source, ids):
    out, err, _ = run({"case.py": source}, "--enable=" + ids, "-j", "1")
    assert err == "", err
    return out.splitlines()[1:]


def reports(source, ids, head, tail):
    """(line, column, text between head and tail) of every message."""
    found = []
    for line in lint(source, ids):
        where, rest = line.split(": ", 1)
        _, row, col = where.split(":")
        text = rest.split(head, 1)[1].rsplit(tail, 1)[0]
        found.append((int(row), int(col), text))
    return found


STRINGS = ["", "a", "a,b", ",a,,b,", "a, b, c", "::x::", "a::b:c", "no sep here"]
SEPARATORS = [",", "::", ":", ", ", "x"]


class MaxsplitSuggestions(unittest.TestCase):
    def test_suggested_split_gives_the_same_piece(self):
        cases = []
        for n, (text, sep, method, index, form) in enumerate(itertools.product(
                STRINGS, SEPARATORS, ["split", "rsplit"], ["0", "-1"],
                ["pos", "kw", "unpacked"])):
            arg = {"pos": "sep_%d" % n, "kw": "sep=sep_%d" % n,
                   "unpacked": "**{'sep': %r}" % sep}[form]
            cases.append(("line_%d" % n, text, "sep_%d" % n, sep,
                          "line_%d.%s(%s)[%s]" % (n, method, arg, index)))
        lines = []
        for name, text, sep_name, sep, expr in cases:
            lines.append("%s = %r; %s = %r; _ = %s" % (name, text, sep_name, sep, expr))
        source = "\n".join(lines) + "\n"
        found = reports(source, "C0207", "Use ", " instead")
        self.assertEqual([row for row, _, _ in found], list(range(1, len(cases) + 1)))
        namespace = {}
        exec(source, namespace)
        for row, _, suggestion in found:
            expr = cases[row - 1][4]
            with self.subTest(expression=expr, suggestion=suggestion):
                self.assertEqual(eval(suggestion, namespace), eval(expr, namespace))


# Statements of a loop body over `seq` (or `d`): the lookup, a rebinding of the value
# variable, a conditional and a nested loop around the lookup, and a write that ends
# the check.
LIST_BODY = {
    "lookup": ["probe(seq[i])"],
    "rebind": ["x = -1"],
    "if": ["if i % 2:", "    probe(seq[i])"],
    "nested": ["for _ in range(2):", "    probe(seq[i])"],
    "nested_rebind": ["for _ in range(2):", "    probe(seq[i])", "    x = -1"],
    "write": ["seq[i] = x + 1"],
}
DICT_BODY = {
    "lookup": ["probe(d[k])"],
    "rebind": ["v = -1"],
    "nested": ["while not done():", "    probe(d[k])"],
    "nested_rebind": ["for _ in range(2):", "    probe(d[k])", "    v = -1"],
    "write": ["d[k] = v + 1"],
}
ITEM_BODY = {
    "lookup": ["probe(d[item[0]])"],
    "nested": ["for _ in range(2):", "    probe(d[item[0]])"],
    "write": ["d[item[0]] = 0"],
}
# The dict loops read a module-level dict (a parameter would not be known as one),
# filled anew before each case.
HEADERS = {
    "R1736": ("seq", "for i, x in enumerate(seq):", LIST_BODY),
    "R1733": ("", "for k, v in d.items():", DICT_BODY),
    "R1733 item": ("", "for item in d.items():", ITEM_BODY),
}


def loop_cases(param, header, pool):
    for size in (1, 2, 3):
        for names in itertools.product(sorted(pool), repeat=size):
            body = [ln for name in names for ln in pool[name]]
            yield names, param, header, body


def stale_name_allowed(ids, names):
    """The value variable may differ from the element only where the body binds it
    again: after the lookup in a loop that comes back to the lookup, or, for dict
    lookups (only the key variable is tested for a later binding), anywhere before
    the lookup."""
    if "nested_rebind" in names:
        return True
    if ids != "R1733" or "rebind" not in names:
        return False
    return any(name in ("lookup", "nested") for name in names[names.index("rebind"):])


class IndexLookupSuggestions(unittest.TestCase):
    def test_suggested_name_holds_the_looked_up_element(self):
        cases, lines = [], ["d = {'a': 1}"]
        for ids, (param, header, pool) in HEADERS.items():
            for names, param, header, body in loop_cases(param, header, pool):
                start = len(lines) + 1
                lines.append("def case_%d(%s):" % (len(cases), param))
                lines.append("    " + header)
                lines.extend("        " + ln for ln in body)
                cases.append((ids, names, start, len(lines)))
        source = "\n".join(lines) + "\n"
        found = reports(source, "R1733,R1736", "use '", "' instead")
        self.assertTrue(found)
        checked = source.splitlines()
        for row, col, name in found:
            text = checked[row - 1]
            probe = text.index("probe(", col - len("probe("))
            checked[row - 1] = text[:probe] + "check(%s, " % name + text[probe + len("probe("):]
        failures = []

        def check(name_value, element):
            if name_value != element:
                failures.append(current[0])

        namespace = {"probe": lambda e: None, "check": check,
                     "done": itertools.cycle([False, True]).__next__}
        exec("\n".join(checked) + "\n", namespace)
        current = [None]
        for n, (ids, names, start, end) in enumerate(cases):
            current[0] = n
            if ids == "R1736":
                namespace["case_%d" % n]([3, 1, 4, 1, 5])
            else:
                namespace["d"] = {"a": 1, "b": 2, "c": 3}
                namespace["case_%d" % n]()
        self.assertTrue(failures)
        for n in sorted(set(failures)):
            ids, names, start, end = cases[n]
            with self.subTest(check=ids, body=names):
                self.assertTrue(stale_name_allowed(ids, names))


ITERABLES = ["[3, 1, 3]", "(2, 2, 5)", "{7, 8}", "'abca'", "range(4)", "[]",
             "{'a': 1, 'b': 2}"]
PAIRS = ["[(1, 2), (3, 4), (1, 5)]", "((0, 'x'),)", "{(1, 2)}", "[]",
         "list(zip('ab', 'cd'))"]


class ComprehensionSuggestions(unittest.TestCase):
    def test_suggested_call_builds_the_comprehension(self):
        cases = []
        for n, it in enumerate(ITERABLES):
            cases.append(("it_%d" % n, it, "[x for x in it_%d]" % n))
            cases.append(("it_%d" % n, it, "{x for x in it_%d}" % n))
        for n, it in enumerate(PAIRS):
            cases.append(("pairs_%d" % n, it, "[(a, b) for a, b in pairs_%d]" % n))
            cases.append(("pairs_%d" % n, it, "{(a, b) for (a, b) in pairs_%d}" % n))
            cases.append(("pairs_%d" % n, it, "{a: b for a, b in pairs_%d}" % n))
            cases.append(("pairs_%d" % n, it, "{a: b for a, b in dict(pairs_%d).items()}" % n))
            cases.append(("pairs_%d" % n, it, "[x for x in pairs_%d]" % n))
        cases.append(("d", "{'a': 1, 'b': 2}", "{k: v for k, v in d.items()}"))
        source = "".join("%s = %s; r_%d = %s\n" % (name, it, n, comp)
                         for n, (name, it, comp) in enumerate(cases))
        found = reports(source, "R1721", "comprehension, use ", " instead.")
        self.assertEqual([row for row, _, _ in found], list(range(1, len(cases) + 1)))
        namespace = {}
        exec(source, namespace)
        for row, _, suggestion in found:
            with self.subTest(comprehension=cases[row - 1][2], suggestion=suggestion):
                self.assertEqual(eval(suggestion, namespace), namespace["r_%d" % (row - 1)])


if __name__ == "__main__":
    unittest.main()
