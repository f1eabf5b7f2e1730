"""Phase 1 over a small multi-package project: the modules every worker builds
before checking, each built once whatever path the run is given, and a file the
run screened out never built."""
import os
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
import harness  # noqa: E402
# The run's fake oracle answers "nimbrel-error" for files whose base name starts
# with "lib": the run reports them with F0002 and keeps them out of phase 1.
from run_e2e_test import FAKE_ORACLE  # noqa: E402

DEEP = "x = " + "not " * 347 + "y\n"

PROJECT = {
    "main.py": "import app\n",
    "app/__init__.py": "from .sub import helper\nfrom app.util import tool\n",
    "app/util.py": "def tool():\n    pass\n",
    "app/sub/__init__.py": "from .deep import *\n",
    # A star import of a module outside the run builds it during phase 1.
    "app/sub/deep.py": "from json import *\n\n\ndef helper():\n    return 1\n",
    "tools/ext.py": "def ext():\n    pass\n",
    "lib_deep.py": DEEP,
}

# Every module name the engine holds after phase 1, sorted.
GOLDEN = ["app", "app.sub", "app.sub.deep", "app.util", "builtins", "json", "main",
          "tools.ext"]
TRACED = ["app", "app.sub", "app.sub.deep", "app.util", "json", "lib_deep", "main", "tools.ext",
          "ext"]


class Phase1(unittest.TestCase):
    def setUp(self):
        project = harness.Project({**{"proj/" + rel: text for rel, text in PROJECT.items()},
                                   "oracle.py": FAKE_ORACLE})
        self.addCleanup(project.close)
        self.top = project.dir
        self.dir = os.path.join(project.dir, "proj")

    def phase1_run(self, cwd, *args):
        mods = os.path.join(self.top, "mods.txt")
        _, err, _ = harness.run_in(cwd, "--persistent=n", *args, timeout=120,
                                   VEXORIN_DUMP_PHASE1_MODS=mods, VEXORIN_PHASE1_ONLY="",
                                   VEXORIN_TRACE_MODBUILD=",".join(TRACED),
                                   VEXORIN_ORACLE=os.path.join(self.top, "oracle.py"))
        with open(mods) as f:
            names = f.read()
        built = [line.split()[1] for line in err.splitlines() if line.startswith("MODBUILD ")]
        return names, built, err

    def check(self, cwd, *args, golden=GOLDEN):
        names, built, err = self.phase1_run(cwd, *args)
        self.assertEqual(names, "".join(n + "\n" for n in golden), err)
        # Each module once; the screened-out deep file never.
        self.assertEqual(sorted(built), sorted(set(golden) - {"builtins"}), err)
        self.assertIn(f"[phase1mods] wrote {len(golden)} module names to ", err)

    def test_project_directory(self):
        self.check(self.dir, ".")

    def test_relative_path_through_parent(self):
        self.check(os.path.join(self.dir, "app", "sub"), os.path.join("..", "..", "..", "proj"))

    def test_files_named_one_by_one(self):
        # A file outside any package is named by its base name.
        golden = sorted(["ext" if n == "tools.ext" else n for n in GOLDEN])
        self.check(self.dir, *sorted(PROJECT), golden=golden)


# "lib" has no "__init__.py": named one by one, the run checks lib/helper.py as
# "helper", while main.py imports it as "lib.helper", so the engine builds that
# file under a name the parse phase never used and must read and parse it itself.
RENAMED = {
    "main.py": "from lib import helper\n\nhelper.f(1, 2)\nhelper.missing()\n",
    "lib/helper.py": "def f(a):\n    return a\n\n\nVALUE = f(1, 2)\n",
}
RENAMED_REPORT = """\
************* Module main
main.py:1:0: C0114: Missing module docstring (missing-module-docstring)
main.py:3:0: E1121: Too many positional arguments for function call (too-many-function-args)
main.py:4:0: E1101: Module 'lib.helper' has no 'missing' member (no-member)
************* Module helper
lib/helper.py:1:0: C0114: Missing module docstring (missing-module-docstring)
lib/helper.py:1:0: C0116: Missing function or method docstring (missing-function-docstring)
lib/helper.py:5:8: E1121: Too many positional arguments for function call (too-many-function-args)
"""


class RunFileUnderAnotherName(unittest.TestCase):
    def test_report_of_a_file_built_under_two_names(self):
        with harness.Project(RENAMED, timeout=120) as p:
            out, err, rc = p.run("--persistent=n", "--score=n", "main.py", "lib/helper.py",
                                 VEXORIN_TRACE_MODBUILD="helper,lib.helper")
        self.assertEqual(out, RENAMED_REPORT, err)
        self.assertEqual(rc, 18, err)
        built = sorted(line.split()[1] for line in err.splitlines() if line.startswith("MODBUILD "))
        self.assertEqual(built, ["helper", "lib.helper"], err)


if __name__ == "__main__":
    unittest.main()
