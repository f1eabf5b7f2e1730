"""The committed module snapshots: reproducible, well formed, and with the expected figures."""

import ast
import json
import os
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ.get("VEXORIN_SOURCE_DIR") or os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SNAPSHOTS = os.path.join(SOURCE, "data", "gen", "snapshots")
STATS = os.path.join(SOURCE, "data", "gen", "snapshot_stats.txt")
GENERATOR = os.path.join(SOURCE, "tools", "gen_snapshots.py")
sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(SOURCE, "tools"))
import gen_snapshots  # noqa: E402

EXPECTED_NAMES = (
    "_abc _ast _asyncio _bisect _blake2 _bz2 _codecs _codecs_cn _codecs_hk _codecs_iso2022 "
    "_codecs_jp _codecs_kr _codecs_tw _collections _contextvars _crypt _csv _ctypes _ctypes_test "
    "_curses _curses_panel _datetime _dbm _decimal _elementtree _functools _hashlib _heapq _imp "
    "_io _json _locale _lsprof _lzma _md5 _multibytecodec _multiprocessing _opcode _operator "
    "_pickle _posixshmem _posixsubprocess _queue _random _scproxy _sha1 _sha2 _sha3 _signal "
    "_socket _sqlite3 _sre _ssl _stat _statistics _string _struct _symtable _testbuffer "
    "_testimportmultiple _testinternalcapi _testmultiphase _testsinglephase _thread _tkinter "
    "_tokenize _tracemalloc _typing _uuid _warnings _weakref _xxinterpchannels "
    "_xxsubinterpreters _xxtestfuzz _zoneinfo array atexit audioop binascii builtins cmath errno "
    "faulthandler fcntl gc grp itertools marshal math mmap posix pwd pyexpat readline resource "
    "select sys syslog termios time unicodedata xxsubtype zlib").split()

# The empty pure-Python snapshot, byte for byte.
CTYPES_TEST_BLOB = (b"\x0c_ctypes_test\x01\x01\x00\x0c_ctypes_test\x0a<snapshot>\x00\x00\x00\x00"
                    b"\x00\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00")

RUNTIME_TYPES = ("generator", "async_generator", "getset_descriptor", "member_descriptor",
                 "NoneType", "NotImplementedType", "function", "method",
                 "builtin_function_or_method", "module", "traceback")

# Known signatures as source text: "class.method(params) -> result".
_COMMON = ("join(self, iterable)", "replace(self, old, new, count=None)", "capitalize(self)",
           "title(self)", "lower(self)", "upper(self)", "swapcase(self)",
           "strip(self, chars=None)", "lstrip(self, chars=None)", "rstrip(self, chars=None)",
           "rjust(self, width, fillchar=None)", "center(self, width, fillchar=None)",
           "ljust(self, width, fillchar=None)")
_COUNTING = ("index(self, sub, start=None, end=None)", "find(self, sub, start=None, end=None)",
             "count(self, sub, start=None, end=None)")
KNOWN = {"bytes": [(s, "b''") for s in _COMMON] + [(s, "0") for s in _COUNTING]
         + [("decode(self, encoding='ascii', errors=None)", "''")],
         "str": [(s, "''") for s in _COMMON] + [(s, "0") for s in _COUNTING]
         + [("format(self, *args, **kwargs)", "''"),
            ("encode(self, encoding='ascii', errors=None)", "b''")]}

JSON_KINDS = {"Module", "FunctionDef", "ClassDef", "Return", "ImportFrom", "Dict", "Set",
              "Const", "Name", "AssignName", "List", "Tuple", "Arguments", "EmptyNode", "Unknown",
              "Ref"}
CONST_WORDS = {"none", "bool", "int", "float", "complex", "str", "bytes", "ellipsis", "other"}


def load(name):
    with open(os.path.join(SNAPSHOTS, name + ".json"), "rb") as handle:
        return json.loads(handle.read().decode("utf-8"))


def children(node):
    """The node objects directly inside a node: its child fields, then its extra nodes."""
    for value in node.get("ch", {}).values():
        for item in value if isinstance(value, list) else [value]:
            for child in item if isinstance(item, list) else [item]:
                if child is not None:
                    yield child
    yield from node.get("xtra", [])


def walk(node):
    yield node
    for child in children(node):
        yield from walk(child)


class Checker:
    """Checks one document for the shape the snapshot loader relies on."""

    def __init__(self, test, name, tree):
        self.test, self.name, self.tree = test, name, tree
        self.defined = set()

    def fail(self, node, text):
        self.test.fail("%s: %s in %s" % (self.name, text, json.dumps(node)[:200]))

    def check(self):
        self.visit(self.tree)
        for key, value in self.tree.get("parfix", {}).items():
            if int(key) not in self.defined or value not in self.defined:
                self.fail(self.tree, "parfix entry %s -> %s names no node" % (key, value))
        for node in walk(self.tree):
            for ids in node.get("locals", {}).values():
                for node_id in ids:
                    if node_id not in self.defined:
                        self.fail(node, "locals name an unknown id %r" % node_id)

    def visit(self, node):
        kind = node.get("k")
        if kind not in JSON_KINDS:
            self.fail(node, "unexpected kind")
        if kind == "Ref":
            if node.get("r") not in self.defined:  # a forward reference would decode as Unknown
                self.fail(node, "reference before its target")
            return
        if "i" in node:
            if node["i"] in self.defined:
                self.fail(node, "duplicate id")
            self.defined.add(node["i"])
        getattr(self, "check_" + kind, lambda n: None)(node)
        for child in children(node):
            self.visit(child)

    def check_Const(self, node):
        value = node.get("value", {})
        word = value.get("t")
        if word not in CONST_WORDS:
            self.fail(node, "bad constant word")
        if word == "int":
            int(value["v"])
        if word == "float":
            float(value["v"])
        if word == "complex":
            complex(float(value["re"]), float(value["im"]))
        if word == "bytes" and not all(isinstance(b, int) and 0 <= b < 256 for b in value["v"]):
            self.fail(node, "bad bytes")
        if word == "other" and value.get("repr") != "NotImplemented":
            self.fail(node, "other constant that is not NotImplemented")

    def check_FunctionDef(self, node):
        if node.get("ftype") not in ("function", "method", "classmethod"):
            self.fail(node, "bad ftype")
        if not isinstance(node.get("qn"), str) or not node["qn"].startswith(self.name + "."):
            self.fail(node, "bad qualified name")
        if node.get("ch", {}).get("args", {}).get("k") != "Arguments":
            self.fail(node, "function without Arguments")
        if "locals" not in node:
            self.fail(node, "function scope without locals")

    def check_ClassDef(self, node):
        xtra = node.get("xtra", [])
        local_names = list(node.get("locals", {}))
        if local_names[:3] != ["__module__", "__qualname__", "__annotations__"]:
            self.fail(node, "class bindings do not start with the implicit three")
        if [x["k"] for x in xtra] != ["Const", "Const", "Unknown"]:
            self.fail(node, "bad implicit nodes")
        if xtra[1]["value"]["v"] != node.get("qn"):
            self.fail(node, "__qualname__ is not the qualified name")
        if local_names[3:] != sorted(local_names[3:]):
            self.fail(node, "class members not in name order")
        if any(base.get("k") != "Name" for base in node.get("ch", {}).get("bases", [])):
            self.fail(node, "a base that is not a Name")

    def check_ImportFrom(self, node):
        if node.get("level") != 0 or len(node.get("names", [])) != 1 or len(node["names"][0]) != 1:
            self.fail(node, "import that is not one absolute name without alias")

    def check_EmptyNode(self, node):
        ek = node.get("ek")
        if ek is not None and not (isinstance(ek.get("mod"), str) and isinstance(ek.get("name"), str)
                                   and isinstance(ek.get("inst"), bool)):
            self.fail(node, "bad ek entry")


class SnapshotDataTest(unittest.TestCase):
    def test_generator_reproduces_the_committed_files(self):
        with open(STATS, encoding="utf-8") as handle:
            if handle.readline().rstrip("\n") != gen_snapshots.interpreter_line():
                self.skipTest("the snapshots describe another interpreter build")
        with tempfile.TemporaryDirectory() as out:
            run = subprocess.run([sys.executable, GENERATOR, "--out", out, "--stats"],
                                 capture_output=True, env={"HOME": out, "PATH": "/usr/bin:/bin"})
            self.assertEqual(run.returncode, 0, run.stderr.decode())
            with open(STATS, "rb") as handle:
                self.assertEqual(run.stdout, handle.read())
            self.assertEqual(sorted(os.listdir(out)), sorted(os.listdir(SNAPSHOTS)))
            for name in os.listdir(out):
                with open(os.path.join(out, name), "rb") as new, \
                        open(os.path.join(SNAPSHOTS, name), "rb") as old:
                    self.assertTrue(new.read() == old.read(), name + " differs")

    def test_module_names_and_order(self):
        self.assertEqual(len(EXPECTED_NAMES), 103)
        self.assertEqual(list(gen_snapshots.MODULE_NAMES), EXPECTED_NAMES)
        self.assertEqual(EXPECTED_NAMES, sorted(EXPECTED_NAMES, key=lambda n: n.encode()))
        files = sorted(name[:-5] for name in os.listdir(SNAPSHOTS) if name.endswith(".json"))
        self.assertEqual(files, sorted(EXPECTED_NAMES))

    def test_documents_are_well_formed(self):
        for name in EXPECTED_NAMES:
            with self.subTest(module=name):
                tree = load(name)
                self.assertEqual((tree["k"], tree["modname"], tree["name"]),
                                 ("Module", name, name))
                self.assertEqual(tree.get("pure_python", False), name == "_ctypes_test")
                Checker(self, name, tree).check()
                top = list(tree["locals"])
                attributes = top[:-len(RUNTIME_TYPES)] if name == "builtins" else top
                self.assertEqual(attributes, sorted(attributes))

    def test_machine_values_are_scrubbed(self):
        posix, system = load("posix"), load("sys")
        environ = self.bound(posix, "environ")
        self.assertEqual((environ["k"], environ["ch"]["items"]), ("Dict", []))
        for list_name in ("path", "argv", "orig_argv"):
            self.assertEqual(self.bound(system, list_name)["k"], "List")
        own = {p for p in (sys.prefix, sys.base_prefix, os.environ.get("HOME")) if p and len(p) > 1}
        for name in EXPECTED_NAMES:
            with open(os.path.join(SNAPSHOTS, name + ".json"), encoding="utf-8") as handle:
                text = handle.read()
            for path in own - {gen_snapshots.NEUTRAL_PREFIX}:
                self.assertNotIn(json.dumps(path)[1:-1], text, name)

    def test_sys_has_the_interactive_attributes(self):
        system = load("sys")
        for name, prompt in (("ps1", ">>> "), ("ps2", "... ")):
            self.assertEqual(self.bound(system, name)["value"], {"t": "str", "v": prompt})
        for name in ("last_exc", "last_type", "last_value", "last_traceback"):
            node = self.bound(system, name)
            self.assertEqual(node["k"], "EmptyNode")
            self.assertNotIn("ek", node)

    def test_named_tuples_are_instances_of_their_classes(self):
        import importlib
        found = []
        for name in EXPECTED_NAMES:
            if name in gen_snapshots.UNIMPORTABLE_MANIFEST:
                continue
            module = importlib.import_module(name)
            for attr in dir(module):
                value = getattr(module, attr)
                if not isinstance(value, tuple) or type(value) is tuple:
                    continue
                found.append(name + "." + attr)
                cls = type(value)
                with self.subTest(value=name + "." + attr):
                    node = self.bound(load(name), attr)
                    self.assertEqual((node["k"], node["ek"]),
                                     ("EmptyNode", {"mod": cls.__module__, "name": cls.__name__,
                                                    "inst": True}))
        self.assertLessEqual({"sys.flags", "sys.float_info", "sys.hash_info", "sys.int_info",
                              "sys.thread_info", "sys.version_info"}, set(found))

    def test_builtins_figures(self):
        tree = load("builtins")
        figures = gen_snapshots.snapshot_figures(tree)
        self.assertEqual((figures["nodes"], figures["strings"]), (12176, 435))
        # Docstrings differ a little between interpreter builds and move the byte count.
        self.assertLess(abs(figures["bytes"] - 662082), 1000)
        runtime = tree["xtra"]
        self.assertEqual([node["name"] for node in runtime], list(RUNTIME_TYPES))
        self.assertEqual(list(tree["locals"])[-len(RUNTIME_TYPES):], list(RUNTIME_TYPES))

    def test_builtin_open_is_the_io_function(self):
        # builtins.open is _io.open (its __module__), so it is imported, not defined here.
        opener = self.bound(load("builtins"), "open")
        self.assertEqual((opener["k"], opener["modname"], opener["names"]),
                         ("ImportFrom", "_io", [["open"]]))
        self.assertEqual(self.bound(load("_io"), "open")["k"], "FunctionDef")

    def test_class_constants_and_docstrings(self):
        runtime = {node["i"] for node in load("builtins")["xtra"]}
        for name in EXPECTED_NAMES:
            nodes = {node["i"]: node for node in walk(load(name)) if "i" in node}
            for node in nodes.values():
                if node["k"] != "ClassDef" or "body" not in node.get("ch", {}):
                    continue
                with self.subTest(module=name, cls=node["qn"]):
                    implicit = {extra["i"] for extra in node["xtra"]}
                    consts = {key: [nodes[i]["value"] for i in ids
                                    if i not in implicit and nodes[i]["k"] == "Const"]
                              for key, ids in node["locals"].items()}
                    for special in ("__module__", "__qualname__", "__name__",
                                    "__text_signature__"):
                        self.assertEqual(consts.get(special, []), [])
                    doc = consts.get("__doc__", [])
                    if name == "builtins" and node["i"] in runtime:
                        self.assertEqual(doc, [])
                    elif "doc_node" in node["ch"]:
                        self.assertEqual(doc, [node["ch"]["doc_node"]["value"]])

    def test_known_signatures_of_str_and_bytes(self):
        classes = {node["name"]: node for node in load("builtins")["ch"]["body"]
                   if node.get("k") == "ClassDef"}
        for cls, expected in KNOWN.items():
            methods = {m["name"]: m for m in classes[cls]["ch"]["body"] if m["k"] == "FunctionDef"}
            for source, result in expected:
                name = source.split("(")[0]
                with self.subTest(method=cls + "." + name):
                    want = ast.parse("def %s:\n    return %s\n" % (source, result)).body[0]
                    self.assertEqual(self.signature(methods[name]), self.signature_of_ast(want))
        known = sum(1 for name in EXPECTED_NAMES for node in walk(load(name))
                    if node.get("k") == "Arguments" and "args" in node.get("ch", {}))
        self.assertEqual(known, 35)

    def test_empty_pure_python_snapshot_encodes_to_its_fixed_blob(self):
        self.assertEqual(gen_snapshots.FlatSnapshot(load("_ctypes_test")).binary(),
                         CTYPES_TEST_BLOB)

    def test_unimportable_modules_come_from_the_manifest(self):
        for name in gen_snapshots.UNIMPORTABLE_MANIFEST:
            with self.subTest(module=name):
                tree = load(name)
                functions = [n for n in walk(tree) if n["k"] == "FunctionDef"]
                self.assertTrue(functions)
                self.assertTrue(all("args" not in f["ch"]["args"].get("ch", {}) for f in functions))

    @staticmethod
    def bound(tree, name):
        target = tree["locals"][name][0]
        return next(node for node in walk(tree) if node.get("i") == target)

    @staticmethod
    def signature(function):
        args = function["ch"]["args"]
        params = [(a["name"], tuple(a["pos"])) for a in args["ch"]["args"]]
        defaults = [(d["value"]["t"], d["value"].get("v"), tuple(d["pos"]))
                    for d in args["ch"]["defaults"]]
        ret = function["ch"]["body"][0]["ch"]["value"]
        return (params, defaults, args.get("vararg"), args.get("kwarg"),
                (ret["value"]["t"], ret["value"].get("v"), tuple(ret["pos"])),
                tuple(function["pos"]))

    @staticmethod
    def signature_of_ast(tree):
        def const(expr):
            kind = {type(None): "none", str: "str", bytes: "bytes", int: "int"}[type(expr.value)]
            value = {"none": None, "str": expr.value, "int": str(expr.value),
                     "bytes": list(expr.value) if isinstance(expr.value, bytes) else None}[kind]
            return (kind, value, (expr.lineno, expr.col_offset))
        args = tree.args
        return ([(a.arg, (a.lineno, a.col_offset)) for a in args.args],
                [const(d) for d in args.defaults],
                args.vararg.arg if args.vararg else None, args.kwarg.arg if args.kwarg else None,
                const(tree.body[0].value), (tree.lineno, tree.col_offset))


if __name__ == "__main__":
    unittest.main()
