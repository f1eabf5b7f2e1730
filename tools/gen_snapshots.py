"""Writes the module snapshots of the C modules of CPython 3.12 as JSON documents.

Rerun from the repository root with the CPython 3.12 interpreter:

    "$(tools/find-python312)" tools/gen_snapshots.py            # rewrite data/gen/snapshots/
    "$(tools/find-python312)" tools/gen_snapshots.py --stats    # also print per-module figures
    "$(tools/find-python312)" tools/gen_snapshots.py --out DIR [MODULE ...]

The tool re-executes itself in a fixed environment (isolated mode, PYTHONHASHSEED=0, TZ=UTC,
working directory "/", fixed argv) so that two runs write identical bytes. It introspects the live
modules of the interpreter that runs it; paths of the generating machine are replaced by neutral
ones and the process environment is never copied. Modules that cannot be imported on this machine
come from UNIMPORTABLE_MANIFEST; "_ctypes_test" is an empty pure-Python module on purpose.
"""

import ast
import importlib
import inspect
import json
import os
import subprocess
import sys
import types
import warnings

MODULE_NAMES = (
    "_abc", "_ast", "_asyncio", "_bisect", "_blake2", "_bz2", "_codecs", "_codecs_cn",
    "_codecs_hk", "_codecs_iso2022", "_codecs_jp", "_codecs_kr", "_codecs_tw", "_collections",
    "_contextvars", "_crypt", "_csv", "_ctypes", "_ctypes_test", "_curses", "_curses_panel",
    "_datetime", "_dbm", "_decimal", "_elementtree", "_functools", "_hashlib", "_heapq", "_imp",
    "_io", "_json", "_locale", "_lsprof", "_lzma", "_md5", "_multibytecodec",
    "_multiprocessing", "_opcode", "_operator", "_pickle", "_posixshmem", "_posixsubprocess",
    "_queue", "_random", "_scproxy", "_sha1", "_sha2", "_sha3", "_signal", "_socket",
    "_sqlite3", "_sre", "_ssl", "_stat", "_statistics", "_string", "_struct", "_symtable",
    "_testbuffer", "_testimportmultiple", "_testinternalcapi", "_testmultiphase",
    "_testsinglephase", "_thread", "_tkinter", "_tokenize", "_tracemalloc", "_typing", "_uuid",
    "_warnings", "_weakref", "_xxinterpchannels", "_xxsubinterpreters", "_xxtestfuzz",
    "_zoneinfo", "array", "atexit", "audioop", "binascii", "builtins", "cmath", "errno",
    "faulthandler", "fcntl", "gc", "grp", "itertools", "marshal", "math", "mmap", "posix", "pwd",
    "pyexpat", "readline", "resource", "select", "sys", "syslog", "termios", "time",
    "unicodedata", "xxsubtype", "zlib",
)

# Modules that do not import on every POSIX system: their documented API, signatures unknown.
UNIMPORTABLE_MANIFEST = {
    "_dbm": {"functions": ["open"], "classes": {"error": ["OSError"]},
             "constants": {"library": "GNU gdbm"}},
    "_scproxy": {"functions": ["_get_proxies", "_get_proxy_settings"], "classes": {},
                 "constants": {}},
}
EMPTY_PURE_MODULES = ("_ctypes_test",)

_MISSING = object()

# Neutral values for what the interpreter reports about its installation and invocation.
NEUTRAL_PREFIX = "/usr/local"
NEUTRAL_SYS = {
    "path": [NEUTRAL_PREFIX + "/lib/python312.zip", NEUTRAL_PREFIX + "/lib/python3.12",
             NEUTRAL_PREFIX + "/lib/python3.12/lib-dynload"],
    "argv": [""],
    "orig_argv": [NEUTRAL_PREFIX + "/bin/python3.12"],
    "executable": NEUTRAL_PREFIX + "/bin/python3.12",
    "_base_executable": NEUTRAL_PREFIX + "/bin/python3.12",
    "prefix": NEUTRAL_PREFIX,
    "base_prefix": NEUTRAL_PREFIX,
    "exec_prefix": NEUTRAL_PREFIX,
    "base_exec_prefix": NEUTRAL_PREFIX,
    "_stdlib_dir": NEUTRAL_PREFIX + "/lib/python3.12",
    "_home": None,
    "path_importer_cache": {},
    "modules": {},  # what was imported depends on the generating process and its site set-up
}
# The attributes an interactive interpreter adds to sys: the prompts, and what the last
# uncaught exception left behind. Linted code may read them, so the snapshot has them; the
# exception values depend on the session and stay without facts.
INTERACTIVE_SYS = {"ps1": ">>> ", "ps2": "... ", "last_exc": _MISSING, "last_type": _MISSING,
                   "last_value": _MISSING, "last_traceback": _MISSING}
# The values written for these members in place of what the generating process holds: its
# paths, environment, addresses and load times, and the interactive sys attributes. A member
# named here is written even when the process does not have it.
NEUTRAL_MEMBERS = {
    "sys": {**NEUTRAL_SYS, **INTERACTIVE_SYS},
    "posix": {"environ": {}},
    "_ctypes": dict.fromkeys(("_cast_addr", "_memmove_addr", "_memset_addr", "_string_at_addr",
                              "_wstring_at_addr"), 0),
    "_testsinglephase": {"_module_initialized": 0.0},
}

# Classes of runtime objects that the builtins snapshot carries beside the module's attributes.
RUNTIME_TYPES = (
    types.GeneratorType, types.AsyncGeneratorType, types.GetSetDescriptorType,
    types.MemberDescriptorType, type(None), type(NotImplemented), types.FunctionType,
    types.MethodType, types.BuiltinFunctionType, types.ModuleType, types.TracebackType,
)

# Methods of str and bytes whose signatures are known: (name, parameters, result kind).
_KNOWN_COMMON = (
    ("join", "self, iterable", "same"),
    ("replace", "self, old, new, count=None", "same"),
    ("capitalize", "self", "same"), ("title", "self", "same"), ("lower", "self", "same"),
    ("upper", "self", "same"), ("swapcase", "self", "same"),
    ("index", "self, sub, start=None, end=None", "int"),
    ("find", "self, sub, start=None, end=None", "int"),
    ("count", "self, sub, start=None, end=None", "int"),
    ("strip", "self, chars=None", "same"), ("lstrip", "self, chars=None", "same"),
    ("rstrip", "self, chars=None", "same"),
    ("rjust", "self, width, fillchar=None", "same"),
    ("center", "self, width, fillchar=None", "same"),
    ("ljust", "self, width, fillchar=None", "same"),
)
KNOWN_SIGNATURES = {
    "bytes": _KNOWN_COMMON + (("decode", "self, encoding='ascii', errors=None", "str"),),
    "str": _KNOWN_COMMON + (("format", "self, *args, **kwargs", "same"),
                            ("encode", "self, encoding='ascii', errors=None", "bytes")),
}
_KNOWN_RESULTS = {"str": "''", "bytes": "b''", "int": "0"}

CONST_TYPES = (type(None), bool, int, float, complex, str, bytes, type(NotImplemented),
               type(Ellipsis))
CONTAINER_KINDS = ((list, "List"), (tuple, "Tuple"), (dict, "Dict"), (set, "Set"))
# Class attributes whose constant values are left out of a class: the class node itself states
# its name, qualified name and module, and the signature text is no attribute a program reads.
# A class keeps its docstring as a "__doc__" constant too, beside the class's doc.
CLASS_SPECIAL_ATTRS = frozenset(("__module__", "__qualname__", "__name__", "__text_signature__"))
# The classes of runtime types carry their docstring only as the class's doc.
RUNTIME_TYPE_SPECIAL_ATTRS = CLASS_SPECIAL_ATTRS | {"__doc__"}


def const_json(value):
    """The JSON constant object of a constant value."""
    if value is None:
        return {"t": "none"}
    if value is Ellipsis:
        return {"t": "ellipsis"}
    if value is NotImplemented:
        return {"t": "other", "repr": "NotImplemented"}
    if isinstance(value, bool):
        return {"t": "bool", "v": value}
    if isinstance(value, int):
        return {"t": "int", "v": str(value)}
    if isinstance(value, float):
        return {"t": "float", "v": repr(value)}
    if isinstance(value, complex):
        return {"t": "complex", "re": repr(value.real), "im": repr(value.imag)}
    if isinstance(value, str):
        return {"t": "str", "v": neutral_text(value)}
    return {"t": "bytes", "v": list(value)}


def neutral_text(text):
    """A text with the installation prefix of this machine replaced by the neutral one."""
    for prefix in sorted({sys.prefix, sys.base_prefix, sys.exec_prefix}, key=len, reverse=True):
        if prefix and prefix != NEUTRAL_PREFIX and text.startswith(prefix):
            return NEUTRAL_PREFIX + text[len(prefix):]
    return text


def is_constant(value):
    return type(value) in CONST_TYPES


def safe_module_name(obj):
    try:
        name = obj.__module__
    except Exception:
        return None
    return name if isinstance(name, str) else None


class SnapshotBuilder:
    """Builds the JSON tree of one module; JSON ids are handed out in pre-order."""

    def __init__(self, modname, module):
        self.modname = modname
        self.module = module
        self.next_id = 0
        self.class_ids = {}  # id(class object) -> JSON id of its ClassDef
        self.alive = []  # keeps introspected classes alive so their ids stay unique
        self.parfix = {}
        self.home_names = {}  # id(class) -> the first name the module binds it to
        for name in dir(module) if module is not None else ():
            value = self.read_member(module, name)
            if inspect.isclass(value) and safe_module_name(value) == modname:
                self.home_names.setdefault(id(value), name)

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    # -- whole module -------------------------------------------------------------------
    def build(self):
        module_id = self.new_id()
        body, local_names = self.members(self.module, self.modname,
                                         overrides=NEUTRAL_MEMBERS.get(self.modname))
        node = {"k": "Module", "modname": self.modname, "name": self.modname, "i": module_id,
                "ch": {"body": body}}
        if self.modname == "builtins":
            self.add_known_signatures(body)
            xtra = [self.class_node(cls.__name__, cls, self.modname, RUNTIME_TYPE_SPECIAL_ATTRS)
                    for cls in RUNTIME_TYPES]
            node["xtra"] = xtra
            for cls, extra in zip(RUNTIME_TYPES, xtra):
                local_names[cls.__name__] = [self.node_id(extra)]
        node["locals"] = local_names
        if self.parfix:
            node["parfix"] = {str(k): v for k, v in sorted(self.parfix.items())}
        return node

    def members(self, owner, qual, overrides=None, left_out=frozenset()):
        """The member nodes of a module or class: those of dir() and of `overrides`, whose
        values replace the owner's; constants bound to names in left_out are not made."""
        body, local_names = [], {}
        in_class = inspect.isclass(owner)
        overrides = overrides or {}
        for name in sorted(set(dir(owner)) | overrides.keys()):
            if name in overrides:
                value = overrides[name]
            else:
                value = self.read_member(owner, name)
            node = self.member_node(name, value, qual, in_class, left_out)
            if node is None:
                continue
            body.append(node)
            local_names[name] = [self.node_id(node)]
        return body, local_names

    @staticmethod
    def read_member(owner, name):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            try:
                return getattr(owner, name)
            except AttributeError:
                return _MISSING

    @staticmethod
    def node_id(node):
        return node["r"] if node["k"] == "Ref" else node["i"]

    # -- one member ---------------------------------------------------------------------
    def member_node(self, name, value, qual, in_class, left_out):
        if value is _MISSING:
            return self.empty()
        if inspect.ismethod(value):
            value = value.__func__
        if hasattr(value, "__code__") and not inspect.isclass(value):
            return self.python_function(name, value, qual, in_class)
        if inspect.isbuiltin(value):
            elsewhere = self.defined_elsewhere(name, value)
            if elsewhere is not None:
                return elsewhere
            return self.function_node(name, value, qual, self.builtin_ftype(value, in_class))
        if inspect.ismethoddescriptor(value) and not is_constant(value):
            return self.function_node(name, value, qual, "method" if in_class else "function")
        if inspect.isclass(value):
            elsewhere = self.defined_elsewhere(name, value)
            if elsewhere is not None:
                return elsewhere
            return self.class_node(name, value, qual)
        if inspect.isdatadescriptor(value):
            return self.descriptor_node(name, value, qual)
        if is_constant(value):
            if name in left_out:
                return None
            return self.const_node(value)
        # Only the containers themselves: a subclass instance, such as a named tuple of a C
        # module (sys.version_info, sys.flags), is an instance of its own class.
        for python_type, kind in CONTAINER_KINDS:
            if type(value) is python_type:
                return self.container_node(kind, value)
        if isinstance(value, types.ModuleType) and hasattr(value, "__all__"):
            return self.submodule_node(value)
        return self.instance_node(value)

    def defined_elsewhere(self, name, value):
        """None when the member belongs to this module, else the node that stands for it."""
        modname = safe_module_name(value)
        if modname is None:
            if name not in ("__new__", "__subclasshook__"):
                return self.empty()
            modname = "builtins"
        if modname == "_io":
            modname = "io"
        if modname == "io" and inspect.isbuiltin(value):
            # The functions of "_io" (open, open_code, text_encoding) are its own: elsewhere, as
            # in builtins, they are imports of "_io", the module their __module__ names.
            if getattr(value, "__self__", None) is sys.modules.get("_io"):
                if self.modname == "_io":
                    return None
                modname = "_io"
        # "_io" counts as "io" on both sides: the classes of "_io" are its own, not imports of
        # the pure-Python "io" that itself imports them from "_io".
        if modname == ("io" if self.modname == "_io" else self.modname):
            return None
        try:
            source = importlib.import_module(modname)
            found = hasattr(source, name)
        except Exception:
            found = False
        if not found:
            return self.empty()
        return {"k": "ImportFrom", "i": self.new_id(), "modname": modname, "names": [[name]],
                "level": 0}

    @staticmethod
    def builtin_ftype(value, in_class):
        if not in_class:
            return "function"
        return "classmethod" if inspect.isclass(getattr(value, "__self__", None)) else "method"

    # -- node makers --------------------------------------------------------------------
    def empty(self):
        return {"k": "EmptyNode", "i": self.new_id()}

    def const_node(self, value, with_id=True):
        node = {"k": "Const"}
        if with_id:
            node["i"] = self.new_id()
        node["value"] = const_json(value)
        return node

    def doc_child(self, obj):
        doc = getattr(obj, "__doc__", None)
        return {"doc_node": self.const_node(doc, with_id=False)} if isinstance(doc, str) else {}

    def function_node(self, name, value, qual, ftype, args=None, body=None, local_names=None,
                      node_id=None):
        node_id = self.new_id() if node_id is None else node_id
        node = {"k": "FunctionDef", "name": name, "ftype": ftype, "i": node_id,
                "qn": qual + "." + name}
        children = {"args": args if args is not None else {"k": "Arguments"}}
        if body:
            children["body"] = body
        if value is not None:
            children.update(self.doc_child(value))
        node["ch"] = children
        node["locals"] = local_names or {}
        return node

    def python_function(self, name, value, qual, in_class):
        own_file = getattr(self.module, "__file__", None)
        if own_file is None or value.__code__.co_filename != own_file:
            return self.empty()
        try:
            params = ", ".join(str(p) for p in inspect.signature(value).parameters.values())
            ast.parse(f"def f({params}): pass")
        except (SyntaxError, TypeError, ValueError):
            return self.empty()
        ftype = "method" if in_class else "function"
        return self.parsed_function(name, params, "None", qual, ftype)

    def class_node(self, name, cls, qual, left_out=CLASS_SPECIAL_ATTRS):
        if id(cls) in self.class_ids:
            return {"k": "Ref", "r": self.class_ids[id(cls)]}
        class_id = self.new_id()
        self.class_ids[id(cls)] = class_id
        self.alive.append(cls)
        home = self.home_names.get(id(cls))
        if home is None:
            name = cls.__name__
        else:
            # A class of this module is named and placed as the module binds it first, even
            # when it is met first as a member of another class.
            name = home
            if qual != self.modname:
                self.parfix[class_id] = 0
            qual = self.modname
        bases = [{"k": "Name", "name": base.__name__} for base in cls.__bases__]
        return self.scope_class(class_id, name, qual + "." + name, bases, cls, members=True,
                                left_out=left_out)

    def scope_class(self, class_id, name, qn, bases, obj, members, left_out=frozenset()):
        """A ClassDef with its three implicit bindings, its doc and (optionally) its members."""
        xtra = [{"k": "Const", "i": self.new_id(), "value": const_json(self.modname)},
                {"k": "Const", "i": self.new_id(), "value": const_json(qn)},
                {"k": "Unknown", "i": self.new_id()}]
        local_names = {"__module__": [xtra[0]["i"]], "__qualname__": [xtra[1]["i"]],
                       "__annotations__": [xtra[2]["i"]]}
        children = {"bases": bases}
        if members:
            body, member_names = self.members(obj, qn, left_out=left_out)
            children["body"] = body
            for member, ids in member_names.items():
                local_names[member] = local_names.get(member, []) + ids
        if obj is not None:
            children.update(self.doc_child(obj))
        return {"k": "ClassDef", "name": name, "i": class_id, "qn": qn, "ch": children,
                "xtra": xtra, "locals": local_names}

    def descriptor_node(self, name, value, qual):
        own = getattr(value, "__name__", None)
        if not isinstance(own, str):
            own = getattr(getattr(value, "fget", None), "__name__", name)
        return self.scope_class(self.new_id(), own, qual + "." + own, [], value, members=False)

    def container_node(self, kind, value):
        node = {"k": kind, "i": self.new_id()}
        element = lambda v: self.const_node(v, False) if is_constant(v) else {"k": "EmptyNode"}
        if kind == "Dict":
            node["ch"] = {"items": [[element(k), element(v)] for k, v in value.items()]}
        else:
            node["ch"] = {"elts": [element(v) for v in value]}
        return node

    def submodule_node(self, module):
        inner = SnapshotBuilder(module.__name__, module)
        inner.next_id = self.next_id
        inner.class_ids = self.class_ids
        inner.alive = self.alive
        body, local_names = inner.members(module, module.__name__)
        self.next_id = inner.next_id
        return {"k": "Module", "name": module.__name__, "i": self.new_id(), "ch": {"body": body},
                "locals": local_names}

    def instance_node(self, value):
        if inspect.isclass(value):
            cls, inst = value, False
        else:
            cls, inst = type(value), True
        mod = safe_module_name(cls) or "builtins"
        return {"k": "EmptyNode", "i": self.new_id(),
                "ek": {"mod": mod, "name": cls.__name__, "inst": inst}}

    # -- methods with known signatures --------------------------------------------------
    def add_known_signatures(self, body):
        for node in body:
            if node.get("k") != "ClassDef" or node["name"] not in KNOWN_SIGNATURES:
                continue
            cls_name = node["name"]
            by_name = {sig[0]: sig for sig in KNOWN_SIGNATURES[cls_name]}
            members = node["ch"]["body"]
            for index, member in enumerate(members):
                sig = by_name.get(member.get("name"))
                if member.get("k") != "FunctionDef" or sig is None:
                    continue
                result = _KNOWN_RESULTS.get(sig[2], _KNOWN_RESULTS.get(cls_name))
                members[index] = self.parsed_function(sig[0], sig[1], result, node["qn"],
                                                      "method", member["i"])

    def parsed_function(self, name, params, result, qual, ftype, function_id=None):
        """A function parsed from its two-line source, positions as the parser gives them."""
        tree = ast.parse(f"def {name}({params}):\n    return {result}\n").body[0]
        function_id = self.new_id() if function_id is None else function_id
        args, local_names = self.parsed_arguments(tree.args)
        ret = tree.body[0]
        body = [{"k": "Return", "pos": [ret.lineno, ret.col_offset],
                 "ch": {"value": self.parsed_const(ret.value)}}]
        node = self.function_node(name, None, qual, ftype, args, body, local_names, function_id)
        node["pos"] = [tree.lineno, tree.col_offset]
        return node

    def parsed_arguments(self, arguments):
        names, local_names = [], {}
        for arg in arguments.args:
            node_id = self.new_id()
            names.append({"k": "AssignName", "name": arg.arg, "i": node_id,
                          "pos": [arg.lineno, arg.col_offset]})
            local_names[arg.arg] = [node_id]
        node = {"k": "Arguments", "ch": {"args": names,
                                         "defaults": [self.parsed_const(d)
                                                      for d in arguments.defaults]}}
        if arguments.vararg:
            node["vararg"] = arguments.vararg.arg
        if arguments.kwarg:
            node["kwarg"] = arguments.kwarg.arg
        return node, local_names

    @staticmethod
    def parsed_const(expr):
        if not isinstance(expr, ast.Constant):
            return {"k": "EmptyNode", "pos": [expr.lineno, expr.col_offset]}
        return {"k": "Const", "value": const_json(expr.value),
                "pos": [expr.lineno, expr.col_offset]}


def manifest_snapshot(modname, entry):
    """The snapshot of a module that cannot be imported here, from its manifest entry.

    Its classes are made as the module makes them (a class statement of the named bases in that
    module) and introspected like any other; its functions have unknown signatures."""
    builder = SnapshotBuilder(modname, None)
    module_id = builder.new_id()
    members = {}
    for name in entry["functions"]:
        members[name] = lambda name=name: builder.function_node(name, None, modname, "function")
    for name, bases in entry["classes"].items():
        cls = type(name, tuple(getattr(builtins_module(), b) for b in bases),
                   {"__module__": modname})
        builder.home_names[id(cls)] = name
        members[name] = lambda name=name, cls=cls: builder.class_node(name, cls, modname)
    for name, value in entry["constants"].items():
        members[name] = lambda value=value: builder.const_node(value)
    body, local_names = [], {}
    for name in sorted(members):
        node = members[name]()
        body.append(node)
        local_names[name] = [builder.node_id(node)]
    return {"k": "Module", "modname": modname, "name": modname, "i": module_id,
            "ch": {"body": body}, "locals": local_names}


def builtins_module():
    return sys.modules["builtins"]


def snapshot_document(modname):
    if modname in EMPTY_PURE_MODULES:
        tree = {"k": "Module", "modname": modname, "pure_python": True, "name": modname,
                "locals": {}}
    elif modname in UNIMPORTABLE_MANIFEST:
        tree = manifest_snapshot(modname, UNIMPORTABLE_MANIFEST[modname])
    else:
        tree = SnapshotBuilder(modname, importlib.import_module(modname)).build()
    return json.dumps(tree, ensure_ascii=False, separators=(",", ":")) + "\n"


# -- figures ----------------------------------------------------------------------------
KIND_TAGS = {"Module": 0, "FunctionDef": 1, "ClassDef": 3, "Return": 4, "ImportFrom": 22,
             "Dict": 44, "Set": 45, "Const": 57, "Name": 61, "AssignName": 62, "List": 64,
             "Tuple": 65, "Arguments": 69, "EmptyNode": 78, "Unknown": 79}


def uleb(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def zigzag(value, bits):
    return uleb(((value << 1) ^ (value >> (bits - 1))) & ((1 << bits) - 1))


def text_bytes(text):
    data = text.encode("utf-8")
    return uleb(len(data)) + data


def const_bytes(obj):
    """The binary constant payload of a JSON constant object (the forms this tool writes)."""
    import struct
    tag = obj.get("t")
    if tag == "bool":
        return uleb(3) + bytes([1 if obj["v"] else 0])
    if tag == "int":
        value = int(obj["v"])
        if -(1 << 63) <= value < (1 << 63):
            return uleb(4) + uleb(0) + zigzag(value, 64)
        return uleb(4) + uleb(1) + text_bytes(obj["v"])
    if tag == "float":
        return uleb(5) + struct.pack("<d", float(obj["v"]))
    if tag == "complex":
        return uleb(6) + struct.pack("<dd", float(obj["re"]), float(obj["im"]))
    if tag == "str":
        try:
            return uleb(7) + text_bytes(obj["v"])
        except UnicodeEncodeError:
            points = [ord(ch) for ch in obj["v"]]
            return uleb(8) + uleb(len(points)) + b"".join(uleb(p) for p in points)
    if tag == "bytes":
        return uleb(9) + uleb(len(obj["v"])) + bytes(obj["v"])
    if tag == "ellipsis":
        return uleb(2)
    if tag == "other" and obj.get("repr") == "NotImplemented":
        return uleb(1)
    return uleb(0)


class FlatSnapshot:
    """The flat node list a snapshot document decodes to, and its binary encoding."""

    def __init__(self, tree):
        self.nodes = []  # [kind, fields, parent, lineno, col_offset]
        self.json_ids = {}
        self.atoms = {}
        self.qn, self.ftype, self.ek, self.args_unknown = {}, {}, {}, {}
        self.locals = []
        self.modname = tree.get("modname", "")
        self.pure_python = tree.get("pure_python") is True
        self.decode(tree, 0)
        for key, value in tree.get("parfix", {}).items():
            if key in self.json_ids and value in self.json_ids:
                self.nodes[self.json_ids[key]][2] = self.json_ids[value]

    def atom(self, text):
        return self.atoms.setdefault(text, len(self.atoms))

    def decode(self, obj, parent):
        kind = obj.get("k")
        if kind == "Ref":
            if obj["r"] not in self.json_ids:
                self.json_ids[obj["r"]] = len(self.nodes)
                self.nodes.append(["Unknown", {}, 0, 0, 0])
            return self.json_ids[obj["r"]]
        me = len(self.nodes)
        self.nodes.append(None)
        if "i" in obj:
            self.json_ids[obj["i"]] = me
        if "qn" in obj:
            self.qn[me] = obj["qn"]
        ch = obj.get("ch", {})
        kids = lambda key: [self.decode(c, me) for c in ch.get(key, [])]
        opt = lambda key: self.decode(ch[key], me) if ch.get(key) is not None else None
        fields = {}
        if kind == "Module":
            fields = {"name": obj.get("name", ""), "body": kids("body"), "doc": opt("doc_node")}
        elif kind in ("FunctionDef", "ClassDef"):
            fields["name"] = self.atom(obj.get("name", ""))
            if kind == "FunctionDef":
                if "ftype" in obj:
                    self.ftype[me] = obj["ftype"]
                fields["args"] = opt("args")
            else:
                fields["bases"] = kids("bases")
            fields["body"] = kids("body")
            fields["doc"] = opt("doc_node")
            if kind == "FunctionDef" and fields["args"] is None:
                fields["args"] = len(self.nodes)
                self.nodes.append(["Unknown", {}, 0, 0, 0])
        elif kind == "Return":
            fields = {"value": opt("value")}
        elif kind == "ImportFrom":
            fields = {"names": [(self.atom(n[0]), self.atom(n[1]) if len(n) > 1 else None)
                                for n in obj["names"]],
                      "modname": self.atom(obj.get("modname", "")), "level": obj.get("level")}
        elif kind == "Dict":
            fields = {"items": [(self.decode(k, me), self.decode(v, me))
                                for k, v in ch.get("items", [])]}
        elif kind in ("Set", "List", "Tuple"):
            fields = {"elts": kids("elts")}
        elif kind == "Const":
            fields = {"value": obj.get("value", {})}
        elif kind in ("Name", "AssignName"):
            fields = {"name": self.atom(obj.get("name", ""))}
        elif kind == "Arguments":
            if "args" not in ch:
                self.args_unknown[me] = True
            fields = {"args": kids("args"), "defaults": kids("defaults"),
                      "vararg": self.atom(obj["vararg"]) if "vararg" in obj else None,
                      "kwarg": self.atom(obj["kwarg"]) if "kwarg" in obj else None}
        elif kind == "EmptyNode":
            if "ek" in obj:
                self.ek[me] = (obj["ek"]["mod"], obj["ek"]["name"], obj["ek"].get("inst", False))
        else:
            kind = "Unknown"
        pos = obj.get("pos", [0, 0])
        self.nodes[me] = [kind, fields, parent, pos[0], pos[1]]
        if "locals" in obj:
            for extra in obj.get("xtra", []):
                self.decode(extra, me)
            self.locals.append((me, [(name, [self.json_ids[i] for i in ids if i in self.json_ids])
                                     for name, ids in obj["locals"].items()]))
        return me

    def node_bytes(self, node):
        kind, f, parent, lineno, col = node
        ids = lambda items: uleb(len(items)) + b"".join(uleb(i) for i in items)
        opt = lambda v: b"\x00" if v is None else b"\x01" + uleb(v)
        out = uleb(KIND_TAGS[kind])
        if kind == "Module":
            out += text_bytes(f["name"]) + text_bytes("<snapshot>") + b"\x00" + ids(f["body"])
            out += opt(f["doc"]) + uleb(0)
        elif kind == "FunctionDef":
            out += uleb(f["name"]) + b"\x00" + uleb(f["args"]) + b"\x00" + uleb(0)
            out += ids(f["body"]) + opt(f["doc"])
        elif kind == "ClassDef":
            out += uleb(f["name"]) + b"\x00" + ids(f["bases"]) + uleb(0) + b"\x00" + uleb(0)
            out += ids(f["body"]) + opt(f["doc"])
        elif kind == "Return":
            out += opt(f["value"])
        elif kind == "ImportFrom":
            out += uleb(f["modname"]) + uleb(len(f["names"]))
            out += b"".join(uleb(a) + opt(b) for a, b in f["names"]) + opt(f["level"])
        elif kind == "Dict":
            out += uleb(len(f["items"])) + b"".join(uleb(k) + uleb(v) for k, v in f["items"])
        elif kind == "Set":
            out += ids(f["elts"])
        elif kind in ("List", "Tuple"):
            out += ids(f["elts"]) + uleb(0)
        elif kind == "Const":
            out += const_bytes(f["value"])
        elif kind in ("Name", "AssignName"):
            out += uleb(f["name"])
        elif kind == "Arguments":
            nargs = len(f["args"])
            out += uleb(0) + ids(f["args"]) + opt(f["vararg"]) + b"\x00" + uleb(0)
            out += opt(f["kwarg"]) + b"\x00" + ids(f["defaults"]) + uleb(0)
            out += uleb(nargs) + b"\x00" * nargs + uleb(0) + uleb(0) + b"\x00\x00" + b"\x00" * 3
        return out + uleb(parent) + uleb(lineno) + zigzag(col, 32) + uleb(0) + zigzag(-1, 32) \
            + uleb(lineno)

    def binary(self):
        table = lambda entries, enc: uleb(len(entries)) + b"".join(
            uleb(k) + enc(v) for k, v in sorted(entries.items()))
        out = text_bytes(self.modname) + bytes([self.pure_python])
        out += uleb(len(self.nodes)) + b"".join(self.node_bytes(n) for n in self.nodes)
        out += uleb(len(self.atoms)) + b"".join(text_bytes(a) for a in self.atoms)
        out += table(self.qn, text_bytes)
        out += uleb(len(self.locals))
        for scope, names in self.locals:
            out += uleb(scope) + uleb(len(names))
            for name, ids in names:
                out += text_bytes(name) + uleb(len(ids)) + b"".join(uleb(i) for i in ids)
        out += uleb(0)  # iattrs
        out += table(self.ftype, text_bytes)
        out += uleb(0)  # einf
        out += table(self.ek, lambda e: text_bytes(e[0]) + text_bytes(e[1]) + bytes([e[2]]))
        out += table(self.args_unknown, lambda flag: bytes([flag]))
        return out


def snapshot_figures(tree):
    """Nodes, strings, functions, unknown signatures and binary bytes of a snapshot."""
    flat = FlatSnapshot(tree)
    return {"nodes": len(flat.nodes), "strings": len(flat.atoms),
            "functions": sum(1 for n in flat.nodes if n[0] == "FunctionDef"),
            "unknown": len(flat.args_unknown), "bytes": len(flat.binary())}


def interpreter_line():
    """Names the interpreter whose modules the snapshots describe."""
    return "# CPython %s on %s" % (sys.version.replace("\n", " "), sys.platform)


# -- driver -----------------------------------------------------------------------------
FIXED_ENV = {"PYTHONHASHSEED": "0", "TZ": "UTC", "LC_ALL": "C.UTF-8", "PATH": "/usr/bin:/bin"}


def main(argv):
    args = list(argv)
    stats = "--stats" in args
    if stats:
        args.remove("--stats")
    out_dir = None
    if "--out" in args:
        at = args.index("--out")
        out_dir = os.path.abspath(args[at + 1])
        del args[at:at + 2]
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out_dir = out_dir or os.path.join(repo, "data", "gen", "snapshots")
    unknown = [name for name in args if name not in MODULE_NAMES]
    if unknown:
        sys.stderr.write("vexorin: not a snapshot module: %s\n" % ", ".join(unknown))
        return 2
    names = args or list(MODULE_NAMES)
    if os.environ.get("VEXORIN_SNAPGEN_CHILD") != "1":
        env = dict(FIXED_ENV, VEXORIN_SNAPGEN_CHILD="1")
        cmd = [sys.executable, "-I", os.path.abspath(__file__), "--out", out_dir] + names
        if stats:
            cmd.append("--stats")
        return subprocess.run(cmd, env=env, cwd="/").returncode
    os.makedirs(out_dir, exist_ok=True)
    for name in MODULE_NAMES:  # the same modules are loaded whichever subset is written
        if name not in UNIMPORTABLE_MANIFEST:
            importlib.import_module(name)
    columns = ("nodes", "strings", "functions", "unknown", "bytes", "json_bytes")
    totals = dict.fromkeys(columns, 0)
    line = "%-20s" + " %10s" * len(columns)
    if stats:
        print(interpreter_line())
        print(line % (("module",) + columns))
    for name in names:
        text = snapshot_document(name)
        data = text.encode("utf-8")
        with open(os.path.join(out_dir, name + ".json"), "wb") as handle:
            handle.write(data)
        if stats:
            figures = snapshot_figures(json.loads(text))
            figures["json_bytes"] = len(data)
            for key in totals:
                totals[key] += figures[key]
            print(line % ((name,) + tuple(figures[key] for key in columns)))
    if stats:
        print(line % (("total",) + tuple(totals[key] for key in columns)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
