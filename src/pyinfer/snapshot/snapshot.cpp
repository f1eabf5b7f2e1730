// The container of binary module snapshots, and the validation of snapshots that
// come from outside the program.
#include "pyinfer/snapshot/snapshot.h"

#include <algorithm>
#include <type_traits>

namespace vexorin {
namespace {

// Reads a varint64 count, then that many elements; reserves only what the input
// can plausibly hold.
template <class T, class F> std::vector<T> read_list(SnapshotCursor& c, F each) {
    std::vector<T> out;
    std::uint64_t n = c.read_varint64();
    if (!c.ok())
        return out;
    // The count comes from the input, so it must not size the allocation by itself; push_back
    // grows the vector past the hint if the elements really are there.
    out.reserve(c.reserve_hint(n, reserve_cap_for(sizeof(T))));
    // A count larger than the input can fill ends at the first read that fails, not after n
    // rounds.
    for (std::uint64_t i = 0; i < n && c.ok(); ++i)
        out.push_back(each());
    // Callers get the whole list or an empty one, never a part. An empty list may therefore also
    // mean failure, which the cursor's ok() tells apart.
    if (!c.ok())
        out.clear();
    return out;
}

NodeList read_id_list(SnapshotCursor& c) {
    return read_list<NodeId>(c, [&] { return c.read_varint32(); });
}

// The tag is the index of the alternative held in SnapshotValue, as write_snapshot_value writes
// it. The cases here must keep the order of those alternatives; reordering one side alone would
// make existing data read as another kind of value.
std::optional<SnapshotValue> read_snapshot_value(SnapshotCursor& c) {
    std::uint32_t tag = c.read_varint32();
    if (c.ok() && tag > 4)
        c.fail(SnapshotError::InvalidValue);
    if (!c.ok())
        return std::nullopt;
    switch (tag) {
    case 0:
        return SnapshotValue{SnapshotValue::Uninferable{}};
    case 1:
        if (auto v = decode_snapshot_constant(c))
            return SnapshotValue{SnapshotValue::Constant{std::move(*v)}};
        return std::nullopt;
    // A text read that fails here still produces a value. The failure stays in the cursor, and
    // read_list then discards the list the value was meant for.
    case 2:
        return SnapshotValue{SnapshotValue::ClassRef{c.read_text()}};
    case 3:
        return SnapshotValue{SnapshotValue::FunctionRef{c.read_text()}};
    default:
        return SnapshotValue{SnapshotValue::InstanceOf{c.read_text()}};
    }
}

// Later entries for the same node replace earlier ones.
template <class Map, class Table> Map node_map_from_table(Table&& table) {
    Map out;
    out.reserve(table.size());
    for (auto& [id, v] : table)
        out.insert_or_assign(id, std::move(v));
    return out;
}

// Sorting makes the encoded bytes independent of the map's iteration order, so equal maps encode
// alike.
template <class Map> std::vector<NodeId> sorted_keys(const Map& m) {
    std::vector<NodeId> keys;
    keys.reserve(m.size());
    for (const auto& e : m)
        keys.push_back(e.first);
    std::sort(keys.begin(), keys.end());
    return keys;
}

void write_snapshot_value(SnapshotWriter& w, const SnapshotValue& v) {
    w.varint(v.data.index());
    std::visit(
        [&](const auto& d) {
            using T = std::decay_t<decltype(d)>;
            // A constant has its own encoding and Uninferable is the bare tag; the remaining
            // alternatives each carry just a qualified name.
            if constexpr (std::is_same_v<T, SnapshotValue::Constant>)
                encode_snapshot_constant(w, d.value);
            else if constexpr (!std::is_same_v<T, SnapshotValue::Uninferable>)
                w.text(d.qname);
        },
        v.data);
}

// Writes nested lists, each with its count in front: scopes, the names bound in a scope, and the
// node ids bound to a name. Unlike write_node_map it keeps the order of the table, so binding
// order survives a round trip. decode_scope_table reads the same nesting.
void write_scope_table(SnapshotWriter& w, const SnapshotScopeTable& table) {
    w.varint(table.size());
    for (const auto& [scope, bindings] : table) {
        w.varint(scope);
        w.varint(bindings.size());
        for (const auto& [name, ids] : bindings) {
            w.text(name);
            w.varint(ids.size());
            for (NodeId id : ids)
                w.varint(id);
        }
    }
}

// Writes a map in node order, each entry as its id then what `value` writes.
template <class Map, class F> void write_node_map(SnapshotWriter& w, const Map& m, F value) {
    w.varint(m.size());
    for (NodeId id : sorted_keys(m)) {
        w.varint(id);
        value(m.at(id));
    }
}

} // namespace

// Each entry is an id followed by its text, the layout write_node_map produces. The ids are taken
// as they come; validate_module_snapshot checks their range later.
std::vector<std::pair<NodeId, std::string>> decode_node_text_table(SnapshotCursor& c) {
    return read_list<std::pair<NodeId, std::string>>(c, [&] {
        NodeId id = c.read_varint32();
        return std::pair{id, c.read_text()};
    });
}

SnapshotScopeTable decode_scope_table(SnapshotCursor& c) {
    return read_list<std::pair<NodeId, SnapshotBindings>>(c, [&] {
        NodeId scope = c.read_varint32();
        SnapshotBindings bindings = read_list<std::pair<std::string, NodeList>>(c, [&] {
            std::string name = c.read_text();
            return std::pair{std::move(name), read_id_list(c)};
        });
        return std::pair{scope, std::move(bindings)};
    });
}

std::vector<std::pair<NodeId, std::vector<SnapshotValue>>>
decode_node_value_table(SnapshotCursor& c) {
    return read_list<std::pair<NodeId, std::vector<SnapshotValue>>>(c, [&] {
        NodeId id = c.read_varint32();
        std::vector<SnapshotValue> values = read_list<SnapshotValue>(
            c, [&] { return read_snapshot_value(c).value_or(SnapshotValue{}); });
        return std::pair{id, std::move(values)};
    });
}

std::vector<std::pair<NodeId, SnapshotInstanceRef>> decode_instance_refs(SnapshotCursor& c) {
    return read_list<std::pair<NodeId, SnapshotInstanceRef>>(c, [&] {
        NodeId id = c.read_varint32();
        SnapshotInstanceRef ref;
        // The fields follow in the order the encoder writes them: module, class, instance flag.
        ref.module = c.read_text();
        ref.cls = c.read_text();
        ref.instance = c.read_bool();
        return std::pair{id, std::move(ref)};
    });
}

std::vector<std::pair<NodeId, bool>> decode_node_flag_table(SnapshotCursor& c) {
    return read_list<std::pair<NodeId, bool>>(c, [&] {
        NodeId id = c.read_varint32();
        return std::pair{id, c.read_bool()};
    });
}

// Reads the parts in exactly the order encode_binary_module_snapshot writes them; a change to one
// needs the same change in the other. It checks the form of the input alone: ids that point
// nowhere or children of the wrong kind pass here and are the business of
// validate_module_snapshot.
std::optional<ModuleSnapshot> decode_binary_module_snapshot(std::string_view bytes) {
    SnapshotCursor c(bytes);
    ModuleSnapshot s;
    s.modname = c.read_text();
    s.pure_python = c.read_bool();
    std::uint64_t count = c.read_varint64();
    // The count must have been read properly before it is handed to the node decoder.
    if (!c.ok())
        return std::nullopt;
    auto nodes = decode_snapshot_nodes(c, count);
    if (!nodes)
        return std::nullopt;
    // The atoms are copied into the table straight from the input.
    auto strings = read_list<std::string_view>(c, [&] { return c.read_text_view(); });
    auto qn = decode_node_text_table(c);
    s.locals = decode_scope_table(c);
    s.iattrs = decode_scope_table(c);
    auto ftype = decode_node_text_table(c);
    auto einf = decode_node_value_table(c);
    auto ek = decode_instance_refs(c);
    auto args_unknown = decode_node_flag_table(c);
    // One check covers all the tables above: after a failure read_list returns empty lists, so the
    // later calls do no harm and the failure is still seen here.
    if (!c.ok())
        return std::nullopt;
    s.module_tree.nodes = std::move(*nodes);
    // The strings are views into `bytes`, so the table has to be built before this function
    // returns.
    s.module_tree.atoms = atom_table_from_strings(strings);
    // The tables arrive as lists of pairs and become maps here, where a repeated id keeps its last
    // value. The two scope tables stay lists and were stored directly.
    s.qn = node_map_from_table<decltype(s.qn)>(std::move(qn));
    s.ftype = node_map_from_table<decltype(s.ftype)>(std::move(ftype));
    s.einf = node_map_from_table<decltype(s.einf)>(std::move(einf));
    s.ek = node_map_from_table<decltype(s.ek)>(std::move(ek));
    s.args_unknown = node_map_from_table<decltype(s.args_unknown)>(std::move(args_unknown));
    return s;
}

// Writes nodes and atoms in index order, because references between them are by index and the
// decoder rebuilds both lists in the order read. The side tables follow, the maps sorted by node
// id.
std::string encode_binary_module_snapshot(const ModuleSnapshot& s) {
    SnapshotWriter w;
    w.text(s.modname);
    w.boolean(s.pure_python);
    w.varint(s.module_tree.nodes.size());
    // The source position is kept apart from the node in the tree, so it is passed along
    // separately.
    for (NodeId id = 0; id < s.module_tree.nodes.size(); ++id)
        encode_snapshot_node(w, s.module_tree.nodes[id], s.module_tree.position(id));
    w.varint(s.module_tree.atoms.size());
    for (Atom a = 0; a < s.module_tree.atoms.size(); ++a)
        w.text(s.module_tree.atoms.text(a));
    auto text = [&](const std::string& t) { w.text(t); };
    write_node_map(w, s.qn, text);
    write_scope_table(w, s.locals);
    write_scope_table(w, s.iattrs);
    write_node_map(w, s.ftype, text);
    write_node_map(w, s.einf, [&](const std::vector<SnapshotValue>& values) {
        w.varint(values.size());
        for (const SnapshotValue& v : values)
            write_snapshot_value(w, v);
    });
    write_node_map(w, s.ek, [&](const SnapshotInstanceRef& r) {
        w.text(r.module);
        w.text(r.cls);
        w.boolean(r.instance);
    });
    write_node_map(w, s.args_unknown, [&](bool b) { w.boolean(b); });
    return w.take();
}

// ---- validation ----

namespace {

// The kinds that may own a scope table entry; scope_table_ok rejects any other.
bool is_scope_kind(NodeKind k) {
    return k == NodeKind::Module || k == NodeKind::ClassDef || k == NodeKind::FunctionDef ||
           k == NodeKind::AsyncFunctionDef || k == NodeKind::Lambda ||
           is_comprehension_scope_kind(k);
}

// Every parent chain ends at node 0, without a cycle on the way.
bool parents_reach_root(std::span<const Node> nodes) {
    enum : std::uint8_t { Unseen, OnPath, Reaches };
    // Each node is walked through once: a later chain stops at the first node already known to
    // reach the root, which keeps the whole check linear. The list must not be empty and parents
    // must be in range, since both are indexed unchecked.
    std::vector<std::uint8_t> state(nodes.size(), Unseen);
    state[0] = Reaches;
    std::vector<NodeId> path;
    for (NodeId i = 0; i < nodes.size(); ++i) {
        NodeId cur = i;
        path.clear();
        while (state[cur] == Unseen) {
            state[cur] = OnPath;
            path.push_back(cur);
            cur = nodes[cur].parent;
        }
        // The walk came back to a node of its own path. With node 1 the parent of 2 and 2 the
        // parent of 1, starting at 1 marks both OnPath and meets 1 again. A node that is its own
        // parent is caught the same way; node 0 is exempt because it starts as Reaches.
        if (state[cur] == OnPath)
            return false;
        for (NodeId p : path)
            state[p] = Reaches;
    }
    return true;
}

// The slots that the engine reads by the kind of the node they hold.
class SlotCheck {
  public:
    explicit SlotCheck(std::span<const Node> nodes) : nodes_(nodes) {}

    // Tests the slots whose kind the engine relies on; kinds not listed pass. Child ids index the
    // node list unchecked, so the range check on references has to come first.
    bool node_ok(const Node& n) {
        using K = NodeKind;
        switch (n.kind) {
        case K::Module:
            return opt_is(n.as<nodes::Module>().doc_node, K::Const);
        case K::FunctionDef:
        case K::AsyncFunctionDef: {
            const auto& f = n.as<nodes::FunctionDef>();
            // A function may have an Unknown node in place of its parameter list, whereas a lambda
            // below must have real Arguments.
            return (is(f.args, K::Arguments) || is(f.args, K::Unknown)) &&
                   opt_is(f.decorators, K::Decorators) && opt_is(f.doc_node, K::Const);
        }
        case K::ClassDef: {
            const auto& c = n.as<nodes::ClassDef>();
            return opt_is(c.decorators, K::Decorators) && all_are(c.keywords, K::Keyword) &&
                   opt_is(c.doc_node, K::Const);
        }
        case K::Lambda:
            return is(n.as<nodes::Lambda>().args, K::Arguments);
        case K::Arguments: {
            const auto& a = n.as<nodes::Arguments>();
            return all_are(a.posonlyargs, K::AssignName) && all_are(a.args, K::AssignName) &&
                   all_are(a.kwonlyargs, K::AssignName) && opt_is(a.vararg_node, K::AssignName) &&
                   opt_is(a.kwarg_node, K::AssignName);
        }
        case K::Try:
        case K::TryStar:
            return all_are(n.as<nodes::Try>().handlers, K::ExceptHandler);
        case K::Match:
            return all_are(n.as<nodes::Match>().cases, K::MatchCase);
        case K::ListComp:
        case K::SetComp:
        case K::GeneratorExp:
            return all_are(n.as<nodes::Comp>().generators, K::Comprehension);
        case K::DictComp:
            return all_are(n.as<nodes::DictComp>().generators, K::Comprehension);
        case K::Call:
            return all_are(n.as<nodes::Call>().keywords, K::Keyword);
        default:
            return true;
        }
    }

    // Public because validate_module_snapshot also uses it on the keys of the side tables, once
    // those are known to be in range.
    bool is(NodeId id, NodeKind k) const { return nodes_[id].kind == k; }

  private:
    // An absent optional child is acceptable; one that is present must have the right kind.
    bool opt_is(const OptNodeId& id, NodeKind k) const { return !id || is(*id, k); }
    bool all_are(std::span<const NodeId> ids, NodeKind k) const {
        return std::all_of(ids.begin(), ids.end(), [&](NodeId id) { return is(id, k); });
    }
    // A view, so the node list must outlive the checker.
    std::span<const Node> nodes_;
};

template <class Map> bool keys_in_range(const Map& m, std::size_t n) {
    return std::all_of(m.begin(), m.end(), [&](const auto& e) { return e.first < n; });
}

bool scope_table_ok(const SnapshotScopeTable& table, std::span<const Node> nodes) {
    for (const auto& [scope, bindings] : table) {
        // The range test comes first because the kind test indexes the list. The bound ids below
        // need only exist, as their kind is left open.
        if (scope >= nodes.size() || !is_scope_kind(nodes[scope].kind))
            return false;
        for (const auto& b : bindings)
            for (NodeId id : b.second)
                if (id >= nodes.size())
                    return false;
    }
    return true;
}

} // namespace

// Returns the first problem found as a message, or nothing when the snapshot passes. The order of
// the checks matters: each one indexes nodes by ids that an earlier one has shown to be in range.
std::optional<std::string> validate_module_snapshot(const ModuleSnapshot& s) {
    const std::span<const Node> nodes = s.module_tree.nodes;
    if (nodes.empty() || nodes[0].kind != NodeKind::Module)
        return "node 0 is not a Module";
    // The root is marked by naming itself as parent, so 0 is the one value allowed here.
    if (nodes[0].parent != 0)
        return "the Module node has a parent";
    std::size_t atoms = s.module_tree.atoms.size();
    for (const Node& n : nodes)
        if (!snapshot_node_refs_in_range(n, nodes.size(), atoms))
            return "a node refers to a node or name that does not exist";
    // Runs after the reference check, as it follows the parent ids without testing them.
    if (!parents_reach_root(nodes))
        return "a parent chain does not reach the Module node";
    SlotCheck slots(nodes);
    for (const Node& n : nodes)
        if (!slots.node_ok(n))
            return "a node holds a child of the wrong kind";
    std::size_t count = nodes.size();
    if (!keys_in_range(s.qn, count) || !keys_in_range(s.ftype, count) ||
        !keys_in_range(s.einf, count) || !keys_in_range(s.ek, count) ||
        !keys_in_range(s.args_unknown, count))
        return "a side table names a node that does not exist";
    // The keys were checked against the node count just above, so looking up their kind stays
    // within the list.
    for (const auto& e : s.ftype)
        if (!slots.is(e.first, NodeKind::FunctionDef) &&
            !slots.is(e.first, NodeKind::AsyncFunctionDef))
            return "a function kind is given for a node that is no function";
    for (const auto& e : s.args_unknown)
        if (!slots.is(e.first, NodeKind::Arguments))
            return "an unknown parameter list is given for a node that is no parameter list";
    if (!scope_table_ok(s.locals, nodes) || !scope_table_ok(s.iattrs, nodes))
        return "a scope table names a node that does not exist or is no scope";
    return std::nullopt;
}

} // namespace vexorin
