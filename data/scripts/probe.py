# Describes this interpreter to vexorin's inference engine: its module search
# path, its built-in, standard-library and frozen modules, its extension-module
# suffixes and the file behind os.path.  Run with -c it prints the description as
# one line of JSON; the start-up driver also serves it from the same code.
import json
import os
import sys


def probe_reply():
    import _imp
    import importlib.machinery
    import importlib.util

    frozen = {}
    for name in _imp._frozen_module_names():
        try:
            spec = importlib.util.find_spec(name)
        except (ImportError, ValueError):
            continue
        if spec is None or spec.loader is not importlib.machinery.FrozenImporter:
            continue
        frozen[name] = getattr(spec.loader_state, "filename", None)
    return {
        "sys_path": list(sys.path),
        "builtin": list(sys.builtin_module_names),
        "stdlib": list(sys.stdlib_module_names),
        "ext_suffixes": list(importlib.machinery.EXTENSION_SUFFIXES),
        "os_path_file": os.path.__file__,
        "frozen_specs": frozen,
    }


if sys.argv[:1] == ["-c"]:
    # vexorin starts this with -P so that no module of the linted project can
    # shadow the standard library here; report the search path as a plain -c run
    # would have it, with the current directory's empty entry first.
    reply = probe_reply()
    if sys.flags.safe_path and not os.environ.get("PYTHONSAFEPATH"):
        reply["sys_path"].insert(0, "")
    print(json.dumps(reply))
