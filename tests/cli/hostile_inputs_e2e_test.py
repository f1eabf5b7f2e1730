"""Whole runs over inputs that are hostile but plausible: files that are no regular
files, oversized files, stats and configuration files that cannot be used, reports
that cannot be written, file names that are not UTF-8, and many crash reports in one
second.  Every run must end at once, keep its report and exit code, and say on
standard error what it could not do."""
import ast
import json
import os
import pickle
import re
import shutil
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness  # noqa: E402
from harness import BIN, NAMING_OFF  # noqa: E402
from run_e2e_test import footer  # noqa: E402

# Far above what any of these runs needs; a run that blocks fails here.
TIMEOUT = 20
SIZE_LIMIT = 128 << 20
CONFIG_SIZE_LIMIT = 16 << 20
# The longest error text told about a configuration file.
ERROR_CHARS = 1000
# How long a child may stay silent before the run says it is waiting for it.
SILENCE = 5
SOURCE = os.environ.get("VEXORIN_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
ORACLE = os.path.join(SOURCE, "data", "scripts", "syntax_oracle.py")
# The address space a run with one file needs is some 1.2 GiB, most of it the reserved
# stack of the engine's thread; under this limit it runs, and a file whose parse needs
# far more than the rest fails at once.
RUN_ADDRESS_SPACE = 1536 << 20


def sanitized_build():
    with open(BIN, "rb") as f:
        return b"libasan.so" in f.read()


def error_text(exc):
    text = str(exc)
    if len(text) <= ERROR_CHARS:
        return text
    return text[:ERROR_CHARS] + f" [... {len(text) - ERROR_CHARS} more characters]"


def stats_bytes(note):
    """A stats file whose stats object holds `note` as its global_note."""
    body = pickle.dumps({"global_note": note}, protocol=2)[2:-1]
    return b"\x80\x02ctevlor.utils.linterstats\nLinterStats\n)\x81" + body + b"b."


def waiting(python):
    return f"vexorin: waiting for the Python interpreter ({python}) to answer\n"


DRIVER_GONE = ("vexorin: could not look for a configuration file: the python start-up driver did not answer; "
               "continuing without one.\n")


def no_probe(python):
    return (f"vexorin: cannot probe the python environment ({python} failed to run); install python3 or set "
            "VEXORIN_PYTHON. Module resolution is limited to the project root (stdlib/site-packages imports "
            "unresolved).\n")


def f0010(path, abspath, reason):
    module = os.path.splitext(os.path.basename(path))[0]
    return (f"************* Module {module}\n"
            f"{path}:1:0: F0010: error while code parsing: Unable to load file {abspath}:\n"
            f"{reason} (parse-error)\n")


class HostileProject(harness.Project):
    """A project whose runs leave the naming and docstring messages out and end within
    TIMEOUT, with the odd files these runs need."""

    def __init__(self, files):
        super().__init__(files, NAMING_OFF, timeout=TIMEOUT)

    def script(self, name, body):
        """An executable shell script standing in for the Python interpreter."""
        path = os.path.join(self.dir, name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + body + "\n")
        os.chmod(path, 0o755)
        return path

    def write(self, name, data):
        harness.write_files(self.dir, {name: data})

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

    def test_lines_of_an_outside_oracle_keep_their_sign(self):
        oracle = ("import json, os, sys\nfor line in sys.stdin:\n    if line.strip():\n"
                  "        print(os.environ['ORACLE_REPLY'], flush=True)\n")
        p = self.project({"oracle.py": oracle, "bad.py": "x = (\n"})
        cases = [
            ({"ok": True, "tokenize": {"line": -5, "col": 9, "msg": "t"}}, "-5:9: E0001: t"),
            ({"ok": True, "tokenize": {"line": 0, "col": 9, "msg": "t"}}, "1:9: E0001: t"),
            ({"kind": "syntax-error", "line": -3, "offset": 2, "msg": "s"}, "-3:2: E0001: s"),
            ({"kind": "syntax-error", "line": 0, "offset": None, "msg": "s"}, "1:0: E0001: s"),
        ]
        for reply, place in cases:
            out, err, rc = p.run("--persistent=n", "--score=n", "bad.py", VEXORIN_ORACLE="oracle.py",
                                 ORACLE_REPLY=json.dumps(reply))
            self.assertEqual((out, err, rc),
                             (f"************* Module bad\nbad.py:{place} (syntax-error)\n", "", 2), reply)

    def test_long_disable_list_of_a_configuration_file(self):
        names = ["W0611", "C0303", "unused-import"]
        values = [names[i % 3] if i % 10 else f"nosuch{i}" for i in range(20000)]
        p = self.project({"ok.py": "import os\nx = 1 \n",
                          "rc.cfg": "[tevlor]\ndisable=" + ",".join(values) + "\n",
                          "rc-quiet.cfg": "[tevlor]\ndisable=" + ",".join(values + ["W0012"]) + "\n"})
        from_file = p.run("--persistent=n", "--rcfile=rc.cfg", "ok.py")
        # The same values as command-line options give the same report.
        from_line = p.run("--persistent=n", *(f"--disable={v}" for v in values), "ok.py")
        self.assertEqual(from_file, from_line)
        out, err, rc = from_file
        self.assertEqual(out.count(": W0012: Unknown option value for '--disable'"), 2000)
        self.assertEqual((err, rc), ("", 0))
        # A value naming the message of the bad values keeps all of them out.
        self.assertEqual(p.run("--persistent=n", "--rcfile=rc-quiet.cfg", "ok.py"), (footer(10.0), "", 0))

    def test_snapshot_directory_without_the_builtins_snapshot(self):
        p = self.project({"ok.py": "x = 1\n", "empty/.keep": ""})
        cases = [
            (os.path.join(p.dir, "empty"), os.path.join(p.dir, "empty", "builtins")),
            (os.path.join(p.dir, "missing"), os.path.join(p.dir, "missing", "builtins")),
            ("", "builtins"),  # the current directory
        ]
        for directory, stem in cases:
            out, err, rc = p.run("--persistent=n", "ok.py", VEXORIN_SNAPSHOT_DIR=directory)
            self.assertEqual((out, err, rc), ("", "vexorin: internal error: builtins snapshot must exist "
                                              f"(VEXORIN_SNAPSHOT_DIR={directory}: looked for {stem}.bin, "
                                              f"then {stem}.json)\n", 70), directory)

    def test_stats_save_writes_through_no_planted_link(self):
        p = self.project({"ok.py": "x = 1\n"})
        os.makedirs(p.home)
        victim = os.path.join(p.dir, "victim.txt")
        p.write("victim.txt", b"precious\n")
        stats = os.path.join(p.home, "ok_1.stats")
        # Links at every temporary name a process id could give, for the next pids.
        first = os.getpid()
        for pid in range(first, first + 400):
            os.symlink(victim, os.path.join(p.home, f".ok_1.stats.{pid}.tmp"))
        out, err, rc = p.run("ok.py")
        self.assertEqual((out, err, rc), (footer(10.0), "", 0))
        self.assertTrue(os.path.isfile(stats) and not os.path.islink(stats))
        # A link at the stats file's own name is neither followed nor replaced.
        os.unlink(stats)
        os.symlink(victim, stats)
        out, err, rc = p.run("ok.py")
        self.assertEqual((out, rc), (footer(10.0), 0))
        self.assertEqual(err, f"vexorin: could not save the stats file {stats}: "
                              f"[Errno 22] Not a regular file: {stats!r}\n")
        self.assertTrue(os.path.islink(stats))
        with open(victim, "rb") as f:
            self.assertEqual(f.read(), b"precious\n")

    def test_children_that_stream_or_stay_silent(self):
        p = self.project({"ok.py": "x = 1\n"})
        streamer = p.script("streamer", 'exec tr -d "\\n" < /dev/zero')
        # Every reader stops at its cap: the run ends, without the configuration and
        # the probe, and says so.
        out, err, rc = p.run("--persistent=n", "ok.py", VEXORIN_PYTHON=streamer)
        self.assertEqual((out, rc), (footer(10.0), 0))
        self.assertEqual(err, DRIVER_GONE
                         + f"vexorin: {streamer} wrote more than 64 MiB while probing the python environment; "
                           "stopped it\n" + no_probe(streamer))
        # A child that never answers is waited for, and the wait is told once: the run
        # goes on past the time a second note would take.  However slow the machine
        # is to start the child, the note has TIMEOUT seconds more to come.
        sleeper = p.script("sleeper", "exec sleep 600")
        err, rc = p.run_until(lambda err: waiting(sleeper) in err, "--persistent=n", "ok.py",
                              within=SILENCE + TIMEOUT, then=SILENCE + 1, VEXORIN_PYTHON=sleeper)
        self.assertEqual((err, rc), (waiting(sleeper), -signal.SIGKILL))

    def test_init_hook_reads_the_users_standard_input(self):
        hook = "import sys; open('got.txt', 'w').write(sys.stdin.read())"
        p = self.project({"ok.py": "x = 1\n", "rc.cfg": f"[tevlor]\ninit-hook={hook}\n"})
        out, err, rc = p.run_bytes("--persistent=n", "--rcfile=rc.cfg", "ok.py", input=b"from the user\n")
        self.assertEqual((out.decode(), rc), (footer(10.0), 0))
        self.assertTrue(err.startswith("vexorin: ran 1 init-hook(s); forwarded 0 sys.path addition(s)."), err)
        with open(os.path.join(p.dir, "got.txt")) as f:
            self.assertEqual(f.read(), "from the user\n")

    def test_configuration_search_losses_are_told(self):
        source = "x = 1 \n"  # trailing white space: C0303 unless disabled
        c0303 = ("************* Module ok\nok.py:1:5: C0303: Trailing whitespace (trailing-whitespace)\n")
        undecodable = b"[tool.tevlor]\nx = '\xff'\n"
        try:
            undecodable.decode("utf-8")
        except UnicodeDecodeError as e:
            why = str(e)
        failing = HostileProject({"ok.py": source, ".tevlorrc": "[tevlor]\ndisable=C0303\n"})
        self.addCleanup(failing.close)
        exits = failing.script("exits", "exit 1")
        skipping = self.project({"ok.py": source, "pyproject.toml": undecodable,
                                 "setup.cfg": "[tevlor]\ndisable=C0303\n"})
        cases = [
            # The driver fails during the search: the file there is not read.
            (failing, {"VEXORIN_PYTHON": exits}, c0303 + footer(0.0), 16, DRIVER_GONE + no_probe(exits)),
            # A candidate that cannot be decoded is skipped, and the search goes on.
            (skipping, {}, footer(10.0), 0,
             f"vexorin: skipped {skipping.dir}/pyproject.toml while looking for a configuration file: {why}\n"),
        ]
        for project, env, out, rc, err in cases:
            got_out, got_err, got_rc = project.run("--persistent=n", "ok.py", **env)
            self.assertEqual((got_out, got_err, got_rc), (out, err, rc), project.dir)

    def test_files_of_an_unsearchable_directory_are_told(self):
        p = self.project({"pkg/__init__.py": "", "pkg/m.py": "x = 1\n", "ok.py": "x = 1\n"})
        os.chmod(os.path.join(p.dir, "pkg"), 0o600)  # listable, not searchable
        self.addCleanup(os.chmod, os.path.join(p.dir, "pkg"), 0o700)
        # Without the capabilities that let root search any directory.
        prefix = ["setpriv", "--bounding-set=-dac_override,-dac_read_search", "--"] if os.geteuid() == 0 else []
        out, err, rc = p.run_bytes("--persistent=n", "ok.py", "pkg", prefix=prefix)
        self.assertEqual((out.decode(), rc), (footer(10.0), 0))
        self.assertEqual(err, "vexorin: cannot search the directory pkg: Permission denied; its files are skipped\n")

    def test_unbounded_reads_are_refused(self):
        p = self.project({"ok.py": "x = 1\n", "targets.jsonl": ""})
        p.fifo("t.fifo")
        with open(os.path.join(p.dir, "big.cfg"), "wb") as f:
            f.truncate(CONFIG_SIZE_LIMIT + 1)  # sparse
        nul = b"\0" * (10 << 20)
        p.write("nul.cfg", nul)
        import configparser
        try:
            configparser.ConfigParser().read_string(nul.decode(), "nul.cfg")
        except configparser.Error as e:
            nul_error = error_text(e).replace("'<string>'", "'nul.cfg'")
        cases = [
            (["--dump-ancestors", "/dev/zero"], "", 0,
             "vexorin: cannot read /dev/zero: not a regular file: '/dev/zero'\n"),
            (["--dump-infer", "t.fifo"], "", 1, "vexorin: cannot read t.fifo: not a regular file: 't.fifo'\n"),
            (["--persistent=n", "--rcfile=big.cfg", "ok.py"], footer(10.0), 0,
             f"vexorin: config-parse-error in big.cfg: [Errno 27] File too large ({CONFIG_SIZE_LIMIT + 1} bytes; "
             f"the limit is {CONFIG_SIZE_LIMIT}): 'big.cfg'\n"),
            (["--persistent=n", "--rcfile=nul.cfg", "ok.py"], footer(10.0), 0,
             f"vexorin: config-parse-error in nul.cfg: {nul_error}\n"),
        ]
        # Parsing 10 MiB of NULs can keep the configuration child silent past the
        # waiting note's delay on a loaded machine; the note says nothing about the refusal.
        note = waiting(os.environ.get("VEXORIN_PYTHON", "python3"))
        for args, out, rc, err in cases:
            got_out, got_err, got_rc = p.run(*args)
            self.assertEqual((got_out, got_rc), (out, rc), args)
            self.assertEqual(got_err.replace(note, "", 1), err, args)

    @unittest.skipIf(sanitized_build(), "the address sanitizer reserves more than the limit allows")
    def test_thread_start_failures_end_the_run(self):
        names = [f"m{i}.py" for i in range(8)]
        p = self.project({n: "x = 1\n" for n in names})
        limit = ["prlimit", f"--as={1 << 30}", "--"]
        no_stack = ("vexorin: cannot reserve the 1 GiB stack of the checking thread under the address-space "
                    "limit of 1024 MiB\n")
        out, err, rc = p.run_bytes("--persistent=n", names[0], prefix=limit)
        self.assertEqual((out, err, rc), (b"", no_stack, 70))
        # Which thread fails first varies from run to run: each run must end the same.
        for _ in range(3):
            out, err, rc = p.run_bytes("--persistent=n", *names, prefix=limit)
            self.assertEqual((out, rc), (b"", 70))
            if err != no_stack:
                self.assertRegex(err, r"\Avexorin: internal error: [^\n]+\n\Z")

    @unittest.skipIf(sanitized_build(), "the address sanitizer reserves more than the limit allows")
    def test_file_whose_parse_runs_out_of_memory_fails_alone(self):
        p = self.project({"ok.py": "x = 1 \n"})
        # Some 60 MB of statements: their tree needs several GiB, far past the limit.
        p.write("huge.py", b"pass;" * (12 << 20) + b"\n")
        limit = ["prlimit", f"--as={RUN_ADDRESS_SPACE}", "--"]
        alone_out, alone_err, alone_rc = p.run_bytes("--persistent=n", "--jobs=1", "ok.py", prefix=limit)
        self.assertEqual((alone_err, alone_rc), ("", 16))  # the control run fits the limit
        out, err, rc = p.run_bytes("--persistent=n", "--jobs=1", "ok.py", "huge.py", prefix=limit)
        self.assertEqual(err, "vexorin: out of memory while parsing huge.py; it is reported as a failed file\n")
        self.assertEqual(rc, alone_rc | 1)
        failed = re.match(rb"\*{13} Module huge\nhuge\.py:1:0: F0002: " + re.escape(f"{p.dir}/huge.py".encode())
                          + rb": Fatal error while checking .*'\. \(nimbrel-error\)\n", out)
        self.assertTrue(failed, out[:400])
        # The other file's report is whole; the failed file's fatal message sets the score.
        self.assertEqual(out[failed.end():].split(b"\n\n")[0], alone_out.split(b"\n\n")[0])
        self.assertTrue(out.endswith(footer(0.0).encode()), out[-200:])
        self.assertEqual(len(os.listdir(p.home)), 1)  # its crash report

    @unittest.skipIf(sanitized_build(), "the address sanitizer reserves more than the limit allows")
    def test_running_out_of_memory_after_the_parse_phase_keeps_the_report(self):
        # The small file is checked first; the large one parses within far less memory
        # than its module needs once built and checked. Classes, since checking one makes
        # engine records of its own: the gap stays wide however small a parsed node or a
        # record of the engine becomes.
        big = "".join(f"class C{i}:\n    def f(self, a):\n        return a + {i}\n" for i in range(100000))
        p = self.project({"a.py": "import os\nx = 1 \n", "b.py": big})
        args = ("--persistent=y", "--jobs=1", "a.py", "b.py")
        alone_out, alone_err, alone_rc = p.run_bytes("--persistent=n", "--jobs=1", "a.py")
        self.assertEqual(alone_err, "")
        alone_report = alone_out.split(b"\n\n")[0] + b"\n"
        stop = re.compile(r"\Avexorin: out of memory while (building|checking) b\.py; it is reported as a failed "
                          r"file\n(vexorin: out of memory: 1 files were not checked\n)?\Z")
        # The address space the run needs is not known beforehand: halve the range between
        # a limit under which the parse phase already fails and one under which the whole run
        # fits, until a run stops after its parse phase.
        low, high = 1 << 30, 3 << 30
        found = None
        while high - low > (4 << 20) and not found:
            mid = (low + high) // 2
            shutil.rmtree(p.home, ignore_errors=True)
            out, err, rc = p.run_bytes(*args, prefix=["prlimit", f"--as={mid}", "--"])
            err = err.replace(waiting(os.environ.get("VEXORIN_PYTHON", "python3")), "")
            if stop.match(err):
                found = (out, err, rc)
            elif err == "":
                high = mid
            else:
                low = mid  # the parse phase or a thread's start ran out
        self.assertIsNotNone(found, "no limit between the parse phase and the end of the run")
        out, err, rc = found
        checking = stop.match(err).group(1) == "checking"
        failed = (rb"\*{13} Module b\nb\.py:1:0: F0002: " + re.escape(f"{p.dir}/b.py".encode())
                  + rb": Fatal error while checking .*'\. \(nimbrel-error\)\n")
        # The first file's report whole when it was checked, then the failed file; no score.
        expected = (re.escape(alone_report) if checking else b"") + failed
        self.assertRegex(out, b"\\A" + expected + b"\\Z")
        self.assertEqual(bool(stop.match(err).group(2)), not checking)
        self.assertEqual(rc, (alone_rc if checking else 0) | 1)
        # Its crash report, and no stats file from a partial run.
        self.assertEqual([n.startswith("tevlor-crash-") for n in os.listdir(p.home)], [True])

    def test_file_changed_before_the_syntax_oracle_judges_it(self):
        # An oracle that finds each file replaced by its ".next" before it starts. A run
        # starts more than one oracle process, so another may have moved the file first.
        wrapper = ("import contextlib, glob, os, runpy, sys\n"
                   "for nxt in glob.glob('*.next'):\n"
                   "    with contextlib.suppress(FileNotFoundError):\n"
                   "        os.replace(nxt, nxt[:-len('.next')])\n"
                   f"sys.argv = [{ORACLE!r}]\n"
                   f"runpy.run_path({ORACLE!r}, run_name='__main__')\n")
        deep = "x = " + "-" * 400 + "a\n"  # parsed, and too deep to check before the oracle has judged it
        cases = [
            ("rejected by the parser", "bad.py", "x = (\n", "x = 1\n"),
            ("too deep", "deep.py", deep, "x = (\n"),
        ]
        for label, name, parsed, replaced in cases:
            p = self.project({"oracle.py": wrapper, name: parsed})
            args = ("--persistent=n", "--disable=all", "--enable=E0001,E0602", name)
            control = p.run(*args, VEXORIN_ORACLE="oracle.py")
            p.write(name + ".next", replaced.encode())
            changed = p.run(*args, VEXORIN_ORACLE="oracle.py")
            self.assertEqual(changed, control, label)
            self.assertEqual(control[1], "", label)
            with open(os.path.join(p.dir, name)) as f:
                self.assertEqual(f.read(), replaced, label)

    def test_configuration_file_name_that_is_not_utf8(self):
        p = self.project({"ok.py": "x = 1 \n"})
        name = os.fsdecode(b"rc\xe9.cfg")
        p.write(name, b"[tevlor]\ndisable=C0303\n")
        missing = os.fsdecode(b"no\xff.cfg")
        cases = [
            # The file of that very name is read.
            (name, footer(10.0), "", 0),
            # A missing one is told as Python names it.
            (missing, "", f"Unable to read the config file {missing}: [Errno 2] No such file or directory: "
                          f"{missing!r}\n", 32),
        ]
        for rcfile, out, err, rc in cases:
            got_out, got_err, got_rc = p.run_bytes("--persistent=n", f"--rcfile={rcfile}", "ok.py")
            self.assertEqual((got_out.decode(), got_err, got_rc), (out, err, rc), rcfile)

    def test_previous_scores_that_cannot_be_printed(self):
        p = self.project({"ok.py": "x = 1\n"})
        os.makedirs(p.home)
        stats = os.path.join(p.home, "ok_1.stats")
        unusable = (f"vexorin: the previous score in the stats file {stats} is not a finite number; "
                    "it is ignored\n")
        cases = [
            ("1e308", 1e308, footer(10.0, 1e308), ""),
            ("-1e308", -1e308, footer(10.0, -1e308), ""),
            ("10**300", 10 ** 300, footer(10.0, float(10 ** 300)), ""),
            ("10**5000", 10 ** 5000, footer(10.0), unusable),
            ("inf", float("inf"), footer(10.0), unusable),
            ("nan", float("nan"), footer(10.0), unusable),
            ("a text", "9.5", footer(10.0), unusable),
            ("a complex number", 9.5 + 1j, footer(10.0), unusable),
            ("a list", [9.5], footer(10.0), unusable),
            # No score was kept: nothing to tell.
            ("None", None, footer(10.0), ""),
        ]
        for label, note, out, err in cases:
            p.write(".stats/ok_1.stats", stats_bytes(note))
            got_out, got_err, got_rc = p.run("ok.py")
            self.assertEqual((got_out, got_err, got_rc), (out, err, 0), label)

    def test_interrupt_and_closed_standard_streams(self):
        p = self.project({"ok.py": "x = 1\n"})
        started = os.path.join(p.dir, "hook-started")
        slow = f"open({started!r}, 'w').close(); import time; time.sleep(30)"
        p.write("rc.cfg", f"[tevlor]\ninit-hook={slow}\n")
        # The whole process group is interrupted while the driver runs the hook.
        err, rc = p.run_until(lambda err: os.path.exists(started), "--persistent=n",
                              "--rcfile=rc.cfg", "ok.py", within=TIMEOUT, sig=signal.SIGINT)
        self.assertEqual((err, rc), ("", -signal.SIGINT))

        def close_stdin_and_stdout():
            os.close(0)
            os.close(1)

        out, err, rc = p.run_bytes("ok.py", stdin=None, stdout=None, preexec_fn=close_stdin_and_stdout)
        self.assertEqual(err, "vexorin: could not write the report to standard output: Bad file descriptor\n")
        self.assertEqual(rc, 0)
        with open(os.path.join(p.home, "ok_1.stats"), "rb") as f:
            self.assertEqual(f.read(2), b"\x80\x04")


if __name__ == "__main__":
    unittest.main()
