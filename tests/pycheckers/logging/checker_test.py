"""Whole runs of the logging checker with only its messages enabled: how a log call
is recognised (a name bound by `import logging`, a logger subclass, loggers that
do not count), each kind of format argument, the valid-formats text by the enabled
messages, and CPython oracles for the argument counts of %-templates and for the
character, code point and index of an unsupported conversion."""
import pathlib
import re
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import message_lines  # noqa: E402

IDS = "W1201,W1202,W1203,E1200,E1201,E1205,E1206"


LAZY = "W1201: Use lazy % formatting in logging functions (logging-not-lazy)"
FORMAT = "W1202: Use lazy % formatting in logging functions (logging-format-interpolation)"
FSTRING = "W1203: Use lazy % formatting in logging functions (logging-fstring-interpolation)"
MANY = "E1205: Too many arguments for logging format string (logging-too-many-args)"
FEW = "E1206: Not enough arguments for logging format string (logging-too-few-args)"
TRUNCATED = ("E1201: Logging format string ends in middle of conversion specifier "
             "(logging-format-truncated)")


class LoggingCalls(unittest.TestCase):
    def test_table(self):
        head = "import logging\nprefix = 'p'\nn = 3\nx = 1\n"
        cases = [
            ("logging.info('%s' % x)", [LAZY]),
            ("logging.info('a' + 'b')", []),
            ("logging.info('a' + 'b' + 'c' + x)", [LAZY]),
            ("logging.info(prefix + x)", [LAZY]),
            ("logging.info(1 + 2)", []),
            ("logging.info('{} items'.format(n))", [(13, FORMAT)]),
            ("logging.info('{:>5}'.format(n))", []),
            ("logging.info(f'{x}')", [FSTRING]),
            ("logging.info(f'100% {x}')", [FSTRING]),
            ("logging.info(f'%s {x}')", []),
            ("logging.info('%s %s', x)", [FEW]),
            ("logging.info('%s', x, x)", [MANY]),
            ("logging.info('%s')", [FEW]),
            ("logging.info('%(a)s', x, x)", []),
            ("logging.info('%y', x)", ["E1200: Unsupported logging format character 'y' (0x79) "
                                       "at index 1 (logging-unsupported-format)"]),
            ("logging.info('%y')", []),
            ("logging.info('50%')", [TRUNCATED]),
            ("logging.info('50%', x)", [TRUNCATED]),
            ("logging.info(42, x)", [MANY]),
            ("logging.info(None)", []),
            ("logging.log(10, '%d', n)", []),
            ("logging.log(10, '%d')", [FEW]),
            ("logging.log(10)", []),
            ("logging.info(*x)", []),
            ("logging.info('%s', **x)", []),
            ("logging.info()", []),
            ("logging.info(msg='%s')", []),
            ("logging.getLogger('a').info('%s')", [FEW]),
            ("logging.getLogger('%s')", []),
            ("logging.LoggerAdapter(None, {}).info('%s')", []),
            ("logging.info('%s %*d', 1, 2)", [FEW]),
            ("logging.info(b'%s %s', 1)", [FEW]),
        ]
        for line_src, expected in cases:
            with self.subTest(src=line_src):
                out = message_lines(head + line_src + "\n", IDS)[0]
                self.assertEqual(out, [f"s.py:5:{e[0]}: {e[1]}" if isinstance(e, tuple)
                                       else f"s.py:5:0: {e}" for e in expected])

    def test_recognition(self):
        src = ("import logging as log\nimport logging.handlers\n"
               "from logging import info\n"
               "class Mine(logging.Logger):\n    pass\n"
               "log.info('%s')\n"
               "info('%d' % 1)\n"
               "Mine('m').warning('%s')\n"
               "import logging\n"
               "logging.warning('%s')\n")
        self.assertEqual(message_lines(src, IDS)[0],
                         [f"s.py:6:0: {FEW}", f"s.py:8:0: {FEW}", f"s.py:10:0: {FEW}"])

    def test_valid_formats_text(self):
        # The text names the styles whose own messages are off.
        src = "import logging\nx = 1\nlogging.info('%s' % x)\nlogging.info('{}'.format(x))\n" \
              "logging.info(f'{x}')\n"
        lazy = "Use lazy % formatting in logging functions"
        cases = [
            ("W1201,W1202,W1203", [f"s.py:3:0: W1201: {lazy} (logging-not-lazy)",
                                   f"s.py:4:13: W1202: {lazy} (logging-format-interpolation)",
                                   f"s.py:5:0: W1203: {lazy} (logging-fstring-interpolation)"]),
            ("W1201", ["s.py:3:0: W1201: Use lazy % or .format() formatting in logging functions "
                       "(logging-not-lazy)"]),
            ("W1202", ["s.py:4:13: W1202: Use lazy % or % formatting in logging functions "
                       "(logging-format-interpolation)"]),
            ("W1203", ["s.py:5:0: W1203: Use lazy % or .format() or % formatting in logging "
                       "functions (logging-fstring-interpolation)"]),
        ]
        for ids, expected in cases:
            with self.subTest(ids=ids):
                self.assertEqual(message_lines(src, ids)[0], expected)

    def test_long_concatenation(self):
        chain = " + ".join(["'a'"] * 300)
        self.assertEqual(message_lines(f"import logging\nlogging.info({chain})\n", IDS)[0], [])

    def test_counts_against_cpython(self):
        templates = ["%s", "%s %s", "%d%%", "%*d", "%.*f", "%-5s|%x", "plain", "%%", "%c %r %a"]
        for tmpl in templates:
            for supplied in range(4):
                args = ", ".join(["1"] * supplied)
                src = f"import logging\nlogging.info({tmpl!r}{', ' if args else ''}{args})\n"
                try:
                    tmpl % tuple([1] * supplied)
                    expected = []
                except TypeError as e:
                    expected = [MANY if "not all" in str(e) else FEW]
                with self.subTest(tmpl=tmpl, supplied=supplied):
                    self.assertEqual(message_lines(src, IDS)[0],
                                     [f"s.py:2:0: {e}" for e in expected])

    def test_unsupported_character_against_cpython(self):
        # CPython's own text shows '?' for a character outside printable ASCII; the
        # message shows its repr.  Code point and index are CPython's either way.
        for tmpl in ["%y", "ab %\u00fc", "\u00e9\u00e9 %5.2q", "%s %\U0001F600", "%-#5k"]:
            with self.assertRaises(ValueError) as raised:
                tmpl % (1, 2)
            m = re.match(r"unsupported format character '(.)' \((0x[0-9a-f]+)\) at index (\d+)$",
                         str(raised.exception))
            char, code, index = m.group(1), m.group(2), int(m.group(3))
            self.assertEqual(hex(ord(tmpl[index])), code)
            if char != "?":
                self.assertEqual(char, tmpl[index])
            with self.subTest(tmpl=tmpl):
                src = f"import logging\nlogging.info({tmpl!r}, 1)\n"
                self.assertEqual(message_lines(src, IDS)[0], [
                    f"s.py:2:0: E1200: Unsupported logging format character {tmpl[index]!r} "
                    f"({code}) at index {index} (logging-unsupported-format)"])

if __name__ == "__main__":
    unittest.main()
