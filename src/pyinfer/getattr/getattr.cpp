#include "pyinfer/getattr/getattr.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "pyinfer/getattr/classattr.h"
#include "pyinfer/getattr/mro.h"
#include "pyinfer/graph/graph.h"
#include "pyinfer/graph/intern.h"
#include "pyinfer/graph/loader.h"
#include "pyinfer/graph/synthetic.h"
#include "pyinfer/graph/treeutil.h"
#include "pyinfer/infer/defining.h"

namespace vexorin {
namespace {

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
    const auto cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut));
}

Value module_doc_value(const ModuleGraph& graph, const GraphModule& mod) {
    const auto& root = mod.tree.nodes.at(0).as<nodes::Module>();
    if (root.doc_node) {
        const Node& doc = graph_node(graph, GNode{mod.mod_id, *root.doc_node});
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
    if (text == "__name__")
        return {str_value(mod.name), str_value("__main__")};
    if (text == "__file__")
        return {str_value(mod.path)};
    if (text == "__path__") {
        if (!mod.package)
            return {Value::uninferable()};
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

// The name's definitions as the module binds it (extender names first); none when
// the module does not bind it at all.
std::optional<Definitions> bound_definitions(const GraphModule& mod, SymId name) {
    {
        auto extended = mod.value_attributes.read();
        if (auto it = extended->find(name); it != extended->end()) {
            Definitions out;
            for (const ValueEntry& e : it->second) {
                if (const auto* v = std::get_if<Value>(&e))
                    out.push_back(Definition::value(*v));
                else
                    out.push_back(Definition::node(std::get<GNode>(e)));
            }
            return out;
        }
    }
    auto scopes = mod.scope_locals.read();
    auto s = scopes->find(0);
    if (s == scopes->end())
        return std::nullopt;
    auto d = s->second.find(name);
    if (d == s->second.end())
        return std::nullopt;
    Definitions out;
    for (GNode g : d->second)
        out.push_back(Definition::node(g));
    return out;
}

AttributeLookup submodule(ModuleGraph& graph, const GraphModule& mod, std::string_view text) {
    if (!mod.package)
        return AttributeLookup::fail(InferenceErrorKind::Attribute);
    const std::string dotted = mod.name + "." + std::string(text);
    LoadOutcome outcome = import_module_by_name(graph, dotted, true);
    if (const auto* loaded = std::get_if<Loaded>(&outcome))
        return {{Definition::node(GNode{loaded->id, 0})}, std::nullopt};
    return AttributeLookup::fail(InferenceErrorKind::Attribute);
}

// Deletions are no answer; an answer of none is the error.
AttributeLookup without_deletions(const ModuleGraph& graph, Definitions defs) {
    std::erase_if(defs, [&](const Definition& d) {
        const GNode* g = d.as_node();
        return g && node_kind(graph, *g) == NodeKind::DelName;
    });
    if (defs.empty())
        return AttributeLookup::fail(InferenceErrorKind::Attribute);
    return {std::move(defs), std::nullopt};
}

} // namespace

AttributeLookup module_getattr(ModuleGraph& graph, ModId module, SymId name, bool submodules_only) {
    const std::string text = name_text(graph, name);
    if (text.empty())
        return AttributeLookup::fail(InferenceErrorKind::Attribute);
    Rc<GraphModule> mod = module_by_id(graph, module);
    std::optional<Definitions> bound = bound_definitions(*mod, name);
    if (submodules_only || !bound) {
        if (!submodules_only && is_special_module_attribute(text)) {
            Definitions defs;
            // Each answer is a fresh node bound to the value, as an assignment
            // in the module would give.
            for (Value& v : special_attribute_values(graph, *mod, text))
                defs.push_back(Definition::node(bind_value_node(graph, std::move(v))));
            return {std::move(defs), std::nullopt};
        }
        return submodule(graph, *mod, text);
    }
    return without_deletions(graph, std::move(*bound));
}

Value module_dict_value(const ModuleGraph& graph, ModId module) {
    Rc<GraphModule> mod = module_by_id(graph, module);
    auto entries = make_rc<DictEntries>();
    auto scopes = mod->scope_locals.read();
    if (auto s = scopes->find(0); s != scopes->end()) {
        for (const auto& [sym, defs] : s->second) {
            if (defs.empty())
                continue;
            entries->emplace_back(str_value(name_text(graph, sym)), Value::node_ref(defs.front()));
        }
    }
    return Value::dict(std::move(entries));
}

namespace {

InferOutcome module_attribute(ModuleGraph& graph, GNode module, SymId name, const ContextRef& ctx,
                              ValueConsumer consumer) {
    AttributeLookup found = module_getattr(graph, module.m, name, false);
    if (!found.found())
        return raised(InferenceErrorKind::Inference);
    ContextRef work = ctx ? clone_inference_context(ctx) : new_inference_context();
    work->lookup_name = name;
    return infer_defining_nodes(graph, found.definitions, work, module, consumer);
}

// An owner given as a node: by the node's kind.
InferOutcome node_attribute(ModuleGraph& graph, GNode owner, SymId name, const ContextRef& ctx,
                            ValueConsumer consumer) {
    switch (node_kind(graph, owner)) {
    case NodeKind::Module:
        return module_attribute(graph, owner, name, ctx, consumer);
    case NodeKind::ClassDef:
        return infer_class_attribute(graph, owner.m, owner.n, name, ctx, true, consumer);
    case NodeKind::FunctionDef:
    case NodeKind::AsyncFunctionDef:
    case NodeKind::Dict:
    case NodeKind::Set:
    case NodeKind::Const:
    case NodeKind::List:
    case NodeKind::Tuple:
    case NodeKind::Slice:
        // Function, literal and slice attributes are not modelled yet.
        return raised(InferenceErrorKind::Inference);
    default:
        return raised(InferenceErrorKind::Attribute);
    }
}

} // namespace

InferOutcome infer_value_attribute(ModuleGraph& graph, const Value& owner, SymId name,
                                   const ContextRef& ctx, ValueConsumer consumer) {
    switch (owner.kind()) {
    case ValueKind::Uninferable:
        return consumer(Value::uninferable()) == Flow::Stop ? InferOutcome::Stopped
                                                            : InferOutcome::Done;
    case ValueKind::NodeRef:
        return node_attribute(graph, owner.node(), name, ctx, consumer);
    case ValueKind::EvaluatedObject:
        return raised(InferenceErrorKind::Attribute);
    default:
        // Instances, methods, properties and the other objects are not modelled yet.
        return raised(InferenceErrorKind::Inference);
    }
}

Value instance_of_class(ModuleGraph& graph, GNode cls) {
    MroResult mro = compute_mro(graph, cls, ContextRef(), 0);
    bool exception = false;
    if (const auto* order = std::get_if<std::vector<GNode>>(&mro)) {
        for (GNode k : *order) {
            std::optional<std::string> name = node_name_string(graph, k);
            exception = exception || name == "BaseException" || name == "Exception";
        }
    }
    const std::uint64_t id = new_instance_id(graph);
    return exception ? Value::exception_instance(cls, id) : Value::instance(cls, id);
}

} // namespace vexorin
