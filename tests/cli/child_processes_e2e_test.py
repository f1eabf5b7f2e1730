"""The child processes of a run: none outlives the run however it ends, none is kept
from starting by the search-path additions of init-hooks, and one that cannot start
says why."""
import ast
import os
import select
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness  # noqa: E402
from harness import BIN, NAMING_OFF  # noqa: E402

PYTHON = os.environ.get("VEXORIN_PYTHON", sys.executable)
# How long a run may take to reach the point a test waits for; far above what it needs.
REACH = 30
# How long the children of a run that ended may take to end too: they are killed at
# once, so this bound only keeps a loaded machine from failing the test.
END_BOUND = 10
# How long a child may stay silent before the run says it is waiting for it.
SILENCE = 5


def process_state(pid):
    """The state letter of a process, or None when it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return None


def running(pid):
    return process_state(pid) not in (None, "Z")


def children_of(pid):
    kids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (FileNotFoundError, ProcessLookupError):
            continue
        if int(fields[1]) == pid:
            kids.append(int(entry))
    return kids


def wait_for(condition, bound, what):
    deadline = time.monotonic() + bound
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"{what} after {bound} s")
        time.sleep(0.02)


def e0001(path, modname, source):
    try:
        ast.parse(source, modname)
    except SyntaxError as e:
        return f"{path}:{e.lineno}:{e.offset}: E0001: Parsing failed: '{e}' (syntax-error)\n"
    raise AssertionError(f"{path} parses")


def extend_path(count, last):
    """An init-hook that adds `count` directories to sys.path, the last one `last`."""
    return ("import sys; sys.path.extend(f'/home/user/monorepo/packages/package{i:05d}/src' "
            f"for i in range({count - 1})); sys.path.append({last!r})")


class ChildProcessesTest(unittest.TestCase):
    def project(self, files):
        p = harness.Project(files, NAMING_OFF)
        self.addCleanup(p.close)
        return p

    def script(self, p, name, body):
        path = os.path.join(p.dir, name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + body + "\n")
        os.chmod(path, 0o755)
        return path

    def start(self, p, args, env, stderr=subprocess.DEVNULL):
        proc = subprocess.Popen([BIN, *p.options, *args], cwd=p.dir, env=p.env(env),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=stderr)
        self.addCleanup(self.stop, proc)
        return proc

    def children(self, proc):
        """The children of a run, killed at the end of the test if they still run then."""
        kids = children_of(proc.pid)
        self.addCleanup(self.kill_running, kids)
        return kids

    @staticmethod
    def kill_running(kids):
        for kid in kids:
            if running(kid):
                os.kill(kid, signal.SIGKILL)

    def stop(self, proc):
        """Leaves nothing behind when a test fails half-way."""
        self.kill_running(children_of(proc.pid))
        if proc.poll() is None:
            proc.kill()
        proc.wait()
        if proc.stderr:
            proc.stderr.close()

    def test_no_child_outlives_a_signal_to_the_run_alone(self):
        looping_oracle = "import pathlib\npathlib.Path('started').touch()\nwhile True: pass\n"
        p = self.project({"ok.py": "x = 1\n", "bad.py": "x = (\n", "oracle.py": looping_oracle})
        # An interpreter whose every child but the engine's own probe gives up at once,
        # so that the engine probes, and whose probe never answers.
        stuck_probe = self.script(p, "stuck-probe", 'case "$1" in -P) touch started; exec sleep 600;; esac\nexit 1')
        hook = "--init-hook=import pathlib; pathlib.Path('started').touch()\nwhile True: pass"
        cases = [
            # (what runs when the signal comes, arguments, environment, signal)
            ("a looping init-hook", [hook, "ok.py"], {}, signal.SIGTERM),
            ("a looping init-hook", [hook, "ok.py"], {}, signal.SIGINT),
            ("a looping init-hook", [hook, "ok.py"], {}, signal.SIGKILL),
            ("a looping syntax oracle", ["bad.py"], {"VEXORIN_ORACLE": "oracle.py"}, signal.SIGTERM),
            ("a looping syntax oracle", ["bad.py"], {"VEXORIN_ORACLE": "oracle.py"}, signal.SIGKILL),
            ("a probe that never answers", ["ok.py"], {"VEXORIN_PYTHON": stuck_probe}, signal.SIGTERM),
        ]
        for label, args, env, sig in cases:
            with self.subTest(label, signal=sig.name):
                started = os.path.join(p.dir, "started")
                if os.path.exists(started):
                    os.unlink(started)
                proc = self.start(p, ["--persistent=n", *args], env)
                wait_for(lambda: os.path.exists(started), REACH, f"{label} has not started")
                kids = self.children(proc)
                self.assertTrue(kids, label)
                os.kill(proc.pid, sig)
                self.assertEqual(proc.wait(REACH), -sig, label)
                wait_for(lambda: not any(running(k) for k in kids), END_BOUND,
                         f"children of the run still run, {label}")

    def test_looping_init_hook_is_waited_for_and_told(self):
        p = self.project({"ok.py": "x = 1\n"})
        proc = self.start(p, ["--persistent=n", "--init-hook=while True: pass", "ok.py"], {},
                          stderr=subprocess.PIPE)
        ready, _, _ = select.select([proc.stderr], [], [], SILENCE + REACH)
        self.assertTrue(ready, "no note on standard error")
        note = f"vexorin: waiting for the Python interpreter ({PYTHON}) to answer\n"
        self.assertEqual(proc.stderr.readline().decode(), note)
        self.assertIsNone(proc.poll())  # the hook still holds the run
        kids = self.children(proc)
        os.kill(proc.pid, signal.SIGTERM)
        self.assertEqual(proc.wait(REACH), -signal.SIGTERM)
        wait_for(lambda: not any(running(k) for k in kids), END_BOUND, "the driver still runs")

    def test_init_hook_paths_over_the_limit_of_one_variable(self):
        bad = "def f(:\n    pass\n"
        p = self.project({"ok.py": "import mylib\nimport nosuch\nprint(mylib, nosuch)\n", "bad.py": bad,
                          "libs/mylib.py": ""})
        libs = os.path.join(p.dir, "libs")
        nosuch = ("************* Module ok\n"
                  "ok.py:2:0: E0401: Unable to import 'nosuch' (import-error)\n")
        # 2,900 additions stay under the 128 KiB that one variable of a child's environment
        # may hold; the larger counts go over it.
        for count in (2900, 2950, 30000):
            out, err, rc = p.run("--persistent=n", "--score=n", f"--init-hook={extend_path(count, libs)}",
                                 "ok.py", "bad.py")
            self.assertEqual(err, f"vexorin: ran 1 init-hook(s); forwarded {count} sys.path addition(s). NOTE: "
                                  "any non-sys.path side effects of init-hook are NOT replicated (vexorin runs "
                                  "hooks in a probe subprocess, not in-process).\n", count)
            # The exact syntax error from the oracle, and the hook's last directory searched.
            self.assertEqual((out, rc), ("************* Module bad\n" + e0001("bad.py", "bad", bad) + nosuch, 2),
                             count)

    def test_children_that_cannot_start_say_why(self):
        p = self.project({"ok.py": "x = 1\n", "bad.py": "x = (\n"})
        python = self.script(p, "python", f'exec "{PYTHON}" "$@"')
        missing = os.path.join(p.dir, "no-python")
        crash = f"bad.py:1:0: F0002: {p.dir}/bad.py: Fatal error while checking"
        no_driver = ("vexorin: could not look for a configuration file: the python start-up driver did not answer; "
                     "continuing without one.")
        fallback = ("Module resolution is limited to the project root (stdlib/site-packages imports "
                    "unresolved).")
        no_oracle = "Files that fail to parse will be reported as nimbrel-error (F0002) instead of exact E0001 messages."
        advice = "install python3 or set VEXORIN_PYTHON."
        cases = [
            # A missing interpreter: the advice to install one, and no word from the driver.
            (missing, [no_driver,
                       f"vexorin: cannot probe the python environment ({missing} failed to run); {advice} {fallback}",
                       f"vexorin: cannot run the python syntax oracle ({missing}: No such file or directory); "
                       f"{advice} {no_oracle}"]),
            # An interpreter that is there but cannot be started while it is being written:
            # each child tells the system's reason, without that advice.
            (python, [f"vexorin: cannot start the python start-up driver ({python}: Text file busy)", no_driver,
                      f"vexorin: cannot probe the python environment ({python} could not be started: Text file "
                      f"busy). {fallback}",
                      f"vexorin: cannot run the python syntax oracle ({python}: Text file busy). {no_oracle}"]),
        ]
        for interpreter, notes in cases:
            with open(python, "ab"):  # held open for writing during both runs
                out, err, rc = p.run("--persistent=n", "--score=n", "bad.py", VEXORIN_PYTHON=interpreter)
            self.assertIn(crash, out)
            self.assertEqual(rc, 1)
            # The batch oracle and the checking thread's own oracle both fail, in either order.
            self.assertEqual(sorted(set(err.splitlines())), sorted(notes), interpreter)
            self.assertEqual(len(err.splitlines()), len(notes) + 1, err)


if __name__ == "__main__":
    unittest.main()
