"""Whole runs over str.format calls: the template against the call's arguments
(W1302-W1305, W1308, W1310, E1305, E1306) and the attribute and index steps of its
fields (W1306, W1307).  Each table row is a snippet whose expected messages are given
by line within the snippet; the rows are joined into one module and run once."""
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import run  # noqa: E402

ARGUMENT_IDS = "W1302,W1303,W1304,W1305,W1308,W1310,E1305,E1306"
ACCESS_IDS = "W1306,W1307"

E1305 = "E1305: Too many arguments for format string (too-many-format-args)"
E1306 = "E1306: Not enough arguments for format string (too-few-format-args)"
W1302 = "W1302: Invalid format string (bad-format-string)"
W1305 = ("W1305: Format string contains both automatic field numbering and manual field "
         "specification (format-combined-specification)")
W1310 = ("W1310: Using formatting for a string that does not have any interpolated "
         "variables (format-string-without-interpolation)")


def w1303(name):
    return f"W1303: Missing keyword argument {name!r} for format string (missing-format-argument-key)"


def w1304(name):
    return f"W1304: Unused format argument {name!r} (unused-format-string-argument)"


def w1308(name):
    return (f"W1308: Duplicate string formatting argument {name!r}, consider passing as "
            "named argument (duplicate-string-formatting-argument)")


def w1306(attr, path):
    return f"W1306: Missing format attribute {attr!r} in format specifier {path!r} (missing-format-attribute)"


def w1307(key, path):
    return f"W1307: Using invalid lookup key {key} in format specifier {path!r} (invalid-format-index)"


def run_table(test, rows, ids):
    """Rows are (snippet, [(line in snippet, column, message)]); a snippet holds whole
    statements at module level."""
    source, expected, line = [], [], 1
    for snippet, messages in rows:
        lines = snippet.splitlines()
        expected += [f"m.py:{line + rel - 1}:{col}: {text}" for rel, col, text in messages]
        source += lines
        line += len(lines)
    out, err, _ = run({"m.py": "\n".join(source) + "\n"}, "--enable=" + ids)
    test.assertEqual(err, "")
    body = "".join(l + "\n" for l in expected)
    test.assertEqual(out, "************* Module m\n" + body if body else "")


class ArgumentChecks(unittest.TestCase):
    def test_counts_and_numbering(self):
        run_table(self, [
            ('"{} {}".format(1)', [(1, 0, E1306)]),
            ('"{}".format(1, 2)', [(1, 0, E1305)]),
            ('"{0} {1}".format(1)', [(1, 0, E1306)]),
            ('"{0} {0}".format(1)', []),
            ('"{0} {1}".format(1, 2, 3)', [(1, 0, E1305)]),
            # Mixed numbering ends the check, even before a repeated variable.
            ('"{} {0}".format(x, x)', [(1, 0, W1305)]),
            ('"{0[0]} {}".format(x, y)', [(1, 0, W1305)]),
            ('"abc".format()', [(1, 0, W1310)]),
            ('"abc".format(1, 2)', [(1, 0, W1310)]),
            ('"{{}}".format(1)', [(1, 0, W1310)]),
            ('"{".format(1)', [(1, 0, W1302)]),
            # The template's parser knows no conversion characters: only format() does.
            ('"{0!x}".format(1)', []),
            ('"{0!rr}".format(1)', [(1, 0, W1302)]),
            ('"}".format(x, x)', [(1, 0, W1302)]),
            ('"{:{}}".format(1, 2)', []),
            ('"{:{}}".format(1)', [(1, 0, E1306)]),
            # Indented calls report at their own column.
            ('if x:\n    "{}".format()', [(2, 4, E1306)]),
        ], ARGUMENT_IDS)

    def test_keyword_fields(self):
        run_table(self, [
            ('"{a}".format(b=1)', [(1, 0, w1303("a")), (1, 0, w1304("b"))]),
            ('"{a} {b}".format(c=1, d=2)',
             [(1, 0, w1303("a")), (1, 0, w1303("b")), (1, 0, w1304("c")), (1, 0, w1304("d"))]),
            ('"{a}".format(1, a=1)', [(1, 0, W1310)]),
            ('"{a} {}".format(1, a=1)', []),
            ('"{a} {}".format(1, 2, a=1)', [(1, 0, E1305)]),
            ('"{a} {} {}".format(1, a=1)', [(1, 0, E1306)]),
            ('"{a} {0}".format(a=1)', [(1, 0, E1306)]),
            ('"{a.real} {a[0]}".format(a=1)', []),
            # Without keyword arguments and without an empty key, the count is not checked.
            ('"{a} {0}".format()', [(1, 0, w1303("a"))]),
            ('"{a}".format(1, 2)', [(1, 0, w1303("a"))]),
            # An empty key before an index reads the next automatic argument.
            ('"{[0]}".format([1])', []),
            ('"{[0]}".format()', [(1, 0, E1306)]),
            ('"{[0]} {}".format([1], 2)', []),
            ('"{[0]} {}".format([1])', [(1, 0, E1306)]),
        ], ARGUMENT_IDS)

    def test_duplicate_variables(self):
        run_table(self, [
            ('"{} {}".format(x, x)', [(1, 0, w1308("x"))]),
            ('"{} {} {}".format(x, x, x)', [(1, 0, w1308("x"))]),
            ('"{} {} {} {}".format(y, x, x, y)', [(1, 0, w1308("y")), (1, 0, w1308("x"))]),
            ('"{} {}".format(x, y)', []),
            ('"{} {}".format(x.a, x.a)', []),
            ('"{0} {0}".format(x, x)', [(1, 0, E1305), (1, 0, w1308("x"))]),
        ], ARGUMENT_IDS)

    def test_what_is_not_checked(self):
        run_table(self, [
            ('"{} {}".format(*x)', []),
            ('"{} {} {}".format(x, x, *y)', []),
            ('"{a}".format(**x)', []),
            ('"{a} {b}".format(x, x, **y)', []),
            # A template held in a variable whose format is called directly.
            ('t = "{} {}"\nt.format(1)', []),
            ('b"{} {}".format(1)', []),
            ('x.format(1)', []),
            # A format method taken from a literal and called through a name.
            ('f = "{} {}".format\nf(1)', [(2, 0, E1306)]),
            ('g = "abc".format\ng()', [(2, 0, W1310)]),
        ], ARGUMENT_IDS)


class AccessChecks(unittest.TestCase):
    def test_attributes(self):
        run_table(self, [
            ('"{0.foo}".format(1)', [(1, 0, w1306("foo", "0.foo"))]),
            ('"{0.real}".format(1)', []),
            ('"{0.upper}".format("s")', []),
            ('"{0.append}".format([])', []),
            ('"{0.nope}".format([])', [(1, 0, w1306("nope", "0.nope"))]),
            ('"{a.foo}".format(a=2)', [(1, 0, w1306("foo", "a.foo"))]),
            # Only the first failing step of a field; later fields are checked.
            ('"{0.foo.bar} {0.baz}".format(1)',
             [(1, 0, w1306("foo", "0.foo")), (1, 0, w1306("baz", "0.baz"))]),
            ('class A:\n    x = 1\n"{0.x} {0.y}".format(A())', [(3, 0, w1306("y", "0.y"))]),
            ('class G:\n    def __getattr__(self, n):\n        return 1\n"{a.b}".format(a=G())',
             []),
            ('class H:\n    def __getattribute__(self, n):\n        return 1\n'
             '"{a.b}".format(a=H())', []),
            ('class I(G):\n    pass\n"{a.b}".format(a=I())', []),
            ('class J:\n    pass\n"{a.b}".format(a=J())', [(3, 0, w1306("b", "a.b"))]),
        ], ACCESS_IDS)

    def test_indexes(self):
        run_table(self, [
            ('"{0[0]}".format([1])', []),
            ('"{0[5]}".format([1])', [(1, 0, w1307("5", "0[5]"))]),
            ('"{[0]}".format([1])', []),
            ('"{[5]}".format([1])', [(1, 0, w1307("5", "0[5]"))]),
            ('"{0[a]}".format({"a": 1})', []),
            ('"{0[a]}".format({"b": 1})', [(1, 0, w1307("'a'", "0['a']"))]),
            ("\"{0['a']}\".format({})", [(1, 0, w1307("\"'a'\"", "0[\"'a'\"]"))]),
            ('"{0[a]}".format([1])', [(1, 0, w1307("'a'", "0['a']"))]),
            ('"{0[0]}".format(1)', [(1, 0, w1307("0", "0[0]"))]),
            ('"{0[0][0]}".format([[1]])', []),
            ('"{0[0][1]}".format([[1]])', [(1, 0, w1307("1", "0[0][1]"))]),
            ('"{0[0].foo}".format([1])', [(1, 0, w1306("foo", "0[0].foo"))]),
            ('"{0[1]}".format("a")', [(1, 0, w1307("1", "0[1]"))]),
            ('"{0[0]}".format("a")', []),
            ('class K:\n    def __getitem__(self, i):\n        return i\n"{0[9]}".format(K())',
             []),
        ], ACCESS_IDS)

    def test_fields_that_end_quietly(self):
        run_table(self, [
            ('def f(*args, **kwargs):\n    "{0.x}".format(args)\n    "{a.x}".format(a=kwargs)',
             []),
            ('def g(p):\n    "{0.x}".format(p)', []),
            ('"{a.foo} {b}".format(b=1)', []),
            ('"{9.foo}".format(1)', []),
            ('"{0.foo}".format(unknown)', []),
            ('"{0}".format(1)', []),
        ], ACCESS_IDS)


if __name__ == "__main__":
    unittest.main()
