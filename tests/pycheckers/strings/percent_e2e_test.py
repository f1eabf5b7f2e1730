"""Whole runs over fixtures for the string checker's `%` templates, its strip calls
on str and bytes objects and its f-strings without replacement fields.  Each run
enables only the ids under test, so other checkers leave the report unchanged."""
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import messages, run  # noqa: E402


PERCENT_IDS = "E1300,E1301,E1302,E1303,E1304,E1305,E1306,E1307,W1300,W1301,W1310"


def percent_report(cases, prelude=""):
    """Runs one module with a `%` operation per line; the messages by line."""
    lines = prelude.splitlines()
    src = "\n".join(lines + [c for c, _ in cases]) + "\n"
    out, err, _ = run({"s.py": src}, "--enable=" + PERCENT_IDS)
    assert err == "", err
    got = {}
    for l in messages(out):
        line, rest = l.split(":", 2)[1:]
        got.setdefault(int(line), []).append(rest.split(": ", 2)[2].rsplit(" (", 1)[0])
    return [got.get(len(lines) + 1 + i, []) for i in range(len(cases))]


class PercentTemplates(unittest.TestCase):
    def test_table(self):
        few = "Not enough arguments for format string"
        many = "Too many arguments for format string"
        plain = "Using formatting for a string that does not have any interpolated variables"
        cases = [
            ('"%s %s" % (1,)', [few]),
            ('"%s" % (1, 2)', [many]),
            ('"%s" % ()', [few]),
            ('"%y" % 1', ["Unsupported format character 'y' (0x79) at index 1"]),
            ('"\u00e9 %\u20ac" % (1, 2, 3)',
             ["Unsupported format character '\u20ac' (0x20ac) at index 3"]),
            ('"%s %" % ()', ["Format string ends in middle of conversion specifier"]),
            ('"%(a" % {}', ["Format string ends in middle of conversion specifier"]),
            ('"abc" % (1, 2)', [plain]),
            ('"%%" % x', [plain]),
            ('"%(a)s %s" % {"a": 1}',
             ["Mixing named and unnamed conversion specifiers in format string"]),
            ('"%(a)*d" % {"a": 1}',
             ["Mixing named and unnamed conversion specifiers in format string"]),
            # A mapping is needed: literals of these kinds are reported, others not.
            ('"%(a)s" % [1]', ["Expected mapping for format string, not List"]),
            ('"%(a)s" % (1,)', ["Expected mapping for format string, not Tuple"]),
            ('"%(a)s" % 1', ["Expected mapping for format string, not Const"]),
            ('"%(a)s" % (lambda: 1)', ["Expected mapping for format string, not Lambda"]),
            ('"%(a)s" % [i for i in x]', ["Expected mapping for format string, not ListComp"]),
            ('"%(a)s" % {i for i in x}', ["Expected mapping for format string, not SetComp"]),
            ('"%(a)s" % (i for i in x)',
             ["Expected mapping for format string, not GeneratorExp"]),
            ('"%(a)s" % {1}', []),
            ('"%(a)s" % {i: i for i in x}', []),
            ('"%(a)s" % x', []),
            ('"%(a)s" % f()', []),
            # Dictionary keys.
            ('"%(a)s" % {"a": 1, "b": 2}', ["Unused key 'b' in format string dictionary"]),
            ('"%(a)s" % {1: 2}', ["Format string dictionary key should be a string, not 1",
                                  "Missing key 'a' in format string dictionary"]),
            ('"%(a)s" % {**x}', []),
            ('"%(a)s %(b)s" % {**x, "c": 1}', ["Unused key 'c' in format string dictionary"]),
            ('"%(b)s %(a)s %(b)d" % {"z": 1, "z": 2}',
             ["Missing key 'b' in format string dictionary",
              "Missing key 'a' in format string dictionary",
              "Unused key 'z' in format string dictionary"]),
            ('"%(a)d %(b)s" % {"b": 1, "a": "x", 1: 2, "c": 3}',
             ["Format string dictionary key should be a string, not 1",
              "Unused key 'c' in format string dictionary",
              "Argument 'builtins.str' does not match format type 'd'"]),
            ('"%(a)d %(a)s" % {"a": "x"}', []),
            ('"%(a)s %(a)d" % {"a": "x"}',
             ["Argument 'builtins.str' does not match format type 'd'"]),
            ('"%(a)s" % {"a": 1, "\\ud800": 2}',
             ["Unused key '\\ud800' in format string dictionary"]),
            # Argument types, paired with the conversions by position.
            ('"%d" % "x"', ["Argument 'builtins.str' does not match format type 'd'"]),
            ('"%s" % "x"', []),
            ('"%d" % 1.5', []),
            ('"%c" % 1.5', ["Argument 'builtins.float' does not match format type 'c'"]),
            ('"%c %x" % ("x", 1)', []),
            ('"%x" % (1.5,)', ["Argument 'builtins.float' does not match format type 'x'"]),
            ('"%d" % [1]', ["Argument 'builtins.list' does not match format type 'd'"]),
            ('"%d" % {"a": 1}', ["Argument 'builtins.dict' does not match format type 'd'"]),
            ('"%d" % (len,)', []),
            ('"%*d" % (1, 2)', []),
            ('"%*d" % (1, "x")', []),
            ('"%*d" % ("x", 1)', ["Argument 'builtins.str' does not match format type 'd'"]),
            ('"%s %d %d" % ("x", "y")',
             [few, "Argument 'builtins.str' does not match format type 'd'"]),
            ('"%d" % (1, "x")', [many]),
            # Names: through their one value.
            ('"%s %s" % t', [few]),
            ('"%c" % c', ["Argument 'builtins.float' does not match format type 'c'"]),
            ('"%s %s" % lst', []),
            ('"%s %s" % x', []),
            # Only str literals on the left are templates.
            ('b"%y" % 1', []),
            ('f"{x}%y" % 1', []),
            ('tmpl % 1', []),
            ('"%y" + x', []),
        ]
        prelude = "t = (1,)\nc = 1.5\nlst = [1]\ntmpl = '%y'\n"
        got = percent_report(cases, prelude)
        for (src, expected), messages_of_line in zip(cases, got):
            self.assertEqual(messages_of_line, expected, src)

    def test_key_text_is_str_of_the_constant(self):
        # Python's str() of each literal, as the bad-key message names it.
        keys = ["1", "0x10", "10000000000000000000000", "1_000", "1.5", "1e100", "1e-7",
                "0.1", "1e400", "1j", "2.5j", "0j", "1e-5j", "1e400j", "True", "False",
                "None", "...", "b''", "b'\\t'", "b\"'\"", "b'\"'", "b'a\\'b\"'",
                "b'\\x00\\xff\\\\'", "b'\\r\\n\\x7f'"]
        cases = [(f'"%(a)s" % {{{k}: 1, "a": 1}}', None) for k in keys]
        got = percent_report(cases)
        for key, messages_of_line in zip(keys, got):
            self.assertEqual(messages_of_line,
                             [f"Format string dictionary key should be a string, not "
                              f"{str(eval(key))}"], key)

    def test_message_position_and_exit_code(self):
        out, _, rc = run({"s.py": "x = 1\nif x:\n    y = (x, '%s %s' % (x,))\n"},
                         "--enable=" + PERCENT_IDS)
        self.assertEqual(messages(out), [
            "s.py:3:12: E1306: Not enough arguments for format string (too-few-format-args)"])
        self.assertEqual(rc, 2)


class StrMethodCalls(unittest.TestCase):
    def test_strip_arguments(self):
        src = ('"abc".strip("xx")\n'
               '"abc".strip("xy")\n'
               '"abc".lstrip()\n'
               'b"abc".strip(b"xx")\n'
               's = "abc"\n'
               's.rstrip("aba")\n'
               'strip = "a".lstrip\n'
               'strip("\u00e9\u00e9")\n'
               '"abc".strip(chars="xx")\n'
               '"abc".strip(1)\n')
        out, err, rc = run({"s.py": src}, "--enable=E1310")
        self.assertEqual(err, "")
        self.assertEqual(messages(out), [
            "s.py:1:0: E1310: Suspicious argument in str.strip call (bad-str-strip-call)",
            "s.py:6:0: E1310: Suspicious argument in str.rstrip call (bad-str-strip-call)",
            "s.py:8:0: E1310: Suspicious argument in str.lstrip call (bad-str-strip-call)"])
        self.assertEqual(rc, 2)


class FStrings(unittest.TestCase):
    def test_without_interpolation(self):
        src = ('x = 1\n'
               'a = f"abc"\n'
               'b = f"{x}"\n'
               'c = f"{x:>10}"\n'
               'd = f"{x:{5}}"\n'
               'e = f"a" "b"\n'
               'g = f"{{}}"\n')
        out, _, rc = run({"s.py": src}, "--enable=W1309")
        msg = "Using an f-string that does not have any interpolated variables"
        self.assertEqual(messages(out), [
            f"s.py:2:4: W1309: {msg} (f-string-without-interpolation)",
            f"s.py:6:4: W1309: {msg} (f-string-without-interpolation)",
            f"s.py:7:4: W1309: {msg} (f-string-without-interpolation)"])
        self.assertEqual(rc, 4)


if __name__ == "__main__":
    unittest.main()
