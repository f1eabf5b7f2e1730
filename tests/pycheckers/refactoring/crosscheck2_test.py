"""Cross-check of the refactoring checker's expression messages against the pinned
independent linter (tools/ruff, preview rules selected) over CPython's library:
equality chains that could be membership tests, range tests that could be chained
comparisons, exit() and quit(), len() as a condition, super() with arguments,
list comprehensions passed to set(), dict() and other calls, collection calls that
could be literals, conditions with a constant part, needless negations, comparisons
with an empty string and isinstance calls that could be merged.

Both tools run once over all files; reports are compared per (file, line, id).
Every difference must be explained by one of the named rules below, each a
documented behaviour of one of the tools read from CPython's tree of the line; any
other difference fails the test and lists it."""
import ast
import os
import pathlib
import sys
import warnings

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from crosscheck_util import RuffCrossCheck, fixture_differences, ruff_differences  # noqa: E402
from harness import main  # noqa: E402

warnings.filterwarnings("ignore")

# The other linter's rule names (its preview run reports names) and vexorin's ids;
# the two generator messages and the two literal messages each compare as one.
RULE_IDS = {
    "repeated-equality-comparison": "R1714",
    "boolean-chained-comparison": "R1716",
    "sys-exit-alias": "R1722",
    "len-test": "C1802",
    "super-call-with-parameters": "R1725",
    "unnecessary-list-comprehension-set": "R1718",
    "unnecessary-list-comprehension-dict": "R1717",
    "unnecessary-comprehension-in-call": "R1728/9",
    "unnecessary-collection-call": "R1734/5",
    "expr-or-true": "R1727",
    "expr-and-false": "R1727",
    "double-negation": "C0117",
    "negate-equal-op": "C0117",
    "negate-not-equal-op": "C0117",
    "compare-to-empty-string": "C1804",
    "duplicate-isinstance-call": "R1701",
}
IDS = ("R1701", "R1714", "R1716", "R1717", "R1718", "R1722", "R1725", "R1727", "R1728",
       "R1729", "R1734", "R1735", "C0117", "C1802", "C1804")
GROUPS = {"R1728": "R1728/9", "R1729": "R1728/9", "R1734": "R1734/5", "R1735": "R1734/5"}

SCOPES = (ast.FunctionDef, ast.AsyncFunctionDef, ast.Lambda, ast.ClassDef)
FUNCTIONS = (ast.FunctionDef, ast.AsyncFunctionDef)
TRUTH_TESTED = (ast.If, ast.While, ast.IfExp, ast.Assert)


class FileFacts:
    """What the rules ask of one file, from CPython's tree."""

    def __init__(self, root, rel):
        self.at = {}  # line -> the nodes starting there
        self.parent = {}  # node -> its parent
        self.binds = {}  # scope node -> names it binds other than by import
        self.imports = {}  # scope node -> names it imports
        try:
            with open(os.path.join(root, rel), "rb") as f:
                self.tree = ast.parse(f.read())
        except (SyntaxError, ValueError):
            self.tree = None
            return
        for node in ast.walk(self.tree):
            for child in ast.iter_child_nodes(node):
                self.parent[child] = node
            if hasattr(node, "lineno"):
                self.at.setdefault(node.lineno, []).append(node)
        for node in ast.walk(self.tree):
            scope = self.scope_of(node)
            if isinstance(node, (ast.Import, ast.ImportFrom)):
                self.imports.setdefault(scope, set()).update(
                    (a.asname or a.name).split(".")[0] for a in node.names)
            elif isinstance(node, ast.Name) and not isinstance(node.ctx, ast.Load):
                self.binds.setdefault(scope, set()).add(node.id)
            elif isinstance(node, (*FUNCTIONS, ast.ClassDef)):
                self.binds.setdefault(scope, set()).add(node.name)

    def nodes(self, line, kind=ast.AST):
        return [n for n in self.at.get(line, ()) if isinstance(n, kind)]

    def scope_of(self, node):
        """The function, lambda or class whose body holds the node, or the module."""
        node = self.parent.get(node)
        while node is not None and not isinstance(node, SCOPES):
            node = self.parent.get(node)
        return node if node is not None else self.tree

    def ancestors(self, node):
        node = self.parent.get(node)
        while node is not None:
            yield node
            node = self.parent.get(node)

    def calls(self, line, name):
        return [c for c in self.nodes(line, ast.Call)
                if isinstance(c.func, ast.Name) and c.func.id == name]

    def bound_in_scopes(self, node, name, table):
        """Whether a scope around the node (its own or the module) has the name in table."""
        return any(name in table.get(s, ()) for s in (self.scope_of(node), self.tree))


def ruff_id(code, message):
    mid = RULE_IDS.get(code)
    if mid == "R1734/5" and "`tuple()`" in message:
        return "tuple-call"
    return mid


def or_values(f, line):
    return [b.values for b in f.nodes(line, ast.BoolOp) if isinstance(b.op, ast.Or)]


def isinstance_key(value):
    if isinstance(value, ast.Call) and isinstance(value.func, ast.Name) and \
            value.func.id == "isinstance" and len(value.args) == 2:
        return ast.unparse(value.args[0])
    return None


def boolops(f, line, kind=None):
    return [b for b in f.nodes(line, ast.BoolOp) if kind is None or isinstance(b.op, kind)]


def negated_compares(f, line):
    return [n.operand for n in f.nodes(line, ast.UnaryOp) if isinstance(n.op, ast.Not)
            and isinstance(n.operand, ast.Compare) and len(n.operand.ops) == 1]


def is_equality(value):
    return isinstance(value, ast.Compare) and len(value.ops) == 1 and \
        isinstance(value.ops[0], (ast.Eq, ast.NotEq))


def mixed_chain(f, line, mid):
    """An and/or with an operand besides the equality tests on one name it could merge."""
    return any(not all(is_equality(v) for v in b.values) or
               len({ast.unparse(v.left) for v in b.values}) > 1 for b in boolops(f, line))


def computed_value(f, line, mid):
    """An equality chain comparing with an arithmetic expression."""
    return any(isinstance(c, ast.BinOp) for b in boolops(f, line) for v in b.values
               if is_equality(v) for c in v.comparators)


def no_adjacent_bounds(f, line, mid):
    """An and of comparisons none of which starts where the one before it ends."""
    for b in boolops(f, line, ast.And):
        compares = [v for v in b.values if isinstance(v, ast.Compare)]
        if any(ast.unparse(x.comparators[-1]) == ast.unparse(y.left)
               for x, y in zip(compares, compares[1:])):
            return False
    return True


def truth_tested(f, node):
    """Whether the truth of the node decides an if, while, conditional or assert."""
    while isinstance(f.parent.get(node), (ast.BoolOp, ast.UnaryOp)):
        node = f.parent[node]
    parent = f.parent.get(node)
    return isinstance(parent, TRUTH_TESTED) and parent.test is node


def short_circuit_literal(b):
    """Whether a literal operand of the and/or decides it (truthy in or, falsy in and)."""
    wanted = isinstance(b.op, ast.Or)
    for v in b.values:
        try:
            value = ast.literal_eval(v)
        except (ValueError, TypeError, SyntaxError, MemoryError, RecursionError):
            continue
        if bool(value) == wanted:
            return True
    return False


def no_short_circuit_literal(f, line, mid):
    return not any(short_circuit_literal(b) for b in boolops(f, line))


def untested_boolop(f, line, mid):
    return any(not truth_tested(f, b) for b in boolops(f, line) if short_circuit_literal(b))


def calls_of(f, line, names):
    return [c for name in names for c in f.calls(line, name)]


def list_comprehension_argument(f, line, names):
    return [c for c in calls_of(f, line, names) if c.args and isinstance(c.args[0], ast.ListComp)]


def async_comprehension(f, line, mid):
    return any(g.is_async for c in f.nodes(line, ast.Call) for a in c.args
               if isinstance(a, ast.ListComp) for g in a.generators)


def len_in_comprehension_condition(f, line, mid):
    return any(any(isinstance(n, ast.Call) and isinstance(n.func, ast.Name) and
                   n.func.id == "len" for n in ast.walk(cond))
               for g in f.nodes(line, ast.comprehension) for cond in g.ifs) or any(
        any(isinstance(n, ast.comprehension) for n in f.ancestors(c))
        for c in f.calls(line, "len"))


def not_len(f, line, mid):
    return any(isinstance(n.op, ast.Not) and isinstance(n.operand, ast.Call) and
               isinstance(n.operand.func, ast.Name) and n.operand.func.id == "len"
               for n in f.nodes(line, ast.UnaryOp))


def len_of_star_keywords(f, line, mid):
    """len(kwargs) of the function's ** parameter."""
    for call in f.calls(line, "len"):
        function = next((n for n in f.ancestors(call) if isinstance(n, FUNCTIONS)), None)
        if function is not None and function.args.kwarg is not None and call.args and \
                isinstance(call.args[0], ast.Name) and \
                call.args[0].id == function.args.kwarg.arg:
            return True
    return False


def separated_isinstance(f, line, mid):
    """An or whose isinstance calls on one object are not all next to each other."""
    for values in or_values(f, line):
        keys = [isinstance_key(v) for v in values]
        for key in set(keys) - {None}:
            at = [i for i, k in enumerate(keys) if k == key]
            if len(at) > 1 and at[-1] - at[0] + 1 != len(at):
                return True
    return False


def class_of_method(f, call):
    """The class whose method (or a function nested in it) holds the call."""
    for node in f.ancestors(call):
        if isinstance(node, ast.ClassDef):
            return node
    return None


def super_in_nested_class(f, line, mid):
    """super(C, self) in a class C that is defined in the body of another class's
    method."""
    for call in f.calls(line, "super"):
        klass = class_of_method(f, call)
        if klass is None:
            continue
        ancestors = list(f.ancestors(klass))
        function = next((i for i, n in enumerate(ancestors) if isinstance(n, FUNCTIONS)), None)
        if function is not None and any(isinstance(n, ast.ClassDef)
                                        for n in ancestors[function:]):
            return True
    return False


def super_self_not_first_parameter(f, line, mid):
    """super(C, self) where self is not the first parameter of the function around it."""
    for call in f.calls(line, "super"):
        function = next((n for n in f.ancestors(call) if isinstance(n, FUNCTIONS)), None)
        if function is None or len(call.args) != 2:
            continue
        params = function.args.posonlyargs + function.args.args
        if not params or not isinstance(call.args[1], ast.Name) or \
                params[0].arg != call.args[1].id:
            return True
    return False


def exit_bound_locally(f, line, mid):
    """exit() or quit() naming a function or variable the module or scope defines."""
    return any(f.bound_in_scopes(c, name, f.binds)
               for name in ("exit", "quit") for c in f.calls(line, name))


# (name, tool that reports alone, ids, why, test on (file facts, line, id))
RULES = [
    ("tuple-call", "other", {"tuple-call"},
     "the other linter also asks for a literal instead of tuple(); vexorin only for list() "
     "and dict()", lambda f, n, mid: f.calls(n, "tuple")),
    ("separated-isinstance", "vexorin", {"R1701"},
     "vexorin merges the isinstance calls on one object anywhere in an or; the other "
     "linter only calls that follow each other", separated_isinstance),
    ("super-in-nested-class", "vexorin", {"R1725"},
     "the other linter leaves super(C, self) alone in a class defined inside a method of "
     "another class", super_in_nested_class),
    ("super-self-not-first-parameter", "vexorin", {"R1725"},
     "vexorin needs the second argument named self; the other linter needs it to name the "
     "function's first parameter", super_self_not_first_parameter),
    ("exit-bound-locally", "vexorin", {"R1722"},
     "vexorin skips exit() only when exit is imported; the other linter also when the "
     "module or scope binds the name otherwise", exit_bound_locally),
    ("mixed-chain", "other", {"R1714"},
     "the other linter merges the equality tests on one name inside an and/or that has "
     "other operands too; vexorin needs every operand to be such a test", mixed_chain),
    ("computed-value", "vexorin", {"R1714"},
     "the other linter leaves equality chains alone when a compared value is an "
     "arithmetic expression", computed_value),
    ("non-adjacent-bounds", "vexorin", {"R1716"},
     "vexorin reports an and bounding one operand on both sides wherever it stands; the "
     "other linter only `a < b and b < c`, the second comparison starting with the "
     "first's last operand", no_adjacent_bounds),
    ("not-truth-tested", "other", {"R1727"},
     "vexorin reports a constant part only where the condition's truth is tested (if, "
     "while, conditional expression, assert); the other linter everywhere", untested_boolop),
    ("inferred-truth", "vexorin", {"R1727"},
     "vexorin infers the truth of each operand; the other linter knows only a literal "
     "operand that decides the and/or", no_short_circuit_literal),
    ("negated-ordering", "vexorin", {"C0117"},
     "vexorin also suggests the opposite operator for a negated ordering, in or is "
     "comparison; the other linter's negation rules know only == and !=",
     lambda f, n, mid: any(not is_equality(c) for c in negated_compares(f, n))),
    ("negated-equality-uninferred", "other", {"C0117"},
     "vexorin suggests != for `not a == b` (and == for `not a != b`) only when it infers "
     "both operands' types; the other linter always",
     lambda f, n, mid: any(is_equality(c) for c in negated_compares(f, n))),
    ("not-len", "vexorin", {"C1802"},
     "vexorin also reports `not len(x)`; the other linter only len() as the condition "
     "itself", not_len),
    ("len-in-comprehension", "vexorin", {"C1802"},
     "vexorin also reports len() as a comprehension's condition",
     len_in_comprehension_condition),
    ("len-of-star-keywords", "other", {"C1802"},
     "vexorin infers the value of len()'s argument and has no sequence for a function's "
     "** parameter; the other linter reads the syntax", len_of_star_keywords),
    ("super-attribute-class", "other", {"R1725"},
     "the other linter also reports super() whose first argument is the class reached "
     "through an attribute; vexorin needs a plain name",
     lambda f, n, mid: any(len(c.args) == 2 and isinstance(c.args[0], ast.Attribute)
                           for c in f.calls(n, "super"))),
    ("super-not-self", "other", {"R1725"},
     "the other linter also reports super(C, cls) naming the first parameter; vexorin "
     "needs the second argument named self",
     lambda f, n, mid: any(len(c.args) == 2 and isinstance(c.args[1], ast.Name) and
                           c.args[1].id != "self" for c in f.calls(n, "super"))),
    ("collection-of-list-comprehension", "vexorin", {"R1728/9"},
     "vexorin's generator advice also covers tuple() and list() around a list "
     "comprehension, which the other linter reports under rules of their own",
     lambda f, n, mid: list_comprehension_argument(f, n, ("tuple", "list"))),
    ("async-comprehension", "vexorin", {"R1728/9"},
     "the other linter leaves asynchronous list comprehensions alone", async_comprehension),
    ("call-with-start", "other", {"R1728/9"},
     "vexorin asks for a generator only when the comprehension is the call's one "
     "argument; the other linter also with a start value after it",
     lambda f, n, mid: any(len(c.args) > 1 for c in list_comprehension_argument(
         f, n, ("sum", "min", "max")))),
    ("dict-with-mapping", "vexorin", {"R1734/5"},
     "vexorin also suggests a literal for dict() with ** mappings; the other linter "
     "leaves those calls alone",
     lambda f, n, mid: any(k.arg is None for c in f.calls(n, "dict") for k in c.keywords)),
]


def their_reports(reports, facts_of):
    return {(r.path, r.line, mid) for r in reports
            if (mid := ruff_id(r.code, r.message)) is not None}


def differences(root, files):
    return ruff_differences(root, files, IDS, RULES, FileFacts, their_reports,
                            our_id=lambda r: GROUPS.get(r.msgid, r.msgid), preview=True)


# One case of each message both tools report, so that a renamed rule or a changed
# message shape shows here rather than as a missing comparison over the library.
FIXTURE = """\
import sys


class Base:
    def run(self):
        return 0


class Child(Base):
    def run(self):
        return super(Child, self).run()


def checks(x, y, items):
    if x == 1 or x == 2:
        print(x)
    if x < y and y < 10:
        print(y)
    values = [x, y]
    if len(values):
        print(values)
    if x == "":
        print(x)
    if isinstance(x, int) or isinstance(x, str):
        print(x)
    count = 2
    if not count == 1:
        print(x)
    if x or True or not not y:
        print(x)
    squares = set([i * i for i in items])
    pairs = dict([(i, i) for i in items])
    found = any([i for i in items])
    empty = list(), dict(), dict(a=1)
    print(squares, pairs, found, empty, sys.argv)
    exit(0)
"""


class Refactoring2CrossCheck(RuffCrossCheck):
    def test_fixture(self):
        unexplained, explained, agreed = fixture_differences(differences, FIXTURE)
        self.assertEqual((unexplained, explained), ([], {}))
        self.assertEqual(sorted((n, mid) for _, n, mid in agreed), [
            (11, "R1725"), (15, "R1714"), (17, "R1716"), (20, "C1802"), (22, "C1804"),
            (24, "R1701"), (27, "C0117"), (29, "C0117"), (29, "R1727"), (31, "R1718"),
            (32, "R1717"), (33, "R1728/9"), (34, "R1734/5"), (36, "R1722")])

    def test_library(self):
        self.assert_library_explained(differences, 500)


if __name__ == "__main__":
    main()
