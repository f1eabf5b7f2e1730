"""CPython as the oracle of the exceptions checker over generated class hierarchies
and handler sequences.  Named rules where the two part:
  - strict: a handler that only re-raises is covered by a later handler for a
    strict ancestor other than object; a class does not cover itself;
  - ancestors: a later handler is shadowed by an earlier one for a strict ancestor."""
import pathlib
import random
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import messages_by_line  # noqa: E402

BUILTIN_BASES = ["object", "Exception", "ValueError", "KeyError", "OSError"]


def gen_hierarchy(rng, count=12):
    """Class definitions CPython accepts, and the classes they make."""
    lines, scope = [], {}
    for i in range(count):
        pool = BUILTIN_BASES + [f"C{j}" for j in range(i)]
        bases = rng.sample(pool, rng.randint(1, 2))
        line = f"class C{i}({', '.join(bases)}):\n    pass\n"
        try:
            exec(line, scope)
        except TypeError:  # an order or layout CPython refuses
            line = f"class C{i}({bases[0]}):\n    pass\n"
            exec(line, scope)
        lines.append(line)
    return "".join(lines), scope


class HierarchyOracle(unittest.TestCase):
    def test_raise_and_catch_follow_issubclass(self):
        rng = random.Random(52)
        for round_ in range(3):
            defs, scope = gen_hierarchy(rng)
            names = [f"C{i}" for i in range(12)]
            base = defs.count("\n")
            body = "".join(f"def r{n}():\n    raise {n}\n" for n in names)
            body += "".join(f"try:\n    pass\nexcept {n}:\n    pass\n" for n in names)
            by_line, err = messages_by_line(defs + body, "E0710,E0712")
            self.assertEqual(err, "")
            for i, n in enumerate(names):
                with self.subTest(round=round_, cls=n):
                    derives = issubclass(scope[n], BaseException)
                    raise_line = base + 2 * i + 2
                    except_line = base + 2 * len(names) + 4 * i + 3
                    self.assertEqual(bool(by_line.get(raise_line)), not derives)
                    self.assertEqual(bool(by_line.get(except_line)), not derives)

    def test_handler_order_and_reraise_follow_the_hierarchy(self):
        rng = random.Random(520)
        defs, scope = gen_hierarchy(rng)
        names = [f"C{i}" for i in range(12)]
        pairs = [(rng.choice(names), rng.choice(names)) for _ in range(40)]
        base = defs.count("\n")
        order = "".join(f"try:\n    pass\nexcept {a}:\n    pass\nexcept {b}:\n    pass\n"
                        for a, b in pairs)
        reraise = "".join(f"try:\n    pass\nexcept {b}:\n    raise\nexcept {a}:\n    pass\n"
                          for a, b in pairs)
        by_line, err = messages_by_line(defs + order + reraise, "E0701,W0706")
        self.assertEqual(err, "")
        for k, (a, b) in enumerate(pairs):
            ca, cb = scope[a], scope[b]
            if not (issubclass(ca, BaseException) and issubclass(cb, BaseException)):
                continue
            with self.subTest(first=a, second=b):
                shadowed = [t for mid, t in by_line.get(base + 6 * k + 5, []) if mid == "E0701"]
                self.assertEqual(bool(shadowed), ca in cb.__mro__[1:])  # ancestors
                w = [mid for mid, _ in by_line.get(base + 6 * len(pairs) + 6 * k + 3, [])]
                covered = ca in cb.__mro__[1:-1]  # strict
                self.assertEqual("W0706" in w, not covered)


class CompilerOracle(unittest.TestCase):
    def test_bare_except_must_be_last(self):
        shapes = ["bare", "ValueError"]
        sequences = [[a] for a in shapes] + [[a, b] for a in shapes for b in shapes] + \
            [[a, b, c] for a in shapes for b in shapes for c in shapes]
        src, lines = "", []
        for seq in sequences:
            lines.append(src.count("\n") + 1)
            src += "try:\n    pass\n" + "".join(
                "except:\n    raise\n" if h == "bare" else f"except {h}:\n    raise\n"
                for h in seq)
        by_line, err = messages_by_line(src, "E0701")
        self.assertEqual(err, "")
        for seq, line in zip(sequences, lines):
            with self.subTest(seq=seq):
                one = "try:\n    pass\n" + "".join(
                    "except:\n    raise\n" if h == "bare" else f"except {h}:\n    raise\n"
                    for h in seq)
                try:
                    compile(one, "s", "exec")
                    refused = False
                except SyntaxError as e:
                    refused = "default 'except:' must be last" in str(e)
                got = [t for mid, t in by_line.get(line, []) if mid == "E0701"]
                self.assertEqual(bool(got), refused)
                if got:
                    self.assertIn("empty except clause should always appear last", got[0])

    def test_raising_bad_types(self):
        values = ["1", "'a'", "(ValueError, TypeError)", "lambda: 1", "f", "{}", "[1]",
                  "None", "1.5", "b'x'"]
        src = "def f():\n    pass\n" + "".join(f"raise {v}\n" for v in values)
        by_line, err = messages_by_line(src, "E0702")
        self.assertEqual(err, "")
        for i, v in enumerate(values):
            with self.subTest(value=v):
                self.assertTrue(by_line.get(3 + i))
                scope = {}
                exec("def f():\n    pass\n", scope)
                with self.assertRaisesRegex(TypeError, "exceptions must derive from BaseException"):
                    exec(f"raise {v}", scope)


if __name__ == "__main__":
    unittest.main()
