"""The transform goldens: each folder under tests/pyinfer/fixtures/transforms/ is one
case, dumped with --dump-infer and the inference trace on from inside the folder.
The SCAN and WIPE lines that name one of the case's own modules must equal the
folder's expected.trace.

A case folder holds its modules (*.py, any depth), expected.trace and optionally
targets.jsonl (by default every .py file, sorted by path, named by its dotted path)."""
import json
import os
import pathlib
import re
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import pyenv_probe, run_in  # noqa: E402
ROOT = os.path.join(os.environ["VEXORIN_SOURCE_DIR"], "tests", "pyinfer", "fixtures", "transforms")
TRACE_LINE = re.compile(r"^(?:SCAN \S+ \S* @(?P<scan>[^:]*):\d+|WIPE (?P<wipe>\S*) line=\d+ kind=\d)$")


def case_modules(case_dir):
    names = []
    for base, _, files in os.walk(case_dir):
        for f in files:
            if f.endswith(".py"):
                path = os.path.relpath(os.path.join(base, f), case_dir)
                name = path[:-3].replace(os.sep, ".")
                names.append((path, name[: -len(".__init__")] if name.endswith(".__init__") else name))
    return sorted(names)


def run_dump(case_dir, probe):
    targets = os.path.join(case_dir, "targets.jsonl")
    with tempfile.TemporaryDirectory() as tmp:
        if os.path.exists(targets):
            target_arg = "targets.jsonl"
        else:
            lines = [json.dumps({"name": name, "path": path}) for path, name in case_modules(case_dir)]
            target_arg = os.path.join(tmp, "targets.jsonl")
            with open(target_arg, "w", encoding="utf-8") as f:
                f.write("".join(line + "\n" for line in lines))
        return run_in(case_dir, "--persistent=n", "--dump-infer", target_arg, timeout=300,
                      decode="replace", VEXORIN_PYENV_JSON=probe, VEXORIN_TRACE_INFER="")


class TransformTraces(unittest.TestCase):
    def test_cases(self):
        cases = sorted(d for d in os.listdir(ROOT) if os.path.isdir(os.path.join(ROOT, d)))
        self.assertTrue(cases)
        probe = pyenv_probe()
        for case in cases:
            with self.subTest(case=case):
                self.check(os.path.join(ROOT, case), probe)

    def check(self, case_dir, probe):
        _, err, rc = run_dump(case_dir, probe)
        self.assertEqual(rc, 0, err[-4000:])
        own = {name for _, name in case_modules(case_dir)}
        got = []
        for line in err.splitlines():
            m = TRACE_LINE.match(line)
            if not m:
                continue
            # The builtins module is built while the engine boots: it is never transformed.
            self.assertNotIn(m.group("scan") or m.group("wipe"), ("builtins",), line)
            if (m.group("scan") if m.group("scan") is not None else m.group("wipe")) in own:
                got.append(line)
        with open(os.path.join(case_dir, "expected.trace"), encoding="utf-8") as f:
            expected = f.read()
        self.assertEqual("".join(line + "\n" for line in got), expected)


if __name__ == "__main__":
    unittest.main()
