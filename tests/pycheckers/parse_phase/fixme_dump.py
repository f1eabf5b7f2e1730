"""Prints the note comments of every file named on standard input, as CPython's
tokenize sees the comments: one "index<TAB>line<TAB>column+1<TAB>text" per
note, with the text's backslashes, tabs and line breaks escaped.  A file that
does not tokenize prints "index<TAB>skip"."""
import re
import sys
import tokenize

NOTE = re.compile(r"^#\s*((?i:FIXME|XXX|TODO))")
ENDS = set(":\t\n\x0b\x0c\r\x1c\x1d\x1e\x1f \x85\xa0\u1680\u2028\u2029\u202f\u205f\u3000")
ENDS.update(chr(c) for c in range(0x2000, 0x200B))


def escape(text):
    return text.encode("unicode_escape").decode("ascii")


def main():
    out = sys.stdout
    for index, path in enumerate(sys.stdin.read().splitlines()):
        try:
            with open(path, "rb") as f:
                tokens = list(tokenize.tokenize(f.readline))
        except (SyntaxError, UnicodeDecodeError, tokenize.TokenError):
            out.write(f"{index}\tskip\n")
            continue
        for tok in tokens:
            if tok.type != tokenize.COMMENT:
                continue
            m = NOTE.match(tok.string)
            if not m:
                continue
            rest = tok.string[m.end(1):]
            if rest and rest[0] not in ENDS:
                continue
            out.write(f"{index}\t{tok.start[0]}\t{tok.start[1] + 1}\t{escape(tok.string[m.start(1):])}\n")


main()
