#!/usr/bin/env python3.12
"""Checks the node renderer's texts against CPython's own parser and ast.unparse.

Reads, on standard input, NUL-separated fields per file: its path, the rendered
module, a record count, then (statement kind, rendered head) records: the module's
head (its docstring alone) first, then every statement in pre-order, rendered with
each of its statement lists cut down to one `pass`.

Read-back check: the rendered module, parsed with ast.parse, must dump as the
source does; where it does not, every head is checked on its own: it must dump as
the source statement cut down the same way, or the difference must be one that a
named loss of the renderer explains (a classifier per loss below). Anything else is
reported as a FAIL line.

Agreement check: every simple statement without the constructs that ast.unparse
writes its own way (listed in `unparse_differs`) and without a loss must render
exactly as ast.unparse writes it; else a DISAGREE line.

The last line is "SUMMARY ..." with the counts.
"""
import ast
import collections
import copy
import multiprocessing
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools"))
from ref_dump import COMPOSITE, dotted  # noqa: E402  the builder's composite rule

CONTAINER_PATTERNS = (ast.MatchSequence, ast.MatchMapping, ast.MatchClass)
MAX_REPORTS = 40


def read_source(path):
    raw = open(path, "rb").read()
    if raw.startswith(b"\xef\xbb\xbf"):
        raw = raw[3:]
    return raw.decode("utf-8").replace("\r\n", "\n").replace("\r", "\n")


def is_docstring(stmt):
    return (isinstance(stmt, ast.Expr) and isinstance(stmt.value, ast.Constant)
            and isinstance(stmt.value.value, str))


# -- the builder's own changes, applied to the source tree ------------------------------

def normalise_source(tree):
    for node in ast.walk(tree):
        if isinstance(node, ast.FunctionDef) and node.decorator_list and node.args.args \
                and node.args.args[0].arg == "draw" \
                and any(dotted(d) in COMPOSITE for d in node.decorator_list):
            node.args.args.pop(0)
        if isinstance(node, ast.Constant):
            node.u_prefix = node.kind == "u"
            node.kind = None
    return tree


def without_kinds(tree):
    for node in ast.walk(tree):
        if isinstance(node, ast.Constant):
            node.kind = None
    return tree


# -- statement order and heads -----------------------------------------------------------

def body_preorder(body, has_doc, out):
    for i, stmt in enumerate(body):
        if i == 0 and has_doc and is_docstring(stmt):
            continue
        out.append(stmt)
        if isinstance(stmt, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
            body_preorder(stmt.body, True, out)
        elif isinstance(stmt, (ast.For, ast.AsyncFor, ast.While, ast.If)):
            body_preorder(stmt.body, False, out)
            body_preorder(stmt.orelse, False, out)
        elif isinstance(stmt, (ast.With, ast.AsyncWith)):
            body_preorder(stmt.body, False, out)
        elif isinstance(stmt, ast.Match):
            for case in stmt.cases:
                body_preorder(case.body, False, out)
        elif isinstance(stmt, (ast.Try, ast.TryStar)):
            body_preorder(stmt.body, False, out)
            for handler in stmt.handlers:
                body_preorder(handler.body, False, out)
            body_preorder(stmt.orelse, False, out)
            body_preorder(stmt.finalbody, False, out)


def cut(body):
    return [ast.Pass()] if body else []


def head(stmt):
    """The statement with each statement list cut to one `pass` (docstrings kept)."""
    h = copy.copy(stmt)
    if isinstance(stmt, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
        body = stmt.body
        doc = body[:1] if body and is_docstring(body[0]) else []
        h.body = doc + cut(body[len(doc):])
    elif isinstance(stmt, ast.Match):
        h.cases = []
        for case in stmt.cases:
            c = copy.copy(case)
            c.body = cut(case.body)
            h.cases.append(c)
    else:
        for name in ("body", "orelse", "finalbody"):
            if hasattr(stmt, name):
                setattr(h, name, cut(getattr(stmt, name)))
        if hasattr(stmt, "handlers"):
            h.handlers = []
            for handler in stmt.handlers:
                c = copy.copy(handler)
                c.body = cut(handler.body)
                h.handlers.append(c)
    return h


def module_head(module):
    body = module.body[:1] if module.body and is_docstring(module.body[0]) else []
    return ast.Module(body=body, type_ignores=[])


# -- losses with an exact effect: rewrite the source tree as the renderer reads back -----

def reread_docstring(value):
    """The value that the verbatim docstring reads back as; None when the literal does
    not read back as one string; False when the docstring is not written at all."""
    if any(0xD800 <= ord(c) <= 0xDFFF for c in value):
        return False
    try:
        tree = ast.parse('"""' + value.replace("\0", "\n") + '"""')
    except SyntaxError:
        return None
    if len(tree.body) == 1 and is_docstring(tree.body[0]):
        return tree.body[0].value.value
    return None


def docstring_owners(tree):
    return [n for n in ast.walk(tree)
            if isinstance(n, (ast.Module, ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef))
            and n.body and is_docstring(n.body[0])]


def lose_docstrings(tree):
    changed = False
    for owner in docstring_owners(tree):
        value = owner.body[0].value.value
        new = reread_docstring(value)
        if new is False:
            owner.body.pop(0)
            changed = True
        elif new is not None and new != value:
            owner.body[0].value.value = new
            changed = True
    return changed


class Rewriter(ast.NodeTransformer):
    def __init__(self):
        self.changed = False


class ChainComparisons(Rewriter):
    def visit_Compare(self, node):
        self.generic_visit(node)
        while isinstance(node.left, ast.Compare):
            inner = node.left
            node = ast.Compare(left=inner.left, ops=inner.ops + node.ops,
                               comparators=inner.comparators + node.comparators)
            self.changed = True
        return node


class FlattenSameOperator(Rewriter):
    def flatten(self, items, same):
        out = []
        for item in items:
            if same(item):
                out.extend(self.flatten_items(item))
                self.changed = True
            else:
                out.append(item)
        return out

    @staticmethod
    def flatten_items(node):
        return node.values if isinstance(node, ast.BoolOp) else node.patterns

    def visit_BoolOp(self, node):
        self.generic_visit(node)
        node.values = self.flatten(
            node.values, lambda v: isinstance(v, ast.BoolOp) and type(v.op) is type(node.op))
        return node

    def visit_MatchOr(self, node):
        self.generic_visit(node)
        node.patterns = self.flatten(node.patterns, lambda p: isinstance(p, ast.MatchOr))
        return node


class DropStarAnnotations(Rewriter):
    def visit_arguments(self, node):
        for star in (node.vararg, node.kwarg):
            if star is not None and star.annotation is not None:
                star.annotation = None
                self.changed = True
        self.generic_visit(node)
        return node


class PatternNames(Rewriter):
    """A capture on its own reads back as "_ as x"; an as-pattern inside a sequence,
    mapping or class pattern keeps only its name."""

    def pattern(self, p, in_container):
        if isinstance(p, ast.MatchAs):
            if in_container:
                if p.pattern is not None:
                    self.changed = True
                return ast.MatchAs(pattern=None, name=p.name)
            if p.pattern is None and p.name is not None:
                self.changed = True
                return ast.MatchAs(pattern=ast.MatchAs(pattern=None, name=None), name=p.name)
            if p.pattern is not None:
                p.pattern = self.pattern(p.pattern, False)
            return p
        if isinstance(p, (ast.MatchSequence, ast.MatchMapping)):
            p.patterns = [self.pattern(c, True) for c in p.patterns]
        elif isinstance(p, ast.MatchClass):
            p.patterns = [self.pattern(c, True) for c in p.patterns]
            p.kwd_patterns = [self.pattern(c, True) for c in p.kwd_patterns]
        elif isinstance(p, ast.MatchOr):
            p.patterns = [self.pattern(c, False) for c in p.patterns]
        return p

    def visit_match_case(self, node):
        node.pattern = self.pattern(node.pattern, False)
        return node


class NonLiteralConstants(Rewriter):
    def visit_Constant(self, node):
        v = node.value
        if isinstance(v, float) and v == float("inf"):
            self.changed = True
            return ast.Name(id="inf", ctx=ast.Load())
        if isinstance(v, complex) and v.real == 0 and v.imag == float("inf"):
            self.changed = True
            return ast.Name(id="infj", ctx=ast.Load())
        return node


def metaclass_first(tree):
    changed = False
    for node in ast.walk(tree):
        if isinstance(node, ast.ClassDef):
            order = sorted(node.keywords, key=lambda k: k.arg != "metaclass")
            if order != node.keywords:
                node.keywords = order
                changed = True
    return changed


def simple_annotated_targets(tree):
    changed = False
    for node in ast.walk(tree):
        if isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name) \
                and not node.simple:
            node.simple = 1
            changed = True
    return changed


def rewriting(cls):
    def rewrite(tree):
        r = cls()
        r.visit(tree)
        return r.changed
    return rewrite


EXACT_LOSSES = [
    ("docstring-verbatim", lose_docstrings),
    ("comparison-chains", rewriting(ChainComparisons)),
    ("same-operator-flattens", rewriting(FlattenSameOperator)),
    ("star-annotation-dropped", rewriting(DropStarAnnotations)),
    ("pattern-names", rewriting(PatternNames)),
    ("non-literal-constant", rewriting(NonLiteralConstants)),
    ("metaclass-first", metaclass_first),
    ("annotated-target-simple", simple_annotated_targets),
]


# -- losses that may leave no readable text: recognised in the source -------------------

def parents(tree):
    out = {}
    for node in ast.walk(tree):
        for child in ast.iter_child_nodes(node):
            out[child] = node
    return out


def unreadable_docstring(tree):
    return any(reread_docstring(o.body[0].value.value) in (None, False)
               for o in docstring_owners(tree))


def has_named_expr(tree):
    return any(isinstance(n, ast.NamedExpr) for n in ast.walk(tree))


LOOSE = (ast.BoolOp, ast.BinOp, ast.UnaryOp, ast.Compare, ast.IfExp, ast.Lambda,
         ast.NamedExpr, ast.Await, ast.Yield, ast.YieldFrom)
STAR_LOOSE = (ast.BoolOp, ast.Compare, ast.IfExp, ast.Lambda, ast.NamedExpr, ast.Yield,
              ast.YieldFrom)
BRACED = (ast.Dict, ast.Set, ast.DictComp, ast.SetComp)


def leftmost(node):
    while True:
        if isinstance(node, (ast.BinOp, ast.Compare)):
            node = node.left
        elif isinstance(node, ast.BoolOp):
            node = node.values[0]
        elif isinstance(node, (ast.Attribute, ast.Subscript)):
            node = node.value
        elif isinstance(node, ast.Call):
            node = node.func
        elif isinstance(node, ast.IfExp):
            node = node.body
        else:
            return node


def needs_parentheses_dropped(tree):
    for node in ast.walk(tree):
        if isinstance(node, ast.comprehension):
            if any(isinstance(x, (ast.IfExp, ast.Lambda)) for x in [node.iter, *node.ifs]):
                return True
        elif isinstance(node, ast.Await):
            if isinstance(node.value, LOOSE):
                return True
        elif isinstance(node, ast.Starred):
            if isinstance(node.value, STAR_LOOSE) or (
                    isinstance(node.value, ast.UnaryOp) and isinstance(node.value.op, ast.Not)):
                return True
        elif isinstance(node, ast.FormattedValue):
            if isinstance(node.value, ast.Lambda) or isinstance(leftmost(node.value), BRACED):
                return True
    return False


YIELD_SLOTS = {(ast.Expr, "value"), (ast.Assign, "value"), (ast.AugAssign, "value"),
               (ast.AnnAssign, "value")}


def yield_under_statement(tree):
    up = parents(tree)
    for node in ast.walk(tree):
        if isinstance(node, (ast.Yield, ast.YieldFrom)):
            parent = up.get(node)
            if isinstance(parent, (ast.stmt, ast.match_case)) and not any(
                    isinstance(parent, kind) and getattr(parent, slot) is node
                    for kind, slot in YIELD_SLOTS):
                return True
    return False


def as_pattern_in_alternative(tree):
    for node in ast.walk(tree):
        if isinstance(node, ast.MatchOr) and any(
                isinstance(p, ast.MatchAs) and p.name is not None for p in node.patterns):
            return True
        if isinstance(node, ast.MatchAs) and isinstance(node.pattern, ast.MatchAs) \
                and node.pattern.name is not None:
            return True
    return False


def quote_chars(node):
    """The quote characters the rendered f-string content may hold (a superset)."""
    chars = set()
    for part in node.values:
        if isinstance(part, ast.Constant):
            chars |= {q for q in "'\"" if q in part.value}
            continue
        for sub in ast.walk(part):
            if isinstance(sub, (ast.JoinedStr, ast.Constant)) and \
                    isinstance(getattr(sub, "value", None), (str, bytes, list)):
                chars.add("'")
                if isinstance(sub, ast.Constant):
                    text = sub.value if isinstance(sub.value, str) else sub.value.decode("latin-1")
                    if "'" in text:
                        chars.add('"')
    return chars


def fstring_quote_trouble(tree):
    return any(isinstance(n, ast.JoinedStr) and len(quote_chars(n)) == 2
               for n in ast.walk(tree))


def non_literal_constant(tree):
    probe = copy.deepcopy(tree)
    return rewriting(NonLiteralConstants)(probe)


DETECTED_LOSSES = [
    ("docstring-verbatim", unreadable_docstring),
    ("named-expr-bare", has_named_expr),
    ("grammar-parentheses-dropped", needs_parentheses_dropped),
    ("yield-bare-under-statement", yield_under_statement),
    ("pattern-names", as_pattern_in_alternative),
    ("fstring-quote", fstring_quote_trouble),
    ("non-literal-constant", non_literal_constant),
]


def u_prefixed(tree):
    return any(isinstance(n, ast.Constant) and getattr(n, "u_prefix", False)
               for n in ast.walk(tree))


# -- the checks --------------------------------------------------------------------------

def dump(tree):
    return ast.dump(tree)


def parse_one(text, module_level):
    try:
        tree = without_kinds(ast.parse(text))
    except (SyntaxError, ValueError):
        return None
    if module_level:
        return tree
    return tree.body[0] if len(tree.body) == 1 else None


def explain(src, text, module_level):
    """None when the text reads back as the source; else the losses that explain the
    difference, or an empty list when none does."""
    ours = parse_one(text, module_level)
    if ours is not None and dump(ours) == dump(src):
        return None
    lossy = copy.deepcopy(src)
    rules = [name for name, rule in EXACT_LOSSES if rule(lossy)]
    if ours is not None and rules and dump(ours) == dump(lossy):
        return rules
    detected = [name for name, found in DETECTED_LOSSES if found(src)]
    return detected


UNPARSE_OWN_WAY = (ast.Tuple, ast.JoinedStr, ast.NamedExpr, ast.Yield, ast.YieldFrom)


def unparse_differs(stmt):
    for node in ast.walk(stmt):
        if isinstance(node, UNPARSE_OWN_WAY):
            return True
        if isinstance(node, ast.BinOp) and isinstance(node.op, ast.Pow):
            return True
        if isinstance(node, ast.Attribute) and isinstance(node.value, ast.Constant):
            return True
        if isinstance(node, ast.BoolOp) and (len(node.values) >= 3 or any(
                isinstance(v, ast.BoolOp) or (isinstance(v, ast.UnaryOp)
                                              and isinstance(v.op, ast.Not))
                for v in node.values)):
            return True
        if isinstance(node, ast.Compare) and any(
                isinstance(x, ast.Compare) for x in [node.left, *node.comparators]):
            return True
        # ast.unparse leaves a lambda in the last slot of a conditional bare.
        if isinstance(node, ast.IfExp) and isinstance(node.orelse, ast.Lambda):
            return True
    return False


def has_loss(stmt):
    if u_prefixed(stmt) or any(found(stmt) for _, found in DETECTED_LOSSES):
        return True
    probe = copy.deepcopy(stmt)
    return any(rule(probe) for _, rule in EXACT_LOSSES)


COMPOUND = (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef, ast.For, ast.AsyncFor,
            ast.While, ast.If, ast.With, ast.AsyncWith, ast.Match, ast.Try, ast.TryStar)


def check_file(job):
    path, module_text, records = job
    stats = collections.Counter()
    reports = []
    try:
        source = normalise_source(ast.parse(read_source(path)))
    except SyntaxError:
        stats["files-cpython-rejects"] += 1
        return stats, reports
    stmts = []
    body_preorder(source.body, True, stmts)
    if len(stmts) + 1 != len(records):
        reports.append(f"FAIL {path}: {len(records) - 1} statements rendered, "
                       f"{len(stmts)} in the source")
        return stats, reports
    kinds = [type(s).__name__ for s in stmts]
    if kinds != [k for k, _ in records[1:]]:
        reports.append(f"FAIL {path}: statement kinds differ from the source's")
        return stats, reports
    stats["files"] += 1
    stats["statements"] += len(stmts)

    whole = parse_one(module_text, True)
    if whole is not None and dump(whole) == dump(source):
        stats["files-read-back-whole"] += 1
    else:
        checks = [(module_head(source), records[0][1], True)]
        checks += [(head(s), text, False) for s, (_, text) in zip(stmts, records[1:])]
        for src, text, module_level in checks:
            why = explain(src, text, module_level)
            if why is None:
                stats["heads-read-back"] += 1
            elif why:
                for rule in why:
                    stats["loss:" + rule] += 1
            else:
                stats["unexplained"] += 1
                ours = parse_one(text, module_level)
                reports.append(
                    f"FAIL {path}:{getattr(src, 'lineno', 0)} {type(src).__name__}\n"
                    f"  rendered: {text!r}\n  source:   {dump(src)}\n"
                    f"  read back: {dump(ours) if ours is not None else 'a syntax error'}")

    for stmt, (_, text) in zip(stmts, records[1:]):
        if isinstance(stmt, COMPOUND) or unparse_differs(stmt) or has_loss(stmt):
            continue
        stats["agreement-checked"] += 1
        expected = ast.unparse(stmt)
        if text != expected:
            stats["disagreements"] += 1
            reports.append(f"DISAGREE {path}:{stmt.lineno}\n  rendered: {text!r}\n"
                           f"  unparse:  {expected!r}")
    return stats, reports


def jobs(data):
    fields = data.split("\0")
    i = 0
    while i + 2 < len(fields):
        path, module_text, count = fields[i], fields[i + 1], int(fields[i + 2])
        i += 3
        records = [(fields[i + 2 * k], fields[i + 2 * k + 1]) for k in range(count)]
        i += 2 * count
        yield path, module_text, records


def main():
    data = sys.stdin.buffer.read().decode("utf-8", "surrogateescape")
    total = collections.Counter()
    shown = collections.Counter()
    with multiprocessing.Pool() as pool:
        for stats, reports in pool.imap_unordered(check_file, jobs(data), chunksize=8):
            total.update(stats)
            for r in reports:
                kind = r.split(" ", 1)[0]
                shown[kind] += 1
                if shown[kind] <= MAX_REPORTS:
                    print(r)
    print("SUMMARY " + " ".join(f"{k}={v}" for k, v in sorted(total.items())))


if __name__ == "__main__":
    main()
