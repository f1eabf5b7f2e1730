"""For each file named on the command line: every expression node's source
segment as ast.get_source_segment gives it, stripped, one tab-separated row per
node: path, lineno, col_offset, end_lineno, end_col_offset, the JSON text of the
segment (null when nothing is left).  The file is decoded as the tokenizer decodes
it, line breaks kept."""
import ast
import io
import json
import sys
import tokenize

for path in sys.argv[1:]:
    with open(path, "rb") as f:
        raw = f.read()
    encoding, _ = tokenize.detect_encoding(io.BytesIO(raw).readline)
    try:
        text = raw.decode(encoding)
        tree = ast.parse(text)
    except (SyntaxError, UnicodeDecodeError, ValueError):
        continue
    for node in ast.walk(tree):
        if not isinstance(node, ast.expr):
            continue
        try:
            segment = ast.get_source_segment(text, node)
        except UnicodeDecodeError:
            continue
        segment = segment.strip() if segment is not None else None
        print(path, node.lineno, node.col_offset, node.end_lineno, node.end_col_offset,
              json.dumps(segment or None), sep="\t")
