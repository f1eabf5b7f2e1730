#include "pyast/treedump.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "pyast/unicode.h"

namespace vexorin {

namespace {

// Python's repr() of a float: the shortest round-tripping digits, in fixed notation for
// decimal exponents -4..15, else in scientific notation with a signed two-digit exponent.
std::string python_float_repr(double v) {
    if (std::isnan(v))
        return "nan";
    if (std::isinf(v))
        return v < 0 ? "-inf" : "inf";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    std::string sign;
    if (sci[0] == '-') {
        sign = "-";
        sci.erase(0, 1);
    }
    auto e = sci.find('e');
    std::string digits = sci.substr(0, e);
    int exp = std::stoi(sci.substr(e + 1));
    if (digits.size() > 1)
        digits.erase(1, 1); // the '.'
    std::string out = sign;
    if (exp >= -4 && exp < 16) {
        if (exp < 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-exp - 1), '0');
            out += digits;
        } else if (static_cast<std::size_t>(exp) + 1 >= digits.size()) {
            out +=
                digits + std::string(static_cast<std::size_t>(exp) + 1 - digits.size(), '0') + ".0";
        } else {
            out.append(digits, 0, static_cast<std::size_t>(exp) + 1);
            out += '.';
            out.append(digits, static_cast<std::size_t>(exp) + 1, std::string::npos);
        }
        return out;
    }
    out += digits.substr(0, 1);
    if (digits.size() > 1) {
        out += '.';
        out.append(digits, 1, std::string::npos);
    }
    char ebuf[16];
    std::snprintf(ebuf, sizeof ebuf, "e%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
    return out + ebuf;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::vector<char32_t> decode_utf8(std::string_view s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < len && i + k < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += static_cast<std::size_t>(len);
    }
    return out;
}

// Python's repr() of a str given as code points.
std::string python_repr_code_points(const std::vector<char32_t>& cps) {
    bool has_single = false, has_double = false;
    for (char32_t c : cps) {
        has_single |= c == '\'';
        has_double |= c == '"';
    }
    char quote = has_single && !has_double ? '"' : '\'';
    std::string out(1, quote);
    char buf[16];
    for (char32_t c : cps) {
        if (c == static_cast<char32_t>(quote) || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(c));
            out += buf;
        } else if (c < 0x7F) {
            out += static_cast<char>(c);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
            out += buf;
        } else if (unicode::is_printable(c)) {
            append_utf8(out, c);
        } else if (c < 0x100) {
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(c));
            out += buf;
        } else if (c < 0x10000) {
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
            out += buf;
        } else {
            std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(c));
            out += buf;
        }
    }
    out += quote;
    return out;
}

std::string str_dump_text(std::vector<char32_t> cps) {
    std::string out = "str:" + std::to_string(cps.size()) + ":";
    if (cps.size() > 20)
        cps.resize(20);
    return out + python_repr_code_points(cps);
}

std::string quoted_atom_list(const AtomTable& atoms, const std::vector<Atom>& names) {
    std::string out = "[";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i)
            out += ", ";
        out += "'" + atoms.texts.at(names[i]) + "'";
    }
    return out + "]";
}

std::string doc_text(const OptNodeId& doc) {
    return doc ? " doc@" + std::to_string(*doc) : std::string();
}

std::string opt_quoted(const AtomTable& atoms, const OptAtom& a) {
    return a ? "'" + atoms.texts.at(*a) + "'" : std::string("None");
}

std::string kind_fields(const Tree& tree, const Node& n) {
    using K = NodeKind;
    const AtomTable& atoms = tree.atoms;
    switch (n.kind) {
    case K::Module: {
        const auto& m = n.as<nodes::Module>();
        return "name=" + m.name + " package=" + (m.package ? "True" : "False") +
               doc_text(m.doc_node);
    }
    case K::FunctionDef:
    case K::AsyncFunctionDef: {
        const auto& f = n.as<nodes::FunctionDef>();
        return "name=" + atoms.texts.at(f.name) + doc_text(f.doc_node);
    }
    case K::ClassDef: {
        const auto& c = n.as<nodes::ClassDef>();
        return "name=" + atoms.texts.at(c.name) + doc_text(c.doc_node);
    }
    case K::AugAssign:
        return "op=" + n.as<nodes::AugAssign>().op;
    case K::BinOp:
        return "op=" + n.as<nodes::BinOp>().op;
    case K::UnaryOp:
        return "op=" + n.as<nodes::UnaryOp>().op;
    case K::BoolOp:
        return "op=" + n.as<nodes::BoolOp>().op;
    case K::Import:
        return "names=" + format_import_names(atoms, n.as<nodes::Import>().names);
    case K::ImportFrom: {
        const auto& f = n.as<nodes::ImportFrom>();
        return "from=" + atoms.texts.at(f.modname) + ":" +
               (f.level ? std::to_string(*f.level) : std::string("None")) + ":" +
               format_import_names(atoms, f.names);
    }
    case K::Global:
    case K::Nonlocal:
        return "names=" + quoted_atom_list(atoms, n.as<nodes::Names>().names);
    case K::Compare: {
        std::string out = "ops=[";
        const auto& ops = n.as<nodes::Compare>().ops;
        for (std::size_t i = 0; i < ops.size(); ++i)
            out += (i ? ", '" : "'") + ops[i].op + "'";
        return out + "]";
    }
    case K::Const:
        return "const=" + const_dump_text(n.as<nodes::Const>().value);
    case K::Attribute:
    case K::AssignAttr:
    case K::DelAttr:
        return "attr=" + atoms.texts.at(n.as<nodes::Attribute>().attrname);
    case K::Name:
    case K::AssignName:
    case K::DelName:
        return "name=" + atoms.texts.at(n.as<nodes::Name>().name);
    case K::Arguments: {
        const auto& a = n.as<nodes::Arguments>();
        return "vararg=" + opt_quoted(atoms, a.vararg) + " kwarg=" + opt_quoted(atoms, a.kwarg);
    }
    case K::Keyword:
        return "arg=" + opt_quoted(atoms, n.as<nodes::Keyword>().arg);
    default:
        return {};
    }
}

std::string dash_or(std::int64_t v, bool dash) {
    return dash ? "-" : std::to_string(v);
}

} // namespace

std::string const_dump_text(const ConstValue& value) {
    switch (value.tag()) {
    case ConstTag::None:
        return "NoneType";
    case ConstTag::NotImplemented:
        return "NotImplementedType";
    case ConstTag::Ellipsis:
        return "ellipsis";
    case ConstTag::Bool:
        return std::string("bool:") + (std::get<bool>(value.data) ? "True" : "False");
    case ConstTag::Int: {
        const auto* v = std::get_if<std::int64_t>(&value.data);
        if (!v || *v >= 1000000000000000LL || *v <= -1000000000000000LL)
            return "int:big";
        return "int:" + std::to_string(*v);
    }
    case ConstTag::Float:
        return "float:" + python_float_repr(std::get<double>(value.data));
    case ConstTag::Complex:
        return "complex";
    case ConstTag::Str:
        return str_dump_text(decode_utf8(std::get<ConstValue::Str>(value.data).utf8));
    case ConstTag::StrCodePoints: {
        const auto& cps = std::get<ConstValue::StrCodePoints>(value.data).code_points;
        return str_dump_text(std::vector<char32_t>(cps.begin(), cps.end()));
    }
    case ConstTag::Bytes:
        return "bytes:" + std::to_string(std::get<ConstValue::Bytes>(value.data).bytes.size());
    }
    return {};
}

std::string format_import_names(const AtomTable& atoms, const std::vector<nodes::Alias>& names) {
    std::string out = "[";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i)
            out += ", ";
        out +=
            "('" + atoms.texts.at(names[i].name) + "', " + opt_quoted(atoms, names[i].asname) + ")";
    }
    return out + "]";
}

std::string node_dump_line(const Tree& tree, NodeId id) {
    const Node& n = tree.node(id);
    std::string out = kind_fields(tree, n);
    auto scope = tree.scope_locals.find(id);
    if (scope != tree.scope_locals.end()) {
        if (!out.empty())
            out += ' ';
        out += "locals=[";
        bool first = true;
        for (const auto& [atom, defs] : scope->second) {
            if (!first)
                out += ',';
            first = false;
            out += tree.atoms.texts.at(atom);
        }
        out += ']';
    }
    return out;
}

void dump_tree(const Tree& tree, NodeId root, int depth, std::string& out) {
    // An explicit stack: trees as deep as the parser accepts must not exhaust the thread's.
    std::vector<std::pair<NodeId, int>> stack{{root, depth}};
    std::vector<NodeId> children;
    while (!stack.empty()) {
        auto [id, d] = stack.back();
        stack.pop_back();
        const Node& n = tree.node(id);
        out.append(static_cast<std::size_t>(d) * 2, ' ');
        out += node_kind_name(n.kind);
        out += ' ';
        out += std::to_string(n.lineno) + ":" + dash_or(n.col_offset, n.col_offset < 0) + "-" +
               dash_or(n.block_end_line,
                       n.end_lineno == 0 && n.block_end_line == 0 && n.kind == NodeKind::Unknown) +
               "(" + dash_or(n.end_lineno, n.end_lineno == 0) +
               "):" + dash_or(n.end_col_offset, n.end_col_offset < 0);
        std::string fields = node_dump_line(tree, id);
        if (!fields.empty()) {
            out += ' ';
            out += fields;
        }
        out += '\n';
        children.clear();
        node_children(tree, id, children);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.emplace_back(*it, d + 1);
    }
}

} // namespace vexorin
