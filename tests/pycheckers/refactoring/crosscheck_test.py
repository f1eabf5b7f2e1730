"""Cross-check of the refactoring checker's statement messages against the pinned
independent linter (tools/ruff, preview rules selected) over CPython's library:
nested blocks, else after return/raise/break/continue, needless bool returns,
useless returns, arguments redefined by locals, min/max if statements, raised
StopIteration in generators, swaps through a temporary, yield loops, bool-valued
ternaries and dict lookups guarded by `in`.

Both tools run once over all files; reports are compared per (file, line, id), the
other linter's lines moved to the statement vexorin reports at (the `if` owning an
`else`/`elif` keyword, the function ending in a useless return).  Every difference
must be explained by one of the named rules below, each a documented behaviour of
one of the tools; any other difference fails the test and lists it."""
import ast
import os
import pathlib
import re
import sys
import warnings

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from crosscheck_util import RuffCrossCheck, fixture_differences, ruff_differences  # noqa: E402
from harness import main  # noqa: E402

warnings.filterwarnings("ignore")

# The other linter's rule names (its preview run reports names) and vexorin's ids.
RULE_IDS = {
    "too-many-nested-blocks": "R1702",
    "superfluous-else-return": "R1705",
    "superfluous-else-raise": "R1720",
    "superfluous-else-break": "R1723",
    "superfluous-else-continue": "R1724",
    "needless-bool": "R1703",
    "useless-return": "R1711",
    "redefined-argument-from-local": "R1704",
    "if-stmt-min-max": None,  # R1730 or R1731, by the function it suggests
    "stop-iteration-return": "R1708",
    "swap-with-temporary-variable": "R1712",
    "yield-in-for-loop": "R1737",
    "if-expr-with-true-false": "R1719",
    "if-expr-with-false-true": "R1719",
    "if-else-block-instead-of-dict-get": "R1715",
}
IDS = ("R1702", "R1703", "R1704", "R1705", "R1708", "R1711", "R1712", "R1715", "R1719",
       "R1720", "R1723", "R1724", "R1730", "R1731", "R1737")
ELSE_RULES = {"R1705", "R1720", "R1723", "R1724"}


SCOPES = (ast.FunctionDef, ast.AsyncFunctionDef, ast.Lambda, ast.ClassDef)
BLOCKS = (ast.For, ast.While, ast.If, ast.Try, ast.TryStar)


class FileFacts:
    """What the line mapping and the rules ask of one file, from CPython's tree."""

    def __init__(self, root, rel):
        self.keyword_if = {}  # line of an if's else/elif keyword -> the if's line
        self.final_return = {}  # line of a function's last statement, a return -> def line
        self.at = {}  # line -> the statements starting there
        self.parent = {}  # node -> its parent
        self.functions = []  # the def and async def statements
        self._rebinding = None  # lines of argument rebindings, read when first asked
        self.ternary_get = set()  # lines of `a[k] if k in a else d` expressions
        try:
            with open(os.path.join(root, rel), "rb") as f:
                source = f.read()
            tree = ast.parse(source)
        except (SyntaxError, ValueError):
            return
        self.lines = source.decode("utf-8", "replace").splitlines()
        for node in ast.walk(tree):
            for child in ast.iter_child_nodes(node):
                self.parent[child] = node
            if isinstance(node, ast.stmt):
                self.at.setdefault(node.lineno, []).append(node)
            if isinstance(node, ast.If) and node.orelse:
                self.keyword_if[self._keyword_line(node)] = node.lineno
            elif isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
                if isinstance(node.body[-1], ast.Return):
                    self.final_return[node.body[-1].lineno] = node.lineno
                self.functions.append(node)
            elif isinstance(node, ast.IfExp) and isinstance(node.test, ast.Compare) and \
                    isinstance(node.test.ops[0], ast.In):
                self.ternary_get.add(node.lineno)

    def _keyword_line(self, node):
        first = node.orelse[0]
        if isinstance(first, ast.If) and self._text(first.lineno, first.col_offset, 4) == "elif":
            return first.lineno
        for line in range(first.lineno, node.body[-1].end_lineno, -1):
            text = self.lines[line - 1].lstrip()
            if text.startswith("else") and text[4:].lstrip().startswith(":"):
                return line
        return first.lineno

    def _text(self, line, column, width):
        raw = self.lines[line - 1].encode("utf-8")
        return raw[column:column + width].decode("utf-8", "replace")

    def rebinds(self, line):
        """Whether a binding of an argument's name at the line follows an earlier one."""
        if self._rebinding is None:
            self._rebinding = set()
            for function in self.functions:
                self._read_rebindings(function)
        return line in self._rebinding

    def _read_rebindings(self, function):
        a = function.args
        names = {p.arg for p in a.posonlyargs + a.args + a.kwonlyargs + [a.vararg, a.kwarg] if p}
        bound = set()
        for node in sorted(self._own_nodes(function), key=lambda n: (n.lineno, n.col_offset)):
            name = node.id if isinstance(node, ast.Name) else node.name
            if name in names:
                if name in bound:
                    self._rebinding.add(node.lineno)
                bound.add(name)

    @staticmethod
    def _walk_own(function):
        """The nodes of a function's body, nested scopes left out."""
        stack = list(function.body)
        while stack:
            node = stack.pop()
            yield node
            if not isinstance(node, SCOPES):
                stack.extend(ast.iter_child_nodes(node))

    @classmethod
    def _own_nodes(cls, function):
        """The name bindings of a function's body, nested scopes left out."""
        return (n for n in cls._walk_own(function)
                if isinstance(n, ast.Name) and not isinstance(n.ctx, ast.Load)
                or isinstance(n, ast.ExceptHandler) and n.name)

    def statements(self, line, kind=ast.stmt):
        return [n for n in self.at.get(line, ()) if isinstance(n, kind)]

    def function_of(self, node):
        """The nearest function around a node, or None."""
        node = self.parent.get(node)
        while node is not None and not isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
            node = self.parent.get(node)
        return node

    def in_generator(self, node):
        function = self.function_of(node)
        return function is not None and any(
            isinstance(n, (ast.Yield, ast.YieldFrom)) for n in self._walk_own(function))

    def has_ancestor(self, node, kind):
        node = self.parent.get(node)
        while node is not None and not isinstance(node, SCOPES):
            if isinstance(node, kind):
                return True
            node = self.parent.get(node)
        return False


def ruff_id(code, message):
    if code == "if-stmt-min-max":
        return "R1730" if re.search(r"\bmin\b", message) else "R1731"
    return RULE_IDS.get(code)


def other_reports(reports, facts_of):
    """(file, line, id) of the other linter's reports, moved to vexorin's lines."""
    out = set()
    for r in reports:
        mid = ruff_id(r.code, r.message)
        if mid is None:
            continue
        line = r.line
        if mid in ELSE_RULES:
            line = facts_of(r.path).keyword_if.get(line, line)
        elif mid == "R1711":
            line = facts_of(r.path).final_return.get(line, line)
        out.add((r.path, line, mid))
    return out


def ifs(f, line):
    return f.statements(line, ast.If)


def is_chained(f, node):
    """Whether an if statement heads or continues an if/elif chain."""
    parent = f.parent.get(node)
    return len(node.orelse) == 1 and isinstance(node.orelse[0], ast.If) or \
        isinstance(parent, ast.If) and parent.orelse == [node]


def target_rebound(f, loop):
    function = f.function_of(loop)
    if function is None or not isinstance(loop.target, ast.Name):
        return False
    return sum(1 for n in f._own_nodes(function)
               if isinstance(n, ast.Name) and n.id == loop.target.id) > 1


def plain_stop_iteration(raise_node):
    exc = raise_node.exc
    if isinstance(exc, ast.Call):
        exc = exc.func
    return isinstance(exc, ast.Name) and exc.id == "StopIteration"


# (name, tool that reports alone, ids, why, test on (file facts, line, id))
RULES = [
    ("try-else", "vexorin", ELSE_RULES,
     "vexorin also reports the else part of a try statement whose handlers all end in the "
     "statement; the other linter looks at if statements only",
     lambda f, n, mid: f.statements(n, (ast.Try, ast.TryStar))),
    ("outside-function", "vexorin", ELSE_RULES,
     "the other linter looks for superfluous else parts in function bodies only",
     lambda f, n, mid: any(f.function_of(s) is None for s in ifs(f, n))),
    ("generator-function", "vexorin", ELSE_RULES,
     "the other linter skips its return-flow checks in generator functions",
     lambda f, n, mid: any(f.in_generator(s) for s in ifs(f, n))),
    ("with-blocks", "both", {"R1702"},
     "the other linter counts with statements as nested blocks; vexorin does not",
     lambda f, n, mid: any(any(isinstance(c, (ast.With, ast.AsyncWith)) for c in ast.walk(s))
                           or f.has_ancestor(s, (ast.With, ast.AsyncWith))
                           for s in f.statements(n))),
    ("elif-chain", "both", {"R1702"},
     "vexorin reports a group that starts in an elif branch at that elif, the other "
     "linter at the if statement heading the chain",
     lambda f, n, mid: any(is_chained(f, s) for s in ifs(f, n))),
    ("block-in-handler", "other", {"R1702"},
     "vexorin's group of open blocks is emptied by a block inside an except handler "
     "(the handler is not one of its blocks), so the blocks around the try no longer "
     "count for the blocks after it",
     lambda f, n, mid: any(isinstance(h, ast.ExceptHandler) and any(
         isinstance(c, BLOCKS) for b in h.body for c in ast.walk(b))
         for s in f.statements(n) for h in ast.walk(s))),
    ("assigned-bool", "vexorin", {"R1703"},
     "vexorin also reports an if statement whose branches assign True and False to one "
     "name; the other linter only branches that return them",
     lambda f, n, mid: any(isinstance(s.body[0], ast.Assign) for s in ifs(f, n))),
    ("return-after-if", "other", {"R1703"},
     "the other linter also reports `if test: return True` followed by `return False`, "
     "which has no else part",
     lambda f, n, mid: any(not s.orelse for s in ifs(f, n))),
    ("nested-final-return", "vexorin", {"R1711"},
     "vexorin follows a function's last statement into the last branch of an if or try "
     "statement; the other linter looks at the last statement only",
     lambda f, n, mid: any(isinstance(s.body[-1], (ast.If, ast.Try, ast.TryStar))
                           for s in f.statements(n, ast.FunctionDef))),
    ("async-function", "other", {"R1711"},
     "vexorin checks the returns of def functions only, not of async ones",
     lambda f, n, mid: f.statements(n, ast.AsyncFunctionDef)),
    ("rebound-argument", "vexorin", {"R1704"},
     "the other linter reports a binding that shadows the argument itself; once the "
     "function has bound the name again, later loop, with or handler targets shadow that "
     "binding and it is silent; vexorin reports every one",
     lambda f, n, mid: f.rebinds(n)),
    ("ternary-get", "other", {"R1715"},
     "the other linter also reports `d[k] if k in d else default` expressions",
     lambda f, n, mid: n in f.ternary_get),
    ("get-without-else", "vexorin", {"R1715"},
     "vexorin also reports `if k in d: v = d[k]` without an else part; the other linter "
     "needs one, and a dict it knows",
     lambda f, n, mid: any(not s.orelse for s in ifs(f, n))),
    ("default-with-call", "vexorin", {"R1715"},
     "the other linter keeps the if statement when the default has a call in it",
     lambda f, n, mid: any(isinstance(c, ast.Call) for s in ifs(f, n) for e in s.orelse
                           for c in ast.walk(e))),
    ("tuple-target", "other", {"R1737"},
     "the other linter also reports loops yielding a tuple loop target; vexorin only a "
     "plain name", lambda f, n, mid: any(isinstance(s.target, ast.Tuple)
                                          for s in f.statements(n, ast.For))),
    ("reused-target", "vexorin", {"R1737"},
     "the other linter leaves a loop alone when its target name is bound elsewhere in "
     "the function", lambda f, n, mid: any(target_rebound(f, s)
                                            for s in f.statements(n, ast.For))),
    ("next-in-generator", "vexorin", {"R1708"},
     "vexorin also reports a call of next() without a default in a generator, whose "
     "StopIteration would leak out of it; the other linter only raise statements",
     lambda f, n, mid: any(isinstance(c, ast.Call) and isinstance(c.func, ast.Name)
                           and c.func.id == "next" for s in f.statements(n)
                           for c in ast.walk(s))),
    ("inferred-exception", "vexorin", {"R1708"},
     "vexorin infers the raised value; the other linter knows only the name StopIteration",
     lambda f, n, mid: any(not plain_stop_iteration(s) for s in f.statements(n, ast.Raise))),
]


def differences(root, files):
    return ruff_differences(root, files, IDS, RULES, FileFacts, other_reports, preview=True)


# Cases the library has none or few of: a swap through a temporary, an elif after a
# return, a useless return, min and max if statements, both bool ternaries.
FIXTURE = """\
def swap(a, b):
    t = a
    a = b
    b = t
    return a, b


def chain(a, b):
    if a:
        return 1
    elif b:
        return 2
    else:
        return 3


def useless(a):
    print(a)
    return


def bounds(a, b):
    if a < b:
        a = b
    if a > b:
        a = b
    return a


def ternaries(a):
    return (True if a else False), (False if a else True)


def loops(a):
    for x in a:
        if x:
            break
        else:
            print(x)
    for x in a:
        if x:
            continue
        else:
            print(x)
    raise ValueError
"""


class RefactoringCrossCheck(RuffCrossCheck):
    def test_fixture(self):
        unexplained, explained, agreed = fixture_differences(differences, FIXTURE)
        self.assertEqual((unexplained, explained), ([], {}))
        self.assertEqual(sorted((n, mid) for _, n, mid in agreed), [
            (2, "R1712"), (9, "R1705"), (17, "R1711"), (23, "R1731"), (25, "R1730"),
            (31, "R1719"), (36, "R1723"), (41, "R1724")])

    def test_library(self):
        self.assert_library_explained(differences, 1000)


if __name__ == "__main__":
    main()
