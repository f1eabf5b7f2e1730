// The checks of a class statement: abstract methods left unimplemented, the
// class's slots, its bases, final base classes, its resolution order and the
// annotations its slots lack.
#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "pycheckers/classes/checker.h"
#include "pycheckers/classes/helpers.h"
#include "pycheckers/classes/methods.h"
#include "pycheckers/classes/slots.h"
#include "pycheckers/common/abstract_classes.h"
#include "pycheckers/common/builtin_names.h"
#include "pycheckers/common/protocols.h"
#include "pycheckers/common/tree_queries.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/getattr/class_getattr.h"
#include "pyinfer/getattr/instattr.h"
#include "pyinfer/getattr/mro.h"
#include "pyinfer/infer/dispatch.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"

namespace vexorin {
namespace {

using K = NodeKind;

// Builtin classes that Python refuses as bases. The list holds bare names, so check_class_bases
// also compares the module before it reports.
constexpr std::array<std::string_view, 4> kInvalidBaseClasses = {"bool", "range", "slice",
                                                                 "memoryview"};

std::string module_name_of(const ModuleGraph& graph, GNode node) {
    return module_by_id(graph, root_module_of_node(graph, node))->name;
}

// ---- Abstract methods -------------------------------------------------------------

bool scope_binds_name(const ModuleGraph& graph, GNode cls, std::string_view name) {
    // Looks only at the class's own scope; an inherited name does not count as bound.
    const Tree& tree = module_tree(graph, cls.m);
    auto it = tree.scope_locals.find(cls.n);
    if (!it)
        return false;
    for (const auto& [atom, defs] : *it)
        if (atom_view(tree, atom) == name)
            return true;
    return false;
}

// Reports each abstract method that the class inherits and leaves without an implementation. A
// class that itself counts as abstract is exempt, since it may leave them open.
void check_abstract_methods(CheckerCtx& ctx, GNode cls) {
    ModuleGraph& graph = ctx.graph;
    if (class_counts_as_abstract(ctx.cache, graph, cls))
        return;
    std::optional<AbstractMethods> left =
        inherited_abstract_methods_left(graph, ctx.cache, cls, false);
    if (!left)
        return;
    std::vector<std::pair<std::string, GNode>> entries(left->begin(), left->end());
    // Sorting by method name makes the order of the messages independent of the order in the
    // container.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::string cname = node_name_or_empty(graph, cls);
    for (const auto& [name, def] : entries) {
        std::optional<GNode> at = node_parent(graph, def);
        if (!at)
            continue;
        // Climbs to the frame that owns the definition, because a method may sit inside an `if` or
        // `try` block of its class body. The test for a node that is its own parent keeps the loop
        // from running forever at the root.
        while (!node_is_frame(graph, *at)) {
            std::optional<GNode> up = node_parent(graph, *at);
            if (!up || *up == *at)
                break;
            at = up;
        }
        // Any binding in the class body is enough, not only a def: with `run = None` in the class,
        // an inherited abstract `run` is not reported.
        if (*at == cls || scope_binds_name(graph, cls, name))
            continue;
        report(ctx, msg::abstract_method, cls, Where::Reported,
               {name, node_name_or_empty(graph, *at), cname});
    }
}

// ---- Slots --------------------------------------------------------------------------

bool is_comprehension_ref(const ModuleGraph& graph, const Value& v) {
    // Comprehensions and generator expressions are recognised by node kind, so check_slots can
    // accept them as iterable without asking for the protocol.
    if (v.kind() != ValueKind::NodeRef)
        return false;
    const NodeKind k = node_kind(graph, v.node());
    return k == K::ListComp || k == K::SetComp || k == K::DictComp || k == K::GeneratorExp;
}

// Checks one element of `__slots__`. An entry with a node is inferred and may have several values;
// otherwise its ready value is used. The messages need the node for their position, so an entry
// without one goes through the same tests but reports nothing.
void check_slot_entry(CheckerCtx& ctx, GNode cls, const SlotEntry& entry) {
    ModuleGraph& graph = ctx.graph;
    ValueList values;
    if (entry.node) {
        values = infer_all_values(graph, *entry.node, new_inference_context(graph)).values;
        if (values.empty())
            return;
    } else {
        values.push_back(*entry.value);
    }
    for (const Value& v : values) {
        if (v.is_uninferable())
            continue;
        // Only a constant string that is not empty can name a slot. Other values that could be
        // inferred, such as the number in `__slots__ = (1,)`, fall through to the invalid slot
        // message at the end of the loop.
        const std::optional<ConstValue> c = value_const(graph, v);
        const auto* s = c ? std::get_if<ConstValue::Str>(&c->data) : nullptr;
        if (s && !s->utf8.empty()) {
            const std::string_view name = s->utf8;
            const std::vector<GNode> defs =
                local_name_definitions(graph, cls, intern_name(graph, name));
            // These three names are reported without looking at the class's definitions, because
            // Python itself puts such names into a class.
            if (name == "__module__" || name == "__qualname__" || name == "__annotations__") {
                if (entry.node)
                    report(ctx, msg::class_variable_slots_conflict, *entry.node, Where::Stored,
                           {name});
                continue;
            }
            // A sole definition like `x: int` only annotates the name and creates no class
            // variable, so it does not clash with a slot `x`. With `x: int = 0` or `x = 0` there
            // is a class variable, and the slot is reported.
            if (defs.size() == 1) {
                const std::optional<GNode> parent = node_parent(graph, defs.front());
                if (parent && node_kind(graph, *parent) == K::AnnAssign &&
                    !graph_node(graph, *parent).as<nodes::AnnAssign>().value)
                    return;
            }
            if (entry.node && !defs.empty())
                report(ctx, msg::class_variable_slots_conflict, *entry.node, Where::Stored, {name});
            continue;
        }
        if (entry.node)
            report(ctx, msg::invalid_slots_object, *entry.node, Where::Stored,
                   {graph_node_as_string(graph, *entry.node)});
    }
}

// The names that the slotted ancestors of the class declare.
std::unordered_set<std::string> ancestor_slot_names(CheckerCtx& ctx, GNode cls) {
    ModuleGraph& graph = ctx.graph;
    std::unordered_set<std::string> out;
    for (GNode ancestor : method_resolution_ancestors(graph, cls)) {
        // Each slotted ancestor is judged by its own resolution order, not by that of the class
        // being checked. If `A` has slots, `B(A)` has none and `C(B)` is checked, `B` is skipped
        // here but `A` still adds its names.
        if (!class_defines_slots(graph, ancestor))
            continue;
        MroResult mro = compute_mro(graph, ancestor, ContextRef(), 0);
        const auto* order = std::get_if<std::vector<GNode>>(&mro);
        // Without a valid resolution order the ancestor adds no names; check_resolution_order
        // reports such errors on the class that has them.
        if (!order)
            continue;
        std::vector<GNode> slotted;
        bool open = false;
        for (GNode c : *order) {
            // `object` declares no slots, so without this exception every ancestor would count as
            // open.
            if (node_qualified_name_is(graph, c, "builtins.object"))
                continue;
            // One class without slots gives the instances a `__dict__`, so the whole ancestor is
            // dropped, including names collected so far. That is why the names are added only
            // after this loop has finished.
            if (!class_defines_slots(graph, c)) {
                open = true;
                break;
            }
            slotted.push_back(c);
        }
        if (open)
            continue;
        for (GNode c : slotted)
            for (std::string& name : class_slot_names(graph, ctx.cache, c))
                out.insert(std::move(name));
    }
    return out;
}

// Where W0244 is reported for a `__slots__` value: (line, column).
std::pair<std::uint32_t, std::int64_t> redefined_slots_position(const ModuleGraph& graph,
                                                                const Value& v) {
    if (v.kind() == ValueKind::NodeRef) {
        const NodePosition at = graph_position(graph, v.node());
        return {at.lineno, at.col_offset};
    }
    // A sequence value is placed by the line of its first element that has a node, with column 0.
    // A dict is placed in the same way by its keys, which are the slot names.
    if (v.kind() == ValueKind::SequenceValue) {
        for (const Value& e : *v.elements())
            if (e.kind() == ValueKind::NodeRef)
                return {node_lineno(graph, e.node()), 0};
    }
    if (v.kind() == ValueKind::Dict) {
        for (const auto& [key, value] : *v.entries())
            if (key.kind() == ValueKind::NodeRef)
                return {node_lineno(graph, key.node()), 0};
    }
    // No element led back to the source, so there is no line to give.
    return {0, 0};
}

void check_redefined_slots(CheckerCtx& ctx, GNode cls, const Value& v,
                           const std::vector<SlotEntry>& entries) {
    const std::vector<std::string> names = value_slot_names(ctx.graph, ctx.cache, entries);
    if (names.empty())
        return;
    // The ancestors are walked only when the class declares at least one readable slot name.
    const std::unordered_set<std::string> theirs = ancestor_slot_names(ctx, cls);
    std::string listed;
    for (const std::string& name : names) {
        if (!theirs.contains(name))
            continue;
        if (!listed.empty())
            listed += ", ";
        // Names are quoted and joined in the order in which the class lists them, so repeats of
        // `a` and `b` appear in the message as `['a', 'b']`.
        listed += "'" + name + "'";
    }
    if (listed.empty())
        return;
    const auto [line, column] = redefined_slots_position(ctx.graph, v);
    report(ctx, msg::redefined_slots_in_subclass, line, column, {"[" + listed + "]"});
}

// Runs the slot checks for every value that `__slots__` may have. The tests go from the whole
// value to its parts: it must be iterable, then no single constant, and only then are its entries
// checked and compared with the ancestors. A value that fails a step gets that one message and no
// further checks.
void check_slots(CheckerCtx& ctx, GNode cls) {
    ModuleGraph& graph = ctx.graph;
    if (!class_defines_slots(graph, cls))
        return;
    const std::optional<ValueList> values = class_slots_values(graph, cls);
    if (!values)
        return;
    for (const Value& v : *values) {
        if (v.is_uninferable())
            continue;
        if (!is_comprehension_ref(graph, v) &&
            !value_supports_protocol(graph, ctx.cache, v, ProtocolKind::Iteration)) {
            report(ctx, msg::invalid_slots, cls, Where::Reported);
            continue;
        }
        // A string is iterable too and so passes the test above. `__slots__ = "name"` declares one
        // slot called `name`, not one for each letter, so its characters must not be treated as
        // entries.
        if (value_const(graph, v)) {
            report(ctx, msg::single_string_used_for_slots, cls, Where::Reported);
            continue;
        }
        const std::optional<std::vector<SlotEntry>> entries = slots_entries(graph, v);
        if (!entries)
            continue;
        for (const SlotEntry& entry : *entries)
            check_slot_entry(ctx, cls, entry);
        check_redefined_slots(ctx, cls, v, *entries);
    }
}

// ---- Final bases, resolution order, annotations -------------------------------------

std::optional<GNode> base_class_of(CheckerCtx& ctx, GNode base) {
    // Gives a result only when the base expression infers to a single value that is a class
    // definition. Callers skip a base without a result.
    std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, base);
    if (!v || v->kind() != ValueKind::NodeRef || !is_classdef(ctx.graph, v->node()))
        return std::nullopt;
    return v->node();
}

void check_final_bases(CheckerCtx& ctx, GNode cls) {
    for (GNode base : class_bases(ctx.graph, cls)) {
        const std::optional<GNode> k = base_class_of(ctx, base);
        if (!k)
            continue;
        // The first test needs a decorator that resolves to `typing.final`; the second covers a
        // `final` decorator that could not be inferred.
        if (is_decorated_with(ctx.graph, *k, {"typing.final"}) ||
            has_uninferable_final_decorator(ctx.graph, ctx.cache, *k))
            report(ctx, msg::subclassed_final_class, cls, Where::Reported,
                   {node_name_or_empty(ctx.graph, cls), node_name_or_empty(ctx.graph, *k)});
    }
}

void check_resolution_order(CheckerCtx& ctx, GNode cls) {
    // Computes the order only for its error: a successful result is dropped. `class C(A, A)` is a
    // case of duplicate bases, while `class C(A, B)` is inconsistent when `B` derives from `A`.
    MroResult mro = compute_mro(ctx.graph, cls, ContextRef(), 0);
    const auto* error = std::get_if<MroError>(&mro);
    if (!error)
        return;
    const MsgIndex id = error->duplicate_bases ? msg::duplicate_bases : msg::inconsistent_mro;
    report(ctx, id, cls, Where::Reported, {node_name_or_empty(ctx.graph, cls)});
}

bool contains(const std::vector<std::string>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Reports bare annotations in the class body that name no slot, since an instance would have
// nowhere to store such an attribute. With slots `("a",)`, the line `b: int` is reported at `b`.
// This holds only while instances have no `__dict__`, which the early returns make sure of for the
// class and the bases that can be inferred.
void check_annotations_in_slots(CheckerCtx& ctx, GNode cls) {
    ModuleGraph& graph = ctx.graph;
    if (!class_has_valid_slots(graph, ctx.cache, cls))
        return;
    std::vector<std::string> names = class_slot_names(graph, ctx.cache, cls);
    // A `__dict__` slot lets instances take any attribute, so no annotation can be wrong.
    if (names.empty() || contains(names, "__dict__"))
        return;
    for (GNode base : class_bases(graph, cls)) {
        const std::optional<GNode> k = base_class_of(ctx, base);
        if (!k)
            continue;
        // A base without valid slots ends the whole check, not just this base, because its
        // instances may accept any attribute name.
        if (!class_has_valid_slots(graph, ctx.cache, *k))
            return;
        std::vector<std::string> theirs = class_slot_names(graph, ctx.cache, *k);
        // Slots of a base can hold the attribute as well, so annotating an inherited slot again is
        // fine.
        names.insert(names.end(), theirs.begin(), theirs.end());
        if (contains(theirs, "__dict__"))
            return;
    }
    const std::vector<NodeId> body = graph_node(graph, cls).as<nodes::ClassDef>().body;
    for (NodeId stmt : body) {
        const Node& node = graph_node(graph, {cls.m, stmt});
        // An annotation with a value, such as `b: int = 1`, makes a class variable and needs no
        // slot.
        if (node.kind != K::AnnAssign || node.as<nodes::AnnAssign>().value)
            continue;
        const GNode target{cls.m, node.as<nodes::AnnAssign>().target};
        // Only plain names are compared; a target such as `x.y: int` declares nothing in the
        // class.
        if (node_kind(graph, target) != K::AssignName)
            continue;
        const std::string name = node_name_or_empty(graph, target);
        if (!contains(names, name))
            report(ctx, msg::declare_non_slot, target, Where::Stored, {name});
    }
}

// ---- Bases --------------------------------------------------------------------------

// The member names an Enum ancestor declares through `__members__`.
std::vector<std::string> enum_member_names(ModuleGraph& graph, GNode ancestor) {
    std::vector<std::string> out;
    AttributeLookup found =
        class_getattr(graph, ancestor, intern_name(graph, "__members__"), ContextRef(), true);
    // No `__members__` means no known members, and the caller then sees an enum that may be
    // extended.
    if (!found.found() || found.definitions.empty())
        return out;
    const GNode* node = found.definitions.front().as_node();
    if (!node)
        return out;
    // First choice: the definition is a dict display, and the names are read from the nodes of its
    // values, not from its keys.
    if (node_kind(graph, *node) == K::Dict) {
        for (const nodes::DictItem& item : graph_node(graph, *node).as<nodes::Dict>().items)
            if (std::optional<std::string> name = node_name_string(graph, {node->m, item.value}))
                out.push_back(*name);
    }
    if (!out.empty())
        return out;
    // Second choice, used when the first gave no names: the dict value bound to the node, with the
    // names taken from its constant string keys. Other keys are ignored.
    const std::optional<Value> bound = value_bound_to_node(graph, *node);
    if (!bound || bound->kind() != ValueKind::Dict)
        return out;
    for (const auto& [key, value] : *bound->entries()) {
        const std::optional<ConstValue> c = value_const(graph, key);
        if (const auto* s = c ? std::get_if<ConstValue::Str>(&c->data) : nullptr)
            out.push_back(s->utf8.str());
    }
    return out;
}

// Python forbids extending an enum that already has members. One real member is enough for true:
// `RED = 1` counts, while `RED: int` without a value only annotates and does not.
bool extends_enum_with_members(ModuleGraph& graph, GNode ancestor) {
    for (const std::string& name : enum_member_names(graph, ancestor)) {
        AttributeLookup found =
            class_getattr(graph, ancestor, intern_name(graph, name), ContextRef(), true);
        // A name listed in `__members__` that cannot be looked up, or whose definition is no node,
        // still counts as a member.
        if (!found.found())
            return true;
        for (const Definition& def : found.definitions) {
            const GNode* node = def.as_node();
            if (!node)
                return true;
            const std::optional<GNode> parent = node_parent(graph, *node);
            if (!parent || node_kind(graph, *parent) != K::AnnAssign ||
                graph_node(graph, *parent).as<nodes::AnnAssign>().value)
                return true;
        }
    }
    return false;
}

// Insertion-ordered multimap keyed by an integer.
template <class Key, class T> struct OrderedLists {
    std::vector<Key> order;
    std::unordered_map<Key, std::vector<T>> lists;
    // Creates the list on first use and notes the key at that moment, so `order` holds each key
    // once, in order of first appearance. Iterate over `order`, as the map itself has no fixed
    // order.
    std::vector<T>& at(Key k) {
        auto [it, fresh] = lists.try_emplace(k);
        if (fresh)
            order.push_back(k);
        return it->second;
    }
};

// Finds flag members whose numbers share bits. It works in three steps: members by number, numbers
// by bit, and then for each bit the larger numbers set against the smallest. With `A = 1`, `B = 2`
// and `C = 3`, bit 0 holds 1 and 3 and bit 1 holds 2 and 3, so `C` is reported as overlapping both
// `A` and `B`.
void check_flag_aliases(CheckerCtx& ctx, GNode cls) {
    const ModuleGraph& graph = ctx.graph;
    OrderedLists<std::int64_t, GNode> flag_assignments;
    for (GNode d : node_descendants(graph, cls)) {
        if (node_kind(graph, d) != K::AssignName)
            continue;
        const std::optional<GNode> parent = node_parent(graph, d);
        // The name must be a direct target of the assignment. In `A, B = 1, 2` the names sit below
        // a tuple and are left out.
        if (!parent || node_kind(graph, *parent) != K::Assign)
            continue;
        const Node& value =
            graph_node(graph, {parent->m, graph_node(graph, *parent).as<nodes::Assign>().value});
        // Only literal constants count, so a deliberate combination such as `C = A | B` is not
        // reported.
        if (value.kind != K::Const)
            continue;
        const ConstValue& c = value.as<nodes::Const>().value;
        std::int64_t number;
        // A bool is filed under 1 or 0, so `True` shares a list with the number 1.
        if (const bool* b = std::get_if<bool>(&c.data))
            number = *b ? 1 : 0;
        else if (const std::int64_t* i = std::get_if<std::int64_t>(&c.data))
            number = *i;
        else
            continue;
        flag_assignments.at(number).push_back(d);
    }
    OrderedLists<int, std::int64_t> bit_flags;
    for (std::int64_t value : flag_assignments.order) {
        // The bits are read unsigned so that a negative number can be shifted safely: -1 has all
        // 64 bits set. Zero has none and therefore cannot overlap anything.
        const std::uint64_t bits = static_cast<std::uint64_t>(value);
        for (int bit = 0; bit < 64; ++bit) {
            if (!((bits >> bit) & 1))
                continue;
            std::vector<std::int64_t>& list = bit_flags.at(bit);
            if (std::find(list.begin(), list.end(), value) == list.end())
                list.push_back(value);
        }
    }
    OrderedLists<std::int64_t, std::int64_t> flag_overlaps;
    for (int bit : bit_flags.order) {
        // Sorts a copy, leaving the recorded list as it was. After sorting, the front is the
        // smallest number with this bit and serves as the source for all larger ones; a bit held
        // by one number gives no overlap.
        std::vector<std::int64_t> values = bit_flags.lists[bit];
        std::sort(values.begin(), values.end());
        for (std::size_t i = 1; i < values.size(); ++i)
            flag_overlaps.at(values[i]).push_back(values.front());
    }
    const std::string cname = node_name_or_empty(graph, cls);
    for (std::int64_t v : flag_overlaps.order) {
        std::string sources;
        for (std::int64_t s : flag_overlaps.lists[v]) {
            if (!sources.empty())
                sources += ", ";
            // Several members may have the same number; the first one assigned stands for it in
            // the message. For 3 against 1 in a class `F` the text reads `<F.A: 1> (3 & 1 = 1)`.
            const GNode source = flag_assignments.lists[s].front();
            sources += "<" + cname + "." + node_name_or_empty(graph, source) + ": " +
                       std::to_string(s) + "> (" + std::to_string(v) + " & " + std::to_string(s) +
                       " = " + std::to_string(v & s) + ")";
        }
        // Each member with the overlapping number gets its own message, all with the same list of
        // sources.
        for (GNode member : flag_assignments.lists[v]) {
            const std::string overlap = "<" + cname + "." + node_name_or_empty(graph, member) +
                                        ": " + std::to_string(v) + ">";
            report(ctx, msg::implicit_flag_alias, member, Where::Reported, {overlap, sources});
        }
    }
}

void check_class_bases(CheckerCtx& ctx, GNode cls) {
    ModuleGraph& graph = ctx.graph;
    for (GNode base : class_bases(graph, cls)) {
        std::optional<Value> ancestor = infer_single_value_cached(graph, ctx.cache, base);
        // Nothing can be said about a base that does not infer to one known value, so it is passed
        // over.
        if (!ancestor || ancestor->is_uninferable())
            continue;
        const bool instance = ancestor->kind() == ValueKind::Instance ||
                              ancestor->kind() == ValueKind::ExceptionInstance;
        // An instance can be a proper base if its class derives from `type`, because it is then a
        // class itself. Instances of a `Protocol` class are let through as well. For both, the
        // remaining checks of this base are skipped.
        if (instance) {
            const std::optional<GNode> k = class_of_value(graph, *ancestor);
            if (k && (class_has_ancestor_named(graph, *k, "builtins.type", ContextRef()) ||
                      class_has_ancestor_named(graph, *k, ".Protocol", ContextRef())))
                continue;
        }
        const bool class_ref =
            ancestor->kind() == ValueKind::NodeRef && is_classdef(graph, ancestor->node());
        if (!class_ref) {
            report(ctx, msg::inherit_non_class, cls, Where::Reported,
                   {graph_node_as_string(graph, base)});
        } else {
            const GNode k = ancestor->node();
            const std::optional<std::string> kname = node_name_string(graph, k);
            // The module is compared as well, so a user's own class called `range` may be
            // subclassed.
            if (kname &&
                std::find(kInvalidBaseClasses.begin(), kInvalidBaseClasses.end(), *kname) !=
                    kInvalidBaseClasses.end() &&
                module_name_of(graph, k) == "builtins")
                report(ctx, msg::inherit_non_class, cls, Where::Reported,
                       {graph_node_as_string(graph, base)});
            // The enum checks come in two levels: extending any enum that has members is reported,
            // while the overlap check runs only below `enum.IntFlag` and looks at the members of
            // the class being defined, not of the base.
            if (class_has_ancestor_named(graph, k, "enum.Enum", ContextRef())) {
                if (extends_enum_with_members(graph, k))
                    report(ctx, msg::invalid_enum_extension, cls, Where::Reported,
                           {node_name_or_empty(graph, k)});
                if (class_has_ancestor_named(graph, k, "enum.IntFlag", ContextRef()))
                    check_flag_aliases(ctx, cls);
            }
        }
        if (!ctx.not_errors_only)
            continue;
        const bool named_node = ancestor->kind() == ValueKind::NodeRef || instance;
        if (named_node && node_name_view(graph, ancestor->node()) == "object")
            report(ctx, msg::useless_object_inheritance, cls, Where::Reported,
                   {node_name_or_empty(graph, cls)});
    }
}

} // namespace

// Runs the checks of one class statement in the order in which their messages should come. Slots,
// bases, resolution order and slot annotations are checked in every mode, while abstract methods
// and final bases are left out when only errors are wanted.
void check_class_definition(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode cls{m, n};
    if (ctx.not_errors_only)
        check_abstract_methods(ctx, cls);
    check_slots(ctx, cls);
    check_class_bases(ctx, cls);
    if (ctx.not_errors_only)
        check_final_bases(ctx, cls);
    check_resolution_order(ctx, cls);
    check_annotations_in_slots(ctx, cls);
}

} // namespace vexorin
