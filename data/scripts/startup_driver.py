# vexorin's start-up driver: one JSON request per line on standard input, one
# JSON reply per line.  It finds and reads the configuration file, probes the
# interpreter, runs init-hooks and loads and saves the stats file.  (vexorin
# writes the probe script above this text, which gives probe_reply.)
import errno
import io
import os
import pickle
import stat
import sys

CANDIDATES = (
    "tevlorrc",
    "tevlorrc.toml",
    ".tevlorrc",
    ".tevlorrc.toml",
    "pyproject.toml",
    "setup.cfg",
    "tox.ini",
)


def _not_regular(path):
    return OSError(errno.EINVAL, "Not a regular file", path)


# The largest configuration file read; a larger one is refused before any read.
MAX_CONFIG_BYTES = 16 << 20
# The longest error text passed on about a configuration file.
MAX_ERROR_CHARS = 1000


def _open_regular(path, mode="rb", max_bytes=None, **kwargs):
    """Opens a file for reading only when it is a regular file: a FIFO would block
    the driver, and a device could feed it without end."""
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | getattr(os, "O_CLOEXEC", 0))
    try:
        st = os.fstat(fd)
        if not stat.S_ISREG(st.st_mode):
            raise _not_regular(path)
        if max_bytes is not None and st.st_size > max_bytes:
            raise OSError(errno.EFBIG, f"File too large ({st.st_size} bytes; the limit is {max_bytes})",
                          path)
        os.set_blocking(fd, True)
        return open(fd, mode, **kwargs)
    except BaseException:
        os.close(fd)
        raise


def _load_toml(path):
    import tomllib

    with _open_regular(path, max_bytes=MAX_CONFIG_BYTES) as fp:
        return tomllib.load(fp)


def _has_tomllib():
    try:
        import tomllib  # noqa: F401
    except ImportError:
        return False
    return True


def _is_linter_section(name):
    return name == "tevlor" or name.startswith("tevlor.")


def _toml_counts(path):
    if not _has_tomllib():
        return False
    import tomllib

    try:
        doc = _load_toml(path)
    except tomllib.TOMLDecodeError as e:
        print(f"Failed to load '{path}': {e}", file=sys.stderr, flush=True)
        return False
    except (OSError, UnicodeDecodeError) as e:
        _skipped(path, e)
        return False
    return "tevlor" in doc.get("tool", [])


def _skipped(path, error):
    """A candidate that cannot be read does not count, and the search goes on."""
    text = _cut(str(error))
    print(f"vexorin: skipped {path} while looking for a configuration file: {text}",
          file=sys.stderr, flush=True)


def _cut(text):
    if len(text) <= MAX_ERROR_CHARS:
        return text
    return text[:MAX_ERROR_CHARS] + f" [... {len(text) - MAX_ERROR_CHARS} more characters]"


def _ini_counts(path):
    import configparser

    parser = configparser.ConfigParser()
    try:
        with _open_regular(path, "r", max_bytes=MAX_CONFIG_BYTES, encoding="utf-8") as fp:
            parser.read_file(fp, path)
    except configparser.Error:
        return False
    except (OSError, UnicodeDecodeError) as e:
        _skipped(path, e)
        return False
    return any(_is_linter_section(s) for s in parser.sections())


def op_discover(req):
    cwd = req["cwd"]
    for name in CANDIDATES:
        path = os.path.join(cwd, name)
        try:
            if not os.path.isfile(path):
                continue
        except OSError:
            continue
        if name.endswith(".toml"):
            counts = _toml_counts(path)
        elif name.endswith((".cfg", ".ini")):
            counts = _ini_counts(path)
        else:
            counts = True
        if counts:
            return {"path": os.path.realpath(path)}
    return {"path": None}


def _flatten(value):
    if isinstance(value, (list, tuple)):
        return ",".join(_flatten(v) for v in value)
    if isinstance(value, dict):
        return ",".join(f"{k}:{v}" for k, v in value.items())
    if isinstance(value, bool):
        return "True" if value else "False"
    return str(value)


def _parse_toml(path, options):
    if not _has_tomllib():
        return
    section = _load_toml(path).get("tool", {}).get("tevlor", {})
    for key, value in section.items():
        if isinstance(value, dict):
            for sub_key, sub_value in value.items():
                options.setdefault(sub_key, []).append(_flatten(sub_value))
        else:
            options.setdefault(key, []).append(_flatten(value))


def _parse_ini(path, options):
    import configparser

    parser = configparser.ConfigParser(inline_comment_prefixes=("#", ";"))
    with _open_regular(path, "r", max_bytes=MAX_CONFIG_BYTES, encoding="utf_8_sig") as fp:
        parser.read_file(fp, path)  # errors name the file, not its descriptor
    parts = path.replace("\\", "/").split("/")
    restricted = "setup.cfg" in parts or "tox.ini" in parts
    for section in parser.sections():
        if restricted and not _is_linter_section(section):
            continue
        for name, value in parser[section].items():
            options.setdefault(name, []).append(value)


def _unquote(hook):
    if hook[:1] in ("'", '"'):
        hook = hook[1:]
    if hook[-1:] in ("'", '"'):
        hook = hook[:-1]
    return hook


def op_parse(req):
    path = os.path.expandvars(os.path.expanduser(req["path"]))
    options = {}
    try:
        if path.endswith(".toml"):
            _parse_toml(path, options)
        else:
            _parse_ini(path, options)
    except Exception as e:  # every failure is reported to vexorin, by class name
        return {"options": {}, "init_hooks": [], "err": _cut(str(e)), "kind": type(e).__name__}
    hooks = [_unquote(h) for h in options.pop("init-hook", [])]
    return {"options": options, "init_hooks": hooks, "err": None}


def op_probe(req):
    return probe_reply()  # noqa: F821 (defined by the probe script above)


def op_inithook(req):
    hooks = req["hooks"]
    before = list(sys.path)
    for hook in hooks:
        exec(hook)
    known = set(before)
    return {"ok": True, "added": [p for p in sys.path if p not in known]}


class _StoredObject:
    """Stands in for the linter's own classes when a stats file is read."""


# The only globals a stats file needs: the stats class (any of the linter's own
# classes loads as a plain attribute holder) and plain built-in data types.  Any
# other global is refused, so that a crafted stats file cannot run code.
_SAFE_BUILTINS = frozenset(
    {"set", "frozenset", "dict", "list", "tuple", "int", "float", "complex",
     "str", "bytes", "bytearray", "bool", "object"}
)


class _StatsUnpickler(pickle.Unpickler):
    def find_class(self, module, name):
        if module in ("builtins", "__builtin__"):
            if name in _SAFE_BUILTINS:
                return super().find_class(module, name)
        elif module == "tevlor" or module.startswith("tevlor."):
            return _StoredObject
        raise pickle.UnpicklingError(f"global '{module}.{name}' is not allowed")


def op_statsload(req):
    try:
        path = req["path"]
        if not os.path.exists(path):
            return {"global_note": None}
        with _open_regular(path) as fp:
            stats = _StatsUnpickler(fp).load()
        note = getattr(stats, "global_note", None)
    except Exception:
        return {"global_note": None}
    if isinstance(note, bool):
        note = int(note)
    if note is not None and not (isinstance(note, (int, float)) and _is_finite(note)):
        # Such a score cannot be printed as one: it is no previous score.
        return {"global_note": None, "unusable": True}
    return {"global_note": note}


def _is_finite(number):
    import math

    try:
        return math.isfinite(float(number))
    except OverflowError:
        return False


def _from_wire(value):
    if isinstance(value, dict):
        if set(value) == {"__set__"}:
            return {_from_wire(v) for v in value["__set__"]}
        return {k: _from_wire(v) for k, v in value.items()}
    if isinstance(value, list):
        return [_from_wire(v) for v in value]
    return value


def _unframed_body(data):
    """The opcodes of a protocol-4 pickle without its PROTO, FRAME and STOP opcodes."""
    import pickletools

    cuts = []
    for op, _arg, pos in pickletools.genops(data):
        if op.name in ("PROTO", "FRAME", "STOP"):
            cuts.append((pos, pos + 1 + (op.arg.n if op.arg else 0)))
    body = bytearray()
    start = 0
    for begin, end in cuts:
        body += data[start:begin]
        start = end
    body += data[start:]
    return bytes(body)


def stats_file_bytes(state):
    body = (
        b"\x8c\x18tevlor.utils.linterstats"
        + b"\x8c\x0bLinterStats"
        + b"\x93)\x81"
        + _unframed_body(pickle.dumps(state, protocol=4))
        + b"b"
    )
    # One frame covers the whole body and the final STOP, whatever its size.
    return b"\x80\x04\x95" + (len(body) + 1).to_bytes(8, "little") + body + b"."


def _create_new_file(directory, base):
    """A file created here and now under a fresh name, and its descriptor.  The
    name is random and the creation exclusive, never through a link: a file or a
    link planted at a name it might take is never written through."""
    flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC
    for _ in range(100):
        tmp = os.path.join(directory, f".{base}.{os.getpid()}.{os.urandom(6).hex()}.tmp")
        try:
            return tmp, os.open(tmp, flags, 0o666)
        except FileExistsError:
            continue
    raise FileExistsError(errno.EEXIST, "No free temporary name", directory)


def _write_replacing(path, data):
    tmp, fd = _create_new_file(os.path.dirname(path) or ".", os.path.basename(path))
    try:
        with open(fd, "wb") as fp:
            fp.write(data)
        os.replace(tmp, path)
    except BaseException:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        raise


def op_statssave(req):
    try:
        path = req["path"]
        data = stats_file_bytes(_from_wire(req.get("state", {})))
        directory = os.path.dirname(path)
        if directory:
            os.makedirs(directory, exist_ok=True)
        try:
            # A link at the stats file's name is refused like any other file that
            # is not a regular one: the save neither follows it nor removes it.
            if not stat.S_ISREG(os.lstat(path).st_mode):
                raise _not_regular(path)
        except FileNotFoundError:
            pass
        _write_replacing(path, data)
    except Exception as e:
        return {"ok": False, "err": str(e)}
    return {"ok": True}


OPERATIONS = {
    "discover": op_discover,
    "parse": op_parse,
    "probe": op_probe,
    "inithook": op_inithook,
    "statsload": op_statsload,
    "statssave": op_statssave,
}


def serve(requests, replies):
    import json

    for line in requests:
        line = line.strip()
        if not line:
            continue
        try:
            req = json.loads(line)
            op = OPERATIONS.get(req["op"])
            reply = op(req) if op else {"err": "unknown op"}
        except Exception as e:
            reply = {"err": str(e)}
        try:
            text = json.dumps(reply, allow_nan=False)
        except ValueError as e:
            text = json.dumps({"err": str(e)})
        try:
            replies.write(text + "\n")
            replies.flush()
        except BrokenPipeError:
            # vexorin is gone (it may end early): leave without a traceback.
            os._exit(0)


def _requests():
    """Where the requests come from: descriptor 3 when vexorin says so, which leaves
    standard input to the init-hooks, else standard input."""
    if sys.argv[1:2] == ["--requests-on-3"]:
        return io.TextIOWrapper(io.FileIO(3, "r"), encoding="utf-8")
    return sys.stdin


def _tell_another_interpreter():
    """vexorin reproduces what its linter reports on CPython 3.12: with any other
    interpreter the configuration, the init-hooks, the probe and the syntax errors
    are that interpreter's, and the report may differ.  Said once, when the driver
    starts, before its first reply."""
    if sys.implementation.name == "cpython" and sys.version_info[:2] == (3, 12):
        return
    import platform

    name = "CPython" if sys.implementation.name == "cpython" else platform.python_implementation()
    print(f"vexorin: the Python interpreter {sys.executable or sys.argv[0]} is {name} "
          f"{platform.python_version()}; the report follows CPython 3.12's only with a CPython 3.12 "
          "interpreter (set VEXORIN_PYTHON to one)", file=sys.stderr, flush=True)


def main():
    import signal

    # An interrupt of the whole process group ends the driver as it ends vexorin,
    # without a traceback.
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    _tell_another_interpreter()
    requests = _requests()
    # Replies go out on a descriptor of their own; whatever an init-hook prints
    # (through print or a child process) goes to standard error instead.
    replies = io.TextIOWrapper(io.FileIO(os.dup(1), "w"), encoding="utf-8")
    try:
        os.dup2(2, 1)
    except OSError:  # no standard error: what the hooks print is dropped
        os.dup2(os.open(os.devnull, os.O_WRONLY), 1)
    sys.stdout = sys.stderr
    serve(requests, replies)


if __name__ == "__main__":
    main()
