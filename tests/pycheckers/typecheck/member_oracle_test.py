"""The no-member check against CPython itself: generated modules of small plain class
hierarchies, and a few library modules, are accessed for names they have, names one
edit away and object-model names; E1101 must stand exactly on the lines where
CPython's hasattr is false, apart from the differences named below."""
import json
import pathlib
import random
import shlex
import sys
import textwrap
import fnmatch
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "support"))
from harness import message_lines  # noqa: E402

OBJECT_MODEL = ["__class__", "__dict__", "__doc__", "__module__", "__init__", "__weakref__",
                "__name__", "__qualname__", "__mro__", "__bases__", "__subclasses__", "__slots__",
                "__eq__", "__hash__", "__repr__", "__reduce__", "__getstate__", "__sizeof__"]

# Where the checker and CPython part, by the checker's own rules.
KNOWN_ABSENT = {
    # object.__getstate__ is new in 3.11; the builtins the checker knows lack it.
    "__getstate__",
    # The checker's class model has no __weakref__ slot descriptor.
    "__weakref__",
}
KNOWN_PRESENT = {
    # An instance's lookup falls back to its class's implicit attributes.
    "__qualname__",
}


def near_misses(name, rng):
    """Names one edit away from `name`."""
    pos = rng.randrange(len(name) + 1)
    yield name[:pos] + "q" + name[pos:]
    if len(name) > 1:
        pos = rng.randrange(len(name))
        yield name[:pos] + name[pos + 1:]


def generate_hierarchy(seed):
    """A module of plain classes, checked by CPython, and the names of each class."""
    rng = random.Random(seed)
    classes = []
    lines = []
    for i in range(12):
        name = f"K{i}"
        bases = rng.sample([c for c, _ in classes], k=min(len(classes), rng.randrange(4)))
        body, members = [], []
        kinds = ["attr", "method", "property", "init"]
        for j in range(rng.randrange(1, 4)):
            kind = rng.choice(kinds)
            if kind == "init":  # one __init__ a class, cooperative, so that every one runs
                kinds.remove("init")
            member = f"m{i}_{j}{rng.choice(['x', 'yy', 'zed'])}"
            if kind == "attr":
                body.append(f"    {member} = {j}")
            elif kind == "method":
                body.append(f"    def {member}(self):\n        return {j}")
            elif kind == "property":
                body.append(f"    @property\n    def {member}(self):\n        return {j}")
            else:
                body.append(f"    def __init__(self):\n        super().__init__()\n"
                            f"        self.{member} = {j}")
            members.append((member, kind))
        src = f"class {name}({', '.join(bases)}):\n" + "\n".join(body) + "\n"
        try:
            exec("\n".join(lines) + "\n" + src, {})
        except TypeError:  # no consistent resolution order: drop the bases
            src = f"class {name}:\n" + "\n".join(body) + "\n"
        lines.append(src)
        classes.append((name, members))
    return "\n".join(lines), classes


def reported_lines(src):
    """The lines of s.py that draw E1101 or I1101."""
    lines, _ = message_lines(src, "E1101,I1101")
    return {int(line.split(":")[1]) for line in lines if line.startswith("s.py:")}


class HierarchyOracle(unittest.TestCase):
    def test_generated_hierarchies(self):
        for seed in range(4):
            with self.subTest(seed=seed):
                self.check_seed(seed)

    def check_seed(self, seed):
        rng = random.Random(1000 + seed)
        module, classes = generate_hierarchy(seed)
        namespace = {}
        exec(module, namespace)
        accesses = []
        all_names = sorted({m for _, members in classes for m, _ in members})
        for name, members in classes:
            probes = [m for m, _ in members] + rng.sample(all_names, k=min(3, len(all_names)))
            for m, _ in members:
                probes.extend(n for n in near_misses(m, rng) if n.isidentifier())
            probes.extend(rng.sample(OBJECT_MODEL, k=6))
            for owner in (name, name + "()"):
                for attr in probes:
                    accesses.append((owner, attr))
        text = module + "\n" + "".join(f"{o}.{a}\n" for o, a in accesses)
        first = module.count("\n") + 2
        expected, excused = set(), set()
        for k, (owner, attr) in enumerate(accesses):
            present = hasattr(eval(owner, namespace), attr)
            if (attr in KNOWN_ABSENT and present) or (attr in KNOWN_PRESENT and not present):
                excused.add(first + k)
            elif not present:
                expected.add(first + k)
        got = reported_lines(text)
        src_lines = text.splitlines()
        got -= excused
        expected -= excused
        self.assertEqual(([src_lines[l - 1] for l in sorted(got - expected)],
                          [src_lines[l - 1] for l in sorted(expected - got)]), ([], []),
                         "(reported but present, missing but not reported)")


class LibraryOracle(unittest.TestCase):
    def test_library_modules(self):
        rng = random.Random(5)
        for mod in (json, textwrap, shlex, fnmatch):
            with self.subTest(module=mod.__name__):
                public = [n for n in dir(mod) if not n.startswith("__")]
                probes = list(public)
                for name in rng.sample(public, k=min(8, len(public))):
                    probes.extend(n for n in near_misses(name, rng) if n.isidentifier())
                text = f"import {mod.__name__}\n" + "".join(
                    f"{mod.__name__}.{p}\n" for p in probes)
                expected = {k + 2 for k, p in enumerate(probes) if not hasattr(mod, p)}
                got = reported_lines(text)
                self.assertEqual(sorted(got), sorted(expected))


if __name__ == "__main__":
    unittest.main()
