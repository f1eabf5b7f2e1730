# Ground truth for the parser tests: reads file paths (or, with --texts, texts given
# as "<byte length>\n<bytes>") on stdin and writes, for each input, one record
#   "<flag> <text bytes> <dump bytes>\n" <text> <dump>
# where flag is 1 when CPython 3.12 accepts the text, 0 when it rejects it, and 2
# when the file could not be read as text (no text, no dump).
#
# Normalisation, all of it here:
# - files are read as tokenize.open reads them (coding declaration, universal
#   newlines); the parser is given that decoded text;
# - acceptance is ast.parse(text + "\n", type_comments=True), retried without type
#   comments when the failing line holds a "#<blanks>type:" comment;
# - the dump is of that same tree, with Module.type_ignores emptied (the "type:
#   ignore" comments are not part of our tree).
import ast
import re
import sys
import tokenize
import warnings

TYPE_COMMENT = re.compile(r"#\s+type:")


def parse(text):
    """The tree CPython 3.12 gives, or None when it rejects the text."""
    try:
        return ast.parse(text + "\n", type_comments=True)
    except SyntaxError as e:
        if e.text is not None and TYPE_COMMENT.search(e.text):
            try:
                return ast.parse(text + "\n")
            except (SyntaxError, ValueError, RecursionError, MemoryError):
                return None
        return None
    except (ValueError, RecursionError, MemoryError):
        return None


def record(out, text):
    tree = parse(text)
    ok = tree is not None
    dump = ""
    if ok:
        tree.type_ignores = []
        try:
            dump = ast.dump(tree, include_attributes=True)
        except (ValueError, RecursionError, MemoryError):
            ok = False
    t = text.encode("utf-8", "surrogatepass")
    d = dump.encode("utf-8", "surrogatepass")
    out.write(b"%d %d %d\n" % (1 if ok else 0, len(t), len(d)))
    out.write(t)
    out.write(d)


def main():
    warnings.simplefilter("ignore")
    out = sys.stdout.buffer
    data = sys.stdin.buffer
    if "--texts" in sys.argv:
        while True:
            line = data.readline()
            if not line:
                break
            n = int(line)
            record(out, data.read(n).decode("utf-8", "surrogatepass"))
    else:
        for line in data.read().decode().splitlines():
            try:
                with tokenize.open(line) as f:
                    text = f.read()
                text.encode("utf-8")
            except Exception:
                out.write(b"2 0 0\n")
                continue
            record(out, text)
    out.flush()


main()
