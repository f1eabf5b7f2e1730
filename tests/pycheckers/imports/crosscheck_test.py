"""Cross-check of the imports checker's statement and position messages against
Debian's pycodestyle and pyflakes over CPython's library: multiple imports on one
line (C0410 / E401), imports below other code (C0413 / E402) and wildcard imports
(W0401 / pyflakes' star-import warning).

The tools run once over all files; reports are compared per (file, line, kind).
Every difference must be explained by one of the named rules below, each a
documented behaviour of one of the tools; any other difference fails the test."""
import ast
import os
import pathlib
import re
import sys
import warnings

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from crosscheck_util import (NOQA, ExplainedCrossCheck, describe,  # noqa: E402
                             explain_differences, file_facts, fixture_differences, in_workers,
                             load_pycodestyle, load_pyflakes, pycodestyle_reports, pyflakes_runs,
                             run_vexorin)
from harness import main  # noqa: E402

warnings.filterwarnings("ignore")

KIND_OF = {"C0410": "multiple", "E401": "multiple", "C0413": "position", "E402": "position",
           "W0401": "star", "star": "star"}


def other_reports(args):
    """(file, line, code) of pycodestyle's E401/E402 and pyflakes' star imports."""
    root, files = args
    found = pycodestyle_reports((root, files, ["E401", "E402"]))
    from pyflakes import messages
    return found + [(path, m.lineno, "star") for path, _, reports in pyflakes_runs(root, files)
                    for m in reports if isinstance(m, messages.ImportStarUsed)]


def vexorin_reports(root, files):
    """((file, line, id) reports, files vexorin did not parse) over the files."""
    reports, unparsed = run_vexorin(root, files, ("C0410", "C0413", "W0401"), timeout=900)
    return [(r.path, r.line, r.msgid) for r in reports], unparsed


DUNDER = re.compile(r"^__([^\s]+)__(?::\s*[a-zA-Z.]+)? = ")
STRING_START = re.compile(r"^[uUbB]?[rR]?['\"]")
# Module-level statement kinds that end the import block for neither tool's other.
VEXORIN_ENDERS = (ast.Assign, ast.Expr, ast.ClassDef, ast.FunctionDef, ast.For, ast.While)
PYCODESTYLE_LEAVES = (ast.If, ast.Try, ast.TryStar, ast.With)


def holds_import(node):
    return any(isinstance(n, (ast.Import, ast.ImportFrom)) for n in ast.walk(node))


def all_dunder(assign):
    return all(isinstance(t, ast.Name) and len(t.id) >= 2 and t.id.startswith("__")
               and t.id.endswith("__") for t in assign.targets)


def nested_definitions(stmt):
    """Definitions and loops below a module-level block, whose parent's scope is the
    module, in walk order."""
    out = []
    stack = [stmt]
    while stack:
        node = stack.pop()
        for child in reversed(list(ast.iter_child_nodes(node))):
            if isinstance(child, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef, ast.Lambda)):
                if not isinstance(child, (ast.AsyncFunctionDef, ast.Lambda)):
                    out.append(child)
                continue
            if isinstance(child, (ast.For, ast.While)):
                out.append(child)
            stack.append(child)
    return sorted(out, key=lambda n: (n.lineno, n.col_offset))


class FileFacts:
    """Where each tool's import block ends, from CPython's syntax tree."""

    def __init__(self, path):
        self.path_is_init = os.path.basename(path) == "__init__.py"
        with open(path, "rb") as f:
            data = f.read()
        self.lines = data.decode("utf-8", "replace").split("\n")
        try:
            self.tree = ast.parse(data)
        except (SyntaxError, ValueError):
            self.tree = None
        self.vexorin_end = self.pycodestyle_end = None
        if self.tree:
            self._find_ends()

    def line(self, n):
        return self.lines[n - 1] if 0 < n <= len(self.lines) else ""

    def _find_ends(self):
        body = self.tree.body
        if ast.get_docstring(self.tree, clean=False) is not None:
            body = body[1:]
            seen_string = True
        else:
            seen_string = False
        for stmt in body:
            if self.vexorin_end is None:
                self.vexorin_end = self._vexorin_ender(stmt)
            if self.pycodestyle_end is None and self._pycodestyle_counts(stmt, seen_string):
                self.pycodestyle_end = stmt
            if isinstance(stmt, ast.Expr) and isinstance(stmt.value, ast.Constant) and \
                    isinstance(stmt.value.value, (str, bytes)):
                seen_string = True

    @staticmethod
    def _vexorin_ender(stmt):
        if isinstance(stmt, ast.Assign):
            return None if all_dunder(stmt) else stmt
        if isinstance(stmt, (ast.Expr, ast.If)) or isinstance(stmt, VEXORIN_ENDERS):
            return stmt
        if isinstance(stmt, ast.Try) and not holds_import(stmt):
            return stmt
        defs = nested_definitions(stmt)
        if isinstance(stmt, (ast.Try, ast.TryStar)) and holds_import(stmt):
            return None
        return defs[0] if defs else None

    def _pycodestyle_counts(self, stmt, seen_string):
        if isinstance(stmt, (ast.Import, ast.ImportFrom)) or isinstance(stmt, PYCODESTYLE_LEAVES):
            return False
        text = self.line(stmt.lineno).lstrip()
        if NOQA.search(self.line(stmt.lineno)) or DUNDER.match(text):
            return False
        if STRING_START.match(text) and not seen_string:
            return False
        return True


def before(node, n):
    return node is not None and node.lineno < n


def not_before(node, n):
    return node is None or node.lineno >= n


def is_block_kind(facts, node):
    return isinstance(node, (ast.If, ast.Try)) or all(node is not s for s in facts.tree.body)


# (name, tool that reports alone, kinds, why, test on (file facts, line, kind))
RULES = [
    ("pycodestyle-noqa", "vexorin", {"multiple", "position"},
     "pycodestyle skips the checks of a line marked '# noqa'",
     lambda f, n, kind: bool(NOQA.search(f.line(n)))),
    ("e401-after-semicolon", "vexorin", {"multiple"},
     "E401 looks only at a logical line that starts with 'import' and whose first comma "
     "comes before any ';'; C0410 judges every Import statement",
     lambda f, n, kind: ";" in f.line(n)),
    ("block-ended-by-if-try-or-nested-definition", "vexorin", {"position"},
     "a module-level if, a try without imports, or a definition or loop inside another "
     "module-level block ends C0413's import block; pycodestyle allows the if, try, "
     "with, elif and else keywords and never looks below them",
     lambda f, n, kind: before(f.vexorin_end, n) and is_block_kind(f, f.vexorin_end) and
     not_before(f.pycodestyle_end, n)),
    ("block-ended-by-later-string", "vexorin", {"position"},
     "pycodestyle lets one string literal through as a docstring wherever it comes; a "
     "string statement after an import ends C0413's block",
     lambda f, n, kind: before(f.vexorin_end, n) and isinstance(f.vexorin_end, ast.Expr) and
     not_before(f.pycodestyle_end, n)),
    ("block-ended-by-uncounted-kind", "pycodestyle", {"position"},
     "statements other than assignments, expressions, if, try, def, class, for and "
     "while (augmented and annotated assignments, async definitions, raise, del, "
     "assert, match, with aside) end E402's block but never C0413's",
     lambda f, n, kind: before(f.pycodestyle_end, n) and not_before(f.vexorin_end, n)),
    ("pyflakes-future-star", "vexorin", {"star"},
     "pyflakes reports 'from __future__ import *' as an undefined future feature, not as "
     "a star import", lambda f, n, kind: "__future__" in f.line(n)),
    ("wildcard-in-package-init", "star", {"star"},
     "W0401 is not reported in a package's __init__ module",
     lambda f, n, kind: f.path_is_init),
]


def keyed(reports):
    return {(path, n, KIND_OF[code]) for path, n, code in reports}


def differences(root, files):
    theirs = in_workers(other_reports, root, files)
    ours, unparsed = vexorin_reports(root, files)
    facts_of = file_facts(lambda root, path: FileFacts(os.path.join(root, path)), root)
    return explain_differences(keyed(ours), keyed(theirs), unparsed, RULES, facts_of,
                               other=("other", "pycodestyle", "star"), describe=describe)


FIXTURES = {
    "semi.py": "import os; import sys, re\n",
    "late_if.py": "import os\nif os.sep:\n    pass\nimport sys\n",
    "late_string.py": "import os\n'''text'''\nimport sys\n",
    "late_aug.py": "import os\nx: int = 1\nimport sys\n",
    "nested_def.py": "import os\nwith open(os.devnull) as f:\n    def g(): pass\nimport sys\n",
    "noqa.py": "x = 1\nimport os  # noqa\nimport sys, re  # noqa\n",
    "pkg/__init__.py": "from os import *\n",
}


class ImportsCrossCheck(ExplainedCrossCheck):
    def setUp(self):
        if load_pycodestyle() is None or load_pyflakes() is None:
            self.skipTest("pycodestyle or pyflakes is not installed")

    def test_library(self):
        self.assert_library_explained(differences)

    def test_fixtures(self):
        _, explained, _ = self.assert_explained(fixture_differences(differences, FIXTURES))
        for rule in ("pycodestyle-noqa", "e401-after-semicolon",
                     "block-ended-by-if-try-or-nested-definition", "block-ended-by-later-string",
                     "block-ended-by-uncounted-kind", "wildcard-in-package-init"):
            self.assertIn(rule, explained)


if __name__ == "__main__":
    main()
