"""Dumps CPython's tokenize stream of every file named on standard input.

Output per file: "F <n>\n" (n = its position in the input), then either
"S <reason>\n" (not a UTF-8 file), "E <message>\n" (tokenize raised), or one
record per token: "T <kind> <row> <col> <text bytes> <line bytes or -1>\n"
followed by the text and, unless -1 (same as the record before), the line.
Before the records, "V 1\n" or "V 0 <message>\n" tells whether the tokenizer
that the parser runs on accepts the text (with one more line break at its end).
Kinds are numbered as the program's own token stream numbers them.
"""
import io
import sys
import tokenize

KINDS = {
    tokenize.ENCODING: 0, tokenize.NAME: 1, tokenize.NUMBER: 2, tokenize.STRING: 3,
    tokenize.FSTRING_START: 4, tokenize.FSTRING_MIDDLE: 5, tokenize.FSTRING_END: 6,
    tokenize.OP: 7, tokenize.NEWLINE: 8, tokenize.NL: 9, tokenize.INDENT: 10,
    tokenize.DEDENT: 11, tokenize.COMMENT: 12, tokenize.ENDMARKER: 13,
}


def parser_verdict(text):
    """The parser's tokenizer over the text, its line breaks made "\n"."""
    text = text.replace("\r\n", "\n").replace("\r", "\n") + "\n"
    if "\0" in text:
        return b"V 0 null byte\n"
    try:
        for _ in tokenize._generate_tokens_from_c_tokenizer(
                io.StringIO(text).readline, extra_tokens=False):
            pass
    except Exception as exc:  # noqa: BLE001
        return b"V 0 %s\n" % str(exc).encode("utf-8", "replace").replace(b"\n", b" ")
    return b"V 1\n"


def dump(index, path, out):
    out.write(b"F %d\n" % index)
    with open(path, "rb") as f:
        data = f.read()
    try:
        enc, _ = tokenize.detect_encoding(iter(data.splitlines(True)).__next__)
        data.decode("utf-8")
    except Exception as exc:  # noqa: BLE001
        out.write(b"S %s\n" % str(exc).encode("utf-8", "replace").replace(b"\n", b" "))
        return
    if enc not in ("utf-8", "utf-8-sig"):
        out.write(b"S declared %s\n" % enc.encode())
        return
    out.write(parser_verdict(data.decode("utf-8-sig")))
    records = []
    try:
        prev_line = None
        for tok in tokenize.tokenize(io.BytesIO(data).readline):
            text = tok.string.encode("utf-8", "surrogatepass")
            line = tok.line.encode("utf-8", "surrogatepass")
            same = line == prev_line
            prev_line = line
            records.append(b"T %d %d %d %d %d\n%s%s" % (
                KINDS.get(tok.type, 99), tok.start[0], tok.start[1], len(text),
                -1 if same else len(line), text, b"" if same else line))
    except Exception as exc:  # noqa: BLE001
        out.write(b"E %s\n" % str(exc).encode("utf-8", "replace").replace(b"\n", b" "))
        return
    out.write(b"".join(records))


def main():
    out = sys.stdout.buffer
    for index, path in enumerate(sys.stdin.read().splitlines()):
        dump(index, path, out)


main()
