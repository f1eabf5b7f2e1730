"""Whole runs over inputs that are hostile but plausible: files that are no regular
files, oversized files, stats and configuration files that cannot be used, reports
that cannot be written, file names that are not UTF-8, and many crash reports in one
second.  Every run must end at once, keep its report and exit code, and say on
standard error what it could not do."""
import ast
import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_e2e_test import BIN, NAMING_OFF, Project, footer  # noqa: E402

# Far above what any of these runs needs; a run that blocks fails here.
TIMEOUT = 20
SIZE_LIMIT = 128 << 20


def f0010(path, abspath, reason):
    module = os.path.splitext(os.path.basename(path))[0]
    return (f"************* Module {module}\n"
            f"{path}:1:0: F0010: error while code parsing: Unable to load file {abspath}:\n"
            f"{reason} (parse-error)\n")


class HostileProject(Project):
    def run_bytes(self, *args, stdout=subprocess.PIPE, **extra_env):
        env = {k: v for k, v in os.environ.items() if not k.startswith("VEXORIN_") or k == "VEXORIN_PYTHON"}
        env.update(TEVLORHOME=self.home, HOME=self.dir)
        env.update(extra_env)
        out = subprocess.run([BIN, NAMING_OFF, *args], cwd=self.dir, stdout=stdout, stderr=subprocess.PIPE,
                             env=env, timeout=TIMEOUT)
        return out.stdout, out.stderr.decode("utf-8", "surrogateescape"), out.returncode

    def run(self, *args, **extra_env):
        out, err, rc = self.run_bytes(*args, **extra_env)
        return out.decode(), err, rc

    def fifo(self, name):
        os.mkfifo(os.path.join(self.dir, name))


class HostileInputsTest(unittest.TestCase):
    def project(self, files):
        p = HostileProject(files)
        self.addCleanup(p.close)
        return p

    def test_files_that_are_not_regular_or_too_large_are_unreadable(self):
        p = self.project({"pkg/__init__.py": "", "ok.py": "x = 1\n"})
        p.fifo("f.py")
        p.fifo("pkg/g.py")
        with open(os.path.join(p.dir, "big.py"), "wb") as f:
            f.truncate(SIZE_LIMIT + 1)  # sparse: no disk space used
        out, err, rc = p.run("--persistent=n", "f.py", "pkg", "/dev/zero", "big.py", "ok.py")
        d = p.dir
        expected = (
            f0010("f.py", f"{d}/f.py", "not a regular file: 'f.py'")
            + f0010("pkg/g.py", f"{d}/pkg/g.py", "not a regular file: 'pkg/g.py'").replace("Module g", "Module pkg.g")
            + f0010("/dev/zero", "/dev/zero", "not a regular file: '/dev/zero'")
            + f0010("big.py", f"{d}/big.py",
                    f"file too large ({SIZE_LIMIT + 1} bytes; the limit is {SIZE_LIMIT}): 'big.py'"))
        self.assertEqual(err, "")
        self.assertEqual(rc, 1)
        self.assertEqual(out, expected + footer(0.0))

    def test_configuration_and_stats_files_that_are_fifos(self):
        p = self.project({"ok.py": "x = 1\n"})
        p.fifo("rc.fifo")
        os.makedirs(p.home)
        p.fifo(".stats/ok_1.stats")
        stats = os.path.join(p.home, "ok_1.stats")
        out, err, rc = p.run("--rcfile=rc.fifo", "ok.py")
        self.assertEqual((out, rc), (footer(10.0), 0))
        self.assertEqual(err, "vexorin: config-parse-error in rc.fifo: [Errno 22] Not a regular file: 'rc.fifo'\n"
                              f"vexorin: could not save the stats file {stats}: "
                              f"[Errno 22] Not a regular file: {stats!r}\n")

    def test_losses_are_told_on_standard_error(self):
        p = self.project({"ok.py": "x = 1\n", "pkg/__init__.py": "", os.fsdecode(b"pkg/n\xe9.py"): "y = 2\n",
                          os.fsdecode(b"pkg/n\xe9.txt"): "", "rc.cfg": "[tevlor]\n"})
        cases = [
            # A mistyped path: nothing to lint there, and the run says so.
            (["--persistent=n", "ok.py", "nope.py"], {}, footer(10.0), 0,
             "vexorin: nope.py: No such file or directory; nothing to lint there\n"),
            # A name that is not UTF-8 inside a package: skipped, and told.
            (["--persistent=n", "pkg"], {}, "", 0,
             "vexorin: skipped pkg/n\udce9.py: its name is not valid UTF-8\n"),
            # The stats directory cannot be made: the stats are not saved.
            (["ok.py"], {"TEVLORHOME": os.path.join(p.dir, "ok.py")}, footer(10.0), 0,
             f"vexorin: could not save the stats file {p.dir}/ok.py/ok_1.stats: "
             f"[Errno 17] File exists: '{p.dir}/ok.py'\n"),
            # No start-up driver: the configuration file is not read.
            (["--persistent=n", "--rcfile=rc.cfg", "ok.py"], {"VEXORIN_PYTHON": "/nonexistent/python"},
             footer(10.0), 0,
             "vexorin: could not read the configuration file rc.cfg: the python start-up driver "
             "did not answer; continuing without it.\n"
             # The engine then probes the interpreter itself, which fails too.
             "vexorin: cannot probe the python environment (/nonexistent/python failed to run); "
             "install python3 or set VEXORIN_PYTHON. Module resolution is limited to the project "
             "root (stdlib/site-packages imports unresolved).\n"),
        ]
        for args, env, out, rc, err in cases:
            got_out, got_err, got_rc = p.run_bytes(*args, **env)
            self.assertEqual((got_out.decode(), got_rc), (out, rc), args)
            self.assertEqual(got_err, err, args)

    def test_report_that_cannot_be_written(self):
        p = self.project({"bad.py": "x = (\n", "ok.py": "x = 1\n"})
        with open("/dev/full", "wb") as full:
            out, err, rc = p.run_bytes("--persistent=n", "bad.py", "ok.py", stdout=full)
        self.assertEqual(rc, 2)  # as if the report had been written
        self.assertEqual(err, "vexorin: could not write the report to standard output: No space left on device\n")

    def test_file_name_that_is_not_utf8_gets_its_syntax_error(self):
        source = "x = (\n"
        p = self.project({os.fsdecode(b"bad\xe9.py"): source})
        out, err, rc = p.run_bytes("--persistent=n", os.fsdecode(b"bad\xe9.py"))
        modname = os.fsdecode(b"bad\xe9")
        try:
            ast.parse(source, modname)
        except SyntaxError as e:
            line = f"bad\udce9.py:{e.lineno}:{e.offset}: E0001: Parsing failed: '{e}' (syntax-error)\n"
        expected = (f"************* Module {modname}\n" + line).encode("utf-8", "surrogateescape")
        self.assertEqual((out, err, rc), (expected, "", 2))

    def test_crash_reports_of_one_second_do_not_overwrite_each_other(self):
        oracle = "import json, sys\nfor line in sys.stdin:\n    if line.strip():\n" \
                 "        print(json.dumps({'kind': 'nimbrel-error'}), flush=True)\n"
        names = [f"lib{i}.py" for i in range(6)]
        p = self.project({"oracle.py": oracle, **{n: f"x{n[3]} = (\n" for n in names}})
        out, err, rc = p.run("--persistent=n", *names, VEXORIN_ORACLE="oracle.py")
        reports = re.findall(r"template that you can use in '([^']*)'", out)
        self.assertEqual(len(reports), len(names), out)
        self.assertEqual(len(set(reports)), len(names), reports)
        for name, report in zip(names, reports):
            self.assertTrue(os.path.dirname(report) == p.home, report)
            with open(report) as f:
                self.assertIn(f"x{name[3]} = (", f.read())


if __name__ == "__main__":
    unittest.main()
