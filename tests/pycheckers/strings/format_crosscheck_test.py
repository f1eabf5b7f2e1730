"""Cross-check of the str.format argument messages against Debian's pyflakes over
CPython's library.

pyflakes' StringDotFormat* reports are mapped to vexorin's ids (InvalidFormat is
W1302, MixingAutomatic W1305, ExtraPositionalArguments E1305, ExtraNamedArguments
W1304, MissingArgument W1303 for a missing name and E1306 for a missing number) and
compared per (file, line, id) with vexorin's reports.  Every difference must be
explained by one of the named rules below, each a documented behaviour of one of the
tools; the test fails on any other difference and lists it."""
import _string
import ast
import pathlib
import random
import os
import sys
import tempfile
import warnings

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from crosscheck_util import (ExplainedCrossCheck, explain_differences,  # noqa: E402
                             file_facts, in_workers, load_pyflakes, pyflakes_runs, run_vexorin,
                             summarized)
from harness import main  # noqa: E402
from format_differential_test import argument_cases  # noqa: E402

warnings.filterwarnings("ignore")

IDS = ("W1302", "W1303", "W1304", "W1305", "E1305", "E1306")


def flakes_ids(message):
    from pyflakes import messages
    kind = type(message)
    if kind is messages.StringDotFormatInvalidFormat:
        return {"W1302"}
    if kind is messages.StringDotFormatMixingAutomatic:
        return {"W1305"}
    if kind is messages.StringDotFormatExtraPositionalArguments:
        return {"E1305"}
    if kind is messages.StringDotFormatExtraNamedArguments:
        return {"W1304"}
    if kind is messages.StringDotFormatMissingArgument:
        keys = message.message_args[0].split(", ")
        return {"E1306" if k.isdigit() else "W1303" for k in keys}
    return set()


def pyflakes_reports(args):
    return [(rel, m.lineno, i) for rel, _, found in pyflakes_runs(*args) for m in found
            for i in flakes_ids(m)]


def vexorin_reports(root, files):
    reports, unparsed = run_vexorin(root, files, IDS)
    return [(r.path, r.line, r.msgid) for r in reports], unparsed


class CallFacts:
    """What the rules ask of the str.format calls on one line, from CPython's tree."""

    def __init__(self):
        self.calls = 0
        self.unpacking = False
        self.numbered = False
        self.empty_key = False
        self.named_without_keywords = False
        self.no_named_fields = False
        self.no_positional_fields = False

    def add(self, call):
        self.calls += 1
        template = call.func.value.value
        if any(isinstance(a, ast.Starred) for a in call.args) or any(
                k.arg is None for k in call.keywords):
            self.unpacking = True
        names = []

        def walk(text):
            for _lit, name, spec, _conversion in _string.formatter_parser(text):
                if name is None:
                    continue
                names.append(name)
                if spec:
                    walk(spec)
        try:
            walk(template)
        except ValueError:
            return
        firsts = [_string.formatter_field_name_split(n)[0] for n in names]
        self.numbered |= any(isinstance(f, int) for f in firsts)
        self.empty_key |= any(n != "" and f == "" for n, f in zip(names, firsts))
        named = any(isinstance(f, str) and f != "" for f in firsts)
        self.named_without_keywords |= named and not call.keywords
        self.no_named_fields |= not any(isinstance(f, str) for n, f in zip(names, firsts) if n)
        self.no_positional_fields |= not any(n == "" or not isinstance(f, str)
                                             for n, f in zip(names, firsts))


def generated_fixture(directory):
    """The differential test's generated calls, and a few more, as one module."""
    cases = argument_cases(random.Random(54), 1500)
    lines = []
    for template, positional, keywords in cases:
        args = ["[7]"] * positional + [f"{k}=[7]" for k in keywords]
        lines.append(f"{template!r}.format({', '.join(args)})")
    # Calls with unpacked arguments, which only pyflakes looks into.
    lines += ['"{".format(*x)', '"{} {0}".format(**x)', '"{a}".format(1, *x)']
    with open(os.path.join(directory, "generated.py"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    return ["generated.py"]


def line_facts(root, rel):
    facts = {}
    try:
        with open(os.path.join(root, rel), "rb") as f:
            tree = ast.parse(f.read())
    except (SyntaxError, ValueError):
        return facts
    for node in ast.walk(tree):
        if (isinstance(node, ast.Call) and isinstance(node.func, ast.Attribute)
                and node.func.attr == "format" and isinstance(node.func.value, ast.Constant)
                and isinstance(node.func.value.value, str)):
            facts.setdefault(node.lineno, CallFacts()).add(node)
    return facts


# (name, tool that reports alone, why, test on (the line's call facts, id))
RULES = [
    ("unpacked-arguments", "pyflakes",
     "vexorin leaves a call with a * or ** argument unchecked; pyflakes still reports a "
     "malformed template and mixed numbering there",
     lambda f, mid: f.unpacking),
    ("numbers-counted", "both",
     "vexorin counts the distinct numbered fields against the positional arguments; "
     "pyflakes compares the numbers themselves with the argument positions",
     lambda f, mid: f.numbered and mid in ("E1305", "E1306")),
    ("empty-key-field", "both",
     "a field with an index and no name ('{[0]}') is for vexorin a named field with an "
     "empty key, counted once; pyflakes numbers it automatically",
     lambda f, mid: f.empty_key),
    ("count-unchecked-without-keywords", "pyflakes",
     "with named fields and no keyword argument vexorin leaves the positional count "
     "unchecked", lambda f, mid: f.named_without_keywords and mid in ("E1305", "E1306")),
    ("keywords-unchecked-without-named-fields", "pyflakes",
     "vexorin compares the keyword arguments with the named fields only when the template "
     "has named fields", lambda f, mid: f.no_named_fields and mid == "W1304"),
    ("no-positional-fields", "pyflakes",
     "for a template without positional fields vexorin reports positional arguments as "
     "formatting without interpolation (W1310), or, with named fields and no keyword "
     "argument, not at all", lambda f, mid: f.no_positional_fields and mid == "E1305"),
    ("percent-template", "vexorin",
     "E1305 and E1306 on a line without a str.format call come from a % template, which "
     "the % cross-check compares", lambda f, mid: f.calls == 0 and mid in ("E1305", "E1306")),
]


def on_line(test):
    """A rule's test on the call facts of its report's line."""
    return lambda facts, n, mid: test(facts.get(n, CallFacts()), mid)


def differences(root, files):
    theirs = set(in_workers(pyflakes_reports, root, files))
    ours, unparsed = vexorin_reports(root, files)
    rules = [(name, side, None, why, on_line(test)) for name, side, why, test in RULES]
    return explain_differences(set(ours), theirs, unparsed, rules,
                               file_facts(line_facts, root), other=("pyflakes",))


class StrFormatFlakesCrossCheck(ExplainedCrossCheck):
    def setUp(self):
        if load_pyflakes() is None:
            self.skipTest("pyflakes is not installed (Debian's python3-pyflakes)")

    def test_library(self):
        self.assert_library_explained(differences)

    def test_generated_calls(self):
        with tempfile.TemporaryDirectory() as d:
            files = generated_fixture(d)
            self.assert_explained(summarized("generated calls", files, differences(d, files)))


if __name__ == "__main__":
    main()
