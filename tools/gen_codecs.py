"""Generates src/pyast/codecs_gen.cpp from CPython 3.12's own `encodings` package.

Run under CPython 3.12 (tools/find-python312) from the repository root:
    "$(tools/find-python312)" tools/gen_codecs.py

The codec table lists every module of the package that registers a codec; the
alias table is the package's alias map restricted to those modules.  Single-byte
codecs get their 256-entry decoding table (U+FFFE for a byte the codec leaves
undefined).  East Asian multibyte codecs and the UTF-16/32/7 family are decoded
through the C library's iconv at run time; where that library maps a one- or
two-byte sequence differently from CPython, the difference is recorded here so
the decoder can follow CPython.
"""
import codecs
import ctypes
import encodings
import encodings.aliases
import importlib
import pkgutil
import sys

assert sys.version_info[:2] == (3, 12), "run under CPython 3.12"

# CPython module -> iconv charset.  `stateless` codecs are decoded one character
# at a time (so ASCII bytes stay ASCII and corrections apply); the others in one go.
ICONV = {
    "big5": ("BIG5", True), "big5hkscs": ("BIG5-HKSCS", True), "cp932": ("CP932", True),
    "cp949": ("CP949", True), "cp950": ("CP950", True), "euc_jis_2004": ("EUC-JISX0213", True),
    "euc_jisx0213": ("EUC-JISX0213", True), "euc_jp": ("EUC-JP", True), "euc_kr": ("EUC-KR", True),
    "gb18030": ("GB18030", True), "gb2312": ("EUC-CN", True), "gbk": ("GBK", True),
    "johab": ("JOHAB", True), "shift_jis": ("SHIFT_JIS", True),
    "shift_jis_2004": ("SHIFT_JISX0213", True), "shift_jisx0213": ("SHIFT_JISX0213", True),
    "iso2022_jp": ("ISO-2022-JP", False), "iso2022_jp_2": ("ISO-2022-JP-2", False),
    "iso2022_jp_3": ("ISO-2022-JP-3", False), "iso2022_kr": ("ISO-2022-KR", False),
    # No converters of their own in iconv: the wider ones read the texts CPython
    # reads alike (and accept a few designations CPython would refuse).
    "iso2022_jp_1": ("ISO-2022-JP-2", False), "iso2022_jp_2004": ("ISO-2022-JP-3", False),
    "utf_7": ("UTF-7", False), "utf_16": ("UTF-16", False), "utf_16_be": ("UTF-16BE", False),
    "utf_16_le": ("UTF-16LE", False), "utf_32": ("UTF-32", False),
    "utf_32_be": ("UTF-32BE", False), "utf_32_le": ("UTF-32LE", False),
    "utf_8_sig": ("UTF-8", False),
}
FALLBACK = {"charmap", "idna", "punycode", "raw_unicode_escape", "unicode_escape",
            "hz", "iso2022_jp_ext"}

libc = ctypes.CDLL(None, use_errno=True)
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p] + [ctypes.c_void_p] * 4
libc.iconv_close.argtypes = [ctypes.c_void_p]


def iconv_one_char(cd, data):
    """Mirrors the run-time step: the first character of `data` through iconv.
    Returns (code points, bytes consumed) or None when iconv refuses it."""
    libc.iconv(cd, None, None, None, None)
    for size in (4, 8, 16):
        inb = ctypes.create_string_buffer(bytes(data), len(data))
        out = ctypes.create_string_buffer(size)
        ip = ctypes.c_void_p(ctypes.addressof(inb))
        il = ctypes.c_size_t(len(data))
        op = ctypes.c_void_p(ctypes.addressof(out))
        ol = ctypes.c_size_t(size)
        libc.iconv(cd, ctypes.byref(ip), ctypes.byref(il), ctypes.byref(op), ctypes.byref(ol))
        used = len(data) - il.value
        if used:
            raw = out.raw[: size - ol.value]
            return [int.from_bytes(raw[i:i + 4], "little") for i in range(0, len(raw), 4)], used
        if ctypes.get_errno() != 7:  # anything but E2BIG: refused
            return None
    return None


def py_decode(name, data):
    try:
        return [ord(c) for c in data.decode(name)]
    except UnicodeDecodeError:
        return None


def corrections(name, charset):
    """(key, (first, second)) pairs; key is length << 24 | bytes (the four
    bytes themselves for a four-byte sequence, whose first byte is above 0x80).  `first` is
    0xFFFFFFFF where CPython refuses the sequence, 0xFFFFFFFE where CPython reads
    the lead byte of a pair as a character of its own; `second` is 0 or a second
    code point of the same character."""
    cd = libc.iconv_open(b"UTF-32LE", charset.encode())
    assert cd != ctypes.c_void_p(-1).value, charset
    fixes = {}

    def iconv_unit(seq):
        got = iconv_one_char(cd, seq)
        return got[0] if got and got[1] == len(seq) else None

    def record(key, want):
        if want is None:
            fixes[key] = (0xFFFFFFFF, 0)
        else:
            fixes[key] = (want[0], want[1] if len(want) > 1 else 0)

    for b in range(0x80):  # ASCII bytes are taken as ASCII unless CPython says otherwise
        want = py_decode(name, bytes([b]))
        if want != [b]:
            record(1 << 24 | b, want)
    for b in range(0x80, 0x100):
        want = py_decode(name, bytes([b]))
        if want != iconv_unit(bytes([b])):
            record(1 << 24 | b, want)
    for a in range(0x80, 0x100):
        lead_alone = py_decode(name, bytes([a])) is not None
        for b in range(0x100):
            seq = bytes([a, b])
            got = iconv_unit(seq)
            key = 2 << 24 | a << 8 | b
            if lead_alone:
                if got is not None:
                    fixes[key] = (0xFFFFFFFE, 0)
                continue
            want = py_decode(name, seq)
            if want is not None and len(want) > 2:
                want = None
            if want != got:
                record(key, want)
    if name.startswith("euc_j"):  # the three-byte sequences of JIS X 0212 / 0213 plane 2
        for a in range(0xA1, 0xFF):
            for b in range(0xA1, 0xFF):
                seq = bytes([0x8F, a, b])
                want = py_decode(name, seq)
                got = iconv_unit(seq)
                if want is not None and len(want) > 2:
                    want = None
                if want != got:
                    record(3 << 24 | 0x8F << 16 | a << 8 | b, want)
    if name == "gb18030":  # the four-byte sequences of the Basic Multilingual Plane
        for a in range(0x81, 0x85):
            for b in range(0x30, 0x3A):
                for c in range(0x81, 0xFF):
                    for d in range(0x30, 0x3A):
                        seq = bytes([a, b, c, d])
                        want = py_decode(name, seq)
                        if want != iconv_unit(seq):
                            record(int.from_bytes(seq, "big"), want)
    libc.iconv_close(cd)
    return sorted(fixes.items())


def euc_kr_jamo_tables():
    """The initial and final consonants of the eight-byte Hangul make-up
    sequences (A4 D4, then A4 and a jamo three times), by jamo byte - 0xA1, as
    CPython's euc_kr reads them; 0xFF where the byte is no such consonant."""
    def syllable(cho, jung, jong):
        try:
            return ord(bytes([0xA4, 0xD4, 0xA4, cho, 0xA4, jung, 0xA4, jong]).decode("euc_kr"))
        except UnicodeDecodeError:
            return None
    initial, final = [], []
    for c in range(0xA1, 0xBF):
        s = syllable(c, 0xBF, 0xD4)
        initial.append(0xFF if s is None else (s - 0xAC00) // 588)
        s = syllable(0xA1, 0xBF, c)
        final.append(0xFF if s is None else (s - 0xAC00) % 28)
    return initial, final


def classify(modname):
    mod = importlib.import_module("encodings." + modname)
    entry = getattr(mod, "getregentry", None)
    if entry is None:
        return None
    info = entry()
    if not info._is_text_encoding:
        return "NotText", None
    if modname == "utf_8":
        return "Utf8", None
    if modname == "ascii":
        return "Ascii", None
    if modname in ("latin_1", "iso8859_1"):
        return "Latin1", None
    if modname == "undefined":
        return "Undefined", None
    if modname in ICONV:
        return "Multibyte", ICONV[modname]
    if modname in FALLBACK:
        return "ByteFallback", None
    if hasattr(mod, "decoding_table") or hasattr(mod, "decoding_map"):
        table = []
        for b in range(256):
            cps = py_decode(modname, bytes([b]))
            table.append(cps[0] if cps else 0xFFFE)
        return "SingleByteTable", table
    raise SystemExit(f"unclassified codec module {modname}")


def main():
    codecs_ = {}
    for m in sorted(i.name for i in pkgutil.iter_modules(encodings.__path__)):
        try:
            c = classify(m)
        except ImportError:  # platform-only codecs (mbcs, oem, ...)
            continue
        if c is not None:
            codecs_[m] = c
    names = sorted(codecs_, key=lambda s: s.encode())
    aliases = sorted(((a, t) for a, t in encodings.aliases.aliases.items() if t in codecs_),
                     key=lambda p: p[0].encode())
    out = ["// Generated by tools/gen_codecs.py from CPython "
           f"{sys.version.split()[0]}'s encodings package; do not edit.",
           '#include "pyast/codecs_gen.h"', "", "namespace vexorin {", "namespace {", ""]
    shared = {}
    for m in names:
        fam, data = codecs_[m]
        if fam == "SingleByteTable":
            out.append(f"constexpr char32_t table_{m}[256] = {{")
            for i in range(0, 256, 8):
                out.append("    " + ", ".join(f"0x{c:04X}" for c in data[i:i + 8]) + ",")
            out.append("};")
        elif fam == "Multibyte" and data[1]:
            fixes = corrections(m, data[0])
            if tuple(fixes) in shared:  # codecs that differ from iconv alike share one list
                codecs_[m] = (fam, data + (len(fixes), shared[tuple(fixes)]))
                continue
            shared[tuple(fixes)] = m
            out.append(f"constexpr MultibyteFix fixes_{m}[] = {{")
            out += [f"    {{0x{k:08X}, 0x{v:X}, 0x{w:X}}}," for k, (v, w) in fixes] or ["    {0, 0, 0},"]
            out.append("};")
            codecs_[m] = (fam, data + (len(fixes), m))
    out += ["", "} // namespace", ""]
    out.append(f"const std::array<Codec, {len(names)}> CODEC_TABLE = {{{{")
    for m in names:
        fam, data = codecs_[m]
        if fam == "SingleByteTable":
            out.append(f'    {{"{m}", CodecFamily::{fam}, table_{m}, {{}}, false, {{}}}},')
        elif fam == "Multibyte":
            fixes = f"std::span(fixes_{data[3]}, {data[2]})" if data[1] else "{}"
            state = "true" if data[1] else "false"
            out.append(f'    {{"{m}", CodecFamily::{fam}, nullptr, "{data[0]}", {state}, {fixes}}},')
        else:
            out.append(f'    {{"{m}", CodecFamily::{fam}, nullptr, {{}}, false, {{}}}},')
    out += ["}};", ""]
    out.append(f"const std::array<CodecAlias, {len(aliases)}> CODEC_ALIASES = {{{{")
    out += [f'    {{"{a}", "{t}"}},' for a, t in aliases]
    out += ["}};", ""]
    for name, table in zip(("EUC_KR_INITIALS", "EUC_KR_FINALS"), euc_kr_jamo_tables()):
        out.append(f"const std::array<std::uint8_t, 30> {name} = {{{{")
        out.append("    " + ", ".join(f"0x{v:02X}" for v in table) + ",")
        out += ["}};", ""]
    out += ["} // namespace vexorin", ""]
    with open("src/pyast/codecs_gen.cpp", "w") as f:
        f.write("\n".join(out))
    print(f"{len(names)} codecs, {len(aliases)} aliases", file=sys.stderr)


main()
