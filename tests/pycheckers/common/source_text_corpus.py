# The oracle of the node-text corpus test: reads JSON [{"path", "nodes": [[line, col,
# end_line, end_col, text], ...]}, ...] on stdin, finds each node in CPython's own tree
# of the file by its span, re-parses the text and compares the two trees.  Prints one
# FAIL line per difference that no named rule explains, then the counts.
import ast
import collections
import json
import sys

PREC = {ast.Lambda: 0, ast.IfExp: 1, ast.Compare: 5, ast.Await: 14}
BINOP = {ast.BitOr: 6, ast.BitXor: 7, ast.BitAnd: 8, ast.LShift: 9, ast.RShift: 9, ast.Add: 10,
         ast.Sub: 10, ast.Mult: 11, ast.Div: 11, ast.FloorDiv: 11, ast.Mod: 11, ast.MatMult: 11,
         ast.Pow: 13}


def prec(n):
    if isinstance(n, ast.BoolOp):
        return 2 if isinstance(n.op, ast.Or) else 3
    if isinstance(n, ast.UnaryOp):
        return 4 if isinstance(n.op, ast.Not) else 12
    if isinstance(n, ast.BinOp):
        return BINOP[type(n.op)]
    return PREC.get(type(n), 15)


class Normalise(ast.NodeTransformer):
    """The forms that the one-line text keeps by design: lambda parameters as names
    only, no u prefix, every context Load, nested and/or flattened, a comparison on the
    left of a comparison chained."""

    def generic_visit(self, node):
        super().generic_visit(node)
        if hasattr(node, 'ctx'):
            node.ctx = ast.Load()
        if isinstance(node, ast.Constant):
            node.kind = None
        if isinstance(node, ast.Lambda):
            a = node.args
            names = [ast.arg(arg=p.arg) for p in a.posonlyargs + a.args + a.kwonlyargs]
            node.args = ast.arguments(posonlyargs=[], args=names, vararg=None, kwonlyargs=[],
                                      kw_defaults=[], kwarg=None, defaults=[])
        if isinstance(node, ast.BoolOp):
            values = []
            for v in node.values:
                same = isinstance(v, ast.BoolOp) and type(v.op) is type(node.op)
                values.extend(v.values if same else [v])
            node.values = values
        if isinstance(node, ast.Compare) and isinstance(node.left, ast.Compare):
            inner = node.left
            node.left = inner.left
            node.ops = inner.ops + node.ops
            node.comparators = inner.comparators + node.comparators
        return node


def lossy_rules(tree):
    """Named rules under which the text does not read back as the same tree: children
    written without parentheses where only the operator rule would add them."""
    rules = set()
    for n in ast.walk(tree):
        for c in ast.iter_child_nodes(n):
            if isinstance(c, (ast.Yield, ast.YieldFrom)):
                rules.add('yield-inside-expression')
        if isinstance(n, ast.Call) and prec(n.func) < 15:
            rules.add('operator-callee')
        if isinstance(n, (ast.Starred, ast.Await)) and prec(n.value) < 15:
            rules.add('operator-under-star-or-await')
        if isinstance(n, ast.IfExp) and (prec(n.body) <= 1 or prec(n.test) <= 1):
            rules.add('conditional-in-conditional')
        if isinstance(n, ast.comprehension) and any(prec(x) <= 1 for x in [n.iter] + n.ifs):
            rules.add('conditional-in-comprehension')
        if isinstance(n, ast.FormattedValue):
            if isinstance(n.value, (ast.Lambda, ast.Dict, ast.Set, ast.DictComp, ast.SetComp)):
                rules.add('brace-or-lambda-in-field')
        if isinstance(n, ast.Constant) and isinstance(n.value, (float, complex)):
            parts = [n.value.real, n.value.imag] if isinstance(n.value, complex) else [n.value]
            if any(p != p or p in (float('inf'), float('-inf')) for p in parts):
                rules.add('non-finite-constant')
    return rules


def dump(n):
    return ast.dump(Normalise().visit(n))


def main():
    counts = collections.Counter()
    for item in json.load(sys.stdin):
        with open(item['path'], encoding='utf-8') as f:
            source = f.read()
        tree = ast.parse(source)
        spans = {}
        for n in ast.walk(tree):
            if isinstance(n, (ast.expr, ast.stmt)) and hasattr(n, 'end_lineno'):
                spans.setdefault((n.lineno, n.col_offset, n.end_lineno, n.end_col_offset), n)
        for line, col, end_line, end_col, text in item['nodes']:
            orig = spans.get((line, col, end_line, end_col))
            if orig is None:
                counts['unmatched'] += 1
                continue
            try:
                if isinstance(orig, ast.stmt):
                    ours = ast.parse(text).body[0]
                else:
                    ours = ast.parse('(' + text + '\n)', mode='eval').body
                same = dump(ours) == dump(orig)
            except (SyntaxError, ValueError, IndexError):
                same = False
            if same:
                counts['same'] += 1
                continue
            rules = lossy_rules(orig)
            if rules:
                for r in sorted(rules):
                    counts['rule ' + r] += 1
                continue
            print('FAIL\t%s:%d:%d\t%s\t%s' % (item['path'], line, col, text, ast.dump(orig)))
    for k, v in sorted(counts.items()):
        print('COUNT\t%s\t%d' % (k, v))


main()
