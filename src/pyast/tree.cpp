#include "pyast/tree.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

namespace vexorin {

namespace {

constexpr std::array<std::string_view, kNodeKindCount> kKindNames = {
    "Module",
    "FunctionDef",
    "AsyncFunctionDef",
    "ClassDef",
    "Return",
    "Delete",
    "Assign",
    "AugAssign",
    "AnnAssign",
    "TypeAlias",
    "For",
    "AsyncFor",
    "While",
    "If",
    "With",
    "AsyncWith",
    "Match",
    "Raise",
    "Try",
    "TryStar",
    "Assert",
    "Import",
    "ImportFrom",
    "Global",
    "Nonlocal",
    "Expr",
    "Pass",
    "Break",
    "Continue",
    "MatchCase",
    "MatchValue",
    "MatchSingleton",
    "MatchSequence",
    "MatchMapping",
    "MatchClass",
    "MatchStar",
    "MatchAs",
    "MatchOr",
    "BoolOp",
    "NamedExpr",
    "BinOp",
    "UnaryOp",
    "Lambda",
    "IfExp",
    "Dict",
    "Set",
    "ListComp",
    "SetComp",
    "DictComp",
    "GeneratorExp",
    "Await",
    "Yield",
    "YieldFrom",
    "Compare",
    "Call",
    "FormattedValue",
    "JoinedStr",
    "Const",
    "Starred",
    "Attribute",
    "Subscript",
    "Name",
    "AssignName",
    "DelName",
    "List",
    "Tuple",
    "Slice",
    "Comprehension",
    "ExceptHandler",
    "Arguments",
    "Keyword",
    "Decorators",
    "AssignAttr",
    "DelAttr",
    "DictUnpack",
    "TypeVar",
    "ParamSpec",
    "TypeVarTuple",
    "EmptyNode",
    "Unknown",
};

void append(std::vector<NodeId>& out, const IdList& list) {
    out.insert(out.end(), list.begin(), list.end());
}
void append(std::vector<NodeId>& out, const OptNodeId& id) {
    if (id)
        out.push_back(*id);
}
void append(std::vector<NodeId>& out, const OptIdList& list) {
    for (const auto& id : list)
        append(out, id);
}

void arguments_children(const nodes::Arguments& a, std::vector<NodeId>& out) {
    append(out, a.posonlyargs);
    append(out, a.posonly_annotations);
    append(out, a.args);
    append(out, a.defaults);
    append(out, a.kwonlyargs);
    append(out, a.kw_defaults);
    append(out, a.arg_annotations);
    append(out, a.vararg_annotation);
    append(out, a.kwarg_annotation);
    append(out, a.kwonly_annotations);
}

} // namespace

void NodeTable::set_wide(PackedPosition& slot, const NodePosition& position) {
    if (slot.wide()) {
        wide_[slot.ends] = position;
        return;
    }
    slot.line_col = PackedPosition::kWide;
    slot.ends = static_cast<std::uint32_t>(wide_.size());
    wide_.push_back(position);
}

std::string_view node_kind_name(NodeKind kind) {
    return kKindNames.at(static_cast<std::size_t>(kind));
}

namespace {

std::size_t atom_hash(std::string_view text) {
    return std::hash<std::string_view>{}(text);
}

} // namespace

// The slot that holds the text's atom, or the free slot where it would go.
std::size_t AtomTable::slot_of(std::string_view text, std::size_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Atom a = slots_[i];
        if (a == kFreeSlot || this->text(a) == text)
            return i;
    }
}

// Sizes the index for `count` atoms and files every text in it again, in atom order.
void AtomTable::rebuild_slots(std::size_t count) {
    std::size_t size = 16;
    while (size < 2 * count)
        size *= 2;
    slots_.assign(size, kFreeSlot);
    for (Atom a = 0; a < ends_.size(); ++a) {
        const std::string_view t = text(a);
        slots_[slot_of(t, atom_hash(t))] = a;
    }
}

void AtomTable::append(std::string_view text) {
    // The ends are 32-bit: a tree's identifiers never come near 4 GiB, as no source
    // file the reader accepts does.
    if (chars_.size() + text.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("identifier table over 4 GiB");
    const bool inside = !chars_.empty() && text.data() >= chars_.data() &&
                        text.data() < chars_.data() + chars_.size();
    if (inside) // a view of an atom of this table: growth may move it
        chars_.append(std::string(text));
    else
        chars_.append(text);
    ends_.push_back(static_cast<std::uint32_t>(chars_.size()));
}

void AtomTable::shrink_to_fit() {
    chars_.shrink_to_fit();
    ends_.shrink_to_fit();
}

std::size_t AtomTable::slot_with_room(std::string_view text) {
    if (2 * (size() + 1) > slots_.size())
        rebuild_slots(size() + 1);
    return slot_of(text, atom_hash(text));
}

Atom intern_atom(AtomTable& table, std::string_view text) {
    const std::size_t slot = table.slot_with_room(text);
    if (table.slots_[slot] != AtomTable::kFreeSlot)
        return table.slots_[slot];
    const auto atom = static_cast<Atom>(table.size());
    table.append(text);
    table.slots_[slot] = atom;
    return atom;
}

std::string_view AtomTable::shared_text(Atom atom) const {
    const auto it = std::lower_bound(shared_.begin(), shared_.end(), atom,
                                     [](const SharedAtom& s, Atom a) { return s.atom < a; });
    if (it == shared_.end() || it->atom != atom)
        return {}; // an empty identifier
    return it->text.text;
}

Atom intern_shared_atom(AtomTable& table, const SharedText& text) {
    // Below this a copy costs less than the owner's handle it would save.
    constexpr std::size_t kShareFrom = 4096;
    if (!text.owner || text.text.size() < kShareFrom)
        return intern_atom(table, text.text);
    const std::size_t slot = table.slot_with_room(text.text);
    if (table.slots_[slot] != AtomTable::kFreeSlot)
        return table.slots_[slot];
    const auto atom = static_cast<Atom>(table.size());
    table.ends_.push_back(static_cast<std::uint32_t>(table.chars_.size()));
    table.shared_.push_back({atom, text});
    table.slots_[slot] = atom;
    return atom;
}

OptAtom find_atom(const AtomTable& table, std::string_view text) {
    if (table.slots_.empty())
        return std::nullopt;
    const Atom a = table.slots_[table.slot_of(text, atom_hash(text))];
    if (a == AtomTable::kFreeSlot)
        return std::nullopt;
    return a;
}

AtomTable atom_table_from_strings(std::vector<std::string> texts) {
    AtomTable table;
    std::size_t chars = 0;
    for (const std::string& t : texts)
        chars += t.size();
    table.chars_.reserve(chars);
    table.ends_.reserve(texts.size());
    for (const std::string& t : texts)
        table.append(t);
    table.rebuild_slots(table.size());
    return table;
}

ScopeLocals::ScopeLocals(const ScopeMaps& maps) {
    std::vector<NodeId> ids;
    ids.reserve(maps.size());
    std::size_t names = 0, defs = 0;
    for (const auto& [scope, map] : maps) {
        ids.push_back(scope);
        names += map.size();
        for (const auto& [name, list] : map)
            defs += list.size();
    }
    std::sort(ids.begin(), ids.end());
    scopes_.reserve(ids.size());
    names_.reserve(names);
    defs_.reserve(defs);
    for (NodeId scope : ids) {
        const ScopeMap& map = maps.find(scope)->second;
        scopes_.push_back({scope, static_cast<std::uint32_t>(names_.size()),
                           static_cast<std::uint32_t>(map.size())});
        for (const auto& [name, list] : map) {
            names_.push_back({name, static_cast<std::uint32_t>(defs_.size()),
                              static_cast<std::uint32_t>(list.size())});
            defs_.insert(defs_.end(), list.begin(), list.end());
        }
    }
}

std::optional<ScopeLocals::Names> ScopeLocals::find(NodeId scope) const {
    auto it = std::lower_bound(scopes_.begin(), scopes_.end(), scope,
                               [](const ScopeRow& row, NodeId id) { return row.scope < id; });
    if (it == scopes_.end() || it->scope != scope)
        return std::nullopt;
    return scope_entry(*it).names;
}

// Scopes bind a handful of names but for the module's: a scan beats a second index.
std::optional<ScopeBinding> ScopeLocals::Names::find(Atom name) const {
    for (const NameRow* row = first_; row != first_ + count_; ++row)
        if (row->name == name)
            return table_->binding(*row);
    return std::nullopt;
}

std::string atom_text(const Tree& tree, Atom atom) {
    return std::string(tree.atoms.text(atom));
}

std::string_view tree_node_kind_name(const Tree& tree, NodeId id) {
    return node_kind_name(tree.node(id).kind);
}

NodeId statement_of(const Tree& tree, NodeId id) {
    for (;;) {
        const Node& n = tree.node(id);
        if (is_statement_kind(n.kind) || n.kind == NodeKind::ExceptHandler || n.parent == id)
            return id;
        id = n.parent;
    }
}

NodeId scope_of(const Tree& tree, NodeId id) {
    for (;;) {
        const Node& n = tree.node(id);
        if (!is_comprehension_scope_kind(n.kind) && tree.scope_locals.contains(id))
            return id;
        if (n.parent == id)
            return id;
        id = n.parent;
    }
}

void node_children(const Tree& tree, NodeId id, std::vector<NodeId>& out) {
    using K = NodeKind;
    const Node& n = tree.node(id);
    switch (n.kind) {
    case K::Module:
        append(out, n.as<nodes::Module>().body);
        break;
    case K::FunctionDef:
    case K::AsyncFunctionDef: {
        const auto& f = n.as<nodes::FunctionDef>();
        append(out, f.decorators);
        out.push_back(f.args);
        append(out, f.returns);
        append(out, f.type_params);
        append(out, f.body);
        break;
    }
    case K::ClassDef: {
        const auto& c = n.as<nodes::ClassDef>();
        append(out, c.decorators);
        append(out, c.bases);
        append(out, c.keywords);
        append(out, c.type_params);
        append(out, c.body);
        break;
    }
    case K::Return:
    case K::Yield:
        append(out, n.as<nodes::OptValue>().value);
        break;
    case K::MatchStar:
        append(out, n.as<nodes::MatchStar>().name);
        break;
    case K::Delete:
        append(out, n.as<nodes::Delete>().targets);
        break;
    case K::Assign: {
        const auto& a = n.as<nodes::Assign>();
        append(out, a.targets);
        out.push_back(a.value);
        break;
    }
    case K::AugAssign: {
        const auto& a = n.as<nodes::AugAssign>();
        out.push_back(a.target);
        out.push_back(a.value);
        break;
    }
    case K::AnnAssign: {
        const auto& a = n.as<nodes::AnnAssign>();
        out.push_back(a.target);
        out.push_back(a.annotation);
        append(out, a.value);
        break;
    }
    case K::TypeAlias: {
        const auto& a = n.as<nodes::TypeAlias>();
        out.push_back(a.name);
        append(out, a.type_params);
        out.push_back(a.value);
        break;
    }
    case K::For:
    case K::AsyncFor: {
        const auto& f = n.as<nodes::For>();
        out.push_back(f.target);
        out.push_back(f.iter);
        append(out, f.body);
        append(out, f.orelse);
        break;
    }
    case K::While:
    case K::If: {
        const auto& b = n.as<nodes::Branch>();
        out.push_back(b.test);
        append(out, b.body);
        append(out, b.orelse);
        break;
    }
    case K::With:
    case K::AsyncWith: {
        const auto& w = n.as<nodes::With>();
        for (const auto& item : w.items) {
            out.push_back(item.context_expr);
            append(out, item.optional_vars);
        }
        append(out, w.body);
        break;
    }
    case K::Match: {
        const auto& m = n.as<nodes::Match>();
        out.push_back(m.subject);
        append(out, m.cases);
        break;
    }
    case K::Raise: {
        const auto& r = n.as<nodes::Raise>();
        append(out, r.exc);
        append(out, r.cause);
        break;
    }
    case K::Try:
    case K::TryStar: {
        const auto& t = n.as<nodes::Try>();
        append(out, t.body);
        append(out, t.handlers);
        append(out, t.orelse);
        append(out, t.finalbody);
        break;
    }
    case K::Assert: {
        const auto& a = n.as<nodes::Assert>();
        out.push_back(a.test);
        append(out, a.msg);
        break;
    }
    case K::FormattedValue: {
        const auto& f = n.as<nodes::FormattedValue>();
        out.push_back(f.value);
        append(out, f.format_spec);
        break;
    }
    case K::TypeVar:
    case K::ParamSpec:
    case K::TypeVarTuple: {
        const auto& t = n.as<nodes::TypeVar>();
        out.push_back(t.name);
        append(out, t.bound);
        break;
    }
    case K::Expr:
    case K::MatchValue:
    case K::Await:
    case K::YieldFrom:
        out.push_back(n.as<nodes::Value>().value);
        break;
    case K::Starred:
        out.push_back(n.as<nodes::Starred>().value);
        break;
    case K::Attribute:
    case K::AssignAttr:
    case K::DelAttr:
        out.push_back(n.as<nodes::Attribute>().value);
        break;
    case K::MatchCase: {
        const auto& c = n.as<nodes::MatchCase>();
        out.push_back(c.pattern);
        append(out, c.guard);
        append(out, c.body);
        break;
    }
    case K::MatchSequence:
    case K::MatchOr:
        append(out, n.as<nodes::Patterns>().patterns);
        break;
    case K::MatchMapping: {
        const auto& m = n.as<nodes::MatchMapping>();
        append(out, m.keys);
        append(out, m.patterns);
        append(out, m.rest);
        break;
    }
    case K::MatchClass: {
        const auto& m = n.as<nodes::MatchClass>();
        out.push_back(m.cls);
        append(out, m.patterns);
        append(out, m.kwd_patterns);
        break;
    }
    case K::MatchAs: {
        const auto& m = n.as<nodes::MatchAs>();
        append(out, m.pattern);
        append(out, m.name);
        break;
    }
    case K::BoolOp:
        append(out, n.as<nodes::BoolOp>().values);
        break;
    case K::NamedExpr: {
        const auto& e = n.as<nodes::NamedExpr>();
        out.push_back(e.target);
        out.push_back(e.value);
        break;
    }
    case K::BinOp: {
        const auto& b = n.as<nodes::BinOp>();
        out.push_back(b.left);
        out.push_back(b.right);
        break;
    }
    case K::UnaryOp:
        out.push_back(n.as<nodes::UnaryOp>().operand);
        break;
    case K::Lambda: {
        const auto& l = n.as<nodes::Lambda>();
        out.push_back(l.args);
        out.push_back(l.body);
        break;
    }
    case K::IfExp: {
        const auto& e = n.as<nodes::IfExp>();
        out.push_back(e.test);
        out.push_back(e.body);
        out.push_back(e.orelse);
        break;
    }
    case K::Dict:
        for (const auto& item : n.as<nodes::Dict>().items) {
            out.push_back(item.key);
            out.push_back(item.value);
        }
        break;
    case K::Set:
    case K::List:
    case K::Tuple:
        append(out, n.as<nodes::Elts>().elts);
        break;
    case K::JoinedStr:
        append(out, n.as<nodes::JoinedStr>().values);
        break;
    case K::Decorators:
        append(out, n.as<nodes::Decorators>().nodes);
        break;
    case K::ListComp:
    case K::SetComp:
    case K::GeneratorExp: {
        const auto& c = n.as<nodes::Comp>();
        out.push_back(c.elt);
        append(out, c.generators);
        break;
    }
    case K::DictComp: {
        const auto& c = n.as<nodes::DictComp>();
        out.push_back(c.key);
        out.push_back(c.value);
        append(out, c.generators);
        break;
    }
    case K::Compare: {
        const auto& c = n.as<nodes::Compare>();
        out.push_back(c.left);
        for (const auto& e : c.ops)
            out.push_back(e.comparator);
        break;
    }
    case K::Call: {
        const auto& c = n.as<nodes::Call>();
        out.push_back(c.func);
        append(out, c.args);
        append(out, c.keywords);
        break;
    }
    case K::Subscript: {
        const auto& s = n.as<nodes::Subscript>();
        out.push_back(s.value);
        out.push_back(s.slice);
        break;
    }
    case K::Slice: {
        const auto& s = n.as<nodes::Slice>();
        append(out, s.lower);
        append(out, s.upper);
        append(out, s.step);
        break;
    }
    case K::Comprehension: {
        const auto& c = n.as<nodes::Comprehension>();
        out.push_back(c.target);
        out.push_back(c.iter);
        append(out, c.ifs);
        break;
    }
    case K::ExceptHandler: {
        const auto& h = n.as<nodes::ExceptHandler>();
        append(out, h.type);
        append(out, h.name);
        append(out, h.body);
        break;
    }
    case K::Keyword:
        out.push_back(n.as<nodes::Keyword>().value);
        break;
    case K::Arguments:
        arguments_children(n.as<nodes::Arguments>(), out);
        break;
    case K::Import:
    case K::ImportFrom:
    case K::Global:
    case K::Nonlocal:
    case K::Pass:
    case K::Break:
    case K::Continue:
    case K::MatchSingleton:
    case K::Const:
    case K::Name:
    case K::AssignName:
    case K::DelName:
    case K::DictUnpack:
    case K::EmptyNode:
    case K::Unknown:
        break;
    }
}

} // namespace vexorin
