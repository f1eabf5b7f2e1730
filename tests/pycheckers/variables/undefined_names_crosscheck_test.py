"""Cross-check of the undefined-name messages against Debian's pyflakes over
CPython's library.

Both tools run once over all files.  pyflakes' UndefinedName reports are compared
per (file, line, name) with vexorin's E0602, E0601 and E0606.  Every difference
must be explained by one of the named rules below, each a documented behaviour of
one of the tools; the test fails on any other difference and lists it."""
import ast
import os
import pathlib
import re
import sys
import warnings

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from crosscheck_util import (ExplainedCrossCheck, explain_differences,  # noqa: E402
                             file_facts, in_workers, load_pyflakes, pyflakes_runs, run_vexorin)
from harness import main  # noqa: E402

warnings.filterwarnings("ignore")

IDS = ("E0601", "E0602", "E0606")
QUOTED = re.compile(r"'(.*)'")

# vexorin's built-in names (the reference linter's fixed list).
VEXORIN_BUILTINS = {
    "ArithmeticError", "AssertionError", "AttributeError", "BaseException",
    "BaseExceptionGroup", "BlockingIOError", "BrokenPipeError", "BufferError", "BytesWarning",
    "ChildProcessError", "ConnectionAbortedError", "ConnectionError",
    "ConnectionRefusedError", "ConnectionResetError", "DeprecationWarning", "EOFError",
    "Ellipsis", "EncodingWarning", "EnvironmentError", "Exception", "ExceptionGroup", "False",
    "FileExistsError", "FileNotFoundError", "FloatingPointError", "FutureWarning",
    "GeneratorExit", "IOError", "ImportError", "ImportWarning", "IndentationError",
    "IndexError", "InterruptedError", "IsADirectoryError", "KeyError", "KeyboardInterrupt",
    "LookupError", "MemoryError", "ModuleNotFoundError", "NameError", "None",
    "NotADirectoryError", "NotImplemented", "NotImplementedError", "OSError", "OverflowError",
    "PendingDeprecationWarning", "PermissionError", "ProcessLookupError", "RecursionError",
    "ReferenceError", "ResourceWarning", "RuntimeError", "RuntimeWarning",
    "StopAsyncIteration", "StopIteration", "SyntaxError", "SyntaxWarning", "SystemError",
    "SystemExit", "TabError", "TimeoutError", "True", "TypeError", "UnboundLocalError",
    "UnicodeDecodeError", "UnicodeEncodeError", "UnicodeError", "UnicodeTranslateError",
    "UnicodeWarning", "UserWarning", "ValueError", "Warning", "ZeroDivisionError",
    "__build_class__", "__debug__", "__doc__", "__import__", "__loader__", "__name__",
    "__package__", "__spec__", "abs", "aiter", "all", "anext", "any", "ascii", "bin", "bool",
    "breakpoint", "bytearray", "bytes", "callable", "chr", "classmethod", "compile",
    "complex", "copyright", "credits", "delattr", "dict", "dir", "divmod", "enumerate",
    "eval", "exec", "exit", "filter", "float", "format", "frozenset", "getattr", "globals",
    "hasattr", "hash", "help", "hex", "id", "input", "int", "isinstance", "issubclass",
    "iter", "len", "license", "list", "locals", "map", "max", "memoryview", "min", "next",
    "object", "oct", "open", "ord", "pow", "print", "property", "quit", "range", "repr",
    "reversed", "round", "set", "setattr", "slice", "sorted", "staticmethod", "str", "sum",
    "super", "tuple", "type", "vars", "zip", "__builtins__",
}


def pyflakes_reports(args):
    """(file, line, name) of pyflakes' undefined names over some files."""
    from pyflakes import messages
    return [(rel, m.lineno, m.message_args[0]) for rel, _, found in pyflakes_runs(*args)
            for m in found if isinstance(m, messages.UndefinedName)]


def vexorin_reports(root, files):
    """((file, line, name, id) reports, files vexorin did not parse) over the files."""
    reports, unparsed = run_vexorin(root, files, IDS)
    return [(r.path, r.line, m.group(1), r.msgid) for r in reports
            if (m := QUOTED.search(r.text))], unparsed


def string_expression_names(text):
    """The names of a str constant's text read as an expression (none when it is not)."""
    try:
        parsed = ast.parse(text.strip(), mode="eval")
    except (SyntaxError, ValueError):
        return set()
    return {n.id for n in ast.walk(parsed) if isinstance(n, ast.Name)}


def stub_names(module):
    """Top-level names of the stub text that the engine merges into a library module."""
    path = os.path.join(os.environ.get("VEXORIN_SOURCE_DIR", ""), "data", "stubs",
                        module + ".py")
    if not os.path.isfile(path):
        return set()
    with open(path, "rb") as f:
        tree = ast.parse(f.read())
    names = set()
    for node in ast.walk(tree):
        if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
            names.add(node.name)
        elif isinstance(node, ast.Name) and isinstance(node.ctx, ast.Store):
            names.add(node.id)
        elif isinstance(node, (ast.Import, ast.ImportFrom)):
            names.update((a.asname or a.name).split(".")[0] for a in node.names)
    return names


class FileFacts:
    """What the rules ask of one file, from CPython's own tree of it."""

    def __init__(self, root, rel, ours):
        self.star_import = False
        self.string_names = set()  # (line, name) in str constants read as expressions
        self.name_error_guarded = set()  # lines in a try body with a NameError handler
        self.pep695 = set()  # (line, name) of type parameters and alias values
        self.deleted = set()  # names some `del` statement deletes
        self.bound = set()  # names the file binds anywhere
        self.augassigned = set()  # (line, name) of augmented-assignment targets
        self.class_lines = set()  # (line, class name) of lines inside a class
        self.global_defs = set()  # names declared global and defined by def or class
        self.metaclass_names = set()  # names a class's metaclass keyword or base call names
        self.reported = {}  # name -> lines where vexorin reports it
        self.msgids = {}  # (line, name) -> vexorin's id of its report there
        for path, line, name, mid in ours:
            if path == rel:
                self.reported.setdefault(name, []).append(line)
                self.msgids[(line, name)] = mid
        module = rel[:-3].replace(os.sep, ".")
        self.extended = stub_names(module[:-9] if module.endswith(".__init__") else module)
        try:
            with open(os.path.join(root, rel), "rb") as f:
                tree = ast.parse(f.read())
        except (SyntaxError, ValueError):
            return
        global_names, defined = set(), set()
        for node in ast.walk(tree):
            self._read(node, global_names, defined)
        self.global_defs = global_names & defined

    def _read(self, node, global_names, defined):
        if isinstance(node, ast.ImportFrom) and any(a.name == "*" for a in node.names):
            self.star_import = True
        if isinstance(node, (ast.Import, ast.ImportFrom)):
            self.bound.update((a.asname or a.name).split(".")[0] for a in node.names)
        elif isinstance(node, ast.Name) and not isinstance(node.ctx, ast.Load):
            self.bound.add(node.id)
        elif isinstance(node, ast.arg):
            self.bound.add(node.arg)
        elif isinstance(node, ast.ExceptHandler) and node.name:
            self.bound.add(node.name)
        elif isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
            self.bound.add(node.name)
            defined.add(node.name)
            if isinstance(node, ast.ClassDef):
                for line in range(node.lineno, node.end_lineno + 1):
                    self.class_lines.add((line, node.name))
                roots = [k.value.func if isinstance(k.value, ast.Call) else k.value
                         for k in node.keywords if k.arg == "metaclass"]
                roots += [a for b in node.bases if isinstance(b, ast.Call) for a in b.args]
                for root in roots:
                    while isinstance(root, ast.Attribute):
                        root = root.value
                    if isinstance(root, ast.Name):
                        self.metaclass_names.add(root.id)
        elif isinstance(node, ast.Global):
            global_names.update(node.names)
        elif isinstance(node, ast.Delete):
            self.deleted.update(t.id for t in node.targets if isinstance(t, ast.Name))
        elif isinstance(node, ast.AugAssign) and isinstance(node.target, ast.Name):
            self.augassigned.add((node.lineno, node.target.id))
        elif isinstance(node, ast.Try) and any(
                h.type is not None and any(isinstance(n, ast.Name) and n.id == "NameError"
                                           for n in ast.walk(h.type))
                for h in node.handlers):
            for stmt in node.body:
                self.name_error_guarded.update(range(stmt.lineno, stmt.end_lineno + 1))
        elif isinstance(node, ast.Constant) and isinstance(node.value, str):
            self.string_names.update((node.lineno, n) for n in string_expression_names(node.value))
        if isinstance(node, ast.TypeAlias):
            self.pep695.update((n.lineno, n.id) for n in ast.walk(node) if isinstance(n, ast.Name))
        if getattr(node, "type_params", None):
            names = {p.name for p in node.type_params}
            for line in range(node.lineno, node.end_lineno + 1):
                self.pep695.update((line, n) for n in names)
            for p in node.type_params:
                self.pep695.update((n.lineno, n.id) for n in ast.walk(p) if isinstance(n, ast.Name))


def pyflakes_builtins():
    from pyflakes import checker
    return set(checker.builtin_vars) | set(checker._MAGIC_GLOBALS)


# (name, tool that reports alone, ids, why, test on (file facts, line, name))
RULES = [
    ("star-import", "vexorin", None,
     "pyflakes reports a name in a module with a star import as 'may be undefined, or "
     "defined from star imports' (ImportStarUsage), never as UndefinedName; vexorin knows "
     "the star-imported names only of modules it can build (no C extensions without a "
     "snapshot)", lambda f, n, name: f.star_import),
    ("string-names", "pyflakes", None,
     "pyflakes parses string annotations and the strings given to typing constructs and "
     "reports their undefined names; vexorin only records them as used",
     lambda f, n, name: (n, name) in f.string_names),
    ("builtin-names", "both", None,
     "pyflakes takes the built-in names of the interpreter it runs in (and a few magic "
     "globals); vexorin has a fixed list of 158 names",
     lambda f, n, name: (name in PYFLAKES_BUILTINS) != (name in VEXORIN_BUILTINS)),
    ("name-error-guard", "both", None,
     "vexorin stays silent in the body of a try whose handler catches NameError only when "
     "that try is the nearest enclosing try or handler; pyflakes looks at every enclosing one",
     lambda f, n, name: n in f.name_error_guarded),
    ("pep695", "both", None,
     "pyflakes 2.5 predates PEP 695: it reports type parameters and the names of type "
     "alias values, which are evaluated lazily; vexorin resolves type-parameter bounds "
     "in the enclosing scope", lambda f, n, name: (n, name) in f.pep695),
    ("deleted-name", "both", None,
     "pyflakes drops a binding at its `del` and checks function bodies after the module, "
     "so uses of a deleted name report; vexorin resolves a use whose first reaching "
     "binding is a `del` in the outer scopes",
     lambda f, n, name: name in f.deleted),
    ("module-extender", "pyflakes", None,
     "vexorin merges the names that some library modules make at import time "
     "(globals().update, enum conversions) from its stub texts",
     lambda f, n, name: name in f.extended),
    ("flow-sensitive", "vexorin", None,
     "vexorin reports a name that its scope binds but maybe not before the use (E0601, "
     "E0606); pyflakes reports only names bound nowhere in reach",
     lambda f, n, name: f.msgids.get((n, name)) in ("E0601", "E0606") and name in f.bound),
    ("conditional-augassign", "vexorin", None,
     "an augmented assignment whose earlier bindings are all conditional reads, for vexorin, "
     "only its own binding, and the name is then looked up outside the scope",
     lambda f, n, name: (n, name) in f.augassigned),
    ("recursive-class-name", "vexorin", None,
     "vexorin resolves a class's own name used in its body outside the class",
     lambda f, n, name: (n, name) in f.class_lines),
    ("reported-once", "pyflakes", None,
     "vexorin reports a name once in a scope: the first report consumes the name's "
     "bindings, and later uses are settled by it",
     lambda f, n, name: any(line < n for line in f.reported.get(name, ()))),
    ("metaclass-name", "vexorin", None,
     "vexorin resolves a metaclass's name only among the bindings that no use has "
     "consumed yet and the closing scope's own names, so a name bound in an enclosing "
     "function or used before is undefined for it when the metaclass cannot be inferred; "
     "a name it does find leaves the enclosing records, and later uses find it nowhere",
     lambda f, n, name: f.msgids.get((n, name)) == "E0602" and name in f.metaclass_names),
    ("global-def", "vexorin", None,
     "a def or class statement for a name declared global binds, for vexorin, only in "
     "its function; pyflakes binds it in the module",
     lambda f, n, name: name in f.global_defs),
]

PYFLAKES_BUILTINS = set()


def differences(root, files):
    theirs = set(in_workers(pyflakes_reports, root, files))
    ours_list, unparsed = vexorin_reports(root, files)
    facts_of = file_facts(lambda root, path: FileFacts(root, path, ours_list), root)
    return explain_differences({r[:3] for r in ours_list}, theirs, unparsed, RULES, facts_of,
                               other=("pyflakes",))


class FlakesCrossCheck(ExplainedCrossCheck):
    def setUp(self):
        if load_pyflakes() is None:
            self.skipTest("pyflakes is not installed (Debian's python3-pyflakes)")
        PYFLAKES_BUILTINS.update(pyflakes_builtins())

    def test_library(self):
        self.assert_library_explained(differences)


if __name__ == "__main__":
    main()
