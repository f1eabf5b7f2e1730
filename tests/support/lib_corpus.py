"""What the whole-library tests share: CPython's library files and a clean
environment for a run of the built program."""
import os
import sysconfig


def library_files():
    """The stdlib folder and its .py files (site-packages left out), relative, sorted."""
    lib = sysconfig.get_paths()["stdlib"]
    rel = []
    for root, dirs, files in os.walk(lib):
        dirs[:] = sorted(d for d in dirs if d != "site-packages")
        rel += [os.path.relpath(os.path.join(root, f), lib) for f in sorted(files)
                if f.endswith(".py")]
    return lib, rel


def run_env(home):
    """The environment without developer switches, with its own stats home."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("VEXORIN_") or k == "VEXORIN_PYTHON"}
    env.update(TEVLORHOME=home, HOME=home)
    return env
