#!/usr/bin/env python3.12
"""Seeded mutants of Python source for the lexer's accept/reject test.

Reads source file paths on standard input, cuts windows of lines out of them
and mutates each window (deleted, duplicated and swapped tokens, random
characters, deep nesting of brackets, blocks and f-strings).  For every mutant
it asks the tokenizer that CPython's parser runs on whether the text (with one
more line break at its end) lexes, and writes

    M <index> <1 accepted | 0 rejected> <byte length>\\n<the UTF-8 bytes>\\n

Usage: lex_mutants.py SEED COUNT [INDEX]   (with INDEX only that mutant, raw,
so a failure can be replayed).  Must run on CPython 3.12.
"""
import io
import random
import re
import sys
import tokenize
import warnings

FSTRING = re.compile(r"\b[rR]?[fF][rR]?['\"]")
ROUGH_TOKEN = re.compile(r"[A-Za-z_0-9]+|[ \t]+|\n|.", re.S)
CHARS = (list("()[]{}:;,.=!<>+-*/%&|^~@#\\'\"`$? \t\n0123456789_abefjoxrRuUbBfF")
         + ["\r", "\r\n", "\x0c", "\x0b", "\x01", "\x7f", "\x00", "\u00e9", "\u20ac",
            "\u00a0", "\u00b7", "\u2118", "\U0001d49c", "{{", "}}", "'''", '"""', "f'",
            'f"', "rf'", "0x", "0o", "0b", "1_", "1e", "\\\n", "\n\t", "\n  ", "!r", "!=", ":=",
            "{x}", "{x:{y}}", "\\N{DASH}", "\\N{", "f'{", "{{", "}}"])


def verdict(text):
    text = text.replace("\r\n", "\n").replace("\r", "\n") + "\n"
    if "\0" in text:
        return 0
    try:
        for _ in tokenize._generate_tokens_from_c_tokenizer(
                io.StringIO(text).readline, extra_tokens=False):
            pass
    except Exception:  # noqa: BLE001
        return 0
    return 1


def deep_nesting(rng):
    kind = rng.randrange(4)
    if kind == 0:
        n = rng.randint(195, 205)
        opener, closer = rng.choice([("(", ")"), ("[", "]"), ("{", "}")])
        return "x = " + opener * n + closer * n + "\n"
    if kind == 1:
        n = rng.randint(96, 102)
        return "".join(" " * i + "if x:\n" for i in range(n)) + " " * n + "pass\n"
    if kind == 2:
        n = rng.randint(1, 5)
        return "f'" + "{x:" * n + "}" * n + "'\n"
    n = rng.randint(145, 152)
    quotes = ["'", '"']
    return "x = " + "".join("f" + quotes[i % 2] + "{" for i in range(n)) + "1" + \
        "".join("}" + quotes[i % 2] for i in reversed(range(n))) + "\n"


def mutate(rng, text):
    toks = ROUGH_TOKEN.findall(text)
    for _ in range(rng.randint(1, 3)):
        if not toks:
            toks = [""]
        op = rng.randrange(6)
        i = rng.randrange(len(toks))
        if op == 0:
            del toks[i]
        elif op == 1:
            toks.insert(i, toks[i])
        elif op == 2 and len(toks) > 1:
            j = min(i + 1, len(toks) - 1) if rng.random() < 0.7 else rng.randrange(len(toks))
            toks[i], toks[j] = toks[j], toks[i]
        elif op == 3:
            toks.insert(i, rng.choice(CHARS))
        elif op == 4:
            toks[i] = rng.choice(CHARS)
        else:
            t = toks[i]
            if t:
                k = rng.randrange(len(t))
                toks[i] = t[:k] + rng.choice(CHARS) + t[k + 1:]
    out = "".join(toks)
    if rng.random() < 0.1:
        out = out.rstrip("\n")
    return out


def make(rng, sources, fstring_lines, index):
    if index % 50 == 49:
        return deep_nesting(rng)
    if index % 5 == 2 and fstring_lines:
        # f-strings are where the lexer keeps the most state: mutate them often.
        picked = [rng.choice(fstring_lines) for _ in range(rng.randint(1, 3))]
        return mutate(rng, "".join(picked))
    lines = rng.choice(sources)
    n = rng.randint(1, 12)
    start = rng.randrange(max(1, len(lines) - n + 1))
    return mutate(rng, "".join(lines[start:start + n]))


def main():
    warnings.simplefilter("ignore")  # a warning must not change a verdict
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    only = int(sys.argv[3]) if len(sys.argv) > 3 else None
    rng = random.Random(seed)
    paths = sorted(p for p in sys.stdin.read().splitlines() if p)
    sources = []
    for path in rng.sample(paths, min(400, len(paths))):
        try:
            with open(path, encoding="utf-8") as f:
                lines = f.read().splitlines(True)
        except (OSError, UnicodeDecodeError):
            continue
        if lines:
            sources.append(lines)
    fstring_lines = [line for lines in sources for line in lines
                     if FSTRING.search(line)]
    out = sys.stdout.buffer
    for index in range(count):
        # One generator per mutant, so that any mutant can be made on its own.
        text = make(random.Random(seed * 1_000_003 + index), sources, fstring_lines, index)
        if only is not None:
            if index == only:
                out.write(text.encode("utf-8", "surrogatepass"))
                return
            continue
        data = text.encode("utf-8", "surrogatepass")
        out.write(b"M %d %d %d\n%s\n" % (index, verdict(text), len(data), data))


main()
