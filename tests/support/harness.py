"""The shared harness of the tests that run the built program: a temporary project
folder with its own stats home, runs in it or in an existing folder, the report
helpers, the table runner and the fixture runner of the checker families, and the
scripts' main function, by which a script whose every test skipped says so to ctest.

A family's fixtures folder holds its cases: a file <case>.py, or a folder <case>/
whose entries are linted in one run in name order, each with its expected report
<case>.out beside it.  A case runs with every message off but the ones its options
enable.  Its options come first from the folder's file `options`, whose lines
"NAMES: OPTIONS" give the options of the cases named (fnmatch patterns; every line
that names a case adds its options, and a case no line names is an error), then
from the case's own first lines: "# ids: A,B" enables those messages and
"# flags: ..." adds options (for a folder case, the first lines of its first .py
file in name order).  With VEXORIN_UPDATE_FIXTURES=1 the runner writes each case's
report to its .out instead of comparing."""
import fnmatch
import os
import pathlib
import re
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from lib_corpus import run_env

BIN = os.environ["VEXORIN_BIN"]
# No stats file and no score, so that a report is the messages alone.
QUIET = ("--persistent=n", "--score=n")
# Turns off the naming and docstring messages, for runs that are not about them.
NAMING_OFF = "--disable=C0103,C0104,C0112,C0114,C0115,C0116"
UPDATE_FIXTURES = os.environ.get("VEXORIN_UPDATE_FIXTURES") == "1"
# The exit status of a script whose every test skipped, which ctest reads as "Skipped"
# (tests/CMakeLists.txt reads the number from this line).
SKIPPED_EXIT = 77
# unittest's exit status of a script that found no test to run.
NO_TESTS_EXIT = 5


def pyenv_probe():
    """What the program's probe of the Python environment would answer for this
    interpreter, as JSON for VEXORIN_PYENV_JSON, so that dump runs need not ask it
    (and find no extension modules)."""
    code = ("import json, sys\nprint(json.dumps({'sys_path': sys.path, "
            "'builtin': list(sys.builtin_module_names), "
            "'stdlib': sorted(sys.stdlib_module_names), 'ext_suffixes': []}))")
    return subprocess.run([sys.executable, "-I", "-c", code], capture_output=True, text=True,
                          check=True).stdout.strip()


def write_files(root, files):
    """Writes {relative path: str or bytes} under root, a str as UTF-8 with its line
    endings as given."""
    for name, data in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data.encode("utf-8") if isinstance(data, str) else data)


def _run_bytes(argv, cwd, env, timeout, prefix=(), stdout=subprocess.PIPE,
               stdin=subprocess.DEVNULL, input=None, preexec_fn=None):
    """(standard output, standard error, exit code) of one run, the streams as bytes.
    `prefix` runs the program under another command (a limit, a sandbox).  Standard
    input is empty unless `input` gives it, so that no run waits on the tester's."""
    p = subprocess.run([*prefix, BIN, *argv], cwd=cwd, stdout=stdout, stderr=subprocess.PIPE,
                       stdin=None if input is not None else stdin, input=input, env=env,
                       timeout=timeout, preexec_fn=preexec_fn)
    return p.stdout, p.stderr, p.returncode


def _run(argv, cwd, env, timeout, decode, **popen):
    out, err, rc = _run_bytes(argv, cwd, env, timeout, **popen)
    return out.decode(errors=decode), err.decode(errors=decode), rc


def run_in(folder, *args, timeout=None, decode="strict", **extra_env):
    """Runs the program with `args` in an existing folder, with a stats home of its
    own: (standard output, standard error, exit code)."""
    with tempfile.TemporaryDirectory() as home:
        return _run(args, folder, dict(run_env(home), **extra_env), timeout, decode)


class Project:
    """A temporary project folder holding `files`, with its stats home in .stats and
    its own home folder, kept across runs until closed.  Each run starts with the
    project's `options`."""

    def __init__(self, files=(), *options, timeout=None):
        self.dir = tempfile.mkdtemp(prefix="vexorin-run-")
        self.home = os.path.join(self.dir, ".stats")
        self.options = options
        self.timeout = timeout
        write_files(self.dir, dict(files))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def env(self, extra_env):
        env = dict(run_env(self.home), HOME=self.dir)
        env.update(extra_env)
        return env

    def run(self, *args, decode="strict", **extra_env):
        """(standard output, standard error, exit code) of a run in the folder."""
        return _run([*self.options, *args], self.dir, self.env(extra_env), self.timeout, decode)

    def run_bytes(self, *args, prefix=(), stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
                  input=None, preexec_fn=None, **extra_env):
        """A run in the folder whose standard output stays bytes and whose standard
        error keeps undecodable bytes as surrogates; `stdout` and `stdin` may be
        files or None (inherited), `input` feeds standard input, `preexec_fn` runs in
        the child before the program starts."""
        out, err, rc = _run_bytes([*self.options, *args], self.dir, self.env(extra_env),
                                  self.timeout, prefix=prefix, stdout=stdout, stdin=stdin,
                                  input=input, preexec_fn=preexec_fn)
        return out, err.decode("utf-8", "surrogateescape"), rc

    def run_until(self, ready, *args, within, then=0, sig=signal.SIGKILL, **extra_env):
        """Runs until ready(its standard error so far) holds, `then` seconds more, and
        then sends `sig` to the run's whole process group: the standard error and the
        exit status.  A run that ends first is not signalled; one that is not ready
        within `within` seconds is killed."""
        proc = subprocess.Popen([BIN, *self.options, *args], cwd=self.dir,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, env=self.env(extra_env),
                                start_new_session=True)
        err, fd = b"", proc.stderr.fileno()
        deadline, signal_at, send = time.monotonic() + within, None, None
        while send is None:
            now = time.monotonic()
            if signal_at is None and ready(err.decode("utf-8", "surrogateescape")):
                signal_at = now + then
            if signal_at is None and now >= deadline:
                send = signal.SIGKILL
            elif signal_at is not None and now >= signal_at:
                send = sig
            elif select.select([fd], [], [], 0.05)[0]:
                chunk = os.read(fd, 1 << 16)
                if not chunk:  # the run has ended
                    break
                err += chunk
        if send is not None:
            os.killpg(proc.pid, send)
        try:
            err += proc.communicate(timeout=self.timeout)[1]
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            raise
        return err.decode("utf-8", "surrogateescape"), proc.returncode

    def close(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def _lint_once(options, files, args, targets, timeout, decode, extra_env):
    with Project(files, *options, timeout=timeout) as p:
        return p.run(*args, *(list(files) if targets is None else targets), decode=decode,
                     **extra_env)


def run(files, *args, targets=None, timeout=None, decode="strict", **extra_env):
    """Writes the files into a fresh project and lints `targets` (the files, in order,
    by default) with every message off but the ones `args` enable: (standard output,
    standard error, exit code)."""
    return _lint_once((*QUIET, "--disable=all"), files, args, targets, timeout, decode, extra_env)


def run_default(files, *args, targets=None, timeout=None, decode="strict", **extra_env):
    """As run, with the program's default messages but the naming and docstring ones."""
    return _lint_once((NAMING_OFF, *QUIET), files, args, targets, timeout, decode, extra_env)


def messages(out):
    """The message lines of a report, without the module headers."""
    return [l for l in out.splitlines() if not l.startswith("*************")]


def message_lines(files, ids, *args, **options):
    """(message lines, standard error) of a run with only `ids` enabled; `files` is
    {name: text}, or the text of s.py alone."""
    out, err, _ = run(files if isinstance(files, dict) else {"s.py": files}, "--enable=" + ids,
                      *args, **options)
    return messages(out), err


def messages_by_line(src, ids):
    """({line: [(id, text and symbol)]}, standard error) of a run over s.py holding
    `src` with only `ids` enabled."""
    out, err, _ = run({"s.py": src}, "--enable=" + ids)
    by_line = {}
    for line in out.splitlines():
        mo = re.match(r"s\.py:(\d+):\d+: (\w+): (.*)", line)
        if mo:
            by_line.setdefault(int(mo.group(1)), []).append((mo.group(2), mo.group(3)))
    return by_line, err


def report(module, *lines):
    """The report text of one module's message lines."""
    return "".join([f"************* Module {module}\n", *(l + "\n" for l in lines)])


def run_failing(name, src, ids):
    """The report of a file whose check fails, and the failure line the run should end
    with, built from the crash notice written into the run's own stats home."""
    with Project({name: src}) as p:
        out, _, _ = p.run(*QUIET, "--disable=all", "--enable=" + ids + ",F0002", name)
        path = os.path.join(p.dir, name)
        crash = [f for f in os.listdir(p.home) if f.startswith("tevlor-crash-")]
        failure = (f"{name}:1:0: F0002: {path}: Fatal error while checking '{path}'. Please "
                   "open an issue in our bug tracker so we address this. There is a pre-filled "
                   f"template that you can use in '{os.path.join(p.home, crash[0])}'. "
                   "(nimbrel-error)") if len(crash) == 1 else crash
        return out, failure


# ---- the fixture runner --------------------------------------------------------------

HEADERS = {"# ids: ": lambda v: ["--enable=" + v], "# flags: ": str.split}


def fixture_cases(folder):
    """The cases of a fixtures folder: its .py files and its folders, by name."""
    return sorted(p for p in pathlib.Path(folder).iterdir() if p.suffix == ".py" or p.is_dir())


def expected_report(case):
    return case.parent / (case.stem + ".out")


def _read_report(case):
    with open(expected_report(case), encoding="utf-8", newline="") as f:
        return f.read()


def _write_report(case, text):
    with open(expected_report(case), "w", encoding="utf-8", newline="") as f:
        f.write(text)


def _header_options(path):
    options = []
    for line in path.read_text(encoding="utf-8").splitlines():
        kind = next((k for k in HEADERS if line.startswith(k)), None)
        if kind is None:
            break
        options += HEADERS[kind](line[len(kind):])
    return options


def _listed_options(case):
    listing = case.parent / "options"
    if not listing.exists():
        return []
    options, listed = [], False
    for line in listing.read_text(encoding="utf-8").splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        names, _, given = line.partition(":")
        if any(fnmatch.fnmatchcase(case.stem, n) for n in names.split()):
            options += shlex.split(given)
            listed = True
    if not listed:
        raise AssertionError(f"{listing} names no options for {case.name}")
    return options


def case_options(case):
    """The command-line options of a case: those fixtures/options gives it, then its
    own."""
    first = min(case.rglob("*.py")) if case.is_dir() else case
    return _listed_options(case) + _header_options(first)


def run_case(case, *extra, **options):
    """(standard output, standard error, exit code) of a case's run, with `extra`
    options after its own."""
    if case.is_dir():
        files = {str(p.relative_to(case)): p.read_bytes() for p in sorted(case.rglob("*"))
                 if p.is_file()}
        targets = sorted(p.name for p in case.iterdir())
    else:
        files, targets = {case.name: case.read_bytes()}, [case.name]
    return run(files, *case_options(case), *extra, targets=targets, **options)


def check_fixtures(test, folder):
    """Runs every case of a fixtures folder as a subtest of `test`: nothing on standard
    error, and the report equal to the case's .out byte for byte (or written there
    when VEXORIN_UPDATE_FIXTURES=1)."""
    cases = fixture_cases(folder)
    test.assertTrue(cases)
    for case in cases:
        with test.subTest(fixture=case.name):
            out, err, _ = run_case(case)
            if UPDATE_FIXTURES:
                _write_report(case, out)
            test.assertEqual(err, "")
            test.assertEqual(out, _read_report(case))


# ---- the table runner ----------------------------------------------------------------

class TableTest(unittest.TestCase):
    """A test of tables whose cases are each a source and its expected rows."""

    def check_rows(self, cases, lint, line=lambda src, row: row):
        """Checks each case in a subtest named by its source.  lint(source) gives the
        message lines and the standard error of the run that linted the source:
        nothing may be on standard error, and the lines must be line(source, row) of
        the case's rows, in order."""
        for src, rows in cases:
            with self.subTest(src=src):
                out, err = lint(src)
                self.assertEqual(err, "")
                self.assertEqual(out, [line(src, row) for row in rows])


# ---- the scripts' main function ------------------------------------------------------

class _Result(unittest.TextTestResult):
    """A text result that also keeps the ids of the tests it ran."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.ran = set()

    def startTest(self, test):
        super().startTest(test)
        self.ran.add(test.id())


class _Runner(unittest.TextTestRunner):
    resultclass = _Result


def main(**options):
    """unittest.main(**options), except that a run that skipped every one of its tests
    exits with SKIPPED_EXIT, after saying why on standard error."""
    result = unittest.main(testRunner=_Runner, exit=False, **options).result
    # A subtest that skips is no skip of its whole test.
    skipped = {test.id(): reason for test, reason in result.skipped}
    if result.wasSuccessful() and result.ran and result.ran <= skipped.keys():
        for reason in sorted({skipped[i] for i in result.ran}):
            print(f"skipped: {reason}", file=sys.stderr)
        sys.exit(SKIPPED_EXIT)
    # Otherwise what unittest.main itself exits with.
    if result.testsRun == 0 and not result.skipped:
        sys.exit(NO_TESTS_EXIT)
    sys.exit(0 if result.wasSuccessful() else 1)
