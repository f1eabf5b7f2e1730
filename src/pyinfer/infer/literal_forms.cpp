/*
 * Builds the entries of a dict display, and turns values into nested forms of constants and
 * containers that can be compared. The dict side infers each key and value under the caller's
 * context and gives up on the whole dict when one of them has no single usable value. The form
 * side takes values as they stand and recurses through their elements; one element without a form
 * leaves the whole value without one. Equal set members and dict keys are merged while a form is
 * built, and the comparison relies on this when it matches sizes.
 */
#include "pyinfer/infer/literal_forms.h"

#include "pyast/utf8.h"

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/protocols/const_equality.h"

namespace vexorin {

namespace {

// The only value of a node: a run that ends Done with exactly one value that is
// not Uninferable.
std::optional<Value> only_usable_value(ModuleGraph& graph, GNode node, const ContextRef& ctx) {
    std::optional<Value> v = infer_only_value(graph, node, ctx);
    if (v && v->is_uninferable())
        return std::nullopt;
    return v;
}

// A key or value taken from an inferred dict: a node reference is inferred, any
// other value stands for itself.
std::optional<Value> merged_item(ModuleGraph& graph, const Value& v, const ContextRef& ctx) {
    if (v.kind() == ValueKind::NodeRef)
        return only_usable_value(graph, v.node(), ctx);
    if (v.is_uninferable())
        return std::nullopt;
    return v;
}

// Accepts a reference to a dict display, which is inferred recursively, or a dict value, whose
// items are resolved one by one; anything else fails. On failure `entries` may already hold some
// of the pairs, so the caller must drop it.
bool merge_unpacked(ModuleGraph& graph, const Value& unpacked, const ContextRef& ctx,
                    DictEntries& entries) {
    if (unpacked.kind() == ValueKind::NodeRef &&
        node_kind(graph, unpacked.node()) == NodeKind::Dict) {
        DictEntriesOrError inner =
            infer_dict_node(graph, unpacked.node().m, unpacked.node().n, ctx);
        if (!inner.entries)
            return false;
        // Goes through the same insertion as written pairs, so an unpacked key replaces an earlier
        // equal one: {'a': 1, **{'a': 2}} ends with the single entry 'a': 2.
        for (auto& [k, v] : *inner.entries)
            insert_dict_entry(graph, std::move(k), std::move(v), entries);
        return true;
    }
    if (unpacked.kind() != ValueKind::Dict)
        return false;
    // A copy, so the loop does not depend on the value's own storage while inferring the items
    // runs further rules.
    const DictEntries pairs = *unpacked.entries();
    for (const auto& [key, value] : pairs) {
        std::optional<Value> k = merged_item(graph, key, ctx);
        // The value is not inferred when the key has already failed.
        std::optional<Value> v = k ? merged_item(graph, value, ctx) : std::nullopt;
        if (!v)
            return false;
        insert_dict_entry(graph, std::move(*k), std::move(*v), entries);
    }
    return true;
}

bool is_code_point_str(const ConstValue& c) {
    return c.tag() == ConstTag::StrCodePoints;
}

std::vector<std::uint32_t> code_points_of(const ConstValue& c);

// The numeric comparison decides whenever it has an answer, so numbers of different constant types
// can be equal. What remains is compared as strings or by plain equality.
bool constants_literal_equal(const ConstValue& a, const ConstValue& b) {
    if (std::optional<bool> eq = numeric_constants_equal(a, b))
        return *eq;
    const bool a_str = a.tag() == ConstTag::Str || is_code_point_str(a);
    const bool b_str = b.tag() == ConstTag::Str || is_code_point_str(b);
    // A string can be held as UTF-8 or as a list of code points, and equal text may come in both.
    // Both sides are then spelled out as code points: the bytes C3 A9 become the one number E9,
    // which matches a list holding E9.
    if (a_str && b_str && a.tag() != b.tag())
        return code_points_of(a) == code_points_of(b);
    return a == b;
}

// Looks in one direction only: each member of `a` must occur in `b`. This proves equality only if
// both have the same size and no equal members within themselves, which `literal_equals` and
// `add_set_member` provide.
bool sets_cover(const std::vector<LiteralForm>& a, const std::vector<LiteralForm>& b) {
    for (const LiteralForm& x : a) {
        bool found = false;
        for (const LiteralForm& y : b)
            found = found || literal_equals(x, y);
        if (!found)
            return false;
    }
    return true;
}

// Keeps the first of equal members, as a set display does.
bool add_set_member(std::vector<LiteralForm>& members, LiteralForm f) {
    // False means an unhashable member, such as a list, and fails the whole form. A duplicate is
    // dropped and still counts as success.
    if (!literal_hashable(f))
        return false;
    for (const LiteralForm& m : members)
        if (literal_equals(m, f))
            return true;
    members.push_back(std::move(f));
    return true;
}

// A later equal key keeps the first key's place and takes the new value.
bool add_dict_pair(std::vector<LiteralForm>& items, LiteralForm k, LiteralForm v) {
    if (!literal_hashable(k))
        return false;
    // Keys sit at even places with their values right behind them. With {1: 'a', 2: 'b'} stored as
    // four items, a further pair 1: 'c' overwrites place 1 and the length stays 4.
    for (std::size_t i = 0; i < items.size(); i += 2)
        if (literal_equals(items[i], k)) {
            items[i + 1] = std::move(v);
            return true;
        }
    items.push_back(std::move(k));
    items.push_back(std::move(v));
    return true;
}

std::optional<LiteralForm> sequence_form(const ModuleGraph& graph, LiteralForm::Kind kind,
                                         const ValueList& elements) {
    LiteralForm out;
    out.kind = kind;
    for (const Value& e : elements) {
        std::optional<LiteralForm> f = literal_form_of_value(graph, e);
        if (!f)
            return std::nullopt;
        // Lists and tuples keep equal elements, since they are compared place by place; only sets
        // drop them.
        if (kind != LiteralForm::Kind::Set)
            out.items.push_back(std::move(*f));
        else if (!add_set_member(out.items, std::move(*f)))
            return std::nullopt;
    }
    return out;
}

std::optional<LiteralForm> dict_form(const ModuleGraph& graph, const DictEntries& pairs) {
    LiteralForm out;
    out.kind = LiteralForm::Kind::Dict;
    // Passes each pair on in order, so that the last of several equal keys decides the value.
    for (const auto& [key, value] : pairs) {
        std::optional<LiteralForm> k = literal_form_of_value(graph, key);
        std::optional<LiteralForm> v = k ? literal_form_of_value(graph, value) : std::nullopt;
        if (!v || !add_dict_pair(out.items, std::move(*k), std::move(*v)))
            return std::nullopt;
    }
    return out;
}

LiteralForm::Kind form_kind_of(SequenceKind k) {
    switch (k) {
    case SequenceKind::List:
        return LiteralForm::Kind::List;
    case SequenceKind::Tuple:
        return LiteralForm::Kind::Tuple;
    case SequenceKind::Set:
        break;
    }
    return LiteralForm::Kind::Set;
}

std::optional<LiteralForm> node_form(const ModuleGraph& graph, GNode g) {
    switch (node_kind(graph, g)) {
    case NodeKind::List:
    case NodeKind::Tuple:
    case NodeKind::Set: {
        // The result is dereferenced below without a test, so `sequence_elements` must have an
        // answer for each of the three kinds listed above. A kind added to these labels needs the
        // same support there.
        std::optional<ValueList> elements = sequence_elements(graph, Value::node_ref(g));
        NodeKind k = node_kind(graph, g);
        return sequence_form(graph,
                             k == NodeKind::List    ? LiteralForm::Kind::List
                             : k == NodeKind::Tuple ? LiteralForm::Kind::Tuple
                                                    : LiteralForm::Kind::Set,
                             *elements);
    }
    case NodeKind::Dict:
        return dict_form(graph, *dict_items_of_value(graph, Value::node_ref(g)));
    default:
        return std::nullopt;
    }
}

// The constant must be a string in one of the two representations; on any other, `std::get`
// throws.
std::vector<std::uint32_t> code_points_of(const ConstValue& c) {
    if (const auto* cp = std::get_if<ConstValue::StrCodePoints>(&c.data))
        return cp->code_points;
    std::vector<std::uint32_t> out;
    for (char32_t ch : utf8_code_points(std::get<ConstValue::Str>(c.data).utf8))
        out.push_back(static_cast<std::uint32_t>(ch));
    return out;
}

} // namespace

// Leaves `entries` unset for a node that is not a dict display, and also when any item fails, so
// callers never receive part of a dict. An empty display gives an empty set of entries, which is a
// success.
DictEntriesOrError infer_dict_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx) {
    DictEntriesOrError out;
    std::vector<nodes::DictItem> items;
    {
        // The items are copied and the module reference is released before any inference starts.
        Rc<GraphModule> module = module_by_id(graph, m);
        const nodes::Dict* d = module->tree.nodes[n].try_as<nodes::Dict>();
        if (!d || module->tree.nodes[n].kind != NodeKind::Dict)
            return out;
        items = d->items;
    }
    DictEntries entries;
    for (const nodes::DictItem& item : items) {
        // An unpacking is an item whose key is a marker node and whose value is the mapping. The
        // marker must be caught here, before the key would be inferred like a written one.
        if (node_kind(graph, {m, item.key}) == NodeKind::DictUnpack) {
            std::optional<Value> unpacked = infer_only_value(graph, {m, item.value}, ctx);
            if (!unpacked || !merge_unpacked(graph, *unpacked, ctx, entries))
                return out;
            continue;
        }
        std::optional<Value> k = only_usable_value(graph, {m, item.key}, ctx);
        std::optional<Value> v = k ? only_usable_value(graph, {m, item.value}, ctx) : std::nullopt;
        if (!v)
            return out;
        insert_dict_entry(graph, std::move(*k), std::move(*v), entries);
    }
    out.entries = std::move(entries);
    return out;
}

// Only constant keys are matched, and by plain constant equality, not by `literal_equals`; a key
// without a constant is always appended. A match keeps the old position but takes both the new key
// and the new value, whereas `add_dict_pair` keeps the first key.
void insert_dict_entry(const ModuleGraph& graph, Value key, Value value, DictEntries& entries) {
    if (const ConstValue* c = value_constant_ptr(graph, key)) {
        for (auto& entry : entries) {
            const ConstValue* old = value_constant_ptr(graph, entry.first);
            if (old && *old == *c) {
                // `c` may point into `key`, so it must not be read after this move.
                entry = {std::move(key), std::move(value)};
                return;
            }
        }
    }
    entries.emplace_back(std::move(key), std::move(value));
}

std::optional<LiteralForm> literal_form_of_value(const ModuleGraph& graph, const Value& v) {
    // Constants have to be caught before the switch: `node_form` knows only containers and would
    // give a reference to a constant node no form.
    if (const ConstValue* c = value_constant_ptr(graph, v)) {
        LiteralForm f;
        f.constant = *c;
        return f;
    }
    switch (v.kind()) {
    case ValueKind::NodeRef:
        return node_form(graph, v.node());
    case ValueKind::SequenceValue:
        return sequence_form(graph, form_kind_of(v.sequence_kind()), *v.elements());
    case ValueKind::Dict:
        return dict_form(graph, *v.entries());
    default:
        return std::nullopt;
    }
}

// A tuple is hashable only if its elements are, at any depth: (1, (2, 3)) is, (1, [2]) is not, and
// the empty tuple is.
bool literal_hashable(const LiteralForm& f) {
    if (f.kind == LiteralForm::Kind::Const)
        return true;
    if (f.kind != LiteralForm::Kind::Tuple)
        return false;
    for (const LiteralForm& e : f.items)
        if (!literal_hashable(e))
            return false;
    return true;
}

bool literal_equals(const LiteralForm& a, const LiteralForm& b) {
    // Containers of different kinds are never equal, so the list [1] differs from the tuple (1,).
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case LiteralForm::Kind::Const:
        return constants_literal_equal(a.constant, b.constant);
    case LiteralForm::Kind::List:
    case LiteralForm::Kind::Tuple:
        if (a.items.size() != b.items.size())
            return false;
        for (std::size_t i = 0; i < a.items.size(); ++i)
            if (!literal_equals(a.items[i], b.items[i]))
                return false;
        return true;
    case LiteralForm::Kind::Set:
        // The size test is what makes the one-way search of `sets_cover` sufficient.
        return a.items.size() == b.items.size() && sets_cover(a.items, b.items);
    case LiteralForm::Kind::Dict:
        if (a.items.size() != b.items.size())
            return false;
        // Pairs may stand in any order. As the keys within each dict are distinct, equal sizes and
        // a match for each pair of `a` leave no pair of `b` over.
        for (std::size_t i = 0; i < a.items.size(); i += 2) {
            bool found = false;
            for (std::size_t j = 0; j < b.items.size() && !found; j += 2)
                found = literal_equals(a.items[i], b.items[j]) &&
                        literal_equals(a.items[i + 1], b.items[j + 1]);
            if (!found)
                return false;
        }
        return true;
    }
    return false;
}

} // namespace vexorin
