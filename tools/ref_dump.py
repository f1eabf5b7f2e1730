#!/usr/bin/env python3.12
"""Independent reference for vexorin's tree dump, computed from CPython's own `ast`.

It rebuilds, from CPython 3.12's syntax tree, the node list that vexorin's builder makes
(node kinds, the order node ids are handed out in, the positions each kind receives, the
block-end lines) and prints it in the dump format, without the scope locals.

Usage:
  ref_dump.py FILE...          dump each file, "=== FILE" before each
  ref_dump.py --batch          read file paths on stdin, one per line; write for each
                               "=== PATH", then its dump (or "ERROR ..."), then "=== END"
"""
import ast
import multiprocessing
import sys
import tokenize
import warnings

STMT_KINDS = {
    "Module", "FunctionDef", "AsyncFunctionDef", "ClassDef", "Return", "Delete", "Assign",
    "AugAssign", "AnnAssign", "TypeAlias", "For", "AsyncFor", "While", "If", "With",
    "AsyncWith", "Match", "Raise", "Try", "TryStar", "Assert", "Import", "ImportFrom",
    "Global", "Nonlocal", "Expr", "Pass", "Break", "Continue",
}
BINOPS = {
    ast.Add: "+", ast.Sub: "-", ast.Mult: "*", ast.MatMult: "@", ast.Div: "/", ast.Mod: "%",
    ast.Pow: "**", ast.LShift: "<<", ast.RShift: ">>", ast.BitOr: "|", ast.BitXor: "^",
    ast.BitAnd: "&", ast.FloorDiv: "//",
}
UNARYOPS = {ast.Invert: "~", ast.Not: "not", ast.UAdd: "+", ast.USub: "-"}
CMPOPS = {
    ast.Eq: "==", ast.NotEq: "!=", ast.Lt: "<", ast.LtE: "<=", ast.Gt: ">", ast.GtE: ">=",
    ast.Is: "is", ast.IsNot: "is not", ast.In: "in", ast.NotIn: "not in",
}
COMPOSITE = {"composite", "st.composite", "strategies.composite",
             "hypothesis.strategies.composite"}


class N:
    __slots__ = ("kind", "parent", "lineno", "col", "end_lineno", "end_col", "block_end",
                 "children", "fields", "extra")

    def __init__(self):
        self.kind = "Unknown"
        self.parent = 0
        self.lineno, self.col, self.end_lineno, self.end_col = 0, -1, 0, -1
        self.block_end = 0
        self.children = []
        self.fields = ""
        self.extra = None


def const_text(v):
    if v is None:
        return "NoneType"
    if v is Ellipsis:
        return "ellipsis"
    if isinstance(v, bool):
        return f"bool:{v}"
    if isinstance(v, int):
        return "int:big" if abs(v) >= 10**15 else f"int:{v}"
    if isinstance(v, float):
        return f"float:{v!r}"
    if isinstance(v, complex):
        return "complex"
    if isinstance(v, str):
        return f"str:{len(v)}:{v[:20]!r}"
    if isinstance(v, bytes):
        return f"bytes:{len(v)}"
    raise ValueError(type(v))


def alias_text(names):
    return "[" + ", ".join(
        f"('{a.name}', {repr(a.asname) if a.asname is not None else 'None'})" for a in names
    ) + "]"


def q(name):
    return "None" if name is None else f"'{name}'"


def dotted(node):
    if isinstance(node, ast.Name):
        return node.id
    if isinstance(node, ast.Attribute):
        inner = dotted(node.value)
        return None if inner is None else inner + "." + node.attr
    return None


class Ref:
    def __init__(self, source):
        self.src = source
        self.lines = source.split("\n")
        self.line_offsets = [0]
        for line in self.lines[:-1]:
            self.line_offsets.append(self.line_offsets[-1] + len(line.encode()) + 1)
        self.raw = source.encode()
        self.nodes = []

    # -- node records ------------------------------------------------------------------
    def reserve(self):
        self.nodes.append(N())
        return len(self.nodes) - 1

    def finish(self, i, kind, parent, pos, children=(), fields=""):
        n = self.nodes[i]
        n.kind, n.parent = kind, parent
        if pos is not None:
            n.lineno, n.col, n.end_lineno, n.end_col = pos
        n.children = [c for c in children if c is not None]
        n.fields = fields
        return i

    @staticmethod
    def pos(node):
        return (node.lineno, node.col_offset, node.end_lineno, node.end_col_offset)

    def offset(self, line, col):
        return self.line_offsets[line - 1] + col

    def line_col(self, off):
        lo, hi = 0, len(self.line_offsets) - 1
        while lo < hi:
            mid = (lo + hi + 1) // 2
            if self.line_offsets[mid] <= off:
                lo = mid
            else:
                hi = mid - 1
        return lo + 1, off - self.line_offsets[lo]

    # -- statements --------------------------------------------------------------------
    def body(self, stmts, parent):
        return [self.stmt(s, parent) for s in stmts]

    def docstring(self, ids):
        if ids and self.nodes[ids[0]].kind == "Expr":
            value = self.nodes[ids[0]].children[0]
            if self.nodes[value].kind == "Const" and self.nodes[value].extra == "str":
                return ids[1:], value
        return ids, None

    def stmt(self, s, parent):
        i = self.reserve()
        k = type(s).__name__
        P = self.pos(s)
        if isinstance(s, (ast.FunctionDef, ast.AsyncFunctionDef)):
            decos = self.decorators(s.decorator_list, i)
            returns = self.expr(s.returns, i) if s.returns else None
            args, arg_list = self.arguments(s.args, i, True)
            body, doc = self.docstring(self.body(s.body, i))
            tps = self.type_params(s.type_params, i)
            if decos is not None:
                dn = self.nodes[decos].children
                line = self.nodes[dn[0]].lineno
                for d in dn:
                    dd = self.nodes[d]
                    line += (dd.end_lineno or dd.lineno) - dd.lineno + 1
                P = (line, P[1], P[2], P[3])
                if isinstance(s, ast.FunctionDef) and s.args.args and s.args.args[0].arg == "draw":
                    if any(dotted(d) in COMPOSITE for d in s.decorator_list):
                        self.drop_first_arg(args, arg_list)
            fields = f"name={s.name}" + (f" doc@{doc}" if doc is not None else "")
            return self.finish(i, k, parent, P, [decos, args, returns, *tps, *body], fields)
        if isinstance(s, ast.ClassDef):
            decos = self.decorators(s.decorator_list, i)
            bases = [self.expr(b, i) for b in s.bases]
            kws = []
            for kw in s.keywords:
                kid = self.keyword(kw, i)
                if kw.arg != "metaclass":
                    kws.append(kid)
            body, doc = self.docstring(self.body(s.body, i))
            tps = self.type_params(s.type_params, i)
            fields = f"name={s.name}" + (f" doc@{doc}" if doc is not None else "")
            return self.finish(i, k, parent, P, [decos, *bases, *kws, *tps, *body], fields)
        if isinstance(s, ast.Return):
            return self.finish(i, k, parent, P, [self.expr(s.value, i) if s.value else None])
        if isinstance(s, ast.Delete):
            return self.finish(i, k, parent, P, [self.expr(t, i) for t in s.targets])
        if isinstance(s, ast.Assign):
            kids = [self.expr(t, i) for t in s.targets] + [self.expr(s.value, i)]
            if getattr(s, "type_comment", None) is None and not self.typed:
                P = self.assign_end(P)
            return self.finish(i, k, parent, P, kids)
        if isinstance(s, ast.AugAssign):
            kids = [self.expr(s.target, i), self.expr(s.value, i)]
            return self.finish(i, k, parent, P, kids, "op=" + BINOPS[type(s.op)] + "=")
        if isinstance(s, ast.AnnAssign):
            kids = [self.expr(s.target, i), self.expr(s.annotation, i),
                    self.expr(s.value, i) if s.value else None]
            return self.finish(i, k, parent, P, kids)
        if isinstance(s, ast.TypeAlias):
            name = self.expr(s.name, i)
            tps = self.type_params(s.type_params, i)
            return self.finish(i, k, parent, P, [name, *tps, self.expr(s.value, i)])
        if isinstance(s, (ast.For, ast.AsyncFor)):
            kids = [self.expr(s.target, i), self.expr(s.iter, i), *self.body(s.body, i),
                    *self.body(s.orelse, i)]
            return self.finish(i, k, parent, P, kids)
        if isinstance(s, (ast.While, ast.If)):
            kids = [self.expr(s.test, i), *self.body(s.body, i), *self.body(s.orelse, i)]
            return self.finish(i, k, parent, P, kids)
        if isinstance(s, (ast.With, ast.AsyncWith)):
            kids = []
            for item in s.items:
                kids.append(self.expr(item.context_expr, i))
                if item.optional_vars:
                    kids.append(self.expr(item.optional_vars, i))
            kids += self.body(s.body, i)
            return self.finish(i, k, parent, P, kids)
        if isinstance(s, ast.Match):
            kids = [self.expr(s.subject, i)]
            for case in s.cases:
                c = self.reserve()
                ck = [self.pattern(case.pattern, c),
                      self.expr(case.guard, c) if case.guard else None, *self.body(case.body, c)]
                kids.append(self.finish(c, "MatchCase", i, None, ck))
            return self.finish(i, k, parent, P, kids)
        if isinstance(s, ast.Raise):
            kids = [self.expr(s.exc, i) if s.exc else None,
                    self.expr(s.cause, i) if s.cause else None]
            return self.finish(i, k, parent, P, kids)
        if isinstance(s, (ast.Try, ast.TryStar)):
            kids = self.body(s.body, i)
            for h in s.handlers:
                hid = self.reserve()
                hk = [self.expr(h.type, hid) if h.type else None]
                if h.name:
                    a = self.reserve()
                    hk.append(self.finish(a, "AssignName", hid, self.pos(h), (), f"name={h.name}"))
                hk += self.body(h.body, hid)
                kids.append(self.finish(hid, "ExceptHandler", i, self.pos(h), hk))
            kids += self.body(s.orelse, i) + self.body(s.finalbody, i)
            return self.finish(i, k, parent, P, kids)
        if isinstance(s, ast.Assert):
            kids = [self.expr(s.test, i), self.expr(s.msg, i) if s.msg else None]
            return self.finish(i, k, parent, P, kids)
        if isinstance(s, ast.Import):
            return self.finish(i, k, parent, P, (), "names=" + alias_text(s.names))
        if isinstance(s, ast.ImportFrom):
            level = s.level if s.level else None
            return self.finish(i, k, parent, P, (),
                               f"from={s.module or ''}:{level}:{alias_text(s.names)}")
        if isinstance(s, (ast.Global, ast.Nonlocal)):
            names = ", ".join(f"'{n}'" for n in s.names)
            return self.finish(i, k, parent, P, (), f"names=[{names}]")
        if isinstance(s, ast.Expr):
            return self.finish(i, k, parent, P, [self.expr(s.value, i)])
        if isinstance(s, (ast.Pass, ast.Break, ast.Continue)):
            return self.finish(i, k, parent, P)
        raise ValueError(k)

    def assign_end(self, P):
        # A trailing "# type: ..." comment extends an assignment to the end of its line.
        line = self.lines[P[2] - 1].encode()
        rest = line[P[3]:].rstrip(b"\r").lstrip(b" \t")
        if rest.startswith(b"#") and type_comment_text(rest) is not None:
            return (P[0], P[1], P[2], len(line.rstrip(b"\r")))
        return P

    def decorators(self, decos, owner):
        if not decos:
            return None
        i = self.reserve()
        kids = [self.expr(d, i) for d in decos]
        first = decos[0]
        off = self.offset(first.lineno, first.col_offset) - 1
        while off > 0 and self.raw[off] != ord("@"):
            off -= 1
        line, col = self.line_col(off)
        last = decos[-1]
        return self.finish(i, "Decorators", owner, (line, col, last.end_lineno,
                                                    last.end_col_offset), kids)

    def type_params(self, tps, owner):
        out = []
        for tp in tps:
            p = self.reserve()
            a = self.reserve()
            self.finish(a, "AssignName", p, self.pos(tp), (), f"name={tp.name}")
            kids = [a]
            if isinstance(tp, ast.TypeVar) and tp.bound:
                kids.append(self.expr(tp.bound, p))
            out.append(self.finish(p, type(tp).__name__, owner, self.pos(tp), kids))
        return out

    def keyword(self, kw, parent):
        k = self.reserve()
        v = self.expr(kw.value, k)
        return self.finish(k, "Keyword", parent, self.pos(kw), [v], f"arg={q(kw.arg)}")

    # -- arguments ---------------------------------------------------------------------
    def arguments(self, a, owner, detect):
        i = self.reserve()
        groups = {"posonly": [], "posonly_ann": [], "args": [], "args_ann": [], "defaults": [],
                  "kwonly": [], "kwonly_ann": [], "kw_defaults": [], "vararg_ann": None,
                  "kwarg_ann": None}
        npos = len(a.posonlyargs) + len(a.args)
        defaults = [None] * (npos - len(a.defaults)) + list(a.defaults)
        for idx, arg in enumerate(a.posonlyargs + a.args):
            name = self.reserve()
            self.finish(name, "AssignName", i, self.pos(arg), (), f"name={arg.arg}")
            ann = self.expr(arg.annotation, i) if arg.annotation else None
            d = self.expr(defaults[idx], i) if defaults[idx] is not None else None
            g = "posonly" if idx < len(a.posonlyargs) else "args"
            groups[g].append(name)
            groups[g + "_ann"].append(ann)
            if d is not None:
                groups["defaults"].append(d)
        if a.vararg:
            if a.vararg.annotation:
                groups["vararg_ann"] = self.expr(a.vararg.annotation, i)
            self.finish(self.reserve(), "AssignName", i, self.pos(a.vararg), (),
                        f"name={a.vararg.arg}")
        for arg, d in zip(a.kwonlyargs, a.kw_defaults):
            name = self.reserve()
            self.finish(name, "AssignName", i, self.pos(arg), (), f"name={arg.arg}")
            groups["kwonly"].append(name)
            groups["kwonly_ann"].append(self.expr(arg.annotation, i) if arg.annotation else None)
            groups["kw_defaults"].append(self.expr(d, i) if d is not None else None)
        if a.kwarg:
            if a.kwarg.annotation:
                groups["kwarg_ann"] = self.expr(a.kwarg.annotation, i)
            self.finish(self.reserve(), "AssignName", i, self.pos(a.kwarg), (),
                        f"name={a.kwarg.arg}")
        flags = [0, 0, 0]
        if detect:
            flags = self.type_comment_flags(a, defaults)
        fields = (f"vararg={q(a.vararg.arg if a.vararg else None)} "
                  f"kwarg={q(a.kwarg.arg if a.kwarg else None)}")
        self.finish(i, "Arguments", owner, None, (), fields)
        self.nodes[i].extra = (groups, flags)
        self.set_argument_children(i)
        return i, groups

    def set_argument_children(self, i):
        g, _ = self.nodes[i].extra
        self.nodes[i].children = [c for c in (
            g["posonly"] + g["posonly_ann"] + g["args"] + g["defaults"] + g["kwonly"] +
            g["kw_defaults"] + g["args_ann"] + [g["vararg_ann"], g["kwarg_ann"]] +
            g["kwonly_ann"]) if c is not None]

    def drop_first_arg(self, i, groups):
        groups["args"].pop(0)
        groups["args_ann"].pop(0)
        self.set_argument_children(i)

    def type_comment_flags(self, a, defaults):
        def end_of(idx_arg, default):
            node = default if default is not None else idx_arg
            return self.offset(node.end_lineno, node.end_col_offset)

        def start_of(arg):
            return self.offset(arg.lineno, arg.col_offset)

        flags = [0, 0, 0]
        pos = a.posonlyargs + a.args
        groups = [
            (a.posonlyargs, [x for x in [a.args[0] if a.args else None, a.vararg,
                                         a.kwonlyargs[0] if a.kwonlyargs else None, a.kwarg]
                             if x is not None], 0),
            (a.args, [x for x in [a.vararg, a.kwonlyargs[0] if a.kwonlyargs else None,
                                  a.kwarg] if x is not None], len(a.posonlyargs)),
        ]
        for g, (members, nexts, base) in enumerate(groups):
            if members:
                last = base + len(members) - 1
                flags[g] = self.find_type_comment(end_of(pos[last], defaults[last]),
                                                  start_of(nexts[0]) if nexts else None)
        if a.kwonlyargs:
            d = a.kw_defaults[-1]
            flags[2] = self.find_type_comment(end_of(a.kwonlyargs[-1], d),
                                              start_of(a.kwarg) if a.kwarg else None)
        return flags

    def find_type_comment(self, start, stop):
        # Between parameters only commas, '*', '/', blanks and comments can stand; without a
        # following parameter the list ends at its closing parenthesis.
        off = start
        raw = self.raw
        while off < len(raw) and (stop is None or off < stop):
            ch = raw[off]
            if stop is None and ch == ord(")"):
                return 0
            if ch == ord("#"):
                end = raw.find(b"\n", off)
                end = len(raw) if end < 0 else end
                text = type_comment_text(raw[off:end].rstrip(b"\r"))
                if text is not None:
                    try:
                        m = ast.parse(text.decode())
                    except (SyntaxError, ValueError):
                        return 0
                    return 1 if m.body and isinstance(m.body[0], ast.Expr) else 0
                off = end
                continue
            off += 1
        return 0

    # -- patterns ----------------------------------------------------------------------
    def pattern(self, p, parent):
        i = self.reserve()
        k = type(p).__name__
        P = self.pos(p)
        if isinstance(p, ast.MatchValue):
            return self.finish(i, k, parent, P, [self.expr(p.value, i)])
        if isinstance(p, ast.MatchSingleton):
            return self.finish(i, k, parent, P)
        if isinstance(p, (ast.MatchSequence, ast.MatchOr)):
            return self.finish(i, k, parent, P, [self.pattern(x, i) for x in p.patterns])
        if isinstance(p, ast.MatchMapping):
            kids = [self.expr(x, i) for x in p.keys] + [self.pattern(x, i) for x in p.patterns]
            if p.rest:
                kids.append(self.capture(p.rest, i, P))
            return self.finish(i, k, parent, P, kids)
        if isinstance(p, ast.MatchClass):
            kids = [self.expr(p.cls, i)] + [self.pattern(x, i) for x in p.patterns]
            kids += [self.pattern(x, i) for x in p.kwd_patterns]
            return self.finish(i, k, parent, P, kids)
        if isinstance(p, ast.MatchStar):
            return self.finish(i, k, parent, P, [self.capture(p.name, i, P) if p.name else None])
        if isinstance(p, ast.MatchAs):
            kids = [self.pattern(p.pattern, i) if p.pattern else None]
            kids.append(self.capture(p.name, i, P) if p.name else None)
            return self.finish(i, k, parent, P, kids)
        raise ValueError(k)

    def capture(self, name, parent, P):
        return self.finish(self.reserve(), "AssignName", parent, P, (), f"name={name}")

    # -- expressions -------------------------------------------------------------------
    def expr(self, e, parent):
        i = self.reserve()
        k = type(e).__name__
        P = self.pos(e)
        if isinstance(e, ast.BoolOp):
            op = "and" if isinstance(e.op, ast.And) else "or"
            return self.finish(i, k, parent, P, [self.expr(v, i) for v in e.values], f"op={op}")
        if isinstance(e, ast.NamedExpr):
            if isinstance(e.target, ast.Name):
                t = self.finish(self.reserve(), "AssignName", i, self.pos(e.target), (),
                                f"name={e.target.id}")
            else:
                t = self.expr(e.target, i)
            return self.finish(i, k, parent, P, [t, self.expr(e.value, i)])
        if isinstance(e, ast.BinOp):
            kids = [self.expr(e.left, i), self.expr(e.right, i)]
            return self.finish(i, k, parent, P, kids, "op=" + BINOPS[type(e.op)])
        if isinstance(e, ast.UnaryOp):
            return self.finish(i, k, parent, P, [self.expr(e.operand, i)],
                               "op=" + UNARYOPS[type(e.op)])
        if isinstance(e, ast.Lambda):
            args, _ = self.arguments(e.args, i, False)
            return self.finish(i, k, parent, P, [args, self.expr(e.body, i)])
        if isinstance(e, ast.IfExp):
            kids = [self.expr(e.test, i), self.expr(e.body, i), self.expr(e.orelse, i)]
            return self.finish(i, k, parent, P, kids)
        if isinstance(e, ast.Dict):
            kids = []
            for key, value in zip(e.keys, e.values):
                if key is None:
                    kids.append(self.finish(self.reserve(), "DictUnpack", i, self.pos(value)))
                else:
                    kids.append(self.expr(key, i))
                kids.append(self.expr(value, i))
            return self.finish(i, k, parent, P, kids)
        if isinstance(e, (ast.Set, ast.List, ast.Tuple)):
            return self.finish(i, k, parent, P, [self.expr(x, i) for x in e.elts])
        if isinstance(e, (ast.ListComp, ast.SetComp, ast.GeneratorExp, ast.DictComp)):
            gens = self.comprehensions(e.generators, i)
            if isinstance(e, ast.DictComp):
                kids = [self.expr(e.key, i), self.expr(e.value, i)]
            else:
                kids = [self.expr(e.elt, i)]
            return self.finish(i, k, parent, P, kids + gens)
        if isinstance(e, (ast.Await, ast.YieldFrom)):
            return self.finish(i, k, parent, P, [self.expr(e.value, i)])
        if isinstance(e, ast.Yield):
            return self.finish(i, k, parent, P, [self.expr(e.value, i) if e.value else None])
        if isinstance(e, ast.Compare):
            kids = [self.expr(e.left, i)] + [self.expr(c, i) for c in e.comparators]
            ops = ", ".join(f"'{CMPOPS[type(o)]}'" for o in e.ops)
            return self.finish(i, k, parent, P, kids, f"ops=[{ops}]")
        if isinstance(e, ast.Call):
            kids = [self.expr(e.func, i)] + [self.expr(a, i) for a in e.args]
            kids += [self.keyword(kw, i) for kw in e.keywords]
            return self.finish(i, k, parent, P, kids)
        if isinstance(e, ast.FormattedValue):
            kids = [self.expr(e.value, i), self.expr(e.format_spec, i) if e.format_spec else None]
            return self.finish(i, k, parent, P, kids)
        if isinstance(e, ast.JoinedStr):
            return self.finish(i, k, parent, P, [self.expr(v, i) for v in e.values])
        if isinstance(e, ast.Constant):
            self.finish(i, "Const", parent, P, (), "const=" + const_text(e.value))
            self.nodes[i].extra = "str" if isinstance(e.value, str) else None
            return i
        if isinstance(e, ast.Starred):
            return self.finish(i, k, parent, P, [self.expr(e.value, i)])
        if isinstance(e, ast.Attribute):
            kind = {ast.Store: "AssignAttr", ast.Del: "DelAttr"}.get(type(e.ctx), "Attribute")
            return self.finish(i, kind, parent, P, [self.expr(e.value, i)], f"attr={e.attr}")
        if isinstance(e, ast.Subscript):
            return self.finish(i, k, parent, P, [self.expr(e.value, i), self.expr(e.slice, i)])
        if isinstance(e, ast.Name):
            kind = {ast.Store: "AssignName", ast.Del: "DelName"}.get(type(e.ctx), "Name")
            return self.finish(i, kind, parent, P, (), f"name={e.id}")
        if isinstance(e, ast.Slice):
            kids = [self.expr(x, i) if x else None for x in (e.lower, e.upper, e.step)]
            return self.finish(i, k, parent, P, kids)
        raise ValueError(k)

    def comprehensions(self, gens, owner):
        out = []
        for g in gens:
            c = self.reserve()
            kids = [self.expr(g.target, c), self.expr(g.iter, c)] + [self.expr(x, c) for x in g.ifs]
            out.append(self.finish(c, "Comprehension", owner, None, kids))
        return out

    # -- module ------------------------------------------------------------------------
    def module(self, tree, name, package, typed):
        self.typed = typed
        self.reserve()
        body, doc = self.docstring(self.body(tree.body, 0))
        fields = f"name={name} package={package}" + (f" doc@{doc}" if doc is not None else "")
        self.finish(0, "Module", 0, (0, 0, 0, -1), body, fields)
        self.block_ends(doc)

    def block_ends(self, doc):
        nodes = self.nodes
        stack = [(0, False)]
        while stack:
            i, entered = stack.pop()
            n = nodes[i]
            if not entered:
                if i != 0 and n.col == -1:
                    cur, line, found = i, 0, False
                    while True:
                        c = nodes[cur]
                        if c.col != -1:
                            line, found = c.lineno, True
                            break
                        if not c.children:
                            break
                        cur = c.children[0]
                    if not found:
                        a = n.parent
                        while True:
                            an = nodes[a]
                            if a == 0 or an.col != -1:
                                line = an.lineno
                                break
                            a = an.parent
                    if n.kind == "Arguments":
                        line = max(line, nodes[n.parent].lineno)
                    n.lineno = line
                stack.append((i, True))
                for c in reversed(n.children):
                    stack.append((c, False))
                continue
            if n.kind == "Module":
                if n.children:
                    n.block_end = nodes[n.children[-1]].block_end
                elif doc is not None:
                    n.block_end = nodes[doc].end_lineno or nodes[doc].lineno
                else:
                    n.block_end = n.lineno
            elif n.kind == "Arguments":
                g, flags = n.extra
                if g["posonly"]:
                    n.block_end = 1 if flags[0] else n.lineno
                elif g["kwonly"]:
                    n.block_end = 1 if flags[2] else n.lineno
                elif g["args"]:
                    n.block_end = 1 if flags[1] else n.lineno
                elif g["kwarg_ann"] is not None:
                    n.block_end = nodes[g["kwarg_ann"]].block_end
                elif g["vararg_ann"] is not None:
                    n.block_end = nodes[g["vararg_ann"]].block_end
                else:
                    n.block_end = n.lineno
            elif n.end_lineno:
                n.block_end = n.end_lineno
            elif n.children:
                n.block_end = nodes[n.children[-1]].block_end
            else:
                n.block_end = n.lineno

    def dump(self):
        out = []
        stack = [(0, 0)]
        while stack:
            i, depth = stack.pop()
            n = self.nodes[i]
            col = "-" if n.col < 0 else str(n.col)
            end_line = "-" if n.end_lineno == 0 else str(n.end_lineno)
            end_col = "-" if n.end_col < 0 else str(n.end_col)
            line = f"{'  ' * depth}{n.kind} {n.lineno}:{col}-{n.block_end}({end_line}):{end_col}"
            if n.fields:
                line += " " + n.fields
            out.append(line + "\n")
            for c in reversed(n.children):
                stack.append((c, depth + 1))
        return "".join(out)


def type_comment_text(comment):
    """The type text of a comment (bytes from its '#'), or None."""
    if not comment.startswith(b"#"):
        return None
    rest = comment[1:].lstrip(b" \t")
    if not rest.startswith(b"type:"):
        return None
    cand = rest[5:].lstrip(b" \t")
    if cand == b"ignore":
        return None
    if len(cand) > 6 and cand.startswith(b"ignore") and not cand[6:7].isalnum():
        return None
    return cand


def dump_source(source, name="mod", package=False):
    warnings.simplefilter("ignore")
    try:
        tree = ast.parse(source, type_comments=True)
        typed = True
    except SyntaxError:
        tree = ast.parse(source)
        typed = False
    ref = Ref(source)
    ref.module(tree, name, package, typed)
    return ref.dump()


def read_source(path):
    with tokenize.open(path) as f:
        return f.read()


def batch_entry(path):
    sys.setrecursionlimit(100000)
    try:
        return dump_source(read_source(path))
    except Exception as exc:  # noqa: BLE001 - reported to the caller
        return f"ERROR {type(exc).__name__}\n"


def main(argv):
    sys.setrecursionlimit(100000)
    if argv[1:] == ["--batch"]:
        paths = sys.stdin.read().splitlines()
        out = sys.stdout
        with multiprocessing.Pool() as pool:
            for path, text in zip(paths, pool.imap(batch_entry, paths, chunksize=4)):
                out.write(f"=== {path}\n")
                out.write(text)
        out.write("=== END\n")
        return 0
    for path in argv[1:]:
        sys.stdout.write(f"=== {path}\n")
        sys.stdout.write(dump_source(read_source(path)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
