"""Cross-check of the refactoring checker's loop and comprehension messages against
the pinned independent linter (tools/ruff) over CPython's library: list and dict
index lookups in enumerate and items loops, dict lookups in loops over keys,
iteration over set displays, split calls missing a maxsplit, `.keys()` in loops and
membership tests, and comprehensions that only copy their iterable.

Both tools run once over all files; reports are compared per (file, line, id).  Every
difference must be explained by one of the named rules below, each a documented
behaviour of one of the tools, tested on CPython's tree of the line; any other
difference fails the test and lists it."""
import ast
import os
import pathlib
import sys
import warnings

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from crosscheck_util import RuffCrossCheck, fixture_differences, ruff_differences  # noqa: E402
from harness import main  # noqa: E402

warnings.filterwarnings("ignore")

# The other linter's rule codes and vexorin's ids.
RULE_IDS = {
    "PLR1736": "R1736",
    "PLR1733": "R1733",
    "PLC0206": "C0206",
    "PLC0208": "C0208",
    "PLC0207": "C0207",
    "SIM118": "C0201",
    "C416": "R1721",
}
IDS = tuple(RULE_IDS.values())

SCOPES = (ast.FunctionDef, ast.AsyncFunctionDef, ast.Lambda, ast.ClassDef, ast.Module)
COMPREHENSIONS = (ast.ListComp, ast.SetComp, ast.DictComp, ast.GeneratorExp)


class FileFacts:
    """What the rules ask of one file, from CPython's tree."""

    def __init__(self, root, rel):
        self.at = {}  # line -> the nodes starting there
        self.parent = {}  # node -> its parent
        try:
            with open(os.path.join(root, rel), "rb") as f:
                tree = ast.parse(f.read())
        except (SyntaxError, ValueError):
            return
        for node in ast.walk(tree):
            for child in ast.iter_child_nodes(node):
                self.parent[child] = node
            if hasattr(node, "lineno"):
                self.at.setdefault(node.lineno, []).append(node)

    def nodes(self, line, kind):
        return [n for n in self.at.get(line, ()) if isinstance(n, kind)]

    def scope_of(self, node):
        node = self.parent.get(node)
        while node is not None and not isinstance(node, SCOPES):
            node = self.parent.get(node)
        return node

    def enclosing(self, node, kind):
        node = self.parent.get(node)
        while node is not None and not isinstance(node, SCOPES):
            if isinstance(node, kind):
                return node
            node = self.parent.get(node)
        return None

    def bound_values(self, name_node):
        """What the scope of a Name binds its name to: assigned values and annotations."""
        scope = self.scope_of(name_node)
        if scope is None:
            return []
        out = []
        stack = list(ast.iter_child_nodes(scope))
        while stack:
            node = stack.pop()
            if isinstance(node, ast.Assign) and any(
                    isinstance(t, ast.Name) and t.id == name_node.id for t in node.targets):
                out.append(node.value)
            elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name) and \
                    node.target.id == name_node.id:
                out.append(node.annotation)
            elif isinstance(node, ast.arg) and node.arg == name_node.id and node.annotation:
                out.append(node.annotation)
            if not isinstance(node, SCOPES):
                stack.extend(ast.iter_child_nodes(node))
        return out


def is_dict_value(node):
    """A dict display, comprehension or dict() call, or a dict annotation."""
    if isinstance(node, (ast.Dict, ast.DictComp)):
        return True
    if isinstance(node, ast.Call):
        return isinstance(node.func, ast.Name) and node.func.id == "dict"
    if isinstance(node, ast.Subscript):
        node = node.value
    name = node.id if isinstance(node, ast.Name) else \
        node.attr if isinstance(node, ast.Attribute) else None
    return name in ("dict", "Dict")


def known_dict(f, node):
    """Whether the other linter can tell from a binding that the name holds a dict."""
    return isinstance(node, (ast.Dict, ast.DictComp)) or isinstance(node, ast.Name) and \
        any(is_dict_value(v) for v in f.bound_values(node))


def known_str(f, node):
    def is_str(v):
        return isinstance(v, ast.Constant) and isinstance(v.value, str) or \
            isinstance(v, ast.Name) and v.id == "str"
    return is_str(node) or isinstance(node, ast.Name) and \
        any(is_str(v) for v in f.bound_values(node))


def keys_call(node):
    """The receiver of a `.keys()` call with no arguments, or None."""
    if isinstance(node, ast.Call) and isinstance(node.func, ast.Attribute) and \
            node.func.attr == "keys" and not node.args and not node.keywords:
        return node.func.value
    return None


def owner_of_keys_loop(node):
    """What a loop over `d` or `d.keys()` iterates the keys of."""
    return keys_call(node) or node


def unpacks_into_display(f, node):
    """Whether a name is bound to a dict display with a `**` element."""
    return isinstance(node, ast.Name) and any(
        isinstance(v, ast.Dict) and None in v.keys for v in f.bound_values(node))


def keys_receivers(f, line):
    return [r for c in f.nodes(line, ast.Call) if (r := keys_call(c)) is not None]


def key_subscripts(loop):
    """The subscripts `owner[target]` of a loop over the keys of owner, in source order."""
    owner = ast.dump(owner_of_keys_loop(loop.iter))
    if not isinstance(loop.target, ast.Name):
        return []
    found = [s for b in loop.body for s in ast.walk(b) if isinstance(s, ast.Subscript)
             and ast.dump(s.value) == owner and isinstance(s.slice, ast.Name)
             and s.slice.id == loop.target.id]
    return sorted(found, key=lambda s: (s.lineno, s.col_offset))


def first_lookup_written(f, line, mid):
    """A loop over a dict's keys whose first `d[key]` is assigned to or deleted."""
    for loop in f.nodes(line, ast.For):
        found = key_subscripts(loop)
        # A deleted subscript has a Del context.
        if found and not isinstance(found[0].ctx, ast.Load):
            return True
    return False


def written_subscript_in_loop(f, line, mid):
    """A subscript at the line inside a for statement whose body writes a subscript."""
    for sub in f.nodes(line, ast.Subscript):
        loop = f.enclosing(sub, ast.For)
        if loop is not None and any(
                isinstance(s, ast.Subscript) and not isinstance(s.ctx, ast.Load)
                for b in loop.body for s in ast.walk(b)):
            return True
    return False


def clause_over_keys(f, line, mid):
    """A comprehension clause at the line over a name or attribute or its `.keys()`."""
    return any(isinstance(clause := f.parent.get(n), ast.comprehension) and clause.iter is n
               and isinstance(owner_of_keys_loop(n), (ast.Name, ast.Attribute))
               for n in f.nodes(line, (ast.Name, ast.Attribute, ast.Call)))


# (name, tool that reports alone, ids, why, test on (file facts, line, id))
RULES = [
    ("keys-of-unknown", "other", {"C0201"},
     "vexorin reports a `.keys()` call only when it infers a bound method of a dict; "
     "the other linter reads the call's syntax",
     lambda f, n, mid: any(not known_dict(f, r) for r in keys_receivers(f, n))),
    ("unpacked-display", "other", {"C0201"},
     "vexorin infers a dict display with `**` elements only when each of them infers "
     "to a dict; the other linter knows the display is a dict",
     lambda f, n, mid: any(unpacks_into_display(f, r) for r in keys_receivers(f, n))),
    ("comprehension-clause", "vexorin", {"C0206"},
     "vexorin also looks for dict lookups in comprehensions over a dict's keys; the "
     "other linter in for statements only",
     clause_over_keys),
    ("inferred-dict", "vexorin", {"C0206"},
     "vexorin infers that the loop runs over a dict; the other linter needs a name "
     "bound to something it knows to be a dict",
     lambda f, n, mid: any(not known_dict(f, owner_of_keys_loop(s.iter))
                           for s in f.nodes(n, ast.For))),
    ("written-first-lookup", "other", {"C0206"},
     "vexorin stops at the loop's first lookup of the dict by the key, and says nothing "
     "when that lookup is assigned to or deleted",
     first_lookup_written),
    ("written-subscript", "other", {"R1733", "R1736"},
     "vexorin stops looking for index lookups in a for statement whose body assigns "
     "to or deletes a subscript, whichever it is",
     written_subscript_in_loop),
    ("attribute-owner", "vexorin", {"R1733", "R1736"},
     "the other linter only looks for lookups in a name, not in an attribute",
     lambda f, n, mid: any(isinstance(s.value, ast.Attribute)
                           for s in f.nodes(n, ast.Subscript))),
    ("split-of-unknown", "vexorin", {"C0207"},
     "vexorin infers what a split call is bound to; the other linter needs a string "
     "literal or a name bound to one",
     lambda f, n, mid: any(isinstance(c.func, ast.Attribute)
                           and c.func.attr in ("split", "rsplit")
                           and not known_str(f, c.func.value) for c in f.nodes(n, ast.Call))),
    ("non-literal-element", "vexorin", {"C0208"},
     "the other linter only reports set displays of constants",
     lambda f, n, mid: any(not all(isinstance(e, ast.Constant) for e in s.elts)
                           for s in f.nodes(n, ast.Set))),
    ("tuple-element", "vexorin", {"R1721"},
     "the other linter leaves a list or set comprehension alone when its element is a "
     "tuple, even one that repeats the target's names",
     lambda f, n, mid: any(isinstance(c.elt, ast.Tuple)
                           for c in f.nodes(n, (ast.ListComp, ast.SetComp)))),
]


def their_reports(reports, facts_of):
    return {(r.path, r.line, RULE_IDS[r.code]) for r in reports if r.code in RULE_IDS}


def differences(root, files):
    return ruff_differences(root, files, IDS, RULES, FileFacts, their_reports)


# One case of each id both tools report, and one of most named rules.
FIXTURE = """\
import sys


def agreed(xs):
    d = {1: 2}
    text = "a,b"
    for i, x in enumerate(xs):
        print(xs[i])
    for k, v in d.items():
        print(d[k])
    for k in d:
        print(d[k])
    for x in {1, 2}:
        print(x)
    print(text.split(",")[0])
    if 1 in d.keys():
        print([x for x in xs])


def explained(xs, obj):
    d = {1: 2}
    e = {**obj}
    print(1 in e.keys())
    for k in obj.keys():
        print(k)
    for k in d:
        d[k] = 1
        print(d[k])
    for k, v in d.items():
        d[0] = d[k]
    for x in {sys.argv, xs}:
        print(x)
    print(str(xs).split("=")[0])
    return [(a, b) for a, b in xs], [k for k in d if d[k]]


class Table:
    def __init__(self):
        self.rows = {}

    def show(self):
        for k in self.rows:
            print(self.rows[k])
"""


class Refactoring3CrossCheck(RuffCrossCheck):
    def test_fixture(self):
        unexplained, explained, agreed = fixture_differences(differences, FIXTURE)
        self.assertEqual(unexplained, [])
        self.assertEqual(sorted((n, mid) for _, n, mid in agreed), [
            (8, "R1736"), (10, "R1733"), (11, "C0206"), (13, "C0208"), (15, "C0207"),
            (16, "C0201"), (17, "R1721")])
        self.assertEqual(explained, {
            "keys-of-unknown": 1, "inferred-dict": 1, "written-first-lookup": 1,
            "written-subscript": 1, "non-literal-element": 1, "split-of-unknown": 1,
            "tuple-element": 1, "comprehension-clause": 1,
            "unpacked-display": 1})

    def test_library(self):
        self.assert_library_explained(differences, 80)


if __name__ == "__main__":
    main()
