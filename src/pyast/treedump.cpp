/*
 * Renders a tree as indented text for reading and comparing. dump_tree walks the nodes parent
 * first with a stack of its own and writes each one's indent, kind and positions, then asks
 * node_dump_line for the rest. That joins the fields kind_fields picks for the node's kind with
 * the names recorded for its scope, if it has one. Constants and import lists have their own
 * formatters, which the header also offers to other callers. Names are stored as atoms, so their
 * text has to come from the atom table of the same tree.
 */
#include "pyast/treedump.h"

#include "pyast/pyrepr.h"
#include "pyast/utf8.h"

namespace vexorin {

namespace {

// The count is taken before the cut, so a string of 25 code points prints as str:25: and the repr
// of its first 20. The vector is taken by value because it is shortened here.
std::string str_dump_text(std::vector<std::uint32_t> cps) {
    std::string out = "str:" + std::to_string(cps.size()) + ":";
    if (cps.size() > 20)
        cps.resize(20);
    return out + python_code_points_repr(cps);
}

std::string quoted_atom_list(const AtomTable& atoms, const std::vector<Atom>& names) {
    std::string out = "[";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i)
            out += ", ";
        out += "'" + std::string(atoms.text(names[i])) + "'";
    }
    return out + "]";
}

// Brings its own leading space, so callers append it directly and a missing docstring leaves no
// trace. It prints the node's id, not the text.
std::string doc_text(const OptNodeId& doc) {
    return doc ? " doc@" + std::to_string(*doc) : std::string();
}

// None is printed without quotes, which keeps an absent name apart from one spelled 'None'.
std::string opt_quoted(const AtomTable& atoms, const OptAtom& a) {
    return a ? "'" + std::string(atoms.text(*a)) + "'" : std::string("None");
}

// An empty result means the kind has nothing to show, and node_dump_line relies on that to place
// its spaces. Kinds that share a case are read through one record type, as AsyncFunctionDef is
// through FunctionDef, so a new label may join a case only if its nodes hold that record.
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
        return "name=" + std::string(atoms.text(f.name)) + doc_text(f.doc_node);
    }
    case K::ClassDef: {
        const auto& c = n.as<nodes::ClassDef>();
        return "name=" + std::string(atoms.text(c.name)) + doc_text(c.doc_node);
    }
    case K::AugAssign:
        return "op=" + std::string(aug_op_text(n.as<nodes::AugAssign>().op));
    case K::BinOp:
        return "op=" + std::string(op_text(n.as<nodes::BinOp>().op));
    case K::UnaryOp:
        return "op=" + std::string(op_text(n.as<nodes::UnaryOp>().op));
    case K::BoolOp:
        return "op=" + std::string(op_text(n.as<nodes::BoolOp>().op));
    case K::Import:
        return "names=" + format_import_names(atoms, n.as<nodes::Import>().names);
    case K::ImportFrom: {
        const auto& f = n.as<nodes::ImportFrom>();
        // An absent level prints as None and so stays distinct from a level of 0.
        return "from=" + std::string(atoms.text(f.modname)) + ":" +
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
            out.append(i ? ", '" : "'").append(op_text(ops[i].op)).append("'");
        return out + "]";
    }
    case K::Const:
        return "const=" + tree_const_text(n.as<nodes::Const>().value);
    case K::Attribute:
    case K::AssignAttr:
    case K::DelAttr:
        return "attr=" + std::string(atoms.text(n.as<nodes::Attribute>().attrname));
    case K::Name:
    case K::AssignName:
    case K::DelName:
        return "name=" + std::string(atoms.text(n.as<nodes::Name>().name));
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

// The text identifies a constant only roughly: complex values show just their type and bytes just
// their size, so different constants can print alike.
std::string tree_const_text(const ConstValue& value) {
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
        // Integers not held as 64 bits, and those of sixteen digits or more, all print as int:big:
        // 999999999999999 is written out, 1000000000000000 is not.
        if (!v || *v >= 1000000000000000LL || *v <= -1000000000000000LL)
            return "int:big";
        return "int:" + std::to_string(*v);
    }
    case ConstTag::Float:
        return "float:" + float_repr(std::get<double>(value.data));
    case ConstTag::Complex:
        return "complex";
    case ConstTag::Str: {
        // Decoded first so that the length and the cut count code points rather than bytes: "é"
        // counts as 1, not 2.
        std::vector<std::uint32_t> cps;
        append_code_points(cps, std::get<ConstValue::Str>(value.data).utf8);
        return str_dump_text(std::move(cps));
    }
    case ConstTag::StrCodePoints: {
        const auto& cps = std::get<ConstValue::StrCodePoints>(value.data).code_points;
        return str_dump_text(cps);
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
        out += "('" + std::string(atoms.text(names[i].name)) + "', " +
               opt_quoted(atoms, names[i].asname) + ")";
    }
    return out + "]";
}

std::string node_dump_line(const Tree& tree, NodeId id) {
    const Node& n = tree.node(id);
    std::string out = kind_fields(tree, n);
    if (auto scope = tree.scope_locals.find(id)) {
        // The space goes in only between two parts; dump_tree adds the one before the whole text.
        if (!out.empty())
            out += ' ';
        out += "locals=[";
        bool first = true;
        // Names come out in the order the scope's table yields them; nothing is sorted here.
        for (const auto& [atom, defs] : *scope) {
            if (!first)
                out += ',';
            first = false;
            out += tree.atoms.text(atom);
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
        // Copied out before the pop, because the slot is gone afterwards and the pushes below may
        // reuse or move it.
        auto [id, d] = stack.back();
        stack.pop_back();
        const Node& n = tree.node(id);
        out.append(static_cast<std::size_t>(d) * 2, ' ');
        out += node_kind_name(n.kind);
        out += ' ';
        const NodePosition at = tree.position(id);
        // The form is line:column-blockend(endline):endcolumn, as in 3:4-5(5):10. Negative columns
        // and a zero end line print as a dash. A zero block end does so only on an Unknown node
        // whose end line is zero too; elsewhere it shows as 0.
        out += std::to_string(at.lineno) + ":" + dash_or(at.col_offset, at.col_offset < 0) + "-" +
               dash_or(at.block_end_line, at.end_lineno == 0 && at.block_end_line == 0 &&
                                              n.kind == NodeKind::Unknown) +
               "(" + dash_or(at.end_lineno, at.end_lineno == 0) +
               "):" + dash_or(at.end_col_offset, at.end_col_offset < 0);
        std::string fields = node_dump_line(tree, id);
        if (!fields.empty()) {
            out += ' ';
            out += fields;
        }
        out += '\n';
        children.clear();
        node_children(tree, id, children);
        // Pushed last to first, so the first child is popped next and its whole subtree is written
        // before its sibling.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.emplace_back(*it, d + 1);
    }
}

} // namespace vexorin
