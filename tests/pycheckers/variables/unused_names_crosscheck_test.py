"""Cross-check of the unused-name messages against Debian's pyflakes over CPython's
library: unused imports (pyflakes' UnusedImport against W0611, per bound name),
unused variables (UnusedVariable against W0612 and W0641, per function and name)
and names listed in __all__ that the module never defines (UndefinedExport against
E0603).

Both tools run once over all files.  Every difference must be explained by one of
the named rules below, each a documented behaviour of one of the tools; the test
fails on any other difference and lists it."""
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
from undefined_names_crosscheck_test import stub_names  # noqa: E402

warnings.filterwarnings("ignore")

IDS = ("W0611", "W0612", "W0641", "E0603")
KIND = {"W0611": "import", "W0612": "variable", "W0641": "variable", "E0603": "export"}


def vexorin_bound_name(msgid, text):
    """The name a W0611, W0612, W0641 or E0603 text is about."""
    if msgid == "W0611":
        body = text[len("Unused "):]
        if body.startswith("import "):
            return body[len("import "):].split(".")[0]
        if " as " in body:
            return body.rsplit(" as ", 1)[1]
        if " imported from " in body:
            return body.split(" imported from ")[0]
        return body
    return re.search(r"'(.*)'", text).group(1)


class Functions:
    """The innermost function whose body holds each line of a tree (a def's own line
    belongs to the function around it)."""

    def __init__(self, tree):
        self.spans = sorted(((n.lineno, n.end_lineno) for n in ast.walk(tree)
                             if isinstance(n, (ast.FunctionDef, ast.AsyncFunctionDef))),
                            key=lambda s: (s[0], -s[1]))

    def around(self, line):
        inner = 0
        for start, end in self.spans:
            if start < line <= end:
                inner = start
        return inner


def import_bound_name(tree_imports, line, text):
    """The name an UnusedImport text binds, read with the statement at its line."""
    if " as " in text:
        return text.rsplit(" as ", 1)[1]
    node = tree_imports.get(line)
    if isinstance(node, ast.ImportFrom):
        return text.rsplit(".", 1)[-1]
    if isinstance(node, ast.Import):
        for a in node.names:
            if a.name == text and a.asname:
                return a.asname
    return text.split(".")[0]


def pyflakes_reports(args):
    """(file, kind, place, name) of pyflakes' reports over some files."""
    from pyflakes import messages
    found = []
    for rel, tree, reports in pyflakes_runs(*args):
        imports = {n.lineno: n for n in ast.walk(tree) if isinstance(n, (ast.Import, ast.ImportFrom))}
        functions = Functions(tree)
        for m in reports:
            if isinstance(m, messages.UnusedImport):
                found.append((rel, "import", m.lineno,
                              import_bound_name(imports, m.lineno, m.message_args[0])))
            elif isinstance(m, messages.UnusedVariable):
                found.append((rel, "variable", functions.around(m.lineno), m.message_args[0]))
            elif isinstance(m, messages.UndefinedExport):
                found.append((rel, "export", 0, m.message_args[0]))
    return found


def vexorin_reports(root, files):
    """((file, kind, line, name, msgid) reports, files vexorin did not parse)."""
    reports, unparsed = run_vexorin(root, files, IDS)
    return [(r.path, KIND[r.msgid], r.line, vexorin_bound_name(r.msgid, r.text), r.msgid)
            for r in reports], unparsed


def string_names(text):
    """The names of a str constant's text read as an expression."""
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            parsed = ast.parse(text.strip(), mode="eval")
    except (SyntaxError, ValueError):
        return set()
    return {n.id for n in ast.walk(parsed) if isinstance(n, ast.Name)}


TYPE_COMMENT = re.compile(r"#\s*type:(.*)$")


class FileFacts:
    """What the rules ask of one file, from CPython's own tree of it."""

    def __init__(self, root, rel, msgids):
        self.msgids = msgids  # (kind, place, name) -> vexorin's id of its report there
        # A stub text merged into a library module has no file of its own.
        self.label = not os.path.isfile(os.path.join(root, rel))
        self.package = os.path.basename(rel) == "__init__.py"
        self.type_checking = set()  # lines under an `if TYPE_CHECKING:` test
        self.skipped_imports = set()  # (line, bound name) of dummy aliases and dunder names
        self.unpacked = set()  # (function line, name) bound by unpacking or as loop targets
        self.defs = set()  # (function line, name) bound by def or class
        self.locals_scopes = set()  # lines of functions calling locals()
        self.module_handlers = set()  # names bound by except-as outside functions
        self.annotation_names = set()  # names in string annotations and type comments
        self.all_changed = False  # __all__ changed after its assignment
        self.all_dynamic = False  # __all__ built from more than literals
        self.functions = None
        self.deleted = set()  # (function line, name) some `del` deletes
        self.bindings = {}  # (function line, name) -> lines that bind it
        self.loads = {}  # (function line, name) -> lines that read it
        self.type_params = set()  # (function line, name) of type parameters
        self.bare_annotations = set()  # (function line, name) annotated without a value
        self.parameters = set()  # (function line, name) of parameters
        self.walrus_nonlocal = set()  # (function line, name) bound by := and nonlocal
        self.import_lines = {}  # bound name -> lines of the imports binding it
        self.assigned = set()  # names some plain assignment or def binds
        module = rel[:-3].replace(os.sep, ".")
        self.stub = stub_names(module[:-9] if module.endswith(".__init__") else module)
        if self.label:
            return
        try:
            with open(os.path.join(root, rel), "rb") as f:
                source = f.read()
            tree = ast.parse(source)
        except (SyntaxError, ValueError):
            return
        self.functions = Functions(tree)
        for line in source.decode("utf-8", "replace").splitlines():
            if m := TYPE_COMMENT.search(line):
                self.annotation_names |= string_names(m.group(1).split("->")[-1]) | {
                    n for part in re.split(r"[(),\[\]\s*]+", m.group(1)) for n in [part] if n}
        self._walk(tree, 0, False)

    def _walk(self, node, function, in_function):
        for child in ast.iter_child_nodes(node):
            if isinstance(child, (ast.FunctionDef, ast.AsyncFunctionDef)):
                self.defs.add((function, child.name))
                self._read(child, function, in_function)
                self._walk(child, child.lineno, True)
                continue
            if isinstance(child, ast.ClassDef):
                self.defs.add((function, child.name))
            self._read(child, function, in_function)
            self._walk(child, function, in_function)

    def _targets(self, target, function):
        for n in ast.walk(target):
            if isinstance(n, ast.Name):
                self.unpacked.add((function, n.id))

    def _read(self, node, function, in_function):
        if isinstance(node, ast.If) and "TYPE_CHECKING" in ast.unparse(node.test):
            for stmt in node.body:
                self.type_checking.update(range(stmt.lineno, stmt.end_lineno + 1))
        if isinstance(node, ast.Name) and isinstance(node.ctx, ast.Store):
            self.assigned.add(node.id)
            self.bindings.setdefault((function, node.id), []).append(node.lineno)
        if isinstance(node, ast.Name) and isinstance(node.ctx, ast.Load):
            self.loads.setdefault((function, node.id), []).append(node.lineno)
        if isinstance(node, ast.ExceptHandler) and node.name:
            self.bindings.setdefault((function, node.name), []).append(node.lineno)
        if isinstance(node, ast.AugAssign) and isinstance(node.target, ast.Name):
            self.bindings.setdefault((function, node.target.id), []).append(node.lineno)
        if isinstance(node, ast.AnnAssign) and node.value is None and \
                isinstance(node.target, ast.Name):
            self.bare_annotations.add((function, node.target.id))
        for p in getattr(node, "type_params", None) or ():
            self.type_params.add((function, p.name))
            for n in ast.walk(p):
                if isinstance(n, ast.Name):
                    self.type_params.add((function, n.id))
        if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
            a = node.args
            for arg in a.posonlyargs + a.args + a.kwonlyargs + [a.vararg, a.kwarg]:
                if arg is not None:
                    self.parameters.add((node.lineno, arg.arg))
            declared = {n for st in ast.walk(node) if isinstance(st, ast.Nonlocal) for n in st.names}
            for n in ast.walk(node):
                if isinstance(n, ast.NamedExpr) and n.target.id in declared:
                    self.walrus_nonlocal.add((node.lineno, n.target.id))
        if isinstance(node, ast.Name) and isinstance(node.ctx, ast.Del):
            self.deleted.add((function, node.id))
        if isinstance(node, (ast.Import, ast.ImportFrom)):
            for a in node.names:
                bound = a.asname or a.name.split(".")[0]
                self.import_lines.setdefault(bound, set()).add(node.lineno)
                if a.asname and (a.asname.startswith("_") or a.asname.startswith("dummy")):
                    self.skipped_imports.add((node.lineno, bound))
                if isinstance(node, ast.ImportFrom) and re.fullmatch(r"__[a-z]+__", a.name):
                    self.skipped_imports.add((node.lineno, bound))
        if isinstance(node, ast.Assign):
            for t in node.targets:
                if isinstance(t, (ast.Tuple, ast.List)):
                    self._targets(t, function)
                if isinstance(t, ast.Name) and t.id == "__all__" and not isinstance(
                        node.value, (ast.List, ast.Tuple)):
                    self.all_dynamic = True
                if isinstance(t, ast.Name) and t.id == "__all__" and isinstance(
                        node.value, (ast.List, ast.Tuple)) and not all(
                        isinstance(e, ast.Constant) for e in node.value.elts):
                    self.all_dynamic = True
        if isinstance(node, (ast.For, ast.AsyncFor, ast.comprehension)):
            self._targets(node.target, function)
        if isinstance(node, (ast.With, ast.AsyncWith)):
            for item in node.items:
                if item.optional_vars is not None and not isinstance(item.optional_vars, ast.Name):
                    self._targets(item.optional_vars, function)
        if isinstance(node, ast.AugAssign) and isinstance(node.target, ast.Name) and \
                node.target.id == "__all__":
            self.all_changed = True
        if isinstance(node, ast.Call) and isinstance(node.func, ast.Attribute) and \
                isinstance(node.func.value, ast.Name) and node.func.value.id == "__all__":
            self.all_changed = True
        if isinstance(node, ast.Call) and isinstance(node.func, ast.Name) and \
                node.func.id == "locals":
            self.locals_scopes.add(function)
        if isinstance(node, ast.ExceptHandler) and node.name and not in_function:
            self.module_handlers.add(node.name)
        if isinstance(node, ast.Constant) and isinstance(node.value, str):
            self.annotation_names |= string_names(node.value)


# (name, tool that reports alone, kinds, why, test on (file facts, kind, place, name))
RULES = [
    ("stub-binding", "vexorin", ("import", "variable", "export"),
     "a stub text that vexorin merges into a library module binds names of its own; "
     "their reports belong to the stub, which prints under its label",
     lambda f, kind, at, name: f.label),
    ("package-init", "pyflakes", ("import",),
     "vexorin reports no unused import in a package __init__ module",
     lambda f, kind, at, name: f.package),
    ("package-init-export", "both", ("export",),
     "pyflakes judges no __all__ of a package __init__ module; vexorin does, a name of a "
     "submodule on the search path counting as defined",
     lambda f, kind, at, name: f.package),
    ("unused-star-import", "pyflakes", ("import",),
     "pyflakes reports an unused star import as an unused import; vexorin's report of it "
     "is the wildcard message W0614, which names the star-imported names",
     lambda f, kind, at, name: name == "*"),
    ("stub-name", "both", ("import", "variable"),
     "vexorin merges the names of a stub text into some library modules; an unused "
     "import of such a name is reported at the stub's own line",
     lambda f, kind, at, name: name in f.stub),
    ("first-binding", "both", ("import",),
     "vexorin reports a name imported twice and never used at the import that binds it "
     "first; pyflakes reports the earlier one as redefined and the last one as unused",
     lambda f, kind, at, name: len(f.import_lines.get(name, ())) > 1
     and at in f.import_lines[name]),
    ("rebound-import", "vexorin", ("import",),
     "pyflakes reports an import only while it is the name's last binding: an assignment "
     "that rebinds the name (as `except ImportError: x = None` does) replaces it",
     lambda f, kind, at, name: name in f.assigned),
    ("type-checking-import", "pyflakes", ("import",),
     "vexorin does not report unused imports under an `if TYPE_CHECKING:` test",
     lambda f, kind, at, name: at in f.type_checking),
    ("dummy-or-dunder-import", "pyflakes", ("import",),
     "vexorin skips imports aliased to a dummy name and from-imports of lowercase dunder "
     "names", lambda f, kind, at, name: (at, name) in f.skipped_imports),
    ("unpacked-or-loop-target", "vexorin", ("variable",),
     "pyflakes never reports names bound by tuple unpacking or as loop targets",
     lambda f, kind, at, name: (at, name) in f.unpacked),
    ("nested-definition", "vexorin", ("variable",),
     "pyflakes never reports an unused nested function or class",
     lambda f, kind, at, name: (at, name) in f.defs),
    ("dummy-name", "pyflakes", ("variable", "import"),
     "vexorin's dummy-name rule skips underscore-prefixed names and names starting with "
     "dummy, ignored_ or unused_",
     lambda f, kind, at, name: name.startswith(("_", "dummy", "ignored_", "unused_"))),
    ("locals-call", "both", ("variable",),
     "pyflakes reports nothing in a scope that calls locals(); vexorin reports a binding "
     "made before a later locals() call as possibly unused (W0641), and one made on the "
     "call's own line as unused",
     lambda f, kind, at, name: at in f.locals_scopes or f.msgids.get((kind, at, name)) == "W0641"),
    ("locals-call-import", "both", ("import",),
     "the same for an import inside such a function",
     lambda f, kind, at, name: f.functions and f.functions.around(at) in f.locals_scopes),
    ("rebound-variable", "both", ("variable",),
     "vexorin judges, per function, the first binding of a name that no use consumed; "
     "pyflakes judges every binding by the uses after it",
     lambda f, kind, at, name: len(f.bindings.get((at, name), ())) > 1),
    ("use-before-binding", "pyflakes", ("variable",),
     "pyflakes reports a binding that no later line reads; for vexorin a use anywhere in "
     "the function, also before the binding, consumes it",
     lambda f, kind, at, name: f.loads.get((at, name)) and f.bindings.get((at, name))
     and min(f.loads[(at, name)]) < max(f.bindings[(at, name)])),
    ("type-parameter", "both", ("variable",),
     "pyflakes 2.5 predates PEP 695: vexorin counts a generic definition's type parameters "
     "(and names in their bounds) as bindings of the function around it",
     lambda f, kind, at, name: (at, name) in f.type_params),
    ("bare-annotation", "vexorin", ("variable",),
     "pyflakes never reports a name that is only annotated; vexorin reports it unused",
     lambda f, kind, at, name: (at, name) in f.bare_annotations),
    ("parameter-rebinding", "pyflakes", ("variable",),
     "pyflakes reports an assignment to a parameter that nothing reads afterwards; "
     "vexorin judges the parameter, the name's first binding, as an argument (W0613)",
     lambda f, kind, at, name: (at, name) in f.parameters),
    ("walrus-nonlocal", "vexorin", ("variable",),
     "vexorin's nonlocal exemption covers names bound by assignments, annotated "
     "assignments, for loops and tuples, not by `:=`",
     lambda f, kind, at, name: (at, name) in f.walrus_nonlocal),
    ("deleted-variable", "pyflakes", ("variable",),
     "pyflakes reports a variable whose only use is its deletion; vexorin counts the "
     "`del` as a use", lambda f, kind, at, name: (at, name) in f.deleted),
    ("module-except-name", "pyflakes", ("variable",),
     "pyflakes reports unused except-as names at module and class level; vexorin only in "
     "functions", lambda f, kind, at, name: at == 0 and name in f.module_handlers),
    ("annotation-name", "both", ("import", "variable"),
     "names used only in string annotations and type comments count as used for one of "
     "the tools", lambda f, kind, at, name: name in f.annotation_names),
    ("changed-all", "both", ("export",),
     "pyflakes follows __all__ += and __all__.extend(); vexorin reads the first value only",
     lambda f, kind, at, name: f.all_changed or f.all_dynamic),
]


def differences(root, files):
    theirs = set(in_workers(pyflakes_reports, root, files))
    ours_list, unparsed = vexorin_reports(root, files)
    msgids = {}  # path -> FileFacts.msgids
    facts_of = file_facts(lambda root, path: FileFacts(root, path, msgids.setdefault(path, {})),
                          root)
    ours = set()
    for path, kind, line, name, mid in ours_list:
        place = 0 if kind == "export" else line
        if kind == "variable":
            f = facts_of(path)
            place = f.functions.around(line) if f.functions else line
        ours.add((path, kind, place, name))
        msgids.setdefault(path, {})[(kind, place, name)] = mid
    return explain_differences(
        ours, theirs, unparsed, RULES, facts_of, other=("pyflakes",), kind_at=1,
        describe=lambda f, key: f"{key[0]}:{key[2]} {key[1]} {key[3]}")


class UnusedNamesCrossCheck(ExplainedCrossCheck):
    def setUp(self):
        if load_pyflakes() is None:
            self.skipTest("pyflakes is not installed (Debian's python3-pyflakes)")

    def test_library(self):
        self.assert_library_explained(differences)


if __name__ == "__main__":
    main()
