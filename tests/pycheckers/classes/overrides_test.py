"""The override parameter checks against CPython: for generated parent and child
parameter lists, the child is incompatible when a call that binds on the parent
(each positional count, every name by keyword, an extra positional or keyword where
the parent takes them) fails to bind on the child.  vexorin must report W0221,
W0237 or W0222 exactly for the incompatible children, but for the named rules."""
import inspect
import itertools
import pathlib
import re
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import run  # noqa: E402

LISTS = ["", "a", "b", "a, b", "b, a", "a, c", "a=1", "a, b=1", "a, b, c=1", "a=1, b=2",
         "*args", "a, *args", "**kw", "a, **kw", "a, *args, **kw", "*, k", "a, *, k",
         "*, j", "a, b, *, k"]
REPORT = re.compile(r"^\S+?:(\d+):\d+: (W0221|W0237|W0222): ")


def function(params):
    namespace = {}
    exec(f"def f(self{', ' if params else ''}{params}):\n    pass\n", namespace)
    return inspect.signature(namespace["f"])


def calls(sig):
    """The calls that bind on the signature: (positional count, keyword names)."""
    params = list(sig.parameters.values())[1:]
    positional = [p for p in params if p.kind == p.POSITIONAL_OR_KEYWORD]
    keyword_only = [p for p in params if p.kind == p.KEYWORD_ONLY]
    required_kw = {p.name for p in keyword_only if p.default is p.empty}
    star = any(p.kind == p.VAR_POSITIONAL for p in params)
    double = any(p.kind == p.VAR_KEYWORD for p in params)
    named = frozenset(p.name for p in positional + keyword_only)
    # Past the child's longest list when the parent takes any number.
    out = [(k, frozenset(required_kw)) for k in range(len(positional) + 1 + 4 * star)]
    out.append((0, named))
    if double:
        out.append((0, named | {"extra_keyword"}))
    return [c for c in out if binds(sig, c)]


def binds(sig, call):
    count, names = call
    try:
        sig.bind(None, *range(count), **{n: 0 for n in names})
    except TypeError:
        return False
    return True


def positional_names(params):
    return [p.split("=")[0] for p in params.split(", ") if p and not p.startswith("*")
            and "*" not in params.split(", ")[:params.split(", ").index(p)]]


def defaults(params):
    return params.count("=")


def named_rule(parent, child):
    """A child with *args loses the parent names it lacks before the comparison; a
    parent name found at another place in the child counts as a rename; defaults
    are compared by their number, not per parameter."""
    if "*args" in child:
        return True
    parent_names, child_names = positional_names(parent), positional_names(child)
    if any(n in child_names and child_names.index(n) != i for i, n in enumerate(parent_names)):
        return True
    return defaults(child) >= defaults(parent) and any(
        "=" in p for p in parent.split(", ")) and parent_names == child_names[:len(parent_names)]


class OverrideParameters(unittest.TestCase):
    def test_reports_what_cpython_cannot_bind(self):
        cases, lines = [], []
        for parent, child in itertools.product(LISTS, LISTS):
            n = len(cases)
            cases.append((parent, child, len(lines) + 6))
            sep = ", " if parent else ""
            csep = ", " if child else ""
            lines += [f"class P{n}:", f"    def f(self{sep}{parent}):", "        pass", "",
                      f"class C{n}(P{n}):", f"    def f(self{csep}{child}):", "        pass", ""]
        out, _, _ = run({"over.py": "\n".join(lines)}, "--enable=W0221,W0237,W0222")
        reported = {int(m.group(1)) for line in out.splitlines()
                    if (m := REPORT.match(line))}
        self.assertTrue(reported)
        for parent, child, line in cases:
            if named_rule(parent, child):
                continue
            parent_sig, child_sig = function(parent), function(child)
            incompatible = any(not binds(child_sig, c) for c in calls(parent_sig))
            with self.subTest(parent=parent, child=child):
                self.assertEqual(line in reported, incompatible)


if __name__ == "__main__":
    unittest.main()
