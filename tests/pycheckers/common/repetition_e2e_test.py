"""Whole runs with every message over code that reads a long folded repetition, which
the engine keeps as its unit and count until its text is read: the messages on the
lines that read it are those of the same code over the same text built by
concatenation."""
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import messages, run  # noqa: E402

# Line 1 defines T, S and B; the lines after it read them, every line the same in
# both files.
REPEATED = "T = 'ab' * 40000; S = '%s ' * 30000; B = b'xy' * 40000\n"
BUILT = ("T = ('ab' * 20000) + ('ab' * 20000); S = ('%s ' * 15000) + ('%s ' * 15000); "
         "B = (b'xy' * 20000) + (b'xy' * 20000)\n")
READERS = """import logging
import os
logging.info(S, 1)
logging.info(T % 1)
print(S % (1, 2))
print(S.format(1))
print(T.strip('aa'))
print(T.lstrip('abab'))
open('f', T)
open('f', B)
os.getenv(T, 1)
class C:
    __slots__ = T
class D:
    __slots__ = (T, T)
if T:
    pass
while B:
    break
x = T()
y = T + 1
z = T[100000]
w = B[0:2] + 1
v = len(T) + T
u = {T: 1, ('ab' * 40000): 2}
t = T == ('ab' * 40000)
print(f'{T!r:>3}')
print(getattr(C, T))
print(type(T, (), {})())
for a, b in T:
    pass
q, r = B
"""


class RepetitionReaders(unittest.TestCase):
    def test_messages_on_reading_lines_match_the_built_text(self):
        reports = []
        for first in (REPEATED, BUILT):
            out, err, _ = run({"m.py": first + READERS}, "--enable=all")
            self.assertEqual(err, "")
            reports.append([m for m in messages(out) if not m.startswith("m.py:1:")])
        self.assertEqual(reports[0], reports[1])
        self.assertGreater(len(reports[0]), 15, "the readers give messages")


if __name__ == "__main__":
    unittest.main()
