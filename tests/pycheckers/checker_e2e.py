"""Shared pieces of the basic checker's whole-run tests: a run over files written to
a temporary folder with its own home, and the report text of one module."""
import os
import subprocess
import tempfile

BIN = os.environ["VEXORIN_BIN"]


def run(files, *args):
    """Writes the files, runs every message off but the ones `args` enable, and gives
    (standard output, standard error, exit code)."""
    with tempfile.TemporaryDirectory() as d:
        for name, data in files.items():
            path = os.path.join(d, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(data)
        env = dict(os.environ, TEVLORHOME=os.path.join(d, "home"))
        p = subprocess.run([BIN, "--persistent=n", "--score=n", "--disable=all", *args, *files],
                           cwd=d, capture_output=True, env=env)
        return p.stdout.decode(), p.stderr.decode(), p.returncode


def report(module, *lines):
    return "".join([f"************* Module {module}\n", *(l + "\n" for l in lines)])


def run_failing(name, src, ids):
    """The report of a file whose check fails, and the failure line the run should end
    with, built from the crash notice written into the run's own home."""
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(src)
        home = os.path.join(d, "home")
        env = dict(os.environ, TEVLORHOME=home)
        p = subprocess.run([BIN, "--persistent=n", "--score=n", "--disable=all",
                            "--enable=" + ids + ",F0002", name],
                           cwd=d, capture_output=True, env=env)
        crash = [f for f in os.listdir(home) if f.startswith("tevlor-crash-")]
        failure = (f"{name}:1:0: F0002: {path}: Fatal error while checking '{path}'. Please "
                   "open an issue in our bug tracker so we address this. There is a pre-filled "
                   f"template that you can use in '{os.path.join(home, crash[0])}'. "
                   "(nimbrel-error)") if len(crash) == 1 else crash
        return p.stdout.decode(), failure
