"""Operators over constants against CPython's eval, through --dump-infer.

Every binary operator meets every ordered pair of a set of constants (bools, small,
negative and big ints, floats with their zeros, infinities and NaN, complex
numbers, str, bytes and tuples), once as `left OP right` and once as an augmented
assignment; every unary operator meets every constant.  Each row must show
CPython's value, or Uninferable where CPython raises, or Uninferable where the
constant arithmetic gives up by design (`refused`, the README's list)."""
import pathlib
import sys
import unittest
import warnings

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import Project  # noqa: E402

INT64 = 2**63
INT128 = 2**127
OPERANDS = [
    "True", "False",
    "0", "1", "7", "-1", "-4", "100001",
    str(2**64 + 1), str(-2**64), str(2**128 + 3), str(-2**128 - 1),
    "0.0", "-0.0", "2.5", "-1.5", "1e308", "1e999", "-1e999", "(1e999 - 1e999)",
    "0j", "1j", "(1+2j)",
    "'ab'", "b'x'", "(1, 2)", "()",
]
BINARY = ["+", "-", "*", "/", "//", "%", "**", "<<", ">>", "&", "|", "^", "@"]
UNARY = ["+", "-", "~", "not "]


def is_int(v):
    return type(v) in (bool, int)


def is_real(v):
    return type(v) in (bool, int, float)


def too_costly(a, op, b):
    """CPython would build an int of millions of digits or exhaust memory (and the
    fold refuses such an exponent or count): such a row may only be Uninferable."""
    if not (is_int(a) and is_int(b)):
        return False
    return (op == "**" and abs(a) > 1 and b > 100000) or (op == "<<" and a != 0 and b > 10**6)


def refused(a, op, b, value):
    """Where the constant arithmetic gives up by design although CPython computes."""
    if not is_int(a) or not is_int(b):
        return op == "**" and is_real(b) and b > 100000
    outside_128 = any(not -INT128 <= x < INT128 for x in (a, b, value))
    if op in ("*", "//", "%", "&", "|", "^", "<<", ">>") and outside_128:
        return True
    if op == "**" and b > 100000:
        return True
    if op == "**" and b >= 0 and not -INT64 <= a < INT64 and not -INT128 <= value < INT128:
        return True
    return op in ("<<", ">>") and b > 10000


def refused_unary(op, a):
    if op == "~" and is_int(a):
        return not -INT64 <= a < INT64
    return op in ("+", "-") and type(a) is complex


def dump_text(value):
    """The dump's text of a value CPython computed."""
    if type(value) is tuple:
        return "Tuple:%d" % len(value)
    text = repr(value) if isinstance(value, (str, bytes)) else str(value)
    # The dump signs an imaginary part "-" only below zero: (-0+0j) for repr's (-0-0j).
    if type(value) is complex and text.endswith("-0j)") and value.imag == 0:
        text = text[:-4] + "+0j)"
    return "Const:%s:%s" % (type(value).__name__, text[:40])


RAISES = object()


def cpython(expr, costly=False):
    """CPython's value, or RAISES."""
    if costly:
        return RAISES
    try:
        return eval(expr)
    except Exception:
        return RAISES


class Rows:
    """Module lines whose last line reads a name; the dump line of that name is
    the row's answer."""

    def __init__(self):
        self.lines, self.rows = [], []

    def add(self, statements, name, expr, value, may_refuse):
        self.lines.extend(statements)
        self.lines.append(name)
        want = None if value is RAISES else dump_text(value)
        self.rows.append((len(self.lines), expr, want, want is not None and may_refuse))


def build_rows():
    rows = Rows()
    values = {text: eval(text) for text in OPERANDS}
    pairs = ((l, o, r) for o in BINARY for l in OPERANDS for r in OPERANDS)
    for i, (left, op, right) in enumerate(pairs):
        a, b = values[left], values[right]
        if op == "%" and isinstance(a, (str, bytes)):
            continue  # a template: printf-style formatting has tests of its own
        expr = "(%s) %s (%s)" % (left, op, right)
        value = cpython(expr, too_costly(a, op, b))
        may_refuse = value is not RAISES and refused(a, op, b, value)
        rows.add(["v%d = %s" % (i, expr)], "v%d" % i, expr, value, may_refuse)
        rows.add(["a%d = %s" % (i, left), "a%d %s= %s" % (i, op, right)], "a%d" % i,
                 "x = %s; x %s= %s" % (left, op, right), value, may_refuse)
    for i, (op, operand) in enumerate((o, t) for o in UNARY for t in OPERANDS):
        expr = "%s(%s)" % (op, operand)
        rows.add(["u%d = %s" % (i, expr)], "u%d" % i, expr, cpython(expr),
                 refused_unary(op.strip(), values[operand]))
    return rows


def dump_answers(source):
    """Line number -> what --dump-infer gives for the Name at column 0 of that line."""
    files = {"ops.py": source, "t.jsonl": '{"name": "ops", "path": "ops.py"}\n'}
    with Project(files, timeout=600) as p:
        out, err, rc = p.run("--dump-infer", "t.jsonl")
    assert rc == 0, err
    answers = {}
    for line in out.splitlines():
        head, sep, field = line.partition(" -> ")
        parts = head.split(":")
        if sep and len(parts) == 3 and parts[1] == "0" and parts[2] == "Name":
            answers[int(parts[0])] = field
    return answers


class ConstantOperatorsAgainstCPython(unittest.TestCase):
    def test_every_operator_over_every_constant_pair(self):
        warnings.simplefilter("ignore")
        sys.set_int_max_str_digits(0)
        rows = build_rows()
        answers = dump_answers("\n".join(rows.lines) + "\n")
        wrong = []
        for line, expr, want, may_refuse in rows.rows:
            got = answers.get(line)
            if got == (want or "U") or (got == "U" and may_refuse):
                continue
            wrong.append("%-60s CPython %-30s vexorin %s" % (expr, want or "raises", got))
        self.assertEqual(wrong, [], "\n" + "\n".join(wrong))


if __name__ == "__main__":
    unittest.main()
