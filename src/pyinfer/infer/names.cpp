/*
 * Infers what a name stands for, starting from a name use, a `global` statement, an import, an
 * assignment target or an empty node. A name use is looked up by scope, and its definitions go to
 * infer_defining_nodes together with a context that carries the name and its constraints. Imports
 * and `global` statements read that lookup name back from the context to know which of their names
 * is wanted, so they raise an inference error without it. Values are handed to a consumer, which
 * may stop the run early. Empty nodes are answered from the module's snapshot facts, with an
 * uninferable value where these give nothing usable.
 */
#include "pyinfer/infer/names.h"

#include <string_view>
#include <variant>

#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/state/node_lookup.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/getattr.h"
#include "pyinfer/infer/attribute.h"
#include "pyinfer/infer/constraint.h"
#include "pyinfer/infer/defining.h"
#include "pyinfer/infer/fstring_parts.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/lookup.h"
#include "pyinfer/loading/loader.h"
#include "pyinfer/protocols/assign.h"

namespace vexorin {

namespace {

// Every outcome other than Loaded comes back empty, so callers do not tell apart the reasons a
// module is unavailable.
std::optional<ModId> loaded_id(const LoadOutcome& o) {
    if (const auto* loaded = std::get_if<Loaded>(&o))
        return loaded->id;
    return std::nullopt;
}

// The first function strictly above the use's scope: the one place a name no scope
// defines is looked for again.
std::optional<GNode> first_enclosing_function(const ModuleGraph& graph, GNode scope) {
    // The climb starts above the scope, so a function never finds itself. Classes and lambdas on
    // the way are passed over.
    ParentClimb up(graph, scope);
    for (std::optional<GNode> p = node_lookup::climb_parent(up, scope); p;
         p = node_lookup::climb_parent(up, *p)) {
        const NodeKind k = node_lookup::node_kind(graph, *p);
        if (k == NodeKind::FunctionDef || k == NodeKind::AsyncFunctionDef)
            return p;
    }
    return std::nullopt;
}

InferOutcome import_rule(ModuleGraph& graph, ModId m, NodeId n, SymId name,
                         ValueConsumer consumer) {
    const ImportAliases aliases = import_aliases(graph, {m, n});
    std::optional<std::string_view> target = import_alias_module_name(graph, aliases, name);
    if (!target)
        return raised(InferenceErrorKind::Inference);
    InferredValues result;
    // The value is the root node of the loaded module. A failed load becomes a raised outcome with
    // no values, and both cases leave through the same replay.
    if (std::optional<ModId> id = loaded_id(resolve_import_target(graph, m, n, *target)))
        result.values.push_back(Value::node_ref({*id, 0}));
    else
        result.outcome = raised(InferenceErrorKind::Inference);
    return replay_inferred_values(std::move(result), consumer);
}

InferOutcome import_from_rule(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                              SymId name, ValueConsumer consumer) {
    const ImportAliases aliases = import_aliases(graph, {m, n});
    std::optional<std::string_view> attribute = import_alias_module_name(graph, aliases, name);
    if (!attribute)
        return raised(InferenceErrorKind::Inference);
    std::optional<ModId> source = loaded_id(resolve_import_target(graph, m, n, std::nullopt));
    if (!source)
        return raised(InferenceErrorKind::Inference);
    // The name changes on the way into the source module: for `from a import b as c` the lookup of
    // `c` goes on as `b`. The change is made on a clone so that the caller's context keeps its own
    // name.
    ContextRef work = clone_inference_context(ctx);
    const SymId wanted = intern_name(graph, *attribute);
    work->lookup_name = wanted;
    // A package importing from itself means its submodule.
    ModuleDefinitions found;
    // A true result here means failure; otherwise `found` has been filled with the definitions.
    if (module_definitions(graph, *source, wanted, *source == m, found))
        return raised(InferenceErrorKind::Inference);
    return infer_defining_nodes(graph, found, work, std::nullopt, consumer);
}

InferOutcome empty_node_origin(ModuleGraph& graph, const SnapshotInstanceRef& origin,
                               const ContextRef& ctx, ValueConsumer consumer) {
    std::optional<ModId> mod = loaded_id(import_module_by_name(graph, origin.module, true));
    // A module that cannot be loaded gives one uninferable value instead of an error, as does an
    // attribute whose inference raises below.
    if (!mod)
        return outcome_of(consumer(Value::uninferable()));
    const SymId attribute = intern_name(graph, origin.cls);
    bool stopped = false;
    const bool as_instance = origin.instance;
    ClassesAsInstances adapt{as_instance, graph, consumer, stopped};
    InferOutcome o =
        infer_value_attribute(graph, Value::node_ref({*mod, 0}), attribute, ctx, adapt);
    // Tested before the raise, so that a consumer that has asked to stop is not called again with
    // an uninferable value.
    if (stopped)
        return InferOutcome::Stopped;
    if (is_raised(o))
        return outcome_of(consumer(Value::uninferable()));
    return o;
}

Value snapshot_result_value(ModuleGraph& graph, const SnapshotValue& item) {
    return std::visit(
        [&](const auto& r) -> Value {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, SnapshotValue::Uninferable>) {
                return Value::uninferable();
            } else if constexpr (std::is_same_v<R, SnapshotValue::Constant>) {
                return Value::constant(make_rc<ConstValue>(r.value));
            } else {
                // The remaining kinds carry a qualified name that has to resolve to a node in the
                // graph; one that does not becomes uninferable. InstanceOf wraps the node in an
                // instance with a newly requested id, and the others refer to the node itself.
                std::optional<GNode> found = resolve_qualified_name(graph, r.qname);
                if (!found)
                    return Value::uninferable();
                if constexpr (std::is_same_v<R, SnapshotValue::InstanceOf>)
                    return Value::instance(*found, new_instance_id(graph));
                else
                    return Value::node_ref(*found);
            }
        },
        item.data);
}

} // namespace

// The node must be an import of either form, since any kind but Import is read as ImportFrom. The
// asname of an entry has meaning when has_asname is set.
ImportAliases import_aliases(const ModuleGraph& graph, GNode import) {
    const Node& node = node_lookup::graph_node(graph, import);
    const std::vector<nodes::Alias>& names = node.kind == NodeKind::Import
                                                 ? node.as<nodes::Import>().names
                                                 : node.as<nodes::ImportFrom>().names;
    ImportAliases out;
    for (const nodes::Alias& a : names) {
        ImportAlias alias;
        alias.name = atom_sym(graph, import.m, a.name);
        if (a.asname) {
            alias.has_asname = true;
            alias.asname = atom_sym(graph, import.m, *a.asname);
        }
        out.push_back(alias);
    }
    return out;
}

// Maps a name bound by the import back to the name to load, or gives nothing if the import does
// not bind it. The first alias that matches wins. The views returned point at name text held
// outside this function, not at local storage.
std::optional<std::string_view> import_alias_module_name(const ModuleGraph& graph,
                                                         std::span<const ImportAlias> aliases,
                                                         SymId lookup_name) {
    const std::string_view wanted = name_view(graph, lookup_name);
    for (const ImportAlias& a : aliases) {
        const std::string_view text = name_view(graph, a.name);
        // A star import may supply any name, so the wanted name is passed on unchanged and the
        // source module decides.
        if (text == "*")
            return wanted;
        // With an `as` part, that name alone is bound: `import os.path as p` answers `p` with
        // `os.path`, while a lookup of `os` moves on to the next alias.
        if (a.has_asname) {
            if (name_view(graph, a.asname) == wanted)
                return text;
            continue;
        }
        // `import os.path` binds the top package: the dot is at position 2, so `os` is compared
        // and returned. Without a dot the whole text is used.
        const std::string_view first = text.substr(0, text.find('.'));
        if (first == wanted)
            return first;
    }
    return std::nullopt;
}

InferOutcome infer_name_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                             ValueConsumer consumer) {
    const SymId name =
        atom_sym(graph, m, node_lookup::graph_node(graph, {m, n}).as<nodes::Name>().name);
    // This handle must stay alive to the end of the function, because `definitions` is a span into
    // the result it holds.
    LookupResultRef found = cached_name_lookup(graph, m, n, name);
    const GNode scope = found->scope;
    LookupResult fallback;
    std::span<const Definition> definitions = found->definitions;
    if (definitions.empty()) {
        // The second search treats the enclosing function as both scope and use, so statement
        // order is judged from the function and not from the name. It bypasses the lookup cache.
        // `scope` keeps the value from the first lookup even when this one supplies the
        // definitions.
        if (std::optional<GNode> f = first_enclosing_function(graph, node_scope(graph, {m, n})))
            fallback = lookup_in_scope(graph, *f, *f, name);
        if (fallback.definitions.empty())
            return raised(InferenceErrorKind::NameError);
        definitions = fallback.definitions;
    }
    ContextRef work = clone_inference_context(ctx);
    // Name and constraints are set on the clone, which leaves the caller's lookup name as it was.
    // The constraints are filed under the name being inferred.
    work->lookup_name = name;
    Rc<ConstraintList> constraints = name_constraint_list(graph, {m, n}, scope);
    work->constraints_by_name.write()->set(name, std::move(constraints));
    return infer_defining_nodes(graph, definitions, work, scope, consumer);
}

// The node id is not used: the wanted name comes from the context and is looked up among the
// attributes of the module that holds the statement.
InferOutcome infer_global_node(ModuleGraph& graph, ModId m, NodeId, const ContextRef& ctx,
                               ValueConsumer consumer) {
    if (!ctx->lookup_name)
        return raised(InferenceErrorKind::Inference);
    AttributeLookup found = module_getattr(graph, m, *ctx->lookup_name, false);
    if (!found.found())
        return raised(InferenceErrorKind::Inference);
    return infer_defining_nodes(graph, found.definitions, ctx, std::nullopt, consumer);
}

InferOutcome infer_import_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                               ValueConsumer consumer) {
    if (!ctx->lookup_name)
        return raised(InferenceErrorKind::Inference);
    if (node_lookup::node_kind(graph, {m, n}) == NodeKind::Import)
        return import_rule(graph, m, n, *ctx->lookup_name, consumer);
    return import_from_rule(graph, m, n, ctx, *ctx->lookup_name, consumer);
}

InferOutcome infer_assigned_target(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                                   ValueConsumer consumer) {
    std::optional<GNode> parent = node_lookup::node_parent(graph, {m, n});
    // The target of an augmented assignment has no value of its own to read; its value is the
    // result of the whole operation, so the parent node is inferred instead.
    if (parent && node_lookup::node_kind(graph, *parent) == NodeKind::AugAssign)
        return infer_node(graph, parent->m, parent->n, ctx, consumer);
    // Holds either the definitions assigned to the target or an error kind, which is passed on as
    // it is.
    AssignedValues assigned = assigned_values_of_target(graph, {m, n}, ctx);
    if (const auto* error = std::get_if<InferenceErrorKind>(&assigned))
        return raised(*error);
    return infer_defining_nodes(graph, std::get<Definitions>(assigned), ctx, std::nullopt,
                                consumer);
}

InferOutcome infer_empty_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                              ValueConsumer consumer) {
    Rc<GraphModule> mod = module_by_id(graph, m);
    const GraphModule::SnapshotFacts* facts = mod->snapshot();
    if (!facts)
        return outcome_of(consumer(Value::uninferable()));
    if (auto origin = facts->ek.find(n); origin != facts->ek.end()) {
        // Copied because `facts` points into the module record, and the handle on that record is
        // released before the call that may import.
        const SnapshotInstanceRef ref = origin->second;
        mod.reset();
        return empty_node_origin(graph, ref, ctx, consumer);
    }
    auto results = facts->einf.find(n);
    // An empty list counts as no record, so the consumer still gets one uninferable value.
    if (results == facts->einf.end() || results->second.empty())
        return outcome_of(consumer(Value::uninferable()));
    // Resolving a name can import: work on a copy, not in the module record.
    const std::vector<SnapshotValue> items = results->second;
    mod.reset();
    for (const SnapshotValue& item : items)
        if (consumer(snapshot_result_value(graph, item)) == Flow::Stop)
            return InferOutcome::Stopped;
    return InferOutcome::Done;
}

} // namespace vexorin
