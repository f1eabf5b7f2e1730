"""Duplicate-code detection written out plainly, as the reference the program's
indexed matcher is checked against: every pair of files, every couple of equal
windows in one insertion-ordered dict, the chains merged with a removed set.

Run under PYTHONHASHSEED=0 so that line and window hashes are the ones the program
computes (they only matter on a hash collision).

Limits of the model: R0801 pragmas are understood only as stand-alone module-level
comments "# tevlor: disable=duplicate-code" / "# tevlor: enable=duplicate-code"
(in force from their line on), and Alphabetic is approximated by str.isalpha().
"""
import ast
import io
import os
import re
import tokenize
import unicodedata
import warnings

WHITE_SPACE = ("\t\n\x0b\x0c\r \x85\xa0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006"
               "\u2007\u2008\u2009\u200a\u2028\u2029\u202f\u205f\u3000")
PRAGMA = re.compile(r"#\s*tevlor:\s*(disable|enable)\s*=\s*(duplicate-code|R0801)\s*$")


def module_name(path):
    """The dotted name discovery gives a file: its packages (folders with an
    __init__.py) in front of its stem."""
    path = os.path.abspath(path)
    parts = [os.path.splitext(os.path.basename(path))[0]]
    folder = os.path.dirname(path)
    while os.path.isfile(os.path.join(folder, "__init__.py")):
        parts.insert(0, os.path.basename(folder))
        folder = os.path.dirname(folder)
    return ".".join(parts)


def source_lines(raw):
    encoding, _ = tokenize.detect_encoding(io.BytesIO(raw).readline)
    text = raw.decode(encoding)
    lines, begin, i = [], 0, 0
    while i < len(text):
        if text[i] == "\r" and text[i + 1:i + 2] == "\n":
            i += 1
        if text[i] in "\r\n":
            lines.append(text[begin:i + 1])
            begin = i + 1
        i += 1
    if begin < len(text):
        lines.append(text[begin:])
    return lines


def import_lines(tree):
    out = set()
    for node in ast.walk(tree):
        if isinstance(node, (ast.Import, ast.ImportFrom)):
            out.update(range(node.lineno, (node.end_lineno or node.lineno) + 1))
    return out


def signature_lines(tree):
    out = set()
    stack = [tree.body]
    while stack:
        for node in stack.pop():
            if isinstance(node, ast.ClassDef):
                stack.append(node.body)
            elif isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
                body = node.body
                if ast.get_docstring(node, clean=False) is not None:
                    body = body[1:]
                first = node.decorator_list[0].lineno if node.decorator_list else node.lineno
                end = body[0].lineno if body else node.end_lineno + 1
                out.update(range(first, end))
                stack.append(body)
    return out


def enabled_lines(lines):
    """Per line: whether R0801 is enabled there."""
    enabled, state = [], True
    for line in lines:
        match = PRAGMA.match(line.rstrip("\r\n"))
        if match:
            state = match.group(1) == "enable"
        enabled.append(state)
    return enabled


def stripped_lines(lines, imports, signatures, enabled):
    out, delimiter = [], None
    for i, line in enumerate(lines):
        if not enabled[i]:
            continue
        line = line.strip(WHITE_SPACE)
        if not line:
            continue
        if delimiter is None:
            rest = None
            if line[:3] in ('"""', "'''"):
                delimiter, rest = line[:3], line[3:]
            elif line[:4] in ('r"""', "r'''"):
                delimiter, rest = line[1:4], line[4:]
            if rest is not None:
                if len(rest.encode()) >= 3 and rest.endswith(delimiter):
                    delimiter = None
                continue
        else:
            if len(line.encode()) >= 3 and line.endswith(delimiter):
                delimiter = None
            continue
        line = line.split("#", 1)[0].strip(WHITE_SPACE)
        if i + 1 in imports or i + 1 in signatures or not line:
            continue
        out.append((line, i))
    return out


def line_set(path):
    """(name, source lines, stripped lines) of a file, or None when it does not parse."""
    with open(path, "rb") as f:
        raw = f.read()
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            tree = ast.parse(raw)
        lines = source_lines(raw)
    except (SyntaxError, ValueError, UnicodeDecodeError, LookupError):
        return None
    stripped = stripped_lines(lines, import_lines(tree), signature_lines(tree),
                              enabled_lines(lines))
    return module_name(path), lines, stripped


def has_content(text):
    return any(c == "_" or c.isalpha() or unicodedata.category(c) in ("Nd", "Nl", "No")
               for c in text)


def windows(stripped):
    index, spans, n = {}, [], len(stripped)
    for p in range(n - 3):
        h = hash((stripped[p][0], stripped[p + 1][0], stripped[p + 2][0], stripped[p + 3][0]))
        index.setdefault(h, []).append(p)
        end = stripped[p + 4][1] if p + 4 < n else stripped[-1][1] + 1
        spans.append((stripped[p][1], end))
    return index, spans


def find_similar_windows(sets):
    files = [windows(s[2]) for s in sets]
    commonalities = []
    for i in range(len(sets)):
        for j in range(i + 1, len(sets)):
            (index_i, spans_i), (index_j, spans_j) = files[i], files[j]
            if not index_i.keys() & index_j.keys():
                continue  # no common hash: nothing below would happen
            if len(index_j) <= len(index_i):
                common = [h for h in index_j if h in index_i]
            else:
                common = [h for h in index_i if h in index_j]
            couples = {}
            for h in common:
                for p1 in index_i[h]:
                    for p2 in index_j[h]:
                        couples[(p1, p2)] = [list(spans_i[p1]), list(spans_j[p2]), 4]
            removed = set()
            for key, limits in couples.items():
                if key in removed:
                    continue
                q = (key[0] + 1, key[1] + 1)
                while q in couples:
                    limits[0][1] = couples[q][0][1]
                    limits[1][1] = couples[q][1][1]
                    limits[2] += 1
                    removed.add(q)
                    q = (q[0] + 1, q[1] + 1)
            for key in removed:
                del couples[key]
            si, sj = sets[i][2], sets[j][2]
            for (p1, p2), (span1, span2, common_lines) in couples.items():
                kept_i = [t for t, _ in si[p1:min(len(si), p1 + common_lines)] if has_content(t)]
                kept_j = [t for t, _ in sj[p2:min(len(sj), p2 + common_lines)] if has_content(t)]
                effective = sum(1 for a, b in zip(kept_i, kept_j) if a == b)
                if effective >= 5:
                    commonalities.append((common_lines, i, tuple(span1), j, tuple(span2)))
    groups = {}
    for common_lines, i, span1, j, span2 in commonalities:
        used, lists = groups.setdefault(common_lines, (set(), []))
        a, b = (i, *span1), (j, *span2)
        if a in used or b in used:
            continue
        used.update((a, b))
        lists.append([a, b])
    result = [(length, locs) for length, (_, lists) in groups.items() for locs in lists]
    result.sort(key=lambda g: -g[0])
    return result


def reports(sets):
    """The R0801 texts, in report order."""
    out = []
    for _, locations in find_similar_windows(sets):
        headers = sorted(f"=={sets[k][0]}:[{start}:{end}]" for k, start, end in locations)
        k, start, end = min(locations, key=lambda l: (sets[l[0]][0].encode(), l[1], l[2]))
        shown = [line.rstrip(WHITE_SPACE) for line in sets[k][1][start:end]]
        out.append(f"Similar lines in {len(locations)} files\n" + "\n".join(headers + shown))
    return out


def r0801_texts(out):
    """The texts of the R0801 messages of a report, in order."""
    texts, current = [], None
    for line in out.split("\n"):
        if current is None and ":1:0: R0801: " in line:
            current = [line.split(":1:0: R0801: ", 1)[1]]
        elif current is not None:
            current.append(line)
        if current is not None and line.endswith(" (duplicate-code)"):
            texts.append("\n".join(current)[:-len(" (duplicate-code)")])
            current = None
    return texts
