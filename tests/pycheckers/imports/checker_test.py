"""Whole runs of the imports checker over small fixtures: statement checks,
resolution and its exemptions, order and grouping, position, reimports and cyclic
imports.  Each run enables only the messages under test and runs from a fresh
temporary directory, since the working directory decides what is first party."""
import json
import os
import pathlib
import random
import subprocess
import sys
import textwrap
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import messages, run  # noqa: E402


def lint(files, ids, *extra, paths=None):
    """(standard output, standard error, exit code) of a run over the dedented files."""
    return run({name: textwrap.dedent(data) for name, data in files.items()},
               "--enable=" + ids, *extra, targets=paths or None)


class StatementChecks(unittest.TestCase):
    IDS = "C0410,C0414,C0415,R0402,W0401,W0404,W0410,W0416,W4901"

    def test_statement_table(self):
        cases = [
            ("import os, sys\n", ["1:0: C0410: Multiple imports on one line (os, sys) (multiple-imports)"]),
            ("import os.path as path\n",
             ["1:0: R0402: Use 'from os import path' instead (consider-using-from-import)"]),
            ("import os as os\n",
             ["1:0: C0414: Import alias does not rename original package (useless-import-alias)"]),
            ("from os import path as path\n",
             ["1:0: C0414: Import alias does not rename original package (useless-import-alias)"]),
            # The alias scan stops at the first pair without an alias.
            ("import os, sys as sys\n",
             ["1:0: C0410: Multiple imports on one line (os, sys) (multiple-imports)"]),
            ("import os as o, sys as sys\n",
             ["1:0: C0414: Import alias does not rename original package (useless-import-alias)",
              "1:0: C0410: Multiple imports on one line (os, sys) (multiple-imports)"]),
            ("def f():\n    from os import path, sep\n",
             ["2:4: C0415: Import outside toplevel (os.path, os.sep) (import-outside-toplevel)"]),
            ("def f():\n    from . import x\n",
             ["2:4: C0415: Import outside toplevel (.x) (import-outside-toplevel)"]),
            ('"""doc"""\nfrom __future__ import annotations\nfrom __future__ import division\n', []),
            ("import os\nfrom __future__ import annotations\n",
             ["2:0: W0410: __future__ import is not the first non docstring statement (misplaced-future)"]),
            ("from os import path, sep, path, sep, path\n",
             ["1:0: W0404: Reimport 'path' (imported line 1) (reimported)",
              "1:0: W0404: Reimport 'sep' (imported line 1) (reimported)"]),
            # In the order of first appearance, not of the second one.
            ("from os import sep, path, path, sep, sep, curdir\n",
             ["1:0: W0404: Reimport 'sep' (imported line 1) (reimported)",
              "1:0: W0404: Reimport 'path' (imported line 1) (reimported)"]),
            ("from os import *\n", ["1:0: W0401: Wildcard import os (wildcard-import)"]),
            ("import cgi, imp\n",
             ["1:0: C0410: Multiple imports on one line (cgi, imp) (multiple-imports)",
              "1:0: W4901: Deprecated module 'cgi' (deprecated-module)",
              "1:0: W4901: Deprecated module 'imp' (deprecated-module)"]),
            ("from distutils.core import setup\nimport xml.etree.ElementTree\nimport typing.io\n",
             ["1:0: W4901: Deprecated module 'distutils.core' (deprecated-module)",
              "3:0: W4901: Deprecated module 'typing.io' (deprecated-module)"]),
        ]
        for src, expected in cases:
            with self.subTest(src=src):
                out, err, _ = lint({"s.py": src}, self.IDS)
                self.assertEqual(err, "")
                self.assertEqual(messages(out), ["s.py:" + e for e in expected])

    def test_wildcard_in_package_init(self):
        files = {"pkg/__init__.py": "from os import *\nfrom os import sep, sep\n"}
        out, _, _ = lint(files, self.IDS)
        self.assertEqual(messages(out),
                         ["pkg/__init__.py:2:0: W0404: Reimport 'sep' (imported line 2) (reimported)"])

    def test_errors_only_keeps_resolution_and_position(self):
        # The explicitly enabled warnings stay enabled; the checks that skip
        # themselves in errors-only mode report nothing even so.
        src = "x = 1\nimport os, sys\nimport os as os\nimport cgi\nimport no_such_mod\n"
        out, _, _ = lint({"s.py": src}, self.IDS + ",C0413,E0401", "--errors-only")
        pos = 'C0413: Import "{}" should be placed at the top of the module (wrong-import-position)'
        self.assertEqual(messages(out), [
            "s.py:2:0: " + pos.format("import os, sys"),
            "s.py:2:0: " + pos.format("import os, sys"),
            "s.py:3:0: " + pos.format("import os as os"),
            "s.py:4:0: W4901: Deprecated module 'cgi' (deprecated-module)",
            "s.py:4:0: " + pos.format("import cgi"),
            "s.py:5:0: E0401: Unable to import 'no_such_mod' (import-error)",
            "s.py:5:0: " + pos.format("import no_such_mod")])


class Resolution(unittest.TestCase):
    IDS = "E0401,E0402,E0001"

    def test_exemptions(self):
        src = ("import missing_a\n"
               "try:\n    import missing_b\nexcept ImportError:\n    pass\n"
               "from typing import TYPE_CHECKING\n"
               "if TYPE_CHECKING:\n    import missing_c\n"
               "import sys\n"
               "if sys.version_info >= (3, 11):\n    import missing_d\n"
               "    try:\n        import missing_e\n    except KeyError:\n        pass\n")
        out, _, _ = lint({"s.py": src}, self.IDS)
        self.assertEqual(messages(out), [
            "s.py:1:0: E0401: Unable to import 'missing_a' (import-error)",
            "s.py:13:8: E0401: Unable to import 'missing_e' (import-error)"])

    def test_relative_beyond_top_level(self):
        files = {"pkg/__init__.py": "", "pkg/mod.py": "from .. import x\nfrom .missing import y\n"}
        out, _, _ = lint(files, self.IDS, paths=["pkg"])
        self.assertEqual(messages(out), [
            "pkg/mod.py:1:0: E0402: Attempted relative import beyond top-level package "
            "(relative-beyond-top-level)",
            "pkg/mod.py:2:0: E0401: Unable to import 'pkg.missing' (import-error)"])

    def test_syntax_error_in_imported_module(self):
        # Only the E0001 line keeps the file item's own label.
        files = {"pkg/__init__.py": "import os, sys\nfrom . import bad\nimport pkg.bad\n",
                 "pkg/bad.py": "def (:\n"}
        try:
            compile("def (:\n", "pkg.bad", "exec")
        except SyntaxError as e:
            text = str(e)
        out, _, _ = lint(files, "E0001,C0410", paths=["pkg/__init__.py"])
        self.assertEqual(out.splitlines(), [
            "************* Module pkg",
            "pkg/__init__.py:1:0: C0410: Multiple imports on one line (os, sys) (multiple-imports)",
            "************* Module pkg.__init__",
            f"pkg/__init__.py:3:0: E0001: Cannot import 'pkg.bad' due to '{text}' (syntax-error)"])


class OrderAndGrouping(unittest.TestCase):
    IDS = "C0411,C0412"

    def test_order_table(self):
        mods = "".join(f"import a{i}\n" for i in range(1, 8))
        six = "".join(f"import a{i}\n" for i in range(1, 7))
        cases = [
            ("import requests\nimport os\n",
             ['2:0: C0411: standard import "os" should be placed before third party import '
              '"requests" (wrong-import-order)']),
            (mods + "import os\n",
             ['8:0: C0411: standard import "os" should be placed before third party imports '
              '"a1", "a2", "a3" (...) "a5", "a6", "a7" (wrong-import-order)']),
            (six + "import os\n",
             ['7:0: C0411: standard import "os" should be placed before third party imports '
              '"a1", "a2", "a3", "a4", "a5", "a6" (wrong-import-order)']),
            ("import requests\nimport mypkg\nfrom . import x\nimport os\n",
             ['4:0: C0411: standard import "os" should be placed before third party import '
              '"requests", first party import "mypkg", and local import ".x" (wrong-import-order)']),
            ("import six\nimport mypkg\nimport os\n",
             ['3:0: C0411: standard import "os" should be placed before third party import '
              '"six" and first party import "mypkg"  (wrong-import-order)']),
            ("try:\n    import simplejson as json\nexcept ImportError:\n    import json\n", []),
            ("from typing import TYPE_CHECKING\nif TYPE_CHECKING:\n    import requests\nimport os\n",
             []),
            ("import requests  # tevlor: disable=wrong-import-order\nimport os\n", []),
            ("import requests\nimport six\nimport requests.adapters\n",
             ["3:0: C0412: Imports from package requests are not grouped (ungrouped-imports)"]),
            ("import os\nfrom sys import argv\nfrom os import path\n", []),
            ("import enchant\nimport os\n",
             ['2:0: C0411: standard import "os" should be placed before third party import '
              '"enchant" (wrong-import-order)']),
        ]
        for src, expected in cases:
            with self.subTest(src=src):
                files = {"s.py": src, "mypkg/__init__.py": "", "enchant/__init__.py": ""}
                out, err, _ = lint(files, self.IDS, paths=["s.py"])
                self.assertEqual(err, "")
                self.assertEqual(messages(out), ["s.py:" + e for e in expected])

    def test_first_party_sources(self):
        import importlib.machinery
        suffix = importlib.machinery.EXTENSION_SUFFIXES[0]
        src = ("import mine\nimport other\nimport mypkg\nimport native\nimport os\n")
        files = {"s.py": src, "mine.py": "", "src/other.py": "", "MyPkg.py": "",
                 "native" + suffix: ""}
        out, _, _ = lint(files, "C0411", paths=["s.py"])
        self.assertEqual(messages(out), [
            's.py:3:0: C0411: third party import "mypkg" should be placed before first party '
            'imports "mine", "other"  (wrong-import-order)',
            's.py:5:0: C0411: standard import "os" should be placed before third party import '
            '"mypkg" and first party imports "mine", "other", "native"  (wrong-import-order)'])


class Position(unittest.TestCase):
    def test_position_table(self):
        cases = [
            ('"""doc"""\nimport os\n', []),
            ('__all__ = ["x"]\nimport os\n', []),
            ("x = 1\nimport os\n",
             ['2:0: C0413: Import "import os" should be placed at the top of the module '
              '(wrong-import-position)']),
            ("a, b = 1, 2\nimport os\n",
             ['2:0: C0413: Import "import os" should be placed at the top of the module '
              '(wrong-import-position)']),
            ("__a__ = __b__ = 1\nimport os\n", []),
            ("try:\n    import json\nexcept ImportError:\n    json = None\nimport os\n", []),
            ("try:\n    x = 1\nexcept ImportError:\n    pass\nimport os\n",
             ['5:0: C0413: Import "import os" should be placed at the top of the module '
              '(wrong-import-position)']),
            ("try:\n    import os\n    def f(): pass\nexcept ImportError:\n    pass\nimport sys\n",
             []),
            ("if x:\n    def f(): pass\nimport sys\n",
             ['3:0: C0413: Import "import sys" should be placed at the top of the module '
              '(wrong-import-position)']),
            ("with open(p) as f:\n    pass\nasync def g(): pass\nimport os\n", []),
            ("while x:\n    pass\nimport os, sys\n",
             ['3:0: C0413: Import "import os, sys" should be placed at the top of the module '
              '(wrong-import-position)'] * 2),
            ("x = 1  # tevlor: disable=wrong-import-position\nimport os\n", []),
            ("x = 1\ndef f():\n    import os\n", []),
        ]
        for src, expected in cases:
            with self.subTest(src=src):
                out, err, _ = lint({"s.py": src}, "C0413")
                self.assertEqual(err, "")
                self.assertEqual(messages(out), ["s.py:" + e for e in expected])


class Reimports(unittest.TestCase):
    def test_reimport_table(self):
        cases = [
            ("import os\nx = 1\nimport os\n",
             ["3:0: W0404: Reimport 'os' (imported line 1) (reimported)"]),
            ("import os; import os\n",
             ["1:0: W0404: Reimport 'os' (imported line 1) (reimported)",
              "1:11: W0404: Reimport 'os' (imported line 1) (reimported)"]),
            ("import os\ndef f():\n    import os\n",
             ["3:4: W0404: Reimport 'os' (imported line 1) (reimported)"]),
            ("import os.path\nfrom os import path\n",
             ["2:0: W0404: Reimport 'path' (imported line 1) (reimported)"]),
            ("import os\nimport sys as os\n",
             ["2:0: W0416: Shadowed 'os' (imported line 1) (shadowed-import)"]),
            ("if x:\n    import os\nelse:\n    import os\n", []),
            ("if x:\n    import os\nimport os\n", []),
            ("from . import a\nfrom . import a\n",
             ["2:0: W0404: Reimport 'a' (imported line 1) (reimported)"]),
            ("from . import a\nfrom os import a\n", []),
            # The earliest statement that any text matches decides, whichever way it
            # matches.
            ("import os\nimport sys as os\nimport sys as os\n",
             ["2:0: W0416: Shadowed 'os' (imported line 1) (shadowed-import)",
              "3:0: W0416: Shadowed 'os' (imported line 1) (shadowed-import)"]),
            ("import os\nimport os\nimport os\n",
             ["2:0: W0404: Reimport 'os' (imported line 1) (reimported)",
              "3:0: W0404: Reimport 'os' (imported line 1) (reimported)"]),
            ("import a, b\nimport b, a\n",
             ["2:0: W0404: Reimport 'b' (imported line 1) (reimported)",
              "2:0: W0404: Reimport 'a' (imported line 1) (reimported)"]),
            ("from os import path as p, sep\nimport os.path\nfrom os import sep as path, path\n",
             ["2:0: W0404: Reimport 'os.path' (imported line 1) (reimported)",
              "3:0: W0404: Reimport 'sep' (imported line 1) (reimported)",
              "3:0: W0404: Reimport 'path' (imported line 1) (reimported)"]),
            ("from .a import b\nfrom a import b\nfrom .a import b\n",
             ["3:0: W0404: Reimport 'b' (imported line 1) (reimported)"]),
            ("from os import *\nfrom os import *\n",
             ["2:0: W0404: Reimport '*' (imported line 1) (reimported)"]),
            # Below the module, the frame's own body and then the module's, where a
            # later line counts too.
            ("def f():\n    import os\nimport os\n",
             ["2:4: W0404: Reimport 'os' (imported line 3) (reimported)"]),
            ("def f():\n    import os.path as p\n    from os import path\nimport os.path\n",
             ["2:4: W0404: Reimport 'os.path' (imported line 4) (reimported)",
              "3:4: W0404: Reimport 'path' (imported line 2) (reimported)",
              "3:4: W0404: Reimport 'path' (imported line 4) (reimported)"]),
            ("class C:\n    import os\n    import os as o\n    from os import path\nimport os\n",
             ["2:4: W0404: Reimport 'os' (imported line 5) (reimported)",
              "3:4: W0404: Reimport 'os' (imported line 2) (reimported)",
              "3:4: W0404: Reimport 'os' (imported line 5) (reimported)"]),
        ]
        for src, expected in cases:
            with self.subTest(src=src):
                out, err, _ = lint({"s.py": src}, "W0404,W0416")
                self.assertEqual(err, "")
                self.assertEqual(messages(out), ["s.py:" + e for e in expected])


CYCLE_MODEL = r'''
import json, sys
order, imports = json.load(sys.stdin)
edges, excluded = {}, {}
for mod in order:
    for target, skip in imports[mod]:
        lst = edges.setdefault(mod, [])
        if target not in lst:
            lst.append(target)
        if skip:
            excluded.setdefault(mod, set()).add(target)
graph = {}
for k, lst in edges.items():
    s = set()
    for e in lst:
        s.add(e)
    s2 = set(list(s))
    graph[k] = [e for e in s2 if e not in excluded.get(k, ())]
result = []
def find(path, visited, v):
    if v in path:
        cycle = path[path.index(v) + 1:] + [v]
        i = cycle.index(min(cycle))
        cycle = cycle[i:] + cycle[:i]
        if cycle not in result:
            result.append(cycle)
        return
    path.append(v)
    for w in graph.get(v, ()):
        if w not in visited:
            find(path, visited, w)
            visited.add(w)
    path.pop()
for v in graph:
    find([], set(), v)
for c in result:
    print("Cyclic import (%s)" % " -> ".join(c))
'''


class Cycles(unittest.TestCase):
    def test_mutual_imports_rotate_to_smallest(self):
        for order in (["a.py", "b.py"], ["b.py", "a.py"]):
            out, _, _ = lint({"a.py": "import b\n", "b.py": "import a\n"}, "R0401", paths=order)
            self.assertEqual(messages(out)[-1].split(": ", 2)[2],
                             "Cyclic import (a -> b) (cyclic-import)")

    def test_import_self_and_stdlib(self):
        files = {"pkg/__init__.py": "", "pkg/mod.py": "from pkg import mod\nimport os.path\n"}
        out, _, _ = lint(files, "W0406,R0401", paths=["pkg"])
        self.assertEqual(messages(out),
                         ["pkg/mod.py:1:0: W0406: Module import itself (import-self)"])

    def test_generated_package_matches_model(self):
        rng = random.Random(20261215)
        names = [f"m{i}" + "x" * rng.randrange(4) for i in range(50)]
        order = list(names)
        rng.shuffle(order)
        files = {"pkg/__init__.py": ""}
        imports = {}
        for name in names:
            lines, edges = ["from typing import TYPE_CHECKING"], []
            for target in rng.sample(names, rng.randrange(4)):
                if target == name:
                    continue
                kind = rng.randrange(6)
                if kind == 0:
                    lines.append(f"if TYPE_CHECKING:\n    import pkg.{target}")
                elif kind == 1:
                    lines.append(f"import pkg.{target}  # tevlor: disable=cyclic-import")
                else:
                    lines.append(f"import pkg.{target}")
                edges.append((f"pkg.{target}", kind < 2))
            files[f"pkg/{name}.py"] = "\n".join(lines) + "\n"
            imports[f"pkg.{name}"] = edges
        env = dict(os.environ, PYTHONHASHSEED="0")
        model = subprocess.run([sys.executable, "-c", CYCLE_MODEL],
                               input=json.dumps([[f"pkg.{n}" for n in order], imports]),
                               capture_output=True, text=True, env=env, check=True).stdout
        paths = ["pkg/__init__.py"] + [f"pkg/{n}.py" for n in order]
        out, _, _ = lint(files, "R0401", paths=paths)
        got = [l.split(": ", 2)[2].rsplit(" (cyclic-import)", 1)[0]
               for l in messages(out) if ": R0401: " in l]
        self.assertTrue(got)
        self.assertEqual(got, model.splitlines())

    def test_cycle_table(self):
        # Each module imports the listed modules of its package; the modules are
        # checked in the order listed.
        cases = [
            ("two rings through one module",
             [("b", ["c"]), ("a", ["b", "d"]), ("c", ["a"]), ("d", ["e"]), ("e", ["a"])],
             ["pkg.a -> pkg.b -> pkg.c", "pkg.a -> pkg.d -> pkg.e"]),
            ("chain into a ring",
             [("t0", ["t1"]), ("t1", ["t2"]), ("t2", ["r0"]), ("r2", ["r0"]), ("r1", ["r2"]),
              ("r0", ["r1"])],
             ["pkg.r0 -> pkg.r1 -> pkg.r2"]),
            ("ring with a chord",
             [("d", ["e"]), ("e", ["a", "c"]), ("c", ["d"]), ("b", ["c"]), ("a", ["b"])],
             ["pkg.c -> pkg.d -> pkg.e", "pkg.a -> pkg.b -> pkg.c -> pkg.d -> pkg.e"]),
            # The ring's modules all import a knot of cycles that has several ways in:
            # the knot's cycles come between the ring's, as each walk meets them.
            ("ring above a knot",
             [("r0", ["r1", "k0"]), ("r1", ["r2", "k0"]), ("r2", ["r0", "k0"]), ("k1", ["k0"]),
              ("k2", ["k0", "k3"]), ("k3", ["k1"]), ("k0", ["k1", "k2"])],
             ["pkg.k0 -> pkg.k1", "pkg.r0 -> pkg.r1 -> pkg.r2", "pkg.k0 -> pkg.k2",
              "pkg.k0 -> pkg.k2 -> pkg.k3 -> pkg.k1"]),
        ]
        for name, modules, expected in cases:
            with self.subTest(name):
                files = {"pkg/__init__.py": ""}
                for mod, targets in modules:
                    files[f"pkg/{mod}.py"] = "".join(f"import pkg.{t}\n" for t in targets)
                paths = ["pkg/__init__.py"] + [f"pkg/{mod}.py" for mod, _ in modules]
                out, _, _ = lint(files, "R0401", paths=paths)
                self.assertEqual([l.split(": ", 2)[2] for l in messages(out)],
                                 [f"Cyclic import ({c}) (cyclic-import)" for c in expected])

    def test_errors_only_gives_no_cycles(self):
        out, _, _ = lint({"a.py": "import b\n", "b.py": "import a\n"}, "R0401", "--errors-only")
        self.assertEqual(messages(out), [])


class FutureImportOracle(unittest.TestCase):
    """CPython rejects a late __future__ import exactly where W0410 is reported."""

    def test_against_compile(self):
        snippets = [
            "from __future__ import annotations\n",
            '"""doc"""\nfrom __future__ import annotations\n',
            "import os\nfrom __future__ import annotations\n",
            "from __future__ import annotations\nfrom __future__ import division\n",
            "x = 1\nfrom __future__ import annotations\n",
            '"""doc"""\n"""more"""\nfrom __future__ import annotations\n',
        ]
        for src in snippets:
            with self.subTest(src=src):
                try:
                    compile(src, "s.py", "exec")
                    rejected = False
                except SyntaxError:
                    rejected = True
                out, _, _ = lint({"s.py": src}, "W0410")
                self.assertEqual(rejected, any("W0410" in l for l in messages(out)))


if __name__ == "__main__":
    unittest.main()
