"""Runs whose interpreter is not CPython 3.12: the run says so on standard error and
goes on, a probe that fails inside the interpreter is told and never taken as the
environment, and without VEXORIN_PYTHON a python3.12 on PATH comes before python3.
The other CPythons are those of the machine (pyenv's, the system's); a test whose
interpreter the machine lacks is skipped."""
import glob
import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness  # noqa: E402

PYTHON = os.environ.get("VEXORIN_PYTHON", sys.executable)
# `imp` left the standard library in 3.12: 3.12 cannot import it, 3.11 can.
MODULE = '"""Doc."""\nimport os\nimport imp\nprint(os, imp)\n'
CONFIG = '[tool.tevlor."messages control"]\ndisable = ["W4901"]\n'
REPORT_312 = ("************* Module m\n"
              "m.py:3:0: E0401: Unable to import 'imp' (import-error)\n")


def identity(python):
    """(sys.executable, version text, (major, minor)) of an interpreter, or None when
    it does not run."""
    try:
        out = subprocess.run([python, "-c", "import platform, sys; print(sys.executable); "
                              "print(platform.python_version()); print(sys.implementation.name)"],
                             capture_output=True, text=True, timeout=30)
    except OSError:
        return None
    lines = out.stdout.split("\n")
    if out.returncode != 0 or len(lines) < 3 or lines[2] != "cpython":
        return None
    major, minor = lines[1].split(".")[:2]
    return lines[0], lines[1], (int(major), int(minor))


def other_cpython(minor):
    """A CPython 3.<minor> of this machine: (path, sys.executable, version), or None."""
    root = os.environ.get("PYENV_ROOT", os.path.expanduser("~/.pyenv"))
    candidates = sorted(glob.glob(os.path.join(root, "versions", f"3.{minor}.*", "bin", f"python3.{minor}")))
    candidates += [p for p in (shutil.which(f"python3.{minor}"), f"/usr/bin/python3.{minor}") if p]
    for path in candidates:
        found = identity(path)
        if found and found[2] == (3, minor):
            return path, found[0], found[1]
    return None


def another_interpreter(executable, version):
    return (f"vexorin: the Python interpreter {executable} is CPython {version}; the report follows CPython "
            "3.12's only with a CPython 3.12 interpreter (set VEXORIN_PYTHON to one)\n")


def no_probe(python):
    return (f"vexorin: cannot probe the python environment ({python} failed to run); install python3 or set "
            "VEXORIN_PYTHON. Module resolution is limited to the project root (stdlib/site-packages imports "
            "unresolved).\n")


class InterpretersTest(unittest.TestCase):
    def setUp(self):
        self.p = harness.Project({"m.py": MODULE, "pyproject.toml": CONFIG})
        self.addCleanup(self.p.close)

    def run_with(self, env):
        """A run over m.py with the project's environment changed by `env` (a value of
        None removes the variable)."""
        full = self.p.env({})
        for name, value in env.items():
            if value is None:
                full.pop(name, None)
            else:
                full[name] = value
        out = subprocess.run([harness.BIN, "--persistent=n", "--score=n", "m.py"], cwd=self.p.dir, env=full,
                             stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
        return out.stdout, out.stderr, out.returncode

    def test_cpython_312_says_nothing(self):
        self.assertEqual(self.run_with({"VEXORIN_PYTHON": PYTHON}), (REPORT_312, "", 2))

    def test_another_cpython_is_told_and_the_run_goes_on(self):
        # (minor version, what else is told, the report)
        cases = [
            # 3.11 still has `imp`, and the configuration file read with it.
            (11, lambda python: "", ""),
            # 3.10 fails inside the probe (no _imp._frozen_module_names): that reply is
            # no environment, the engine's own probe fails too and says so, and no
            # module resolves; 3.10 has no tomllib, so the configuration is not read.
            (10, no_probe,
             "************* Module m\n"
             "m.py:2:0: E0401: Unable to import 'os' (import-error)\n"
             "m.py:3:0: W4901: Deprecated module 'imp' (deprecated-module)\n"
             "m.py:3:0: E0401: Unable to import 'imp' (import-error)\n"),
        ]
        for minor, also_told, report in cases:
            with self.subTest(version=f"3.{minor}"):
                found = other_cpython(minor)
                if not found:
                    self.skipTest(f"no CPython 3.{minor} on this machine")
                python, executable, version = found
                out, err, rc = self.run_with({"VEXORIN_PYTHON": python})
                self.assertEqual(err, another_interpreter(executable, version) + also_told(python))
                self.assertEqual(out, report)
                self.assertEqual(rc, 6 if report else 0)

    def test_without_a_named_interpreter_python312_comes_first(self):
        found = other_cpython(11)
        if not found:
            self.skipTest("no CPython 3.11 on this machine")
        bin_dir = os.path.join(self.p.dir, "bin")
        os.makedirs(bin_dir)
        python3 = os.path.join(bin_dir, "python3")
        os.symlink(found[0], python3)
        executable, version = identity(python3)[:2]  # as the link names it
        search = bin_dir + os.pathsep + "/usr/bin" + os.pathsep + "/bin"
        os.symlink(PYTHON, os.path.join(bin_dir, "python3.12"))
        self.assertEqual(self.run_with({"VEXORIN_PYTHON": None, "PATH": search}), (REPORT_312, "", 2))
        # A python3.12 that does not run (a version manager's stand-in for a version it
        # has not selected) is passed over for python3.
        os.unlink(os.path.join(bin_dir, "python3.12"))
        with open(os.path.join(bin_dir, "python3.12"), "w") as f:
            f.write("#!/bin/sh\necho 'python3.12: command not found' >&2\nexit 127\n")
        os.chmod(os.path.join(bin_dir, "python3.12"), 0o755)
        out, err, rc = self.run_with({"VEXORIN_PYTHON": None, "PATH": search})
        self.assertEqual((out, err, rc), ("", another_interpreter(executable, version), 0))


if __name__ == "__main__":
    unittest.main()
