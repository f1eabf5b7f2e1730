/*
 * Decides whether a class or method counts as abstract, and which abstract methods a class has
 * still to implement. class_counts_as_abstract asks whether the class is a typing protocol, has
 * ABCMeta as metaclass, descends from ABC or holds an abstract function, and keeps the answer in
 * the checker cache; inside_abstract_class applies it to each class around a node.
 * inherited_abstract_methods_left replays the method resolution order from the farthest base to
 * the class, adding and removing names as definitions override one another. is_abstract_method_def
 * judges a single function and has broader rules about bodies.
 */
#include "pycheckers/common/abstract_classes.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "platform/debug_switches.h"
#include "pyast/unicode_case.h"
#include "pycheckers/common/builtin_names.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/common/tree_terms.h"
#include "pycheckers/common/value_names.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/state/node_lookup.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/getattr/metaclass.h"
#include "pyinfer/getattr/mro.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/trace.h"

namespace vexorin {
namespace {

using K = NodeKind;
using tree_terms::kind_of;

// The decorators that make a method abstract, by the qualified names of their types.
constexpr std::array<std::string_view, 2> kAbstractDecorators = {"abc.abstractmethod",
                                                                 "abc.abstractproperty"};
constexpr std::array<std::string_view, 3> kProtocolNames = {
    ".Protocol", "typing_extensions.Protocol", "typing.Protocol"};

// The name must equal an entry in full; the entry with a leading dot is not a suffix pattern, so
// my.Protocol does not match. A missing name is no protocol.
bool is_protocol_name(const std::optional<std::string>& name) {
    return name &&
           std::find(kProtocolNames.begin(), kProtocolNames.end(), *name) != kProtocolNames.end();
}

// _py_abc is the standard library's pure Python implementation behind abc, so an ABCMeta resolved
// there counts too.
bool in_abc_module(const ModuleGraph& graph, GNode node) {
    const std::string& module = module_by_id(graph, node.m)->name;
    return module == "abc" || module == "_py_abc";
}

bool named(const ModuleGraph& graph, GNode node, std::string_view name) {
    std::optional<std::string> own = node_name_string(graph, node);
    return own && *own == name;
}

bool is_function(const ModuleGraph& graph, GNode g) {
    K k = node_lookup::graph_node(graph, g).kind;
    return k == K::FunctionDef || k == K::AsyncFunctionDef;
}

// The scope's names with their definitions, copied out of the module's table.
ScopeEntries scope_names(const ModuleGraph& graph, GNode scope) {
    return scope_entries(graph, scope).value_or(ScopeEntries{});
}

struct FirstDefinition {
    SymId name;
    GNode first;
};

// The scope's names that have a definition, each with its first one, as they stand
// now: inferring while the caller walks them may add names to the scope, and the
// walk must not see those.  Only the first definition is wanted, so this copies one
// pair per name into `out` (whose storage is reused) rather than the whole table.
void first_definitions(const ModuleGraph& graph, GNode scope, std::vector<FirstDefinition>& out) {
    out.clear();
    Rc<GraphModule> mod = module_by_id(graph, scope.m);
    // names points into this table, so the read access has to stay open until the loop has copied
    // its pairs.
    auto scopes = mod->scope_locals.read();
    auto names = scopes->find(scope.n);
    if (!names)
        return;
    out.reserve(names->size());
    for (const auto& [sym, defs] : *names)
        if (!defs.empty())
            out.push_back({sym, defs.front()});
}

// None means the class has not been judged yet, which is different from a stored false.
std::optional<bool> memo_get(CheckerCache& cache, GNode cls) {
    return cache.abstract_class_memo.read()->find(cls);
}

bool abstract_by_metaclass(ModuleGraph& graph, GNode cls) {
    std::optional<Value> meta = metaclass_written_on_class(graph, cls, ContextRef());
    // Name and module are tested together, so an unrelated class that happens to be called ABCMeta
    // does not make its users abstract.
    return meta && meta->kind() == ValueKind::NodeRef && named(graph, meta->node(), "ABCMeta") &&
           in_abc_module(graph, meta->node());
}

bool abstract_by_ancestor(ModuleGraph& graph, GNode cls) {
    const AncestorList ancestors = ancestor_list(graph, cls, true, new_inference_context(graph));
    // Descending from ABC is enough by itself: a subclass that implements every abstract method
    // still counts as abstract here.
    return std::any_of(ancestors.begin(), ancestors.end(),
                       [&](GNode a) { return named(graph, a, "ABC") && in_abc_module(graph, a); });
}

bool abstract_by_own_function(ModuleGraph& graph, GNode cls) {
    // Every definition of a name is looked at, not just the first, so an abstract one that is
    // later rebound in the same body still counts.
    for (const auto& [name, defs] : scope_names(graph, cls))
        for (GNode d : defs)
            if (is_function(graph, d) && function_is_abstract(graph, d, false, false))
                return true;
    return false;
}

bool named_like_abstract(const ModuleGraph& graph, GNode cls) {
    // Lowercasing first lets BaseHandler, HandlerBase, AbstractStore and LoggingMixin match alike.
    // A class without a name becomes an empty string and matches nothing.
    std::string lower = python_str_lower(node_name_string(graph, cls).value_or(""));
    std::string_view n = lower;
    return n.ends_with("mixin") || n.starts_with("abstract") || n.starts_with("base") ||
           n.ends_with("base");
}

// The first statement raises an expression that names NotImplementedError.
bool raises_not_implemented(const ModuleGraph& graph, GNode function) {
    const IdList& body = node_lookup::graph_node(graph, function).as<nodes::FunctionDef>().body;
    if (body.empty())
        return false;
    const Node& first = node_lookup::graph_node(graph, {function.m, body.front()});
    // A bare raise has no expression to search, so it does not count.
    if (first.kind != K::Raise || !first.as<nodes::Raise>().exc)
        return false;
    const Tree& tree = module_by_id(graph, function.m)->tree;
    // The whole expression is searched, so raise NotImplementedError("later") matches through the
    // name inside the call.
    for (GNode d : node_descendants(graph, {function.m, *first.as<nodes::Raise>().exc})) {
        const Node& node = node_lookup::graph_node(graph, d);
        if (node.kind == K::Name &&
            atom_view(tree, node.as<nodes::Name>().name) == std::string_view("NotImplementedError"))
            return true;
    }
    return false;
}

bool decorated_abstract(ModuleGraph& graph, GNode function) {
    for (GNode d : decorator_nodes(graph, function)) {
        FirstValue first = first_value_fresh_context(graph, d);
        // A decorator that cannot be resolved is passed over, so it neither makes the function
        // abstract nor hides another decorator that does.
        if (!first.value)
            continue;
        const std::optional<QualifiedNameRef> type = value_type_name_ref(graph, *first.value);
        if (type && type->among(graph, kAbstractDecorators))
            return true;
    }
    return false;
}

// decorator_only ignores bodies that raise NotImplementedError and goes by decorators alone, and
// its list also takes in the abstract classmethod and staticmethod forms.
bool candidate_is_abstract(ModuleGraph& graph, GNode function, bool decorator_only) {
    if (decorator_only)
        return is_decorated_with(graph, function,
                                 {"abc.abstractproperty", "abc.abstractmethod",
                                  "abc.abstractclassmethod", "abc.abstractstaticmethod"});
    return decorated_abstract(graph, function) || raises_not_implemented(graph, function);
}

// Python's repr-like quoting of the trace: double quotes, backslash before a double
// quote or a backslash.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

void trace_unimplemented(const ModuleGraph& graph, GNode cls, const std::vector<GNode>& mro) {
    const std::optional<std::string>& wanted =
        debug_switches().value(DebugSwitch::TraceUnimplemented);
    if (!wanted)
        return;
    std::string qname = node_qualified_name(graph, cls);
    // The switch holds the end of a qualified name, so the value Shape traces pkg.Shape as well as
    // pkg.BigShape.
    if (!std::string_view(qname).ends_with(*wanted))
        return;
    std::string line = "UNIMPL " + qname + " mro=[";
    for (std::size_t i = 0; i < mro.size(); ++i)
        line += (i ? ", " : "") + quoted(node_qualified_name(graph, mro[i]));
    write_trace_line(line + "]\n");
}

} // namespace

bool class_is_typing_protocol(ModuleGraph& graph, GNode cls) {
    if (is_protocol_name(node_qualified_name(graph, cls)))
        return true;
    // Only the direct bases are inferred, so a class that merely inherits from a protocol class
    // further up is not one itself.
    for (GNode base : class_bases(graph, cls))
        for (const Value& v : infer_all_values(graph, base, new_inference_context(graph)).values)
            if (is_protocol_name(value_type_name(graph, v)))
                return true;
    return false;
}

bool class_counts_as_abstract(CheckerCache& cache, ModuleGraph& graph, GNode cls) {
    if (std::optional<bool> hit = memo_get(cache, cls))
        return *hit;
    // The tests run in this order and stop at the first that holds. The memo is read before and
    // written after them, so its access is not held while they infer.
    const bool abstract = class_is_typing_protocol(graph, cls) ||
                          abstract_by_metaclass(graph, cls) || abstract_by_ancestor(graph, cls) ||
                          abstract_by_own_function(graph, cls);
    cache.abstract_class_memo.write()->set(cls, abstract);
    return abstract;
}

bool inside_abstract_class(CheckerCache& cache, ModuleGraph& graph, GNode node) {
    // The climb starts at the node itself, so a class passed in is tested too, and it goes on past
    // classes that fail. A concrete class nested in an abstract one therefore counts as inside.
    for (std::optional<GNode> at = node; at; at = node_lookup::node_parent(graph, *at)) {
        if (node_lookup::graph_node(graph, *at).kind != K::ClassDef)
            continue;
        if (class_counts_as_abstract(cache, graph, *at) || named_like_abstract(graph, *at))
            return true;
    }
    return false;
}

std::optional<AbstractMethods> inherited_abstract_methods_left(ModuleGraph& graph,
                                                               CheckerCache& cache, GNode cls,
                                                               bool decorator_only) {
    MroResult mro = compute_mro(graph, cls, ContextRef(), 0);
    // Without a consistent resolution order nobody can say which definition wins, so the result is
    // none. An empty table instead means that nothing is left to implement.
    const auto* order = std::get_if<std::vector<GNode>>(&mro);
    if (!order)
        return std::nullopt;
    trace_unimplemented(graph, cls, *order);
    AbstractMethods out;
    std::vector<FirstDefinition> names;
    // Runs from the farthest base towards the class, so each nearer definition has the last word.
    // If Base.run is abstract it is entered, and a concrete run in the derived class takes it out
    // again.
    for (auto it = order->rbegin(); it != order->rend(); ++it) {
        first_definitions(graph, *it, names);
        for (const auto& [sym, first] : names) {
            // Most scopes hold no abstract method: the name's text is made only when
            // the table changes.
            auto forget = [&] {
                if (!out.empty())
                    out.erase(name_text(graph, sym));
            };
            GNode candidate = first;
            const K kind = node_lookup::graph_node(graph, candidate).kind;
            // For run = helper the assigned value decides: a function is judged in place of the
            // name. Anything else, or a value that cannot be inferred, removes the entry, since
            // the abstract method has been replaced.
            if (kind == K::AssignName) {
                std::optional<Value> v = infer_single_value_cached(graph, cache, candidate);
                if (!v || v->kind() != ValueKind::NodeRef || !is_function(graph, v->node())) {
                    forget();
                    continue;
                }
                candidate = v->node();
            } else if (kind != K::FunctionDef && kind != K::AsyncFunctionDef) {
                // Other kinds of definition neither add nor remove an entry, so an abstract method
                // inherited under that name stays listed.
                continue;
            }
            // Overwriting matters when a nearer class declares the method abstract again: the
            // table then points at that nearer definition.
            if (candidate_is_abstract(graph, candidate, decorator_only))
                out.insert_or_assign(name_text(graph, sym), candidate);
            else
                forget();
        }
    }
    return out;
}

bool is_abstract_method_def(ModuleGraph& graph, GNode function) {
    // Decorators come first and settle the matter whatever the body does, so a decorated method
    // with a full implementation is still abstract.
    for (GNode d : decorator_nodes(graph, function)) {
        std::optional<Value> first;
        infer_node(graph, d.m, d.n, new_inference_context(graph), KeepFirstValue{first});
        if (!first)
            continue;
        const std::optional<QualifiedNameRef> type = value_type_name_ref(graph, *first);
        if (type && type->among(graph, kAbstractDecorators))
            return true;
    }
    if (!is_function(graph, function))
        return false;
    const IdList& body = node_lookup::graph_node(graph, function).as<nodes::FunctionDef>().body;
    if (body.empty())
        return true;
    const GNode first{function.m, body.front()};
    const Node& stmt = node_lookup::graph_node(graph, first);
    // An opening raise decides the answer outright: NotImplementedError makes the method abstract,
    // while a bare raise or another exception makes it concrete.
    if (stmt.kind == NodeKind::Raise) {
        const OptNodeId exc = stmt.as<nodes::Raise>().exc;
        if (exc)
            for (GNode g : node_descendants(graph, {function.m, *exc}))
                if (kind_of(graph, g) == NodeKind::Name &&
                    node_name_view(graph, g) == "NotImplementedError")
                    return true;
        return false;
    }
    // Only the first statement is looked at. Unlike candidate_is_abstract, this test treats a body
    // that opens with pass as abstract.
    return stmt.kind == NodeKind::Pass;
}

} // namespace vexorin
