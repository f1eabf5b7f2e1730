# vexorin's syntax oracle: for every request {"path", "modname"} on standard
# input it answers, on one line of JSON, how the file fares when it is read,
# parsed, rebuilt into a tree and tokenized the way the linter does it.  A request
# that carries "source" (the bytes vexorin parsed, as a string that encodes back
# to them) is judged on those bytes; the file at "path" is then only their name.
import ast
import io
import json
import os
import re
import sys
import tokenize
import warnings

if sys.version_info >= (3, 12):
    warnings.filterwarnings("ignore", ".*invalid escape sequence", SyntaxWarning)
if sys.version_info >= (3, 14):
    warnings.filterwarnings("ignore", "'(return|continue|break)' in a 'finally'", SyntaxWarning)

SOURCE_EXTENSIONS = ("py", "pyw", "pyi") if sys.platform == "win32" else ("py", "pyi")
TYPE_COMMENT = re.compile(r"#\s+type:")

# Child nodes that the tree rebuild reaches through one more wrapper call.
WRAPPED_KINDS = (
    ast.FunctionDef, ast.AsyncFunctionDef, ast.For, ast.AsyncFor, ast.With, ast.AsyncWith,
    ast.Dict,
)
# Child nodes that the tree rebuild never visits.
SKIPPED_KINDS = (ast.expr_context, ast.operator, ast.boolop, ast.unaryop, ast.cmpop)


def syntax_error_verdict(exc):
    return {
        "kind": "syntax-error",
        "line": getattr(exc, "lineno", None) or 0,
        "offset": getattr(exc, "offset", None),
        "msg": f"Parsing failed: '{exc}'",
    }


def resolve_source(path):
    absolute = os.path.abspath(path)
    base, ext = os.path.splitext(absolute)
    if ext[1:] not in SOURCE_EXTENSIONS and os.path.exists(absolute):
        return absolute
    for candidate_ext in SOURCE_EXTENSIONS:
        candidate = f"{base}.{candidate_ext}"
        if os.path.exists(candidate):
            return candidate
    if not ext and os.path.exists(base):
        return base
    return path


# The rebuild: one dispatch per node, reached through a visit (two frames per
# level) or, for the wrapped kinds, through two wrappers (three frames).
def dispatch(node):
    for child in ast.iter_child_nodes(node):
        if isinstance(child, SKIPPED_KINDS):
            continue
        if isinstance(child, WRAPPED_KINDS):
            wrap_outer(child)
        else:
            visit(child)


def visit(node):
    dispatch(node)


def wrap_inner(node):
    dispatch(node)


def wrap_outer(node):
    wrap_inner(node)


def rebuild_shim(module):
    visit(module)


def rebuild(module):
    rebuild_shim(module)


class ParsedBytes(io.BytesIO):
    """Bytes read as the file they came from: the texts that name the file (such as
    an encoding error's) name it as they would if it were read from disk."""

    def __init__(self, data, name):
        super().__init__(data)
        self.name = name


def open_binary(path, data):
    return open(path, "rb") if data is None else ParsedBytes(data, path)


def open_text(path, data, encoding):
    if data is None:
        return open(path, encoding=encoding, newline=None)
    return io.TextIOWrapper(ParsedBytes(data, path), encoding=encoding, newline=None)


def read_source(path, data):
    """The text of the file, or the verdict that ends the request."""
    try:
        with open_binary(path, data) as fp:
            encoding, _ = tokenize.detect_encoding(fp.readline)
    except OSError as exc:
        return None, {"kind": "parse-error", "msg": f"Unable to load file {path}:\n{exc}"}
    except (SyntaxError, LookupError) as exc:
        return None, syntax_error_verdict(exc)
    try:
        with open_text(path, data, encoding) as fp:
            return fp.read(), None
    except OSError as exc:
        return None, {"kind": "parse-error", "msg": f"Unable to load file {path}:\n{exc}"}
    except UnicodeDecodeError:
        return None, {"kind": "parse-error", "msg": f"Wrong or no encoding specified for {path}."}


def parse_source(text, modname):
    try:
        return ast.parse(text + "\n", modname or "<unknown>", type_comments=True), None
    except SyntaxError as exc:
        if not (exc.text and TYPE_COMMENT.search(exc.text)):
            return None, syntax_error_verdict(exc)
    except (TypeError, ValueError, MemoryError) as exc:
        return None, syntax_error_verdict(exc)
    try:
        return ast.parse(text + "\n"), None
    except (TypeError, ValueError, SyntaxError, MemoryError) as exc:
        return None, syntax_error_verdict(exc)


def tokenize_verdict(path, data):
    try:
        with open_binary(path, data) as fp:
            for _ in tokenize.tokenize(fp.readline):
                pass
    except tokenize.TokenError as exc:
        line, col = exc.args[1]
        return {"ok": True, "tokenize": {"line": line, "col": col, "msg": exc.args[0]}}
    except Exception:
        pass
    return {"ok": True}


def request_source(request):
    """The bytes the request carries, or None when the file is to be read."""
    source = request.get("source")
    if source is None:
        return None
    return source.encode("utf-8", "surrogateescape")


def handle(request):
    path = resolve_source(request["path"])
    data = request_source(request)
    text, verdict = read_source(path, data)
    if verdict:
        return verdict
    module, verdict = parse_source(text, request["modname"])
    if verdict:
        return verdict
    rebuild(module)
    return tokenize_verdict(path, data)


def _has_surrogate(value):
    if isinstance(value, str):
        return any("\ud800" <= c <= "\udfff" for c in value)
    if isinstance(value, dict):
        return any(_has_surrogate(v) for v in value.values())
    return False


def _as_latin1(value):
    if isinstance(value, str):
        try:
            data = value.encode("utf-8", "surrogateescape")
        except UnicodeEncodeError:
            data = value.encode("utf-8", "surrogatepass")
        return data.decode("latin-1")
    if isinstance(value, dict):
        return {k: _as_latin1(v) for k, v in value.items()}
    return value


def wire_reply(reply):
    """A text holding the undecodable bytes of a file name cannot travel as JSON
    text: then every string of the reply goes as its bytes, one character each,
    and the reply says so."""
    if not _has_surrogate(reply):
        return reply
    reply = _as_latin1(reply)
    reply["latin1"] = True
    return reply


def main():
    import signal

    # An interrupt of the whole process group ends the oracle as it ends vexorin,
    # without a traceback.
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        try:
            reply = handle(json.loads(line))
        except Exception:
            reply = {"kind": "nimbrel-error"}
        try:
            sys.stdout.write(json.dumps(wire_reply(reply)) + "\n")
            sys.stdout.flush()
        except BrokenPipeError:
            # The program is gone (it may end early): leave without a traceback.
            os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
            sys.exit(0)


if __name__ == "__main__":
    main()
