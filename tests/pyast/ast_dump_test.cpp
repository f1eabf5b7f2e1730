// The test-only printer (see ast_dump.h); it lives in a *_test.cpp file so that it is
// built into the pyast test binary.
#include "pyast/ast_dump.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "pyast/unicode.h"
#include "pyast/utf8.h"

namespace vexorin::testing {
namespace {

using namespace pyast;

// Indexed by the operator enum's integer value, so the entries must stand in the order of the
// enumerators. A swapped pair would print a wrong operator without any error. The names carry no
// parentheses; the callers append "()".
const char* const kBinOps[] = {"Add",    "Sub",    "Mult",  "MatMult", "Div",    "Mod",     "Pow",
                               "LShift", "RShift", "BitOr", "BitXor",  "BitAnd", "FloorDiv"};
const char* const kUnary[] = {"Invert", "Not", "UAdd", "USub"};
const char* const kCmp[] = {"Eq", "NotEq", "Lt", "LtE", "Gt", "GtE", "Is", "IsNot", "In", "NotIn"};
// Unlike the tables above, these entries already hold their parentheses, so callers append them as
// they are.
const char* const kCtx[] = {"Load()", "Store()", "Del()"};

void hex_escape(std::string& o, std::uint32_t cp) {
    char buf[16];
    if (cp < 0x100)
        std::snprintf(buf, sizeof buf, "\\x%02x", cp);
    else if (cp < 0x10000)
        std::snprintf(buf, sizeof buf, "\\u%04x", cp);
    else
        std::snprintf(buf, sizeof buf, "\\U%08x", cp);
    o += buf;
}

std::vector<std::uint32_t> code_points(std::string_view s) {
    std::vector<std::uint32_t> cps;
    append_code_points(cps, s);
    return cps;
}

// Follows Python's repr of a str. Single quotes are the default; double quotes are used only when
// the text holds a ' and no ", so it's becomes "it's" without a backslash. With both kinds
// present, single quotes stay and each ' inside is escaped.
std::string repr_str(const std::vector<std::uint32_t>& cps) {
    bool sq = std::find(cps.begin(), cps.end(), '\'') != cps.end();
    bool dq = std::find(cps.begin(), cps.end(), '"') != cps.end();
    char q = sq && !dq ? '"' : '\'';
    std::string o(1, q);
    for (auto c : cps) {
        if (c == static_cast<std::uint32_t>(q) || c == '\\') {
            o += '\\';
            o += static_cast<char>(c);
        } else if (c == '\t') {
            o += "\\t";
        } else if (c == '\n') {
            o += "\\n";
        } else if (c == '\r') {
            o += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            hex_escape(o, c);
        } else if (c < 0x7F) {
            o += static_cast<char>(c);
        } else if ((c >= 0xD800 && c <= 0xDFFF) || !unicode::is_printable(c)) {
            // Surrogates are escaped before append_utf8 can see them, as they have no valid UTF-8
            // form; other non-printable characters are escaped as Python does.
            hex_escape(o, c);
        } else {
            unicode::append_utf8(o, c);
        }
    }
    o += q;
    return o;
}

// Uses the same quote choice as repr_str, but each byte stands alone: apart from tab, newline and
// carriage return, whatever lies outside printable ASCII becomes \xNN, even where several bytes
// form one UTF-8 character. The two bytes of é print as \xc3\xa9.
std::string repr_bytes(std::string_view b) {
    bool sq = b.find('\'') != std::string_view::npos;
    bool dq = b.find('"') != std::string_view::npos;
    char q = sq && !dq ? '"' : '\'';
    std::string o = "b";
    o += q;
    // The unsigned type matters: as a signed char, a byte from 0x80 up would be negative and would
    // reach hex_escape widened to a huge number.
    for (unsigned char c : b) {
        if (c == q || c == '\\') {
            o += '\\';
            o += static_cast<char>(c);
        } else if (c == '\t') {
            o += "\\t";
        } else if (c == '\n') {
            o += "\\n";
        } else if (c == '\r') {
            o += "\\r";
        } else if (c < 0x20 || c >= 0x7F) {
            hex_escape(o, c);
        } else {
            o += static_cast<char>(c);
        }
    }
    o += q;
    return o;
}

// Python's repr of a float; `complex_part` drops the forced ".0" as complex repr does.
std::string repr_float(double v, bool complex_part) {
    // Infinity and NaN must leave here, because their text has no exponent for the parsing below
    // to find.
    if (std::isinf(v))
        return v > 0 ? "inf" : "-inf";
    if (std::isnan(v))
        return "nan";
    char buf[64];
    // Without a precision argument, to_chars gives the fewest digits that read back as the same
    // double, as Python's repr does. The layout is then rebuilt, since Python switches to an
    // exponent at its own thresholds.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string s(buf, r.ptr);
    // s: [-]d[.ddd]e[+-]XX
    bool neg = s[0] == '-';
    if (neg)
        s.erase(0, 1);
    auto e = s.find('e');
    int exp = std::stoi(s.substr(e + 1));
    // Gathers the significant digits without the point; together with exp they fix the value. For
    // 1.5 they are "15" with exp 0.
    std::string digits;
    for (char c : s.substr(0, e))
        if (c != '.')
            digits += c;
    std::string out;
    // Python writes positional notation for exponents from -4 to 15: 0.0001 has exp -4 and digits
    // "1", so three zeros go between "0." and the digit, while 0.00001 becomes 1e-05.
    if (exp >= -4 && exp < 16) {
        if (exp < 0) {
            out = "0." + std::string(static_cast<std::size_t>(-exp - 1), '0') + digits;
        } else if (static_cast<int>(digits.size()) <= exp + 1) {
            // All digits lie left of the point, so zeros fill up to the units place. 100.0 has
            // digits "1" and exp 2, gains two zeros and becomes 100.0, or 100 inside a complex
            // number. The branch condition keeps the subtraction from going below zero.
            out = digits + std::string(static_cast<std::size_t>(exp + 1 - digits.size()), '0');
            if (!complex_part)
                out += ".0";
        } else {
            out = digits.substr(0, static_cast<std::size_t>(exp + 1)) + "." +
                  digits.substr(static_cast<std::size_t>(exp + 1));
        }
    } else {
        out = digits.substr(0, 1);
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        char eb[16];
        // At least two exponent digits and an explicit sign, as in 1e+16 and 1e-05. The sign is
        // printed on its own, hence the absolute value.
        std::snprintf(eb, sizeof eb, "e%c%02d", exp < 0 ? '-' : '+', std::abs(exp));
        out += eb;
    }
    return neg ? "-" + out : out;
}

// Renders a constant as Python's repr would, by letting std::visit pick the overload for the type
// held in v.data. Bool has its own overload, so True does not print as 1.
std::string repr_const(const ConstValue& v) {
    struct V {
        std::string operator()(ConstValue::NoneT) const { return "None"; }
        std::string operator()(ConstValue::NotImplementedT) const { return "NotImplemented"; }
        std::string operator()(ConstValue::EllipsisT) const { return "Ellipsis"; }
        std::string operator()(bool b) const { return b ? "True" : "False"; }
        std::string operator()(std::int64_t i) const { return std::to_string(i); }
        std::string operator()(const ConstValue::BigInt& b) const { return b.digits; }
        std::string operator()(double d) const { return repr_float(d, false); }
        std::string operator()(const ConstValue::Complex& c) const {
            // Only the imaginary part is printed, so 2j comes out as 2j and not 2.0j.
            return repr_float(c.imag, true) + "j";
        }
        std::string operator()(const ConstValue::Str& s) const {
            return repr_str(code_points(s.utf8));
        }
        std::string operator()(const ConstValue::StrCodePoints& s) const {
            // Already decoded, so this form skips UTF-8 and can carry values UTF-8 cannot, such as
            // lone surrogates, which repr_str escapes.
            return repr_str(s.code_points);
        }
        std::string operator()(const ConstValue::Bytes& b) const { return repr_bytes(b.bytes); }
    };
    return std::visit(V{}, v.data);
}

// Walks the module from its top-level statements down and appends the text to one shared buffer,
// o_. Nodes refer to each other by Id into the module's arrays, with kNoId for an absent child.
// The *_data overloads write a node's name, opening parenthesis and fields but leave it open;
// stmt, expr and pattern then add the position and close it. The Module is held by reference and
// must outlive the Dumper.
class Dumper {
  public:
    explicit Dumper(const Module& m) : m_(m) {
        // starts_ holds the offset of each line's first byte, in rising order. The leading 0
        // covers the first line, so pos finds at least one entry for every offset. For "a\nbc" the
        // table is 0, 2.
        starts_.push_back(0);
        for (std::uint32_t i = 0; i < m.source.size(); ++i)
            if (m.source[i] == '\n')
                starts_.push_back(i + 1);
    }

    std::string run() {
        o_ += "Module(body=";
        stmts(m_.body);
        o_ += ", type_ignores=[])";
        // Moves the buffer out, so a Dumper is good for one run.
        return std::move(o_);
    }

  private:
    const Module& m_;
    std::vector<std::uint32_t> starts_;
    std::string o_;

    void pos(Span s) {
        auto line = [&](std::uint32_t off) {
            auto it = std::upper_bound(starts_.begin(), starts_.end(), off);
            return static_cast<std::uint32_t>(it - starts_.begin());
        };
        std::uint32_t l1 = line(s.start), l2 = line(s.end);
        o_ += ", lineno=" + std::to_string(l1) +
              ", col_offset=" + std::to_string(s.start - starts_[l1 - 1]) +
              ", end_lineno=" + std::to_string(l2) +
              ", end_col_offset=" + std::to_string(s.end - starts_[l2 - 1]);
    }
    void str(std::string_view s) { o_ += repr_str(code_points(s)); }
    // Writes a bracketed list and leaves each element to f, which gets the resolved Id and appends
    // to o_ itself. An empty range gives [].
    template <class F> void seq(Ids ids, F f) {
        o_ += '[';
        for (std::uint32_t i = 0; i < ids.count; ++i) {
            if (i)
                o_ += ", ";
            f(m_.at(ids, i));
        }
        o_ += ']';
    }
    void names(const std::vector<std::string_view>& v) {
        o_ += '[';
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i)
                o_ += ", ";
            str(v[i]);
        }
        o_ += ']';
    }
    void stmts(Ids ids) {
        seq(ids, [&](Id i) { stmt(i); });
    }
    void exprs(Ids ids) {
        seq(ids, [&](Id i) { expr_or_none(i); });
    }
    // For lists in which a hole has a meaning: a `**` entry in a dict has no key, and a
    // keyword-only argument may have no default. Both must print None to keep the list in step
    // with its partner.
    void expr_or_none(Id i) {
        if (i == kNoId)
            o_ += "None";
        else
            expr(i);
    }
    // Leaves out an absent field altogether, as ast.dump does for optional fields that are None.
    // The separator comes first, so as the first field of a node it yields "(, ", which fix_open
    // repairs.
    void opt(const char* field, Id i) {
        if (i == kNoId)
            return;
        o_ += ", ";
        o_ += field;
        o_ += '=';
        expr(i);
    }
    void type_params(Ids ids) {
        seq(ids, [&](Id i) {
            const TypeParam& t = m_.type_params[i];
            const char* k = t.kind == TypeParamKind::TypeVar     ? "TypeVar"
                            : t.kind == TypeParamKind::ParamSpec ? "ParamSpec"
                                                                 : "TypeVarTuple";
            o_ += k;
            o_ += "(name=";
            str(t.name);
            opt("bound", t.bound);
            pos(t.span);
            o_ += ')';
        });
    }
    void type_comment(bool has, std::string_view t) {
        if (!has)
            return;
        o_ += ", type_comment=";
        str(t);
    }
    void arg(Id i) {
        const Arg& a = m_.args[i];
        o_ += "arg(arg=";
        str(a.name);
        opt("annotation", a.annotation);
        type_comment(a.has_type_comment, a.type_comment);
        pos(a.span);
        o_ += ')';
    }
    // Fields follow CPython's order, in which vararg and kwarg stand between the lists and vanish
    // when absent. No position is written, because CPython's arguments node has none; the same
    // holds for comprehension, withitem and match_case.
    void arguments(Id i) {
        const Arguments& a = m_.arguments[i];
        o_ += "arguments(posonlyargs=";
        seq(a.posonlyargs, [&](Id x) { arg(x); });
        o_ += ", args=";
        seq(a.args, [&](Id x) { arg(x); });
        if (a.vararg != kNoId) {
            o_ += ", vararg=";
            arg(a.vararg);
        }
        o_ += ", kwonlyargs=";
        seq(a.kwonlyargs, [&](Id x) { arg(x); });
        o_ += ", kw_defaults=";
        exprs(a.kw_defaults);
        if (a.kwarg != kNoId) {
            o_ += ", kwarg=";
            arg(a.kwarg);
        }
        o_ += ", defaults=";
        exprs(a.defaults);
        o_ += ')';
    }
    void keywords(Ids ids) {
        seq(ids, [&](Id i) {
            const Keyword& k = m_.keywords[i];
            o_ += "keyword(";
            // A `**kwargs` argument in a call has no name, so the node starts at value. The comma
            // belongs to the optional part, which keeps the text well formed without fix_open.
            if (k.has_arg) {
                o_ += "arg=";
                str(k.arg);
                o_ += ", ";
            }
            o_ += "value=";
            expr(k.value);
            pos(k.span);
            o_ += ')';
        });
    }
    void comprehensions(Ids ids) {
        seq(ids, [&](Id i) {
            const Comprehension& c = m_.comprehensions[i];
            o_ += "comprehension(target=";
            expr(c.target);
            o_ += ", iter=";
            expr(c.iter);
            o_ += ", ifs=";
            exprs(c.ifs);
            o_ += c.is_async ? ", is_async=1)" : ", is_async=0)";
        });
    }

    // stmt, expr and pattern share this order of steps. mark notes where the node's text begins;
    // the position goes in before fix_open, since for a node without fields, such as Pass, the
    // position's own leading comma is the one to remove.
    void stmt(Id i) {
        const Stmt& s = m_.stmts[i];
        std::size_t mark = o_.size();
        std::visit([&](const auto& d) { stmt_data(d); }, s.data);
        pos(s.span);
        fix_open(mark);
        o_ += ')';
    }

    void stmt_data(const FunctionDef& f) {
        o_ += f.is_async ? "AsyncFunctionDef(name=" : "FunctionDef(name=";
        str(f.name);
        o_ += ", args=";
        arguments(f.args);
        o_ += ", body=";
        stmts(f.body);
        o_ += ", decorator_list=";
        exprs(f.decorator_list);
        opt("returns", f.returns);
        type_comment(f.has_type_comment, f.type_comment);
        o_ += ", type_params=";
        type_params(f.type_params);
    }
    void stmt_data(const ClassDef& c) {
        o_ += "ClassDef(name=";
        str(c.name);
        o_ += ", bases=";
        exprs(c.bases);
        o_ += ", keywords=";
        keywords(c.keywords);
        o_ += ", body=";
        stmts(c.body);
        o_ += ", decorator_list=";
        exprs(c.decorator_list);
        o_ += ", type_params=";
        type_params(c.type_params);
    }
    void stmt_data(const Return& r) {
        o_ += "Return(";
        if (r.value != kNoId) {
            o_ += "value=";
            expr(r.value);
        }
    }
    void stmt_data(const Delete& d) {
        o_ += "Delete(targets=";
        exprs(d.targets);
    }
    void stmt_data(const Assign& a) {
        o_ += "Assign(targets=";
        exprs(a.targets);
        o_ += ", value=";
        expr(a.value);
        type_comment(a.has_type_comment, a.type_comment);
    }
    void stmt_data(const TypeAlias& t) {
        o_ += "TypeAlias(name=";
        expr(t.name);
        o_ += ", type_params=";
        type_params(t.type_params);
        o_ += ", value=";
        expr(t.value);
    }
    void stmt_data(const AugAssign& a) {
        o_ += "AugAssign(target=";
        expr(a.target);
        o_ += ", op=";
        o_ += kBinOps[static_cast<int>(a.op)];
        o_ += "(), value=";
        expr(a.value);
    }
    void stmt_data(const AnnAssign& a) {
        o_ += "AnnAssign(target=";
        expr(a.target);
        o_ += ", annotation=";
        expr(a.annotation);
        opt("value", a.value);
        o_ += a.simple ? ", simple=1" : ", simple=0";
    }
    void stmt_data(const For& f) {
        o_ += f.is_async ? "AsyncFor(target=" : "For(target=";
        expr(f.target);
        o_ += ", iter=";
        expr(f.iter);
        o_ += ", body=";
        stmts(f.body);
        o_ += ", orelse=";
        stmts(f.orelse);
        type_comment(f.has_type_comment, f.type_comment);
    }
    void stmt_data(const While& w) {
        o_ += "While(test=";
        expr(w.test);
        o_ += ", body=";
        stmts(w.body);
        o_ += ", orelse=";
        stmts(w.orelse);
    }
    void stmt_data(const If& w) {
        o_ += "If(test=";
        expr(w.test);
        o_ += ", body=";
        stmts(w.body);
        o_ += ", orelse=";
        stmts(w.orelse);
    }
    void stmt_data(const With& w) {
        o_ += w.is_async ? "AsyncWith(items=" : "With(items=";
        seq(w.items, [&](Id i) {
            const WithItem& it = m_.withitems[i];
            o_ += "withitem(context_expr=";
            expr(it.context_expr);
            opt("optional_vars", it.optional_vars);
            o_ += ')';
        });
        o_ += ", body=";
        stmts(w.body);
        type_comment(w.has_type_comment, w.type_comment);
    }
    void stmt_data(const Match& mt) {
        o_ += "Match(subject=";
        expr(mt.subject);
        o_ += ", cases=";
        seq(mt.cases, [&](Id i) {
            const MatchCase& c = m_.match_cases[i];
            o_ += "match_case(pattern=";
            pattern(c.pattern);
            opt("guard", c.guard);
            o_ += ", body=";
            stmts(c.body);
            o_ += ')';
        });
    }
    void stmt_data(const Raise& r) {
        o_ += "Raise(";
        if (r.exc != kNoId) {
            o_ += "exc=";
            expr(r.exc);
        }
        if (r.cause != kNoId) {
            o_ += ", cause=";
            expr(r.cause);
        }
    }
    void stmt_data(const Try& t) {
        o_ += t.is_star ? "TryStar(body=" : "Try(body=";
        stmts(t.body);
        o_ += ", handlers=";
        seq(t.handlers, [&](Id i) {
            const ExceptHandler& h = m_.handlers[i];
            o_ += "ExceptHandler(";
            // A bare `except:` has neither type nor name. Each optional field brings its trailing
            // comma, because body always follows.
            if (h.type != kNoId) {
                o_ += "type=";
                expr(h.type);
                o_ += ", ";
            }
            if (h.has_name) {
                o_ += "name=";
                str(h.name);
                o_ += ", ";
            }
            o_ += "body=";
            stmts(h.body);
            pos(h.span);
            o_ += ')';
        });
        o_ += ", orelse=";
        stmts(t.orelse);
        o_ += ", finalbody=";
        stmts(t.finalbody);
    }
    void stmt_data(const Assert& a) {
        o_ += "Assert(test=";
        expr(a.test);
        opt("msg", a.msg);
    }
    void aliases(Ids ids) {
        seq(ids, [&](Id i) {
            const Alias& a = m_.aliases[i];
            o_ += "alias(name=";
            str(a.name);
            if (a.has_asname) {
                o_ += ", asname=";
                str(a.asname);
            }
            pos(a.span);
            o_ += ')';
        });
    }
    void stmt_data(const Import& im) {
        o_ += "Import(names=";
        aliases(im.names);
    }
    void stmt_data(const ImportFrom& im) {
        o_ += "ImportFrom(";
        // `from . import x` has no module: the field is left out and level=1 carries the dot.
        if (im.has_module) {
            o_ += "module=";
            str(im.module);
            o_ += ", ";
        }
        o_ += "names=";
        aliases(im.names);
        o_ += ", level=" + std::to_string(im.level);
    }
    void stmt_data(const Global& g) {
        o_ += "Global(names=";
        names(g.names);
    }
    void stmt_data(const Nonlocal& g) {
        o_ += "Nonlocal(names=";
        names(g.names);
    }
    void stmt_data(const ExprStmt& e) {
        o_ += "Expr(value=";
        expr(e.value);
    }
    void stmt_data(const Pass&) { o_ += "Pass("; }
    void stmt_data(const Break&) { o_ += "Break("; }
    void stmt_data(const Continue&) { o_ += "Continue("; }

    void expr(Id i) {
        const Expr& e = m_.exprs[i];
        std::size_t mark = o_.size();
        std::visit([&](const auto& d) { expr_data(d); }, e.data);
        pos(e.span);
        fix_open(mark);
        o_ += ')';
    }
    // Removes the comma left directly after a node's opening parenthesis when its first fields
    // were absent. The node's text starts at mark with its name, so the first '(' from there is
    // its own, and a match counts only at that spot. Thus "Slice(, upper=" becomes "Slice(upper=",
    // while a string constant holding "(, " stays as it is. Erasing only shortens the tail, so
    // marks of enclosing nodes stay valid.
    void fix_open(std::size_t mark) {
        auto k = o_.find("(, ", mark);
        if (k != std::string::npos && o_.find('(', mark) == k)
            o_.erase(k + 1, 2);
    }

    void expr_data(const BoolOp& b) {
        o_ += b.op == BoolOpKind::And ? "BoolOp(op=And(), values=" : "BoolOp(op=Or(), values=";
        exprs(b.values);
    }
    void expr_data(const NamedExpr& n) {
        o_ += "NamedExpr(target=";
        expr(n.target);
        o_ += ", value=";
        expr(n.value);
    }
    void expr_data(const BinOp& b) {
        o_ += "BinOp(left=";
        expr(b.left);
        o_ += ", op=";
        o_ += kBinOps[static_cast<int>(b.op)];
        o_ += "(), right=";
        expr(b.right);
    }
    void expr_data(const UnaryOp& u) {
        o_ += "UnaryOp(op=";
        o_ += kUnary[static_cast<int>(u.op)];
        o_ += "(), operand=";
        expr(u.operand);
    }
    void expr_data(const Lambda& l) {
        o_ += "Lambda(args=";
        arguments(l.args);
        o_ += ", body=";
        expr(l.body);
    }
    void expr_data(const IfExp& x) {
        o_ += "IfExp(test=";
        expr(x.test);
        o_ += ", body=";
        expr(x.body);
        o_ += ", orelse=";
        expr(x.orelse);
    }
    void expr_data(const Dict& d) {
        o_ += "Dict(keys=";
        exprs(d.keys);
        o_ += ", values=";
        exprs(d.values);
    }
    void expr_data(const Set& s) {
        o_ += "Set(elts=";
        exprs(s.elts);
    }
    void expr_data(const ListComp& c) {
        o_ += "ListComp(elt=";
        expr(c.elt);
        o_ += ", generators=";
        comprehensions(c.generators);
    }
    void expr_data(const SetComp& c) {
        o_ += "SetComp(elt=";
        expr(c.elt);
        o_ += ", generators=";
        comprehensions(c.generators);
    }
    void expr_data(const DictComp& c) {
        o_ += "DictComp(key=";
        expr(c.key);
        o_ += ", value=";
        expr(c.value);
        o_ += ", generators=";
        comprehensions(c.generators);
    }
    void expr_data(const GeneratorExp& c) {
        o_ += "GeneratorExp(elt=";
        expr(c.elt);
        o_ += ", generators=";
        comprehensions(c.generators);
    }
    void expr_data(const Await& a) {
        o_ += "Await(value=";
        expr(a.value);
    }
    void expr_data(const Yield& y) {
        o_ += "Yield(";
        if (y.value != kNoId) {
            o_ += "value=";
            expr(y.value);
        }
    }
    void expr_data(const YieldFrom& y) {
        o_ += "YieldFrom(value=";
        expr(y.value);
    }
    void expr_data(const Compare& c) {
        o_ += "Compare(left=";
        expr(c.left);
        o_ += ", ops=[";
        // Operators are bare enum values rather than nodes, so they bypass exprs. A chain a < b <=
        // c prints the ops Lt and LtE and the comparators b and c.
        for (std::size_t k = 0; k < c.ops.size(); ++k) {
            if (k)
                o_ += ", ";
            o_ += kCmp[static_cast<int>(c.ops[k])];
            o_ += "()";
        }
        o_ += "], comparators=";
        exprs(c.comparators);
    }
    void expr_data(const Call& c) {
        o_ += "Call(func=";
        expr(c.func);
        o_ += ", args=";
        exprs(c.args);
        o_ += ", keywords=";
        keywords(c.keywords);
    }
    void expr_data(const FormattedValue& f) {
        o_ += "FormattedValue(value=";
        expr(f.value);
        // Printed as the stored number. CPython's tree uses -1 for no conversion and the character
        // code otherwise, so `!r` is 114.
        o_ += ", conversion=" + std::to_string(f.conversion);
        opt("format_spec", f.format_spec);
    }
    void expr_data(const JoinedStr& j) {
        o_ += "JoinedStr(values=";
        exprs(j.values);
    }
    void expr_data(const Constant& c) {
        o_ += "Constant(value=";
        o_ += repr_const(c.value);
        // Written only for a literal with the u prefix; otherwise kind is None and ast.dump leaves
        // it out.
        if (c.u_kind)
            o_ += ", kind='u'";
    }
    void expr_data(const Attribute& a) {
        o_ += "Attribute(value=";
        expr(a.value);
        o_ += ", attr=";
        str(a.attr);
        o_ += ", ctx=";
        o_ += kCtx[static_cast<int>(a.ctx)];
    }
    void expr_data(const Subscript& s) {
        o_ += "Subscript(value=";
        expr(s.value);
        o_ += ", slice=";
        expr(s.slice);
        o_ += ", ctx=";
        o_ += kCtx[static_cast<int>(s.ctx)];
    }
    void expr_data(const Starred& s) {
        o_ += "Starred(value=";
        expr(s.value);
        o_ += ", ctx=";
        o_ += kCtx[static_cast<int>(s.ctx)];
    }
    void expr_data(const Name& n) {
        o_ += "Name(id=";
        str(n.id);
        o_ += ", ctx=";
        o_ += kCtx[static_cast<int>(n.ctx)];
    }
    void expr_data(const List& l) {
        o_ += "List(elts=";
        exprs(l.elts);
        o_ += ", ctx=";
        o_ += kCtx[static_cast<int>(l.ctx)];
    }
    void expr_data(const Tuple& l) {
        o_ += "Tuple(elts=";
        exprs(l.elts);
        o_ += ", ctx=";
        o_ += kCtx[static_cast<int>(l.ctx)];
    }
    void expr_data(const Slice& s) {
        o_ += "Slice(";
        // Any of the three may be missing, so whichever comes first starts with a stray comma.
        // `a[:2]` builds "Slice(, upper=" and `a[:]` goes straight to the position; fix_open in
        // expr mends both.
        opt("lower", s.lower);
        opt("upper", s.upper);
        opt("step", s.step);
    }

    void pattern(Id i) {
        const Pattern& p = m_.patterns[i];
        std::size_t mark = o_.size();
        std::visit([&](const auto& d) { pattern_data(d); }, p.data);
        pos(p.span);
        fix_open(mark);
        o_ += ')';
    }
    void patterns(Ids ids) {
        seq(ids, [&](Id i) { pattern(i); });
    }
    void pattern_data(const MatchValue& v) {
        o_ += "MatchValue(value=";
        expr(v.value);
    }
    void pattern_data(const MatchSingleton& v) {
        o_ += "MatchSingleton(value=" + repr_const(v.value);
    }
    void pattern_data(const MatchSequence& v) {
        o_ += "MatchSequence(patterns=";
        patterns(v.patterns);
    }
    void pattern_data(const MatchMapping& v) {
        o_ += "MatchMapping(keys=";
        exprs(v.keys);
        o_ += ", patterns=";
        patterns(v.patterns);
        if (v.has_rest) {
            o_ += ", rest=";
            str(v.rest);
        }
    }
    void pattern_data(const MatchClass& v) {
        o_ += "MatchClass(cls=";
        expr(v.cls);
        o_ += ", patterns=";
        patterns(v.patterns);
        o_ += ", kwd_attrs=";
        // kwd_attrs are plain strings that pair by index with kwd_patterns: `P(x=0)` gives ['x']
        // and one MatchValue.
        names(v.kwd_attrs);
        o_ += ", kwd_patterns=";
        patterns(v.kwd_patterns);
    }
    void pattern_data(const MatchStar& v) {
        o_ += "MatchStar(";
        if (v.has_name) {
            o_ += "name=";
            str(v.name);
        }
    }
    void pattern_data(const MatchAs& v) {
        o_ += "MatchAs(";
        if (v.pattern != kNoId) {
            o_ += "pattern=";
            pattern(v.pattern);
        }
        if (v.has_name) {
            // The comma is right after a pattern, as in `case [a] as b`. For a lone capture, `case
            // x`, it follows the parenthesis and fix_open removes it; the wildcard `_` has neither
            // field.
            o_ += ", name=";
            str(v.name);
        }
    }
    void pattern_data(const MatchOr& v) {
        o_ += "MatchOr(patterns=";
        patterns(v.patterns);
    }
};

} // namespace

std::string dump_module(const pyast::Module& m) {
    return Dumper(m).run();
}

} // namespace vexorin::testing
