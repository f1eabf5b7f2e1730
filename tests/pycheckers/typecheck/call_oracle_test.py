"""CPython as the oracle of argument binding, of what can be called and of what
isinstance takes as a type.  Generated signatures are called with
generated arguments, once through vexorin (only the argument messages enabled) and
once for real.  A call CPython accepts gets no argument message; a call it refuses
gets, among vexorin's messages for that line, the one that names CPython's first
error.  Named rules where the two part:
  - posonly-keyword: CPython refuses a positional-only parameter passed by keyword;
    vexorin fills the slot with it (or reports W1117 when there is a `**kwargs`);
  - double-star: a `**` argument fills every named slot for vexorin, so a call
    with one is only held to "accepted means silent";
  - repeated: `f(a=1, a=2)` is refused by compile() alone; a keyword written twice
    keeps its last value for vexorin, and only a `**` argument repeats a name."""
import pathlib
import random
import re
import sys
import unittest
import warnings

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import messages_by_line  # noqa: E402

IDS = "E1120,E1121,E1123,E1124,E1125,E1132,W1117"


def lint(src):
    return messages_by_line(src, IDS)


def gen_signature(rng):
    posonly = ["p"] if rng.random() < 0.3 else []
    ordinary = ["a", "b"][:rng.randint(0, 2)]
    positional = posonly + ordinary
    ndefaults = rng.randint(0, len(positional))
    parts = []
    for i, name in enumerate(positional):
        parts.append(name + ("=0" if i >= len(positional) - ndefaults else ""))
        if posonly and name == posonly[-1]:
            parts.append("/")
    star = rng.random() < 0.3
    kwonly = rng.random() < 0.4
    if star:
        parts.append("*args")
    elif kwonly:
        parts.append("*")
    kwnames = []
    if kwonly:
        kwnames = ["k"]
        parts.append("k" + ("=0" if rng.random() < 0.5 else ""))
    if rng.random() < 0.3:
        parts.append("**kw")
    return ", ".join(parts), positional, posonly, kwnames


def gen_call(rng, names):
    args = [str(i + 1) for i in range(rng.randint(0, 4))]
    pool = names + ["z"]
    keywords = [n for n in pool if rng.random() < 0.3]
    args += [f"{n}={i + 10}" for i, n in enumerate(keywords)]
    if rng.random() < 0.2:
        args.append("*(7,)")
    double_star = rng.random() < 0.15
    if double_star:
        args.append("**{}" if rng.random() < 0.5 else "**{'a': 8}")
    return ", ".join(args), keywords, double_star


def cpython_error(sig, call):
    scope = {}
    exec(f"def f({sig}):\n    pass\n", scope)
    try:
        eval(f"f({call})", scope)
    except TypeError as e:
        return str(e)
    return None


def expected_messages(error):
    """The (id, quoted name or None) pairs that stand for CPython's first error."""
    mo = re.search(r"missing \d+ required positional arguments?: (.*)", error)
    if mo:
        return "E1120", re.findall(r"'(\w+)'", mo.group(1))
    mo = re.search(r"missing \d+ required keyword-only arguments?: (.*)", error)
    if mo:
        return "E1125", re.findall(r"'(\w+)'", mo.group(1))
    if "positional argument" in error and ("were given" in error or "was given" in error):
        return "E1121", [None]
    mo = re.search(r"unexpected keyword argument '(\w+)'", error)
    if mo:
        return "E1123", [mo.group(1)]
    mo = re.search(r"multiple values for argument '(\w+)'", error)
    if mo:
        return "E1124", [mo.group(1)]
    raise AssertionError("unknown CPython error: " + error)


class BindingOracle(unittest.TestCase):
    def test_generated_pairs(self):
        rng = random.Random(44)
        pairs = []
        for _ in range(120):
            sig, positional, posonly, kwnames = gen_signature(rng)
            for _ in range(3):
                pairs.append((sig, positional, posonly, kwnames) + gen_call(rng, positional + kwnames))
        lines = []
        call_lines = []
        for i, (sig, *_rest) in enumerate(pairs):
            lines.append(f"def f{i}({sig}):\n    pass\n")
        for i, pair in enumerate(pairs):
            call_lines.append(2 * len(pairs) + i + 1)
            lines.append(f"f{i}({pair[4]})\n")
        by_line, err = lint("".join(lines))
        self.assertEqual(err, "")
        for i, (sig, positional, posonly, kwnames, call, keywords, double_star) in enumerate(pairs):
            with self.subTest(sig=sig, call=call):
                got = by_line.get(call_lines[i], [])
                error = cpython_error(sig, call)
                if any(k in posonly for k in keywords) or (error and "positional-only" in error):
                    continue  # posonly-keyword
                if error is None:
                    self.assertEqual(got, [])
                    continue
                if double_star:
                    continue  # double-star
                msgid, names = expected_messages(error)
                for name in names:
                    wanted = [text for mid, text in got if mid == msgid and
                              (name is None or f"'{name}'" in text)]
                    self.assertTrue(wanted, f"{error!r} not among {got}")

    def test_repeated_keyword(self):
        with self.assertRaises(SyntaxError):
            compile("f(a=1, a=2)", "s", "exec")
        by_line, err = lint("def f(a):\n    pass\nf(a=1, a=2)\nf(a=1, **{'a': 2})\n")
        self.assertEqual(err, "")
        self.assertEqual(by_line, {4: [("E1132", "Got multiple values for keyword argument 'a' "
                                                 "in function call (repeated-keyword)")]})

    def test_kind_words(self):
        src = ("class C:\n"
               "    def __init__(self, a):\n        pass\n"
               "    def m(self, a):\n        pass\n"
               "    @classmethod\n    def c(cls, a):\n        pass\n"
               "    @staticmethod\n    def s(a):\n        pass\n"
               "o = C(1)\n")
        calls = [("C()", "constructor"), ("o.m()", "method"), ("C.c()", "classmethod"),
                 ("C.s()", "staticmethod"), ("C.m(o)", "unbound method"),
                 ("C(1, 2)", "constructor"), ("o.m(1, 2)", "method")]
        full = src + "".join(c + "\n" for c, _ in calls)
        by_line, err = lint(full)
        self.assertEqual(err, "")
        base = src.count("\n")
        for i, (call, kind) in enumerate(calls):
            with self.subTest(call=call):
                scope = {}
                exec(src, scope)
                with self.assertRaises(TypeError):
                    eval(call, scope)
                got = by_line.get(base + i + 1, [])
                self.assertTrue(got and all(f"in {kind} call" in t or f"for {kind} call" in t
                                            for _, t in got), got)


class CallableAndTypeOracle(unittest.TestCase):
    PRELUDE = ("import os\n"
               "class Plain:\n    pass\n"
               "class WithCall:\n    def __call__(self):\n        pass\n"
               "def gen():\n    yield 1\n")

    def lint_lines(self, exprs, template, ids):
        src = self.PRELUDE + "".join(template.format(e) + "\n" for e in exprs)
        by_line, err = messages_by_line(src, ids)
        self.assertEqual(err, "")
        base = self.PRELUDE.count("\n")
        return [by_line.get(base + i + 1, []) for i in range(len(exprs))]

    def test_not_callable(self):
        # Unions of two values have no single value: not judged.
        exprs = ["1", "'s'", "None", "[1]", "(1,)", "{1: 2}", "{1}", "Plain()", "WithCall()",
                 "gen()", "os", "Plain", "len", "lambda: 0"]
        got = self.lint_lines(exprs, "({})()", "E1102")
        scope = {}
        exec(self.PRELUDE, scope)
        for expr, messages in zip(exprs, got):
            with self.subTest(expr=expr):
                with warnings.catch_warnings():
                    warnings.simplefilter("ignore", SyntaxWarning)  # "perhaps you missed a comma?"
                    code = compile(f"({expr})()", "s", "eval")
                try:
                    eval(code, scope)
                    refused = False
                except TypeError as e:
                    refused = "not callable" in str(e)
                self.assertEqual(bool(messages), refused, messages)

    def test_isinstance_type_argument(self):
        exprs = ["int", "Plain", "(int, str)", "(int, 3)", "[int]", "int | None", "None | int",
                 "None", "3", "'s'", "(int, (str, bytes))"]
        got = self.lint_lines(exprs, "isinstance(object(), {})", "W1116")
        scope = {}
        exec(self.PRELUDE, scope)
        for expr, messages in zip(exprs, got):
            with self.subTest(expr=expr):
                try:
                    eval(f"isinstance(object(), {expr})", scope)
                    refused = False
                except TypeError:
                    refused = True
                self.assertEqual(bool(messages), refused, messages)


if __name__ == "__main__":
    unittest.main()
