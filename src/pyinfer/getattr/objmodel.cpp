/*
 * Answers an attribute lookup on an instance-like value in stages, and the first stage with an
 * answer ends it: definitions assigned on instances of its class, then a value provided by its
 * kind, then the class's own attributes if the caller asked for them. Assigned definitions are the
 * one case that is joined with the class's. Methods that need a function node, such as `__init__`
 * or a generator's `__enter__`, get one from a small Python source built into a module. The
 * `object` pair is kept in `graph.class_model`, and its parent overrides are recorded before it is
 * stored there.
 */
#include "pyinfer/getattr/objmodel.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "pyinfer/base/intern.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/class_getattr.h"
#include "pyinfer/getattr/classattr.h"
#include "pyinfer/getattr/instattr.h"
#include "pyinfer/getattr/slots.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/loading/extenders.h"

namespace vexorin {

namespace {

// The two function names must stay as they are: `object_method_stubs` finds the definitions by
// these names in the root scope of the built module.
constexpr std::string_view kObjectStubSource = "def __new__(self, cls): return cls()\n"
                                               "def __init__(self, *args, **kwargs): return None\n";
constexpr std::string_view kEnterStubSource = "def __enter__(self): ...\n";
constexpr std::string_view kExitStubSource =
    "def __exit__(self, exc_type, exc_value, traceback): ...\n";
constexpr std::string_view kStubModuleName = "builtins.object";

// Full qualified names, compared as whole strings. A class `MyError(OSError)` in module `app` is
// "app.MyError" and is not in the family, since no ancestor is looked at.
constexpr std::array<std::string_view, 16> kOsErrorFamily = {
    "builtins.OSError",
    "builtins.TimeoutError",
    "builtins.BlockingIOError",
    "builtins.BrokenPipeError",
    "builtins.ConnectionError",
    "builtins.FileExistsError",
    "builtins.PermissionError",
    "builtins.InterruptedError",
    "builtins.ChildProcessError",
    "builtins.FileNotFoundError",
    "builtins.IsADirectoryError",
    "builtins.NotADirectoryError",
    "builtins.ProcessLookupError",
    "builtins.ConnectionResetError",
    "builtins.ConnectionAbortedError",
    "builtins.ConnectionRefusedError",
};

bool in_os_error_family(std::string_view qualified) {
    return std::find(kOsErrorFamily.begin(), kOsErrorFamily.end(), qualified) !=
           kOsErrorFamily.end();
}

Value const_value(ConstValue c) {
    return Value::constant(make_rc<ConstValue>(std::move(c)));
}

Value empty_tuple() {
    return Value::sequence(SequenceKind::Tuple, make_rc<ValueList>());
}

AttributeLookup one_value(Value v) {
    return {{Definition::value(std::move(v))}, std::nullopt};
}

// The receiver is a copy of `owner` in a cell of its own, so the bound method does not depend on
// how long the caller's reference lives.
Value bound_to_owner(GNode function, const Value& owner) {
    return Value::bound_method(function, make_rc<Value>(owner));
}

// An answer, or none to fall through.
using Answer = std::optional<Value>;

// Gives type-like placeholders, not what the exception was raised with. A name without an answer
// here is not a failure: `kind_answer` goes on to the names shared by other values.
Answer exception_answer(ModuleGraph& graph, GNode cls, std::string_view text) {
    // These two names answer for an exception of any class, so they are settled before the
    // qualified name is built.
    if (text == "args" || text == "__traceback__") {
        if (text == "args")
            return empty_tuple();
        return Value::instance((*well_known_builtins(graph))[WellKnown::Traceback],
                               new_instance_id(graph));
    }
    const std::string qualified = node_qualified_name(graph, cls);
    if (text == "text" && qualified == "builtins.SyntaxError")
        return const_value(ConstValue::str(""));
    if ((text == "name" || text == "path") && qualified == "builtins.ImportError")
        return const_value(ConstValue::str(""));
    // The constant is the same for the whole family: `errno` of a `FileNotFoundError` answers 0,
    // whatever number the raising code passed.
    if (text == "errno" && in_os_error_family(qualified))
        return const_value(ConstValue::integer(0));
    if ((text == "filename" || text == "strerror" || text == "filename2") &&
        in_os_error_family(qualified))
        return const_value(ConstValue::str(""));
    if (text == "object" && qualified == "builtins.UnicodeDecodeError")
        return const_value(ConstValue::bytes(""));
    if (text == "exceptions" && qualified == "builtins.ExceptionGroup")
        return empty_tuple();
    return std::nullopt;
}

// A dict comes in two forms: a value already built by inference, or a reference to a tree node.
// Both must be accepted here, or a literal would miss the dict rules of `kind_answer`.
bool is_dict_owner(const ModuleGraph& graph, const Value& owner) {
    return owner.kind() == ValueKind::Dict ||
           (owner.kind() == ValueKind::NodeRef && is_dict(graph, owner.node()));
}

// Looks the method up on the builtin `dict` class and binds it to this owner, so a call on the
// result still knows which dict it came from.
Answer dict_method(ModuleGraph& graph, const Value& owner, SymId name) {
    const GNode dict = (*well_known_builtins(graph))[WellKnown::Dict];
    FirstValue first = first_class_attribute_value(graph, dict, name, ContextRef(), true);
    if (!first.value)
        return std::nullopt;
    // `node()` is read from the value below, so only the two kinds that stand for a function node
    // pass; any other first value counts as no answer.
    const ValueKind k = first.value->kind();
    if (k != ValueKind::NodeRef && k != ValueKind::UnboundMethod)
        return std::nullopt;
    return bound_to_owner(first.value->node(), owner);
}

// The function comes from a one-line stub module, and the method is bound to the generator class
// rather than to `owner` itself. `text` must be `__enter__` or `__exit__`: anything but the first
// selects the exit stub.
Answer generator_context_method(ModuleGraph& graph, const Value& owner, std::string_view text) {
    const std::optional<ModId> stub = build_module_from_source(
        graph, text == "__enter__" ? kEnterStubSource : kExitStubSource, kStubModuleName);
    if (!stub)
        return std::nullopt;
    // The address is copied out of the block, so neither the module nor its scope table is held
    // while the builtins are fetched below.
    std::optional<GNode> function;
    {
        Rc<GraphModule> module = module_by_id(graph, *stub);
        auto scopes = module->scope_locals.read();
        if (auto root = scopes->find(0))
            function = root_scope_definition(graph, text, *root);
    }
    if (!function)
        return std::nullopt;
    // The owner only decides which of the two classes becomes the receiver.
    const WellKnown receiver = owner.is_async() ? WellKnown::AsyncGenerator : WellKnown::Generator;
    return Value::bound_method(
        *function, make_rc<Value>(Value::node_ref((*well_known_builtins(graph))[receiver])));
}

// A class without a constant docstring answers with the None constant, not with "no answer", so
// the lookup of `__doc__` ends here.
Value class_doc_value(const ModuleGraph& graph, GNode cls) {
    const Node& node = graph_node(graph, cls);
    if (node.kind == NodeKind::ClassDef)
        if (std::optional<NodeId> doc = node.as<nodes::ClassDef>().doc_node)
            if (std::optional<ConstValue> c = doc_node_constant(*module_by_id(graph, cls.m), *doc))
                return const_value(std::move(*c));
    return const_value(ConstValue::none());
}

// Chooses where the attributes are read from, then turns them into a dict value. When nothing is
// recorded the result is an empty dict, not a failure.
Value instance_dict_value(const ModuleGraph& graph, const Value& owner, GNode cls) {
    AttributeNames attributes;
    // Functions, methods and modules share a few builtin classes, so a table per class would mix
    // the attributes of unrelated objects. Theirs are kept under the pair of class and instance id
    // instead; an owner without an id, or without an entry, has none.
    if (is_synthetic_callable_type(graph, cls)) {
        if (owner.kind() == ValueKind::Instance || owner.kind() == ValueKind::ExceptionInstance) {
            auto table = graph.objects.instance_id_attributes.read();
            if (auto it = table->find({cls, owner.instance_id()}); it != table->end())
                attributes = it->second;
        }
    } else {
        attributes = class_instance_attributes(graph, cls);
    }
    return Value::dict(make_rc<DictEntries>(instance_dict_pairs(graph, attributes)));
}

// The names that do not depend on the owner's kind. None means the name is not one of them, or
// that the method stubs could not be built; `special_attribute` may then still ask the class.
Answer generic_answer(ModuleGraph& graph, const Value& owner, GNode cls, std::string_view text) {
    if (text == "__doc__")
        return class_doc_value(graph, cls);
    if (text == "__new__" || text == "__init__") {
        std::optional<std::pair<GNode, GNode>> stubs = object_method_stubs(graph);
        if (!stubs)
            return std::nullopt;
        return bound_to_owner(text == "__new__" ? stubs->first : stubs->second, owner);
    }
    if (text == "__dict__")
        return instance_dict_value(graph, owner, cls);
    if (text == "__class__")
        return Value::node_ref(cls);
    if (text == "__module__") {
        // A literal node answers with the module it is written in: a list in module `app` gives
        // "app", although its class lives elsewhere. Other owners give the module of their class.
        const ModId m = owner.kind() == ValueKind::NodeRef ? owner.node().m : cls.m;
        return const_value(ConstValue::str(module_by_id(graph, m)->name));
    }
    return std::nullopt;
}

// Tries the rules of the owner's kind before the shared ones. The order matters: a dict must be
// able to refuse a name that `generic_answer` would otherwise answer.
Answer kind_answer(ModuleGraph& graph, const Value& owner, GNode cls, SymId name,
                   std::string_view text) {
    if (owner.kind() == ValueKind::ExceptionInstance)
        if (Answer a = exception_answer(graph, cls, text))
            return a;
    if (is_dict_owner(graph, owner)) {
        if (text == "keys" || text == "items" || text == "values")
            return dict_method(graph, owner, name);
        // Returning none here keeps `generic_answer` from answering for a dict. The lookup then
        // goes to the class if `lookup_class` is set, and fails otherwise.
        if (text == "__doc__" || text == "__dict__" || text == "__module__")
            return std::nullopt;
    }
    if (owner.kind() == ValueKind::Generator) {
        if (text == "__enter__" || text == "__exit__")
            return generator_context_method(graph, owner, text);
        if (text == "__module__")
            return const_value(ConstValue::str(module_by_id(graph, cls.m)->name));
    }
    return generic_answer(graph, owner, cls, text);
}

// Only these two kinds carry an id; for other owners the search for assigned attributes runs
// without one.
std::optional<std::uint64_t> instance_id_of(const Value& owner) {
    if (owner.kind() == ValueKind::Instance || owner.kind() == ValueKind::ExceptionInstance)
        return owner.instance_id();
    return std::nullopt;
}

} // namespace

// A value whose class cannot be determined fails at once, since each later stage starts from the
// class.
AttributeLookup special_attribute(ModuleGraph& graph, const Value& owner, SymId name,
                                  const ContextRef& ctx, bool lookup_class) {
    const std::optional<GNode> cls = class_of_value(graph, owner);
    if (!cls)
        return AttributeLookup::fail(InferenceErrorKind::Attribute);
    // The vector alternative means that the name is assigned on instances. The other alternative
    // is not passed on as an error; it only opens the way to the next stages.
    auto assigned = instance_attribute_definitions(graph, *cls, instance_id_of(owner), name, ctx);
    if (auto* nodes = std::get_if<std::vector<GNode>>(&assigned)) {
        // The instance's assignments come first, then what the class defines.
        AttributeLookup own;
        // A failure of the class lookup is dropped below, because the assigned definitions are
        // already an answer.
        if (lookup_class)
            own = class_getattr(graph, *cls, name, ctx, false);
        AttributeLookup out;
        out.definitions.reserve(nodes->size() + (own.found() ? own.definitions.size() : 0));
        for (GNode g : *nodes)
            out.definitions.push_back(Definition::node(g));
        if (own.found())
            for (Definition& d : own.definitions)
                out.definitions.push_back(std::move(d));
        return out;
    }
    const std::string_view text = name_view(graph, name);
    // An answer of the kind stands alone: the class's attribute of the same name is not added,
    // even with `lookup_class`.
    if (Answer a = kind_answer(graph, owner, *cls, name, text))
        return one_value(std::move(*a));
    if (lookup_class)
        return class_getattr(graph, *cls, name, ctx, false);
    return AttributeLookup::fail(InferenceErrorKind::Attribute);
}

std::optional<std::pair<GNode, GNode>> object_method_stubs(ModuleGraph& graph) {
    // The memo's reader lives only as long as this `if`, so it is gone before the memo is written
    // at the end. Failures are not stored, and a later call tries again.
    if (auto memo = graph.class_model.object_method_stub_memo.read(); memo->has_value())
        return **memo;
    const std::optional<ModId> stub =
        build_module_from_source(graph, kObjectStubSource, kStubModuleName);
    if (!stub)
        return std::nullopt;
    std::optional<GNode> new_stub, init_stub;
    {
        Rc<GraphModule> module = module_by_id(graph, *stub);
        auto scopes = module->scope_locals.read();
        if (auto root = scopes->find(0)) {
            new_stub = root_scope_definition(graph, "__new__", *root);
            init_stub = root_scope_definition(graph, "__init__", *root);
        }
    }
    // The pair is all or nothing: with one function missing, neither an override nor the memo is
    // written.
    if (!new_stub || !init_stub)
        return std::nullopt;
    const GNode object = (*well_known_builtins(graph))[WellKnown::Object];
    {
        // In the stub source both functions stand at module level; the override makes `object`
        // their parent. It is written before the memo, so whoever reads the pair from there finds
        // the parents already in place.
        auto overrides = graph.overlays.parent_overrides.write();
        overrides->insert_or_assign(*new_stub, object);
        overrides->insert_or_assign(*init_stub, object);
    }
    *graph.class_model.object_method_stub_memo.write() = std::pair{*new_stub, *init_stub};
    return std::pair{*new_stub, *init_stub};
}

FirstValue first_class_attribute_value(ModuleGraph& graph, GNode cls, SymId name,
                                       const ContextRef& ctx, bool class_context) {
    FirstValue out;
    // The callback writes into `out.value`, so the outcome itself matters only when no value
    // arrived. An error raised after a first value is ignored, and a run that ends without value
    // or error leaves both fields empty.
    const InferOutcome o = infer_class_attribute(graph, cls.m, cls.n, name, ctx, class_context,
                                                 KeepFirstValue{out.value});
    if (!out.value && is_raised(o))
        out.error = raised_kind(o);
    return out;
}

std::optional<ConstValue> doc_node_constant(const GraphModule& module, NodeId id) {
    return const_payload_of_node(module.tree.nodes, id);
}

std::optional<GNode> root_scope_definition(const ModuleGraph& graph, std::string_view name,
                                           const ModuleScopes::View& root_scope) {
    // Only an interned text can be bound; looking it up must not intern it.
    std::optional<SymId> sym = graph.interner.read()->find(name);
    if (!sym)
        return std::nullopt;
    return root_scope.first(*sym);
}

DictEntries instance_dict_pairs(const ModuleGraph& graph, const AttributeNames& attributes) {
    DictEntries out;
    for (const auto& [sym, nodes] : attributes) {
        // `back()` below needs at least one node. With nodes [a, b] the entry refers to b, the
        // last one listed.
        if (nodes.empty())
            continue;
        out.emplace_back(const_value(ConstValue::str(name_text(graph, sym))),
                         Value::node_ref(nodes.back()));
    }
    return out;
}

} // namespace vexorin
