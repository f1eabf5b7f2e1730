/*
 * Finds the definitions an attribute name has on a class. class_getattr gathers the class's own
 * definitions, then those of its ancestors; in class context it goes on to the metaclass side or,
 * if nothing was found for one of a fixed set of special names, computes the answer itself. The
 * metaclass side calls class_getattr again on `type` and on the class's metaclass, binds the
 * functions it gets to the class, and keeps the values in a cache held by the graph, beside a list
 * of running steps that cuts cycles. A list left empty at the end becomes an Attribute error.
 */
#include "pyinfer/getattr/class_getattr.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "platform/small_vec.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/synthetic.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/getattr/getattr.h"
#include "pyinfer/getattr/instattr.h"
#include "pyinfer/getattr/metaclass.h"
#include "pyinfer/getattr/mro.h"
#include "pyinfer/getattr/objmodel.h"
#include "pyinfer/infer/defining.h"
#include "pyinfer/infer/lookup.h"
#include "pyinfer/infer/trace.h"
#include "pyinfer/loading/settings.h"

namespace vexorin {

namespace {

// Consulted in class context once the class and its ancestors gave nothing. special_value needs a
// branch for each name here, except the one its last line answers.
constexpr std::array<std::string_view, 14> kSpecialClassAttributes = {
    "mro",        "__doc__",      "__mro__",        "__new__",        "__name__",
    "__dict__",   "__call__",     "__init__",       "__bases__",      "__class__",
    "__module__", "__qualname__", "__subclasses__", "__annotations__"};

bool is_special_class_attribute(std::string_view text) {
    return std::find(kSpecialClassAttributes.begin(), kSpecialClassAttributes.end(), text) !=
           kSpecialClassAttributes.end();
}

// These three names get an implicit node from each class outside the snapshot, so special_value
// sees them just when the class and all its listed ancestors are snapshot classes without a
// definition of their own.
std::optional<ImplicitAttributeKind> implicit_kind(std::string_view text) {
    if (text == "__module__")
        return ImplicitAttributeKind::Module;
    if (text == "__qualname__")
        return ImplicitAttributeKind::Qualname;
    if (text == "__annotations__")
        return ImplicitAttributeKind::Annotations;
    return std::nullopt;
}

Value str_value(std::string text) {
    return Value::constant(make_rc<ConstValue>(ConstValue::str(std::move(text))));
}

Value tuple_of(std::span<const GNode> classes) {
    return Value::sequence(SequenceKind::Tuple, make_rc<ValueList>(node_refs_of_gnodes(classes)));
}

// The implicit attribute node (outside snapshot classes), then the class's own
// definitions.
void append_class_definitions(ModuleGraph& graph, GNode cls, SymId name,
                              std::optional<ImplicitAttributeKind> implicit, Definitions& out) {
    // The implicit node goes in ahead of written definitions, so a class body that assigns
    // `__module__` yields both, implicit one first.
    if (implicit && module_by_id(graph, cls.m)->path != "<snapshot>")
        out.push_back(Definition::node(implicit_class_attribute_node(graph, cls, *implicit)));
    append_local_definitions(graph, cls, name, out);
}

// Gives the constant None when the node is no ClassDef, has no doc node, or its doc node is no
// Const.
Value doc_value(const ModuleGraph& graph, GNode cls) {
    const Node& node = graph_node(graph, cls);
    if (node.kind == NodeKind::ClassDef)
        if (std::optional<NodeId> doc = node.as<nodes::ClassDef>().doc_node)
            if (std::optional<ConstValue> c =
                    const_payload_of_node(module_by_id(graph, cls.m)->tree.nodes, *doc))
                return Value::constant(make_rc<ConstValue>(std::move(*c)));
    return Value::constant(make_rc<ConstValue>(ConstValue::none()));
}

// The pair holds the `__new__` stub first and the `__init__` stub second; without stubs the answer
// is Uninferable rather than a failed lookup.
Value stub_bound_on(ModuleGraph& graph, GNode cls, bool want_new) {
    std::optional<std::pair<GNode, GNode>> stubs = object_method_stubs(graph);
    if (!stubs)
        return Value::uninferable();
    return bound_method_on_node(cls, want_new ? stubs->first : stubs->second);
}

// Takes the first `mro` definition in the body of the builtin `type` and binds it to cls. The
// well-known builtins must be present, since the result is dereferenced unchecked.
Value mro_method_value(ModuleGraph& graph, GNode cls) {
    const GNode type = (*well_known_builtins(graph))[WellKnown::Type];
    const std::vector<GNode> defs = local_name_definitions(graph, type, intern_name(graph, "mro"));
    if (defs.empty())
        return Value::uninferable();
    return bound_method_on_node(cls, defs.front());
}

// The value of a special class attribute and whether it is answered as a node.
std::pair<Value, bool> special_value(ModuleGraph& graph, GNode cls, std::string_view text,
                                     const ContextRef& ctx) {
    if (text == "mro")
        return {mro_method_value(graph, cls), false};
    if (text == "__doc__")
        return {doc_value(graph, cls), true};
    if (text == "__mro__") {
        // The result is a variant: an order becomes a tuple of the classes in it, and the other
        // outcome becomes Uninferable, so a class without a valid order still has an `__mro__`.
        SharedMroResult mro = compute_shared_mro(graph, cls, ctx, 0);
        if (const auto* order = std::get_if<Rc<const ClassOrder>>(&mro))
            return {tuple_of(**order), true};
        return {Value::uninferable(), true};
    }
    if (text == "__new__" || text == "__init__")
        return {stub_bound_on(graph, cls, text == "__new__"), false};
    if (text == "__name__")
        return {str_value(node_name_string(graph, cls).value_or("")), true};
    if (text == "__dict__")
        return {Value::dict(make_rc<DictEntries>()), true};
    // Calling a class makes an instance, so `__call__` is answered with an instance of cls itself.
    if (text == "__call__")
        return {instance_of_class(graph, cls), false};
    if (text == "__bases__")
        return {tuple_of(infer_class_bases(graph, cls, ctx)), true};
    if (text == "__class__") {
        // A class with no metaclass of its own reports the builtin `type`.
        std::optional<Value> meta = class_metaclass(graph, cls, ctx);
        if (!meta)
            meta = Value::node_ref((*well_known_builtins(graph))[WellKnown::Type]);
        return {std::move(*meta), true};
    }
    if (text == "__module__")
        return {str_value(module_by_id(graph, cls.m)->name), true};
    if (text == "__qualname__") {
        std::string qualified = node_qualified_name(graph, cls);
        // Cuts at the first dot: "a.B.C" becomes "B.C", while a name without a dot is kept whole.
        const std::size_t dot = qualified.find('.');
        return {str_value(dot == std::string::npos ? qualified : qualified.substr(dot + 1)), true};
    }
    if (text == "__subclasses__")
        return {Value::uninferable(), false};
    return {Value::uninferable(), true}; // "__annotations__"
}

AttributeLookup special_answer(ModuleGraph& graph, GNode cls, std::string_view text,
                               const ContextRef& ctx) {
    // The flag picks the form of the definition: false hands out the value directly, true needs a
    // node. A NodeRef, such as the class behind `__class__`, already has one; other values are
    // given one by bind_value_node.
    auto [v, as_node] = special_value(graph, cls, text, ctx);
    if (!as_node)
        return {{Definition::value(std::move(v))}, std::nullopt};
    if (v.kind() == ValueKind::NodeRef)
        return {{Definition::node(v.node())}, std::nullopt};
    return {{Definition::node(bind_value_node(graph, std::move(v)))}, std::nullopt};
}

// A function found on a metaclass, as the class sees it.
Value as_seen_by_class(ModuleGraph& graph, GNode cls, Value u) {
    if (u.kind() != ValueKind::NodeRef || !is_functiondef(graph, u.node()))
        return u;
    const GNode f = u.node();
    switch (function_type(graph, f)) {
    case FunctionKind::StaticMethod:
        return u;
    case FunctionKind::ClassMethod:
        return bound_method_on_node(enclosing_class(graph, f).value_or(cls), f);
    default:
        return bound_method_on_node(cls, f);
    }
}

void trace_candidate(const ModuleGraph& graph, GNode cls, GNode x, GNode type,
                     std::string_view text) {
    auto ids = [](GNode g) {
        return "ModId(" + std::to_string(g.m) + "),NodeId(" + std::to_string(g.n) + ")";
    };
    write_trace_line("GAFM self=" + node_qualified_name(graph, cls) + " (" + ids(cls) +
                     ") meta=" + node_qualified_name(graph, x) + " (" + ids(x) + ") implicit=(" +
                     ids(type) + ") ." + std::string(text) + "\n");
}

ValueList compute_metaclass_values(ModuleGraph& graph, GNode cls, SymId name, std::string_view text,
                                   const ContextRef& ctx) {
    // Inference below runs in a clone of the caller's context, or in a new one if ctx is empty.
    const ContextRef work = ctx ? clone_inference_context(ctx) : new_inference_context(graph);
    const GNode type = (*well_known_builtins(graph))[WellKnown::Type];
    ClassVisitedSet visited;
    const std::optional<Value> meta = find_metaclass(graph, cls, visited, work);
    SmallVec<GNode, 2> candidates;
    // `type` comes first, then the metaclass, with neither cls itself nor a second `type` added. A
    // class C with metaclass M gives [type, M], C with metaclass `type` gives [type], and `type`
    // with metaclass `type` gives an empty list, which ends the recursion there.
    if (cls != type)
        candidates.push_back(type);
    if (meta && meta->kind() == ValueKind::NodeRef && meta->node() != cls &&
        (cls == type || meta->node() != type))
        candidates.push_back(meta->node());
    ValueList out;
    // Shared by all candidates, so a value reached through both `type` and the metaclass can be
    // recognised as a duplicate.
    MetaValueSeen seen;
    for (GNode x : candidates) {
        if (trace_infer_enabled())
            trace_candidate(graph, cls, x, type, text);
        // Class context is on here, so the lookup on x also covers the metaclass of x and may lead
        // back to append_metaclass_values.
        AttributeLookup found = class_getattr(graph, x, name, work, true);
        if (!found.found())
            continue;
        RunValues values;
        infer_defining_nodes(graph, found.definitions, work, x, CollectInto<RunValues>{values});
        // The answer is kept: room for every value at once (a duplicate seldom drops one).
        out.reserve(out.size() + values.size());
        for (Value& u : values)
            push_unique_value(seen, out, as_seen_by_class(graph, cls, std::move(u)));
    }
    return out;
}

// The metaclass values, through the cache.
void append_metaclass_values(ModuleGraph& graph, GNode cls, SymId name, std::string_view text,
                             const ContextRef& ctx, Definitions& out) {
    // Taken before the computation, so nested steps draw later stamps; the same stamp serves both
    // the query and the insert.
    const std::uint64_t stamp = ++graph.class_model.meta_clock;
    // The context's serial is part of the key, so answers found under different contexts stay
    // apart; an empty context has its own key.
    const MetaCacheKey key{cls, name,
                           ctx ? std::optional<std::uint64_t>(ctx.serial()) : std::nullopt};
    std::optional<MetaCacheEntry> hit = graph.class_model.meta_cache.write()->hit(key, stamp);
    Rc<const ValueList> values;
    // A hit with null values is a remembered "nothing found" and differs from a miss, which
    // computes.
    if (hit) {
        values = hit->values;
    } else {
        // A metaclass cycle comes back here under a new working context each time:
        // the step already running for this class and name adds nothing.
        const std::pair step{cls, name};
        {
            // The inner block drops this write handle before the computation starts, because a
            // nested call asks for the same list again.
            auto running = graph.class_model.meta_in_progress.write();
            if (std::find(running->begin(), running->end(), step) != running->end())
                return;
            running->push_back(step);
        }
        if (trace_infer_enabled())
            write_trace_line("MLA " + node_qualified_name(graph, cls) + " ." + std::string(text) +
                             "\n");
        // Most steps find nothing, and an answer of nothing holds no list.
        if (ValueList found = compute_metaclass_values(graph, cls, name, text, ctx); !found.empty())
            values = make_rc<const ValueList>(std::move(found));
        // A finished step must leave the list, or a later cache miss for the same class and name
        // would be taken for a cycle and add nothing.
        std::erase(*graph.class_model.meta_in_progress.write(), step);
        graph.class_model.meta_cache.write()->insert(key, MetaCacheEntry{values, ctx}, stamp);
    }
    if (!values)
        return;
    out.reserve(out.size() + values->size());
    for (const Value& v : *values)
        out.push_back(Definition::value(v));
}

// An annotation alone in a class body defines nothing.
bool is_bare_annotation(const ModuleGraph& graph, const Definition& d) {
    const GNode* g = d.as_node();
    if (!g || node_kind(graph, *g) != NodeKind::AssignName)
        return false;
    // Climbs to the enclosing statement, as the name is a child of it: `x: int` counts as bare,
    // `x: int = 1` does not.
    std::optional<GNode> statement = node_parent(graph, *g);
    while (statement && !node_is_statement(graph, *statement))
        statement = node_parent(graph, *statement);
    if (!statement || node_kind(graph, *statement) != NodeKind::AnnAssign)
        return false;
    return !graph_node(graph, *statement).as<nodes::AnnAssign>().value;
}

} // namespace

// The result can hold definitions from several classes, nearest first: own, ancestors, then
// metaclass values. Without class_context the metaclass side and the computed special names are
// left out.
AttributeLookup class_getattr(ModuleGraph& graph, GNode cls, SymId name, const ContextRef& ctx,
                              bool class_context) {
    const std::string_view text = name_view(graph, name);
    if (trace_infer_enabled())
        write_trace_line("GETATTR " + node_qualified_name(graph, cls) + " ." + std::string(text) +
                         " cc=" + (class_context ? "true" : "false") + "\n");
    if (text.empty())
        return AttributeLookup::fail(InferenceErrorKind::Attribute);
    const std::optional<ImplicitAttributeKind> implicit = implicit_kind(text);
    Definitions found;
    append_class_definitions(graph, cls, name, implicit, found);
    for (GNode ancestor : ancestor_list(graph, cls, true, ctx))
        append_class_definitions(graph, ancestor, name, implicit, found);
    // Special names are computed just when nothing was defined for them, and then the metaclass is
    // not asked: a class that writes its own `__doc__` keeps that definition.
    if (class_context && found.empty() && is_special_class_attribute(text))
        return special_answer(graph, cls, text, ctx);
    if (class_context)
        append_metaclass_values(graph, cls, name, text, ctx, found);
    std::erase_if(found, [&](const Definition& d) { return is_bare_annotation(graph, d); });
    // Tested after the erase, so a name that was merely annotated fails like an unknown one.
    if (found.empty())
        return AttributeLookup::fail(InferenceErrorKind::Attribute);
    return {std::move(found), std::nullopt};
}

// Appends to out without clearing it, which lets class_getattr collect several classes in one
// list.
void append_local_definitions(const ModuleGraph& graph, GNode scope, SymId name, Definitions& out) {
    read_scope_definitions(graph, scope, name, [&](std::span<const GNode> defs) {
        for (GNode g : defs)
            out.push_back(Definition::node(g));
    });
}

std::size_t MetaValueKeyHash::operator()(const MetaValueKey& k) const {
    FxHasher h;
    fx_feed(h, k.kind);
    fx_feed(h, k.node);
    fx_feed(h, k.word);
    return static_cast<std::size_t>(h.finish());
}

// The first number of a key is a tag per kind of value, so equal nodes or ids of different kinds
// do not collide. Keys compare identity, not content.
void push_unique_value(MetaValueSeen& seen, ValueList& out, Value v) {
    std::optional<MetaValueKey> key;
    switch (v.kind()) {
    case ValueKind::NodeRef:
        key = MetaValueKey{1, v.node(), 0};
        break;
    case ValueKind::Uninferable:
        // Carries no detail, so at most one Uninferable enters the list per seen set.
        key = MetaValueKey{0, {}, 0};
        break;
    case ValueKind::Generator:
        key = MetaValueKey{2, {}, v.payload_serial()};
        break;
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance:
        key = MetaValueKey{3, {}, v.instance_id()};
        break;
    case ValueKind::BoundMethod:
        // Both function and payload count: one function bound through two payloads with different
        // serials stays as two values.
        key = MetaValueKey{4, v.node(), v.payload_serial()};
        break;
    // Other kinds, constants among them, get no key and are appended each time, so two equal
    // strings both remain.
    default:
        break;
    }
    if (key && !seen.insert(*key).second)
        return;
    out.push_back(std::move(v));
}

ValueList node_refs_of_gnodes(std::span<const GNode> nodes) {
    ValueList out;
    out.reserve(nodes.size());
    for (GNode g : nodes)
        out.push_back(Value::node_ref(g));
    return out;
}

// The bound object is a reference to the class itself, not an instance of it.
Value bound_method_on_node(GNode cls, GNode function) {
    return Value::bound_method(function, make_rc<Value>(Value::node_ref(cls)));
}

// An id past the end of the span or a node that is no Const gives nothing, so callers need not
// check first.
std::optional<ConstValue> const_payload_of_node(std::span<const Node> nodes, NodeId id) {
    if (id >= nodes.size() || nodes[id].kind != NodeKind::Const)
        return std::nullopt;
    return nodes[id].as<nodes::Const>().value;
}

} // namespace vexorin
