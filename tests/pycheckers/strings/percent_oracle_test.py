"""Differential of the `%` template checks against CPython's own `template % operand`.

Generated templates (conversion characters, flags, widths, `*`, `%%`, keys, bad
characters and truncations) meet tuple, dict, name and single literal operands.
Each pair is one line of one module; the test runs the pair in CPython and maps
its verdict to the messages the checker must give on that line:

  ValueError "unsupported format character" -> E1300, same character, hex and index
  ValueError "incomplete format" (key)      -> E1301
  TypeError  "not enough arguments"         -> E1306
  TypeError  "not all arguments converted"  -> E1305
  TypeError  "format requires a mapping"    -> E1303, with the literal's kind (for a list:
             the TypeError of indexing it with a str key)
  KeyError                                  -> E1304, for every key CPython asks for
                                               and the dict lacks, in that order

Differences that are the checker's own rules, not CPython's:
  - a bad template: the checker reads the whole template first, so a template that
    CPython rejects with any operand gives only E1300 or E1301, even where CPython
    would stop earlier at a missing argument;
  - no conversion at all: W1310 whatever the operand (CPython may accept it);
  - unused keys: W1301 for every dict key CPython never looked up;
  - argument types: E1307 follows the checker's own type table, so it is left out
    and pairs that CPython rejects for a type are not generated as comparisons;
  - a named template with a name operand is not checked (only literals are)."""
import pathlib
import random
import re
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import run  # noqa: E402
IDS = "E1300,E1301,E1302,E1303,E1304,E1305,E1306,W1300,W1301,W1310"
LINE = re.compile(r"^s\.py:(\d+):\d+: (\w\d{4}): (.*) \([a-z-]+\)$")
BAD_CHAR = re.compile(r"unsupported format character '.*' \((0x[0-9a-f]+)\) at index (\d+)$",
                      re.S)

PRELUDE = ["t0 = ()", "t1 = (65,)", "t2 = (65, 65)", "t3 = (65, 65, 65)"]
NAMES = {"t0": (), "t1": (65,), "t2": (65, 65), "t3": (65, 65, 65)}

# Every character the `%` operator accepts as a conversion, and some it rejects.
CONVERSIONS = "diouxXeEfFgGcrsa"
BAD = "yqkz!ÿ\u20ac\x01"
KEYS = ["a", "b", "", "a b", "p(q)"]


class Recording(dict):
    """A mapping that answers 65 for every key and remembers the keys asked for."""

    def __init__(self, *a):
        super().__init__(*a)
        self.asked = []

    def __getitem__(self, k):
        self.asked.append(k)
        return 65


def conversion(rng, keyed):
    spec = "%"
    if keyed:
        spec += "(" + rng.choice(KEYS) + ")"
    spec += "".join(rng.sample("#0- +", rng.randint(0, 2)))
    if rng.random() < 0.4:
        spec += "*" if not keyed and rng.random() < 0.5 else str(rng.randint(1, 9))
    if rng.random() < 0.3:
        spec += "." + ("*" if not keyed and rng.random() < 0.5 else str(rng.randint(0, 5)))
    if rng.random() < 0.15:
        spec += rng.choice("hlL")
    spec += rng.choice(BAD) if rng.random() < 0.08 else rng.choice(CONVERSIONS)
    return spec


def template(rng, keyed):
    parts = []
    for _ in range(rng.randint(0, 4)):
        r = rng.random()
        parts.append("%%" if r < 0.15 else " x" if r < 0.3 else conversion(rng, keyed))
    text = "".join(parts)
    if text and rng.random() < 0.12:
        text = text[:rng.randint(0, len(text) - 1)]
    return text


def parse_verdict(tmpl):
    """E1300 or E1301 when CPython rejects the template with any operand, else None."""
    try:
        tmpl % Recording() if "%(" in tmpl else tmpl % ((65,) * (3 * tmpl.count("%") + 1))
    except ValueError as e:
        m = BAD_CHAR.search(str(e))
        if m:
            ch = chr(int(m.group(1), 16))
            return [("E1300", f"Unsupported format character {ch!r} ({m.group(1)}) at index "
                               f"{m.group(2)}")]
        assert str(e).startswith("incomplete format"), e
        return [("E1301", "Format string ends in middle of conversion specifier")]
    except TypeError:
        pass
    return None


def keyed_verdict(tmpl, src, operand):
    if not isinstance(operand, dict):
        if src in NAMES:
            return []
        try:
            tmpl % operand
        except TypeError as e:
            # A list has __getitem__, so CPython takes it for a mapping and fails
            # at its first str key.
            assert "format requires a mapping" in str(e) or "indices must be" in str(e), e
            kind = {tuple: "Tuple", list: "List"}.get(type(operand), "Const")
            return [("E1303", f"Expected mapping for format string, not {kind}")]
        raise AssertionError("a mapping template accepted " + src)
    missing, have = [], dict(operand)
    while True:
        try:
            tmpl % have
            break
        except KeyError as e:
            missing.append(e.args[0])
            have[e.args[0]] = 65
    asked = Recording(have)
    tmpl % asked
    out = [("E1304", f"Missing key {k!r} in format string dictionary") for k in missing]
    out += [("W1301", f"Unused key {k!r} in format string dictionary")
            for k in operand if k not in asked.asked]
    return out


def positional_verdict(tmpl, operand):
    """The messages, or None when CPython rejects an argument's type."""
    try:
        tmpl % operand
    except TypeError as e:
        if "not enough arguments" in str(e):
            return [("E1306", "Not enough arguments for format string")]
        if "not all arguments converted" in str(e):
            return [("E1305", "Too many arguments for format string")]
        return None
    return []


POSITIONAL_OPERANDS = ["()", "(65,)", "(65, 65)", "(65, 65, 65)", "(65, 65, 65, 65)", "65",
                       "t0", "t1", "t2", "t3", "{'k': 65}"]
KEYED_OPERANDS = ["{}", "{'a': 65}", "{'a': 65, 'b': 65}", "{'': 65, 'z': 65}",
                  "{'a b': 65, 'a': 65, 'a': 65}", "(65,)", "65", "[65]", "t1"]


def cases(seed, count):
    rng = random.Random(seed)
    out = []
    while len(out) < count:
        keyed = rng.random() < 0.4
        tmpl = template(rng, keyed)
        src = rng.choice(KEYED_OPERANDS if keyed else POSITIONAL_OPERANDS)
        operand = NAMES.get(src) if src in NAMES else eval(src)
        expected = parse_verdict(tmpl)
        if expected is None:
            try:
                tmpl % Recording()
                named = "%(" in tmpl
            except TypeError:
                named = False
            has_conversion = named or parse_verdict_arg_count(tmpl) > 0
            if not has_conversion:
                expected = [("W1310", "Using formatting for a string that does not have any "
                                      "interpolated variables")]
            elif named:
                expected = keyed_verdict(tmpl, src, operand)
            else:
                expected = positional_verdict(tmpl, operand)
        if expected is None:
            continue
        out.append((tmpl, src, expected))
    return out


def parse_verdict_arg_count(tmpl):
    """The number of arguments CPython takes from a tuple for the template."""
    for n in range(0, 3 * tmpl.count("%") + 2):
        try:
            tmpl % ((65,) * n)
            return n
        except TypeError:
            continue
    raise AssertionError(tmpl)


class PercentDifferential(unittest.TestCase):
    def test_against_cpython(self):
        pairs = cases(20261216, 1500)
        lines = PRELUDE + [f"v = {tmpl!r} % {src}" for tmpl, src, _ in pairs]
        out, err, _ = run({"s.py": "\n".join(lines) + "\n"}, "--enable=" + IDS)
        self.assertEqual(err, "")
        got = {}
        for l in out.splitlines():
            m = LINE.match(l)
            if m:
                got.setdefault(int(m.group(1)), []).append((m.group(2), m.group(3)))
        bad = []
        for i, (tmpl, src, expected) in enumerate(pairs):
            line = len(PRELUDE) + 1 + i
            if got.get(line, []) != expected:
                bad.append(f"{tmpl!r} % {src}: expected {expected}, got {got.get(line, [])}")
        self.assertEqual(bad, [], "\n".join(bad[:40]))


if __name__ == "__main__":
    unittest.main()
