/*
 * Resolves an attribute name on an inferred value and passes the results one by one to a consumer,
 * which may stop the flow. Dispatch goes by the value's kind and, for node references, by the
 * node's kind; modules, slices, properties and dict views are worked out here, while classes,
 * instances, functions and super are delegated. A module lookup first gathers definitions and then
 * infers them. Some module answers are kept in the graph and replayed while the module's binding
 * is unchanged. Scope tables are borrowed only briefly, and the borrow has to end before inference
 * starts.
 */
#include "pyinfer/getattr/getattr.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "pyast/children.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/synthetic.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/brains/dispatch.h"
#include "pyinfer/getattr/descriptors.h"
#include "pyinfer/getattr/funcattrs.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/getattr/mro.h"
#include "pyinfer/getattr/super.h"
#include "pyinfer/infer/defining.h"
#include "pyinfer/infer/depth.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/infer/trace.h"
#include "pyinfer/loading/loader.h"

namespace vexorin {
namespace {

// Consulted after the module's own bindings, so a module that assigns `__doc__` at top level keeps
// its own value.
constexpr std::array<std::string_view, 12> kSpecialModuleAttributes = {
    "__doc__",  "__new__",  "__name__", "__file__",   "__dict__",   "__path__",
    "__spec__", "builtins", "__init__", "__loader__", "__cached__", "__package__",
};

bool is_special_module_attribute(std::string_view text) {
    return std::find(kSpecialModuleAttributes.begin(), kSpecialModuleAttributes.end(), text) !=
           kSpecialModuleAttributes.end();
}

Value str_value(std::string text) {
    return Value::constant(make_rc<ConstValue>(ConstValue::str(std::move(text))));
}

// The directory that holds the file: the text before its last separator.
std::string parent_directory(std::string_view path) {
    // Either slash counts as a separator. "lib/pkg/__init__.py" gives "lib/pkg", while a bare
    // "mod.py" gives an empty string.
    const auto cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut));
}

Value module_doc_value(const ModuleGraph& graph, const GraphModule& mod) {
    // Node 0 of a module's tree is its root.
    const auto& root = mod.tree.nodes.at(0).as<nodes::Module>();
    if (root.doc_node) {
        const Node& doc = graph_node(graph, GNode{mod.mod_id, *root.doc_node});
        // Both the payload type and the node kind are checked, so a node of another kind holding
        // the same payload would not pass as a docstring.
        if (const auto* c = doc.try_as<nodes::Const>(); c && doc.kind == NodeKind::Const)
            return Value::constant(make_rc<ConstValue>(c->value));
    }
    return Value::constant(make_rc<ConstValue>(ConstValue::none()));
}

// The special attribute's values, for a module that does not bind the name itself.
ValueList special_attribute_values(const ModuleGraph& graph, const GraphModule& mod,
                                   std::string_view text) {
    if (text == "__doc__")
        return {module_doc_value(graph, mod)};
    // Two answers, because the same source may be imported under its own name or run as a script.
    if (text == "__name__")
        return {str_value(mod.name), str_value("__main__")};
    if (text == "__file__")
        return {str_value(mod.path)};
    if (text == "__path__") {
        // In Python only packages have a `__path__`, so a plain module gets an uninferable value
        // here.
        if (!mod.package)
            return {Value::uninferable()};
        // For a package stored as "lib/pkg/__init__.py" this is the one-element list ["lib/pkg"].
        auto elements = make_rc<ValueList>(ValueList{str_value(parent_directory(mod.path))});
        return {Value::sequence(SequenceKind::List, std::move(elements))};
    }
    if (text == "__dict__" || text == "builtins")
        return {module_dict_value(graph, mod.mod_id)};
    if (text == "__package__")
        return {str_value(mod.package ? mod.name : std::string())};
    // "__new__" and "__init__" need the object method stubs, which modules do not
    // reach from here; "__spec__", "__loader__" and "__cached__" are unknown.
    return {Value::uninferable()};
}

// Hands `read` the module's own top-level binding of the name (none when it has
// none) while the scope table is borrowed; `read` must not infer.
template <class Read> auto read_top_level_binding(const GraphModule& mod, SymId name, Read read) {
    // The span given to `read` points into the borrowed table and dies with the borrow, so
    // whatever `read` returns has to be a copy or a plain result.
    auto scopes = mod.scope_locals.read();
    // Scope 0 is that of the module's root node.
    auto top = scopes->find(0);
    return read(top ? top->find(name) : std::nullopt);
}

bool extender_binds(const GraphModule& mod, SymId name) {
    return mod.read_value_attributes()->contains(name);
}

// Room for `n` more definitions, where the list can make it.
void make_room(Definitions& out, std::size_t n) {
    out.reserve(out.size() + n);
}
// Does nothing for this list type; the overload lets the templates below treat both list types
// alike.
void make_room(ModuleDefinitions&, std::size_t) {}

// Appends the name's definitions as the module binds it (extender names first);
// false when the module does not bind it at all.
template <class List> bool append_bound_definitions(const GraphModule& mod, SymId name, List& out) {
    {
        // The inner block ends this borrow before the scope table is read.
        auto extended = mod.read_value_attributes();
        if (auto it = extended->find(name); it != extended->end()) {
            make_room(out, it->second.size());
            for (const ValueEntry& e : it->second) {
                if (const auto* v = std::get_if<Value>(&e))
                    out.push_back(Definition::value(*v));
                else
                    out.push_back(Definition::node(std::get<GNode>(e)));
            }
            // An extender entry hides the scope binding of the same name completely; the two are
            // not merged, even if the extender's list is empty.
            return true;
        }
    }
    return read_top_level_binding(mod, name, [&](std::optional<std::span<const GNode>> binding) {
        // Unbound differs from bound to an empty list: false lets the caller go on to special
        // attributes and submodules, while true ends the search.
        if (!binding)
            return false;
        make_room(out, binding->size());
        for (GNode g : *binding)
            out.push_back(Definition::node(g));
        return true;
    });
}

// Treats the name as a submodule and imports it: "sub" on package "pkg" becomes "pkg.sub". A
// module that is not a package, and an import that does not load, both end in an attribute error.
template <class List>
std::optional<InferenceErrorKind> append_submodule(ModuleGraph& graph, const GraphModule& mod,
                                                   std::string_view text, List& out) {
    if (!mod.package)
        return InferenceErrorKind::Attribute;
    std::string dotted;
    dotted.reserve(mod.name.size() + 1 + text.size());
    dotted.append(mod.name).append(".").append(text);
    LoadOutcome outcome = import_module_by_name(graph, dotted, true);
    if (const auto* loaded = std::get_if<Loaded>(&outcome)) {
        // The answer is the root node of the loaded module.
        out.push_back(Definition::node(GNode{loaded->id, 0}));
        return std::nullopt;
    }
    return InferenceErrorKind::Attribute;
}

// Deletions are no answer; an answer of none is the error.
template <class List>
std::optional<InferenceErrorKind> drop_deletions(const ModuleGraph& graph, List& defs) {
    // The survivors keep their order: an assignment, a deletion and another assignment leave the
    // two assignments. A binding made of deletions alone leaves nothing and becomes an attribute
    // error.
    auto kept = std::remove_if(defs.begin(), defs.end(), [&](const Definition& d) {
        const GNode* g = d.as_node();
        return g && node_kind(graph, *g) == NodeKind::DelName;
    });
    // Shrinking by pop_back asks less of the list type than a range erase would.
    while (defs.end() != kept)
        defs.pop_back();
    if (defs.empty())
        return InferenceErrorKind::Attribute;
    return std::nullopt;
}

// Tries the module's bindings, then special attributes, then submodules, and settles on the first
// source that knows the name. With submodules_only the first two are skipped, so a package's
// submodule is found even when a variable of the same name hides it.
template <class List>
std::optional<InferenceErrorKind> append_module_definitions(ModuleGraph& graph, ModId module,
                                                            SymId name, bool submodules_only,
                                                            List& out) {
    const std::string_view text = name_view(graph, name);
    if (text.empty())
        return InferenceErrorKind::Attribute;
    // The counted handle keeps the module alive through the import that may come at the end.
    Rc<GraphModule> mod = module_by_id(graph, module);
    // A bound name stops here even if only deletions are found. Special attributes and submodules
    // are then not tried, so `del` does not uncover them.
    if (!submodules_only && append_bound_definitions(*mod, name, out))
        return drop_deletions(graph, out);
    if (!submodules_only && is_special_module_attribute(text)) {
        // Each answer is a fresh node bound to the value, as an assignment in the
        // module would give.
        for (Value& v : special_attribute_values(graph, *mod, text))
            out.push_back(Definition::node(bind_value_node(graph, std::move(v))));
        return std::nullopt;
    }
    return append_submodule(graph, *mod, text, out);
}

} // namespace

// When the error is set, the list of definitions is empty.
AttributeLookup module_getattr(ModuleGraph& graph, ModId module, SymId name, bool submodules_only) {
    AttributeLookup out;
    out.error = append_module_definitions(graph, module, name, submodules_only, out.definitions);
    return out;
}

// The caller should pass an empty list, since deletions are filtered from the whole of it and not
// just from the part added here.
std::optional<InferenceErrorKind> module_definitions(ModuleGraph& graph, ModId module, SymId name,
                                                     bool submodules_only, ModuleDefinitions& out) {
    return append_module_definitions(graph, module, name, submodules_only, out);
}

// Reads the scope table alone, so names contributed by extenders are not in the dict.
Value module_dict_value(const ModuleGraph& graph, ModId module) {
    Rc<GraphModule> mod = module_by_id(graph, module);
    auto entries = make_rc<DictEntries>();
    auto scopes = mod->scope_locals.read();
    if (auto top = scopes->find(0)) {
        for (const auto& [sym, defs] : *top) {
            // A name can stay in the table with no definitions left, and taking the front of an
            // empty list would be undefined.
            if (defs.empty())
                continue;
            // A name with several bindings is represented by the first one recorded.
            entries->emplace_back(str_value(name_text(graph, sym)), Value::node_ref(defs.front()));
        }
    }
    return Value::dict(std::move(entries));
}

namespace {

// Kept module attributes.  A checker asks a module for a name once per binding of
// it, and each question infers every binding again: a name bound n times costs n
// squared inferences.  An answer given with no caller context, outside any
// inference, and made of stored node results only (no rule ran, no tip or bound
// value answered) is what every later such question would give, as long as the
// module binds the name to the same nodes and no wipe empties the result cache:
// it is kept and replayed.  The definitions' kinds take no tip, so no tip can
// come to answer for them later.

// Whether an answer may be kept or replayed here: a replay skips the per-node
// steps, so neither a context nor a running inference nor a trace may see them.
bool answer_may_be_kept(const ModuleGraph& graph, const ContextRef& ctx) {
    return !ctx && inference_depth(graph) == 0 && !per_node_traces_on();
}

// The kept answer for the name, when the module still binds it as it did.  The
// binding is compared only when the module's scope tables were written since it
// was last found the same, so a replay costs no walk over the binding.
std::optional<ModuleAttributeAnswer> kept_answer(ModuleGraph& graph, GNode module, SymId name) {
    Rc<GraphModule> mod = module_by_id(graph, module.m);
    // An extender may have bound the name after the answer was kept. It would now hide the scope
    // binding that the answer was made from.
    if (extender_binds(*mod, name))
        return std::nullopt;
    const std::pair key(module.m, name);
    // Read before the binding is compared. Should the table be written in between, the stored
    // stamp is merely too old and causes another comparison; a later reading could mark a changed
    // binding as checked.
    const std::uint64_t writes = mod->scope_locals.write_count();
    std::optional<ModuleAttributeAnswer> kept;
    {
        // The block releases the read borrow before the same table is opened for writing below.
        auto memo = graph.kept.module_attributes.read();
        auto it = memo->find(key);
        if (it == memo->end())
            return std::nullopt;
        // No scope write has happened since the last check, so the binding cannot have changed.
        // The copy leaves the binding field empty because callers use just the values, the outcome
        // and the flag.
        if (it->second.scope_writes == writes)
            return ModuleAttributeAnswer{
                {}, writes, it->second.values, it->second.outcome, it->second.any_uninferable};
        // Copied out so that the entry can be compared after the borrow has ended.
        kept = it->second;
    }
    const bool same =
        read_top_level_binding(*mod, name, [&](std::optional<std::span<const GNode>> binding) {
            // Nodes are compared in order, and a name that is no longer bound never matches.
            return binding && std::ranges::equal(*binding, kept->binding);
        });
    // The outdated entry stays in the table until a new answer for the same key overwrites it.
    if (!same)
        return std::nullopt;
    // Moves the stamp forward so that the next question takes the short path. Writes to other
    // names in the module also raise the count, which is why a changed count alone does not
    // discard the answer.
    graph.kept.module_attributes.write()->at(key).scope_writes = writes;
    kept->binding.clear();
    return kept;
}

// Values are passed as copies because the kept list is shared with later replays. The kept
// outcome, which may be an error, is reported after the last value, as in the original run.
InferOutcome replay_kept(const ValueList& values, InferOutcome outcome, ValueConsumer consumer) {
    for (const Value& v : values)
        if (consumer(v) == Flow::Stop)
            return InferOutcome::Stopped;
    return outcome;
}

std::uint64_t module_scope_writes(const ModuleGraph& graph, GNode module) {
    return module_by_id(graph, module.m)->scope_locals.write_count();
}

// The module's own top-level binding, when the answer comes from it alone and
// every definition is a node of the module whose kind takes no tip.
std::optional<std::vector<GNode>> keepable_binding(const ModuleGraph& graph, GNode module,
                                                   SymId name, std::span<const Definition> defs) {
    Rc<GraphModule> mod = module_by_id(graph, module.m);
    if (extender_binds(*mod, name))
        return std::nullopt;
    // A definition from another module, such as a submodule's root, rules out keeping, because
    // this module's scope table would not show a change to it.
    for (const Definition& d : defs) {
        const GNode* g = d.as_node();
        if (!g || g->m != module.m || !kind_never_takes_tip(node_kind(graph, *g)))
            return std::nullopt;
    }
    // Copies the raw binding, deletions included, rather than the filtered definitions.
    // kept_answer compares against the raw table, so a filtered copy would not match for a name
    // that was ever deleted.
    return read_top_level_binding(*mod, name, [](std::optional<std::span<const GNode>> binding) {
        return binding ? std::optional(std::vector<GNode>(binding->begin(), binding->end()))
                       : std::nullopt;
    });
}

// Passes each value on and keeps a copy; notes a stop.
struct KeepValues {
    // References, because the object is passed on as a temporary while its results have to remain
    // in the caller's locals.
    ValueList& kept;
    bool& stopped;
    ValueConsumer consumer;

    Flow operator()(Value v) {
        // The copy is taken first, since the next line moves the value away.
        kept.push_back(v);
        if (consumer(std::move(v)) == Flow::Stop) {
            stopped = true;
            return Flow::Stop;
        }
        return Flow::Go;
    }
};

// `binding` was read when the module's scope tables had `scope_writes` writes.
InferOutcome infer_and_keep(ModuleGraph& graph, GNode module, SymId name,
                            std::span<const Definition> defs, const ContextRef& work,
                            std::vector<GNode> binding, std::uint64_t scope_writes,
                            ValueConsumer consumer) {
    ValueList values;
    bool stopped = false;
    // The run counter shows whether any rule ran during the call. Suppose a first question has to
    // run rules: the count moves and nothing is kept. A second one that finds stored results
    // leaves the count alone and is kept, and a third is replayed.
    const std::uint64_t runs_before = graph.infer.inference_runs;
    const InferOutcome o =
        infer_defining_nodes(graph, defs, work, module, KeepValues{values, stopped, consumer});
    const bool replays_only = graph.infer.inference_runs == runs_before;
    // A stopped run has seen only part of the values, so replaying it would cut later answers
    // short. Completion and a plain inference error are the two outcomes worth keeping; others are
    // passed on without being stored.
    if (replays_only && !stopped &&
        (o == InferOutcome::Done || o == raised(InferenceErrorKind::Inference))) {
        // Worked out before the list is moved into the answer.
        const bool any_uninferable = std::any_of(values.begin(), values.end(),
                                                 [](const Value& v) { return v.is_uninferable(); });
        ModuleAttributeAnswer answer{std::move(binding), scope_writes,
                                     make_rc<const ValueList>(std::move(values)), o,
                                     any_uninferable};
        // Overwrites an entry whose binding has gone out of date.
        graph.kept.module_attributes.write()->insert_or_assign(std::pair(module.m, name),
                                                               std::move(answer));
    }
    return o;
}

InferOutcome module_attribute(ModuleGraph& graph, GNode module, SymId name, const ContextRef& ctx,
                              ValueConsumer consumer) {
    const bool may_keep = answer_may_be_kept(graph, ctx);
    // The local answer shares ownership of the value list, so the values survive even if the
    // consumer causes the table entry to be replaced during the replay.
    if (may_keep)
        if (auto kept = kept_answer(graph, module, name))
            return replay_kept(*kept->values, kept->outcome, consumer);
    ModuleDefinitions found;
    // Whatever kind of error the search gives, the caller sees an inference error.
    if (module_definitions(graph, module.m, name, false, found))
        return raised(InferenceErrorKind::Inference);
    // Works on a clone so that setting the lookup name does not alter the caller's context.
    ContextRef work = ctx ? clone_inference_context(ctx) : new_inference_context(graph);
    work->lookup_name = name;
    if (may_keep) {
        // Taken before the binding is read, for the same reason as in kept_answer: a stamp that is
        // too old costs a comparison, one that is too new would hide a change.
        const std::uint64_t scope_writes = module_scope_writes(graph, module);
        if (std::optional<std::vector<GNode>> binding =
                keepable_binding(graph, module, name, found))
            return infer_and_keep(graph, module, name, found, work, std::move(*binding),
                                  scope_writes, consumer);
    }
    return infer_defining_nodes(graph, found, work, module, consumer);
}

// An owner given as a node: by the node's kind.
InferOutcome node_attribute(ModuleGraph& graph, const Value& owner, SymId name,
                            const ContextRef& ctx, ValueConsumer consumer) {
    // Literal nodes are looked up as instances, and kinds without a case have no attributes.
    const GNode node = owner.node();
    switch (node_kind(graph, node)) {
    case NodeKind::Module:
        return module_attribute(graph, node, name, ctx, consumer);
    case NodeKind::FunctionDef:
    case NodeKind::AsyncFunctionDef:
        return function_attribute(graph, node, name, ctx, consumer);
    case NodeKind::ClassDef:
        return infer_class_attribute(graph, node.m, node.n, name, ctx, true, consumer);
    case NodeKind::Dict:
    case NodeKind::Set:
    case NodeKind::Const:
    case NodeKind::List:
    case NodeKind::Tuple:
        return infer_instance_attribute(graph, owner, name, ctx, consumer);
    case NodeKind::Slice:
        return forward_inferred_values(slice_attribute(graph, node, name, ctx), consumer);
    default:
        return raised(InferenceErrorKind::Attribute);
    }
}

// An absent bound reads as None, as in Python, where `slice(5).start` is None.
Value optional_constant(const std::optional<ConstValue>& c) {
    return Value::constant(make_rc<ConstValue>(c ? *c : ConstValue::none()));
}

InferOutcome slice_value_attribute(ModuleGraph& graph, const Value& owner, SymId name,
                                   const ContextRef& ctx, ValueConsumer consumer) {
    const std::string_view text = name_view(graph, name);
    // Relies on the owner being a slice value, which the dispatch by kind ensures.
    const SliceBounds& b = *owner.bounds();
    if (text == "start")
        return outcome_of(consumer(optional_constant(b.lower)));
    if (text == "stop")
        return outcome_of(consumer(optional_constant(b.upper)));
    if (text == "step")
        return outcome_of(consumer(optional_constant(b.step)));
    // Names other than the three bounds are looked up on the builtin slice class.
    const GNode cls = (*well_known_builtins(graph))[WellKnown::Slice];
    InferredValues got;
    InferOutcome o =
        infer_class_attribute(graph, cls.m, cls.n, name, ctx, false, CollectValue{got.values});
    // An error with nothing collected becomes an inference error whatever its kind. If values came
    // first, they are forwarded and the error follows them.
    if (is_raised(o) && got.values.empty())
        return raised(InferenceErrorKind::Inference);
    got.outcome = is_raised(o) ? o : InferOutcome::Done;
    return forward_inferred_values(std::move(got), consumer);
}

// Builds a synthetic function that stands for the accessor and infers it. A role, where given, is
// recorded before the inference so that a reader of the table finds it during that run.
InferOutcome accessor_values(ModuleGraph& graph, std::string_view accessor, GNode function,
                             std::optional<std::pair<GNode, std::uint64_t>> role,
                             const ContextRef& ctx, ValueConsumer consumer) {
    const GNode made = new_synthetic_function(graph, accessor, function);
    if (role)
        (*graph.objects.property_accessors.write())[made] = *role;
    return forward_inferred_values(infer_synthetic_function_values(graph, ctx, made.m), consumer);
}

// The function of the property's class body decorated as its setter (decorators
// inferred without the attribute's context).
std::variant<GNode, InferenceErrorKind> property_setter(ModuleGraph& graph, GNode f) {
    const std::string name = node_name_string(graph, f).value_or("");
    std::optional<GNode> parent = node_parent(graph, f);
    if (!parent)
        return InferenceErrorKind::Inference;
    // Collected first, so that the inference of decorators below does not run inside the tree
    // walk.
    std::vector<GNode> children;
    for_each_child(module_by_id(graph, parent->m)->tree, parent->n, [&](NodeId child) {
        children.push_back({parent->m, child});
    });
    // A single child without a name ends the search with an attribute error, before any decorator
    // is inferred.
    for (GNode c : children)
        if (!node_has_name(graph, c))
            return InferenceErrorKind::Attribute;
    // For a property `size` the suffix is "size.setter", which also matches a qualified name such
    // as "mod.Box.size.setter".
    const std::string suffix = name + ".setter";
    // The first matching child wins. Decorators without a qualified name are passed over.
    for (GNode c : children) {
        if (node_name_string(graph, c).value_or("") != name)
            continue;
        for (const std::optional<std::string>& d :
             decorator_qualified_names(graph, c, ContextRef()))
            if (d && d->ends_with(suffix))
                return c;
    }
    return InferenceErrorKind::Inference;
}

InferOutcome property_attribute(ModuleGraph& graph, const Value& owner, SymId name,
                                const ContextRef& ctx, ValueConsumer consumer) {
    const GNode f = owner.node();
    const std::string_view text = name_view(graph, name);
    if (text == "fget")
        return accessor_values(graph, "fget", f, std::pair{f, std::uint64_t{1}}, ctx, consumer);
    // For a synthetic property this branch is skipped, and `fset` falls through to the inference
    // error at the end.
    if (text == "fset" && !owner.is_synthetic()) {
        auto setter = property_setter(graph, f);
        if (const auto* k = std::get_if<InferenceErrorKind>(&setter))
            return raised(*k);
        return accessor_values(graph, "fset", f,
                               std::pair{std::get<GNode>(setter), std::uint64_t{2}}, ctx, consumer);
    }
    if (text == "getter" || text == "setter" || text == "deleter")
        return accessor_values(graph, text, f, std::nullopt, ctx, consumer);
    if (text == "__new__" || text == "__init__")
        return forward_inferred_values(callable_object_attribute(graph, f, name, ctx), consumer);
    return raised(InferenceErrorKind::Inference);
}

// Every attribute of a dict view is answered as on a list of its entries.
InferOutcome dict_view_attribute(ModuleGraph& graph, const Value& owner, SymId name,
                                 const ContextRef& ctx, ValueConsumer consumer) {
    auto elements = make_rc<ValueList>();
    // For {"a": 1} the list is ["a"] for a keys view, [1] for a values view and [("a", 1)] for an
    // items view.
    for (auto& [key, value] : dict_entry_pairs(graph, *owner.dict_source())) {
        if (owner.kind() == ValueKind::DictKeys) {
            elements->push_back(std::move(key));
        } else if (owner.kind() == ValueKind::DictValues) {
            elements->push_back(std::move(value));
        } else {
            auto pair = make_rc<ValueList>(ValueList{std::move(key), std::move(value)});
            elements->push_back(Value::sequence(SequenceKind::Tuple, std::move(pair)));
        }
    }
    const Value list = Value::sequence(SequenceKind::List, std::move(elements));
    return infer_instance_attribute(graph, list, name, ctx, consumer);
}

// An unbound method passes a null receiver, while the two bound kinds pass the one they hold.
InferOutcome method_value_attribute(ModuleGraph& graph, const Value& owner, SymId name,
                                    const ContextRef& ctx, ValueConsumer consumer) {
    // Held for the whole call.
    const Rc<Value> receiver =
        owner.kind() == ValueKind::UnboundMethod ? Rc<Value>() : owner.receiver();
    return forward_inferred_values(method_attribute(graph, owner.node(), receiver, name, ctx),
                                   consumer);
}

} // namespace

// An error in place of a result is raised without calling the consumer. Otherwise the values go
// first and the stored outcome is returned after them, unless the consumer stops earlier.
InferOutcome forward_inferred_values(AttributeValues result, ValueConsumer consumer) {
    if (const auto* k = std::get_if<InferenceErrorKind>(&result))
        return raised(*k);
    InferredValues& got = std::get<InferredValues>(result);
    for (Value& v : got.values)
        if (consumer(std::move(v)) == Flow::Stop)
            return InferOutcome::Stopped;
    return got.outcome;
}

InferredValues infer_synthetic_function_values(ModuleGraph& graph, const ContextRef& ctx,
                                               ModId module) {
    InferredValues out;
    // The synthetic function is node 1 of its module, after the root at node 0. Without a caller
    // context a new one is made for this run.
    InferOutcome o = infer_node(graph, module, 1, ctx ? ctx : new_inference_context(graph),
                                CollectValue{out.values});
    // Errors are kept and any other outcome counts as done, because the values have already been
    // collected.
    out.outcome = is_raised(o) ? o : InferOutcome::Done;
    return out;
}

InferOutcome infer_value_attribute(ModuleGraph& graph, const Value& owner, SymId name,
                                   const ContextRef& ctx, ValueConsumer consumer) {
    switch (owner.kind()) {
    case ValueKind::Uninferable:
        // Nothing is known about the owner, so any attribute of it is unknown too rather than
        // missing.
        return outcome_of(consumer(Value::uninferable()));
    case ValueKind::NodeRef:
        return node_attribute(graph, owner, name, ctx, consumer);
    case ValueKind::Const:
    case ValueKind::SequenceValue:
    case ValueKind::Dict:
    case ValueKind::FrozenSet:
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance:
    case ValueKind::Generator:
    case ValueKind::UnionType:
        return infer_instance_attribute(graph, owner, name, ctx, consumer);
    case ValueKind::Slice:
        return slice_value_attribute(graph, owner, name, ctx, consumer);
    case ValueKind::EvaluatedObject:
        return raised(InferenceErrorKind::Attribute);
    case ValueKind::BoundMethod:
    case ValueKind::BoundMethodDeferred:
    case ValueKind::UnboundMethod:
        return method_value_attribute(graph, owner, name, ctx, consumer);
    case ValueKind::Property:
        return property_attribute(graph, owner, name, ctx, consumer);
    case ValueKind::PartialFunction:
        return forward_inferred_values(callable_object_attribute(graph, owner.node(), name, ctx),
                                       consumer);
    case ValueKind::Super:
        return infer_super_attribute(graph, owner, name, ctx, consumer);
    case ValueKind::DictItems:
    case ValueKind::DictKeys:
    case ValueKind::DictValues:
        return dict_view_attribute(graph, owner, name, ctx, consumer);
    }
    // Every case above returns, so this is reached only by a kind without a case. Leaving out a
    // default lets compilers warn when a new kind is not handled.
    return raised(InferenceErrorKind::Attribute);
}

// A lookup that fails without giving any value counts as having no uninferable one, because the
// outcome is ignored.
bool module_attribute_has_uninferable(ModuleGraph& graph, GNode module, SymId name) {
    if (answer_may_be_kept(graph, ContextRef()))
        if (std::optional<ModuleAttributeAnswer> kept = kept_answer(graph, module, name))
            return kept->any_uninferable;
    bool any = false;
    infer_value_attribute(graph, Value::node_ref(module), name, {}, [&](Value v) {
        any = any || v.is_uninferable();
        // Goes on after a hit: a stopped run is not kept, and a full one may let the next question
        // be answered from the table.
        return Flow::Go;
    });
    return any;
}

// The choice rests on the names in the class order, so a class deriving from ValueError has
// Exception among its ancestors and gives an exception instance. If the order cannot be computed,
// the result is a plain instance.
Value instance_of_class(ModuleGraph& graph, GNode cls) {
    const SharedMroResult mro = compute_shared_mro(graph, cls, ContextRef(), 0);
    bool exception = false;
    if (const auto* order = std::get_if<Rc<const ClassOrder>>(&mro)) {
        for (GNode k : **order) {
            std::optional<std::string> name = node_name_string(graph, k);
            exception = exception || name == "BaseException" || name == "Exception";
        }
    }
    // A new id for each call keeps two instances of the same class distinct.
    const std::uint64_t id = new_instance_id(graph);
    return exception ? Value::exception_instance(cls, id) : Value::instance(cls, id);
}

} // namespace vexorin
