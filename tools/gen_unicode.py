#!/usr/bin/env python3.12
"""Writes src/pyast/unicode_tables.cpp and src/pyast/unicode_case_tables.cpp from this
interpreter's own Unicode data.

Run it under CPython 3.12 (tools/find-python312):
    $(tools/find-python312) tools/gen_unicode.py            # rewrite the file
    $(tools/find-python312) tools/gen_unicode.py --check    # exit 1 when it is stale

Everything comes from `unicodedata` and the str predicates, so the tables say
exactly what CPython says, including its identifier rule and its character names.
"""
import ctypes
import os
import sys
import unicodedata

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "pyast",
                   "unicode_tables.cpp")
CASE_OUT = os.path.join(os.path.dirname(OUT), "unicode_case_tables.cpp")
SIGMA = "\u03a3"

CATEGORIES = ["Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd", "Nl", "No", "Pc", "Pd",
              "Ps", "Pe", "Pi", "Pf", "Po", "Sm", "Sc", "Sk", "So", "Zs", "Zl", "Zp", "Cc",
              "Cf", "Cs", "Co", "Cn"]
FLAGS = ["isprintable", "isspace", "isalpha", "isalnum", "isnumeric", "isdecimal", "isdigit"]
BLOCK_SHIFT = 7
CJK_PREFIX = "CJK UNIFIED IDEOGRAPH-"
HANGUL_PREFIX = "HANGUL SYLLABLE "
HEX_SUFFIX = 0       # word id meaning "-" and the code point in upper-case hex
ONE_BYTE = 192       # word ids below this take one byte, the others two


def properties(cp):
    ch = chr(cp)
    bits = CATEGORIES.index(unicodedata.category(ch))
    for i, name in enumerate(FLAGS):
        if getattr(ch, name)():
            bits |= 1 << (5 + i)
    if ch.isidentifier():
        bits |= 1 << 12
    if ("a" + ch).isidentifier():
        bits |= 1 << 13
    return bits


def two_level(values):
    size = 1 << BLOCK_SHIFT
    records = sorted(set(values))
    assert len(records) < 256
    rec_index = {r: i for i, r in enumerate(records)}
    blocks, block_ids, index = [], {}, []
    for start in range(0, len(values), size):
        block = tuple(rec_index[v] for v in values[start:start + size])
        if block not in block_ids:
            block_ids[block] = len(blocks)
            blocks.append(block)
        index.append(block_ids[block])
    return records, index, [x for b in blocks for x in b]


def aliases():
    """(alias, code point) pairs: the interpreter's private alias range, read through
    the name capsule that the `\\N{...}` escape uses."""
    get_pointer = ctypes.pythonapi.PyCapsule_GetPointer
    get_pointer.restype = ctypes.c_void_p
    get_pointer.argtypes = [ctypes.py_object, ctypes.c_char_p]
    capi = get_pointer(unicodedata._ucnhash_CAPI, b"unicodedata._ucnhash_CAPI")
    getname_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_uint32, ctypes.c_char_p,
                                    ctypes.c_int, ctypes.c_int)
    getname = getname_type(ctypes.cast(capi, ctypes.POINTER(ctypes.c_void_p))[0])
    buf = ctypes.create_string_buffer(256)
    result, code = [], 0xF0000
    while getname(code, buf, 256, 1):
        alias = buf.value.decode("ascii")
        result.append((alias, ord(eval('"\\N{%s}"' % alias))))
        code += 1
    assert result, "no name aliases found"
    return sorted(result)


def ranges(cps):
    out = []
    for cp in cps:
        if out and out[-1][1] == cp - 1:
            out[-1][1] = cp
        else:
            out.append([cp, cp])
    return out


def name_tables():
    names, cjk, hangul = {}, [], []
    for cp in range(0x110000):
        name = unicodedata.name(chr(cp), None)
        if name is None:
            continue
        if name == "%s%X" % (CJK_PREFIX, cp):
            cjk.append(cp)
        elif name.startswith(HANGUL_PREFIX):
            hangul.append(cp)
        else:
            assert name.split(" ") == [w for w in name.split(" ") if w], name
            names[cp] = name
    assert ranges(hangul) == [[0xAC00, 0xD7A3]]

    def split(cp, name):
        suffix = "-%04X" % cp
        words = name[:-len(suffix)].split(" ") if name.endswith(suffix) else name.split(" ")
        return words, name.endswith(suffix)

    counts = {}
    for cp, name in names.items():
        for w in split(cp, name)[0]:
            counts[w] = counts.get(w, 0) + 1
    words = sorted(counts, key=lambda w: (-counts[w], w))
    word_id = {w: i + 1 for i, w in enumerate(words)}
    assert len(words) + 1 < ONE_BYTE + (256 - ONE_BYTE) * 256

    def encode(cp, name):
        ws, hexed = split(cp, name)
        ids = [word_id[w] for w in ws] + ([HEX_SUFFIX] if hexed else [])
        out = bytearray()
        for i in ids:
            if i < ONE_BYTE:
                out.append(i)
            else:
                j = i - ONE_BYTE
                out += bytes([ONE_BYTE + (j >> 8), j & 0xFF])
        assert len(out) < 256
        return bytes(out)

    entries = sorted(names)
    encoded = [encode(cp, names[cp]) for cp in entries]
    by_name = sorted(range(len(entries)), key=lambda k: names[entries[k]])
    assert len(entries) < 65536
    runs, k = [], 0
    for first, last in ranges(entries):
        runs.append((first, k))
        k += last - first + 1
    return dict(words=words, encoded=encoded, by_name=by_name, runs=runs,
                cjk=ranges(cjk), count=len(entries))


def c_string(data):
    """A byte string as C++ string literal pieces, one line each."""
    lines, line = [], ""
    for b in data:
        c = chr(b)
        if 0x20 <= b < 0x7F and c not in '\\"?':
            line += c
        else:
            line += "\\%03o" % b
        if len(line) >= 90:
            lines.append('"%s"' % line)
            line = ""
    if line or not lines:
        lines.append('"%s"' % line)
    return "\n".join(lines)


def c_array(kind, name, values):
    body, line = [], []
    for v in values:
        line.append(str(v))
        if len(line) == 24:
            body.append(",".join(line) + ",")
            line = []
    if line:
        body.append(",".join(line) + ",")
    return "extern const %s %s[%d] = {\n%s\n};\n" % (kind, name, len(values), "\n".join(body))


def generate():
    values = [properties(cp) for cp in range(0x110000)]
    records, index, blocks = two_level(values)
    nt = name_tables()
    starts, lengths, offset = [], [], 0
    for k, e in enumerate(nt["encoded"]):
        if k % 16 == 0:
            starts.append(offset)
        lengths.append(len(e))
        offset += len(e)
    word_text = "".join(nt["words"]).encode("ascii")
    word_ends, end = [], 0
    for w in nt["words"]:
        end += len(w)
        word_ends.append(end)
    al = aliases()
    parts = [
        "// Generated by tools/gen_unicode.py from CPython 3.12's unicodedata (Unicode %s)."
        % unicodedata.unidata_version,
        "// Do not edit: run the generator again.",
        "// clang-format off",
        '#include "pyast/unicode_tables.h"',
        "",
        "namespace vexorin::unicode::tables {",
        "",
        c_array("std::uint16_t", "kRecords", records),
        c_array("std::uint16_t", "kBlockIndex", index),
        c_array("std::uint8_t", "kBlocks", blocks),
        "extern const char kWordText[] =\n%s;\n" % c_string(word_text),
        c_array("std::uint32_t", "kWordEnds", word_ends),
        "extern const char kNameBytes[] =\n%s;\n" % c_string(b"".join(nt["encoded"])),
        c_array("std::uint32_t", "kNameStarts", starts),
        c_array("std::uint8_t", "kNameLengths", lengths),
        c_array("std::uint16_t", "kNamesByName", nt["by_name"]),
        c_array("std::uint32_t", "kNameRunFirstCode", [r[0] for r in nt["runs"]]),
        c_array("std::uint16_t", "kNameRunFirstEntry", [r[1] for r in nt["runs"]]),
        "extern const NameAlias kAliases[%d] = {\n%s\n};\n"
        % (len(al), "\n".join('{"%s",0x%X},' % a for a in al)),
        "extern const CodeRange kUnifiedIdeographs[%d] = {\n%s\n};\n"
        % (len(nt["cjk"]), "\n".join("{0x%X,0x%X}," % tuple(r) for r in nt["cjk"])),
        "extern const std::size_t kNameCount = %d;" % nt["count"],
        "extern const std::size_t kNameRunCount = %d;" % len(nt["runs"]),
        "extern const std::size_t kAliasCount = %d;" % len(al),
        "extern const std::size_t kUnifiedIdeographRangeCount = %d;" % len(nt["cjk"]),
        "",
        "} // namespace vexorin::unicode::tables",
        "",
    ]
    sizes = {"records": len(records), "blocks": len(blocks) >> BLOCK_SHIFT,
             "words": len(nt["words"]), "names": nt["count"], "runs": len(nt["runs"]),
             "aliases": len(al)}
    return "\n".join(parts), sizes


def case_ignorable(ch, cased):
    """Read off str.lower()'s final-sigma rule: a capital sigma after a cased letter and
    case-ignorable characters only becomes the final form."""
    if cased:
        return ("1" + ch + SIGMA).lower().endswith("\u03c3")
    return ("A" + ch + SIGMA).lower().endswith("\u03c2")


def case_properties():
    upper, lower, title, ignorable, lower_map = [], [], [], [], []
    for cp in range(0x110000):
        ch = chr(cp)
        is_title = unicodedata.category(ch) == "Lt"
        if is_title:
            assert ch.istitle() and not ch.isupper() and not ch.islower(), hex(cp)
        cased = ch.isupper() or ch.islower() or is_title
        ign = case_ignorable(ch, cased)
        if not ign:
            assert cased == (ch + SIGMA).lower().endswith("\u03c2"), hex(cp)
        for flag, out in ((ch.isupper(), upper), (ch.islower(), lower), (is_title, title),
                          (ign, ignorable)):
            if flag:
                out.append(cp)
        if ch.lower() != ch:
            lower_map.append((cp, [ord(c) for c in ch.lower()]))
    return dict(upper=ranges(upper), lower=ranges(lower), title=ranges(title),
                ignorable=ranges(ignorable), lower_map=lower_map)


def c_ranges(name, rs):
    return "extern const CodeRange %s[%d] = {\n%s\n};\n" % (
        name, len(rs), "\n".join("{0x%X,0x%X}," % tuple(r) for r in rs))


def generate_case():
    cp = case_properties()
    pool, starts = [], []
    for _, mapped in cp["lower_map"]:
        starts.append(len(pool))
        pool += mapped
    starts.append(len(pool))
    parts = [
        "// Generated by tools/gen_unicode.py from CPython 3.12's str case methods (Unicode %s)."
        % unicodedata.unidata_version,
        "// Do not edit: run the generator again.",
        "// clang-format off",
        '#include "pyast/unicode_tables.h"',
        "",
        "namespace vexorin::unicode::tables {",
        "",
        c_ranges("kUpperRanges", cp["upper"]),
        c_ranges("kLowerRanges", cp["lower"]),
        c_ranges("kTitleRanges", cp["title"]),
        c_ranges("kCaseIgnorableRanges", cp["ignorable"]),
        c_array("std::uint32_t", "kLowerFrom", [c for c, _ in cp["lower_map"]]),
        c_array("std::uint16_t", "kLowerStart", starts),
        c_array("std::uint32_t", "kLowerPool", pool),
        "extern const std::size_t kUpperRangeCount = %d;" % len(cp["upper"]),
        "extern const std::size_t kLowerRangeCount = %d;" % len(cp["lower"]),
        "extern const std::size_t kTitleRangeCount = %d;" % len(cp["title"]),
        "extern const std::size_t kCaseIgnorableRangeCount = %d;" % len(cp["ignorable"]),
        "extern const std::size_t kLowerMapCount = %d;" % len(cp["lower_map"]),
        "",
        "} // namespace vexorin::unicode::tables",
        "",
    ]
    return "\n".join(parts)


def main():
    text, sizes = generate()
    case_text = generate_case()
    outputs = ((OUT, text), (CASE_OUT, case_text))
    if "--check" in sys.argv:
        for path, content in outputs:
            with open(path, encoding="utf-8") as f:
                if f.read() != content:
                    print("src/pyast/%s is stale: run tools/gen_unicode.py"
                          % os.path.basename(path))
                    return 1
        return 0
    for path, content in outputs:
        with open(path, "w", encoding="utf-8") as f:
            f.write(content)
    print(sizes)
    return 0


if __name__ == "__main__":
    sys.exit(main())
