// Useless parent delegation, property parameters and the constructor checks, with
// the default-value and forwarding comparisons behind the first.
#include "pycheckers/classes/methods.h"

#include <algorithm>
#include <unordered_set>
#include <variant>

#include "pycheckers/classes/helpers.h"
#include "pycheckers/common/abstract_classes.h"
#include "pycheckers/common/builtin_names.h"
#include "pycheckers/common/class_members.h"
#include "pycheckers/common/const_keys.h"
#include "pycheckers/common/source_text.h"
#include "pycheckers/common/tree_queries.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/getattr/binding.h"
#include "pyinfer/getattr/classattr.h"
#include "pyinfer/getattr/instattr.h"
#include "pyinfer/infer/infer.h"

namespace vexorin {
namespace {

using K = NodeKind;

bool is_def(const ModuleGraph& graph, GNode g) {
    const NodeKind k = node_kind(graph, g);
    return k == K::FunctionDef || k == K::AsyncFunctionDef;
}

// Used for async defs too, which is_def accepts alongside plain ones.
const nodes::FunctionDef& def_of(const ModuleGraph& graph, GNode g) {
    return graph_node(graph, g).as<nodes::FunctionDef>();
}

std::string atom_of(const ModuleGraph& graph, ModId m, Atom a) {
    return atom_text(module_tree(graph, m), a);
}

// ---- Useless parent delegation ----------------------------------------------------

std::vector<std::string> parameter_names(const ModuleGraph& graph, const Signature& s) {
    std::vector<std::string> out;
    for (GNode p : signature_parameter_nodes(s))
        if (std::optional<SymId> id = assign_name_id(graph, p))
            out.push_back(name_text(graph, *id));
    return out;
}

// Collects the source text of the annotations on positional parameters, positional-only ones
// first. Unannotated parameters add nothing: `(self, a: int, b)` gives just {int}.
std::vector<std::string> annotation_texts(const ModuleGraph& graph, GNode arguments) {
    std::vector<std::string> out;
    if (node_kind(graph, arguments) != K::Arguments)
        return out;
    const auto& a = graph_node(graph, arguments).as<nodes::Arguments>();
    for (const auto* list : {&a.posonly_annotations, &a.arg_annotations})
        for (const OptNodeId& ann : *list)
            if (ann)
                out.push_back(node_source_text(graph, {arguments.m, *ann}));
    return out;
}

std::optional<GNode> returns_annotation(const ModuleGraph& graph, GNode function) {
    if (!is_def(graph, function))
        return std::nullopt;
    const std::optional<NodeId> r = def_of(graph, function).returns;
    if (!r)
        return std::nullopt;
    return GNode{function.m, *r};
}

// Looks at the first definition of each name in the class's own scope, so an inherited `__eq__`
// does not count, nor does one bound by assignment and not by a def.
bool class_defines_eq(const ModuleGraph& graph, GNode cls) {
    const Tree& tree = module_tree(graph, cls.m);
    auto it = tree.scope_locals.find(cls.n);
    if (!it)
        return false;
    for (const auto& [atom, defs] : *it) {
        if (defs.empty())
            continue;
        const GNode first{cls.m, defs.front()};
        if (is_def(graph, first) && node_name_view(graph, first) == "__eq__")
            return true;
    }
    return false;
}

// The body's single `super().<name>(...)` call, as the delegation test wants it.
std::optional<GNode> delegating_call(const ModuleGraph& graph, GNode method) {
    // Tests the shape alone; what the call's owner evaluates to and which method it names are left
    // to check_useless_parent_delegation. A decorator or a second statement means the override
    // does more than forward.
    const auto& def = def_of(graph, method);
    if (def.decorators || def.body.size() != 1)
        return std::nullopt;
    const GNode stmt{method.m, def.body.front()};
    const Node& node = graph_node(graph, stmt);
    std::optional<NodeId> value;
    if (node.kind == K::Expr)
        value = node.as<nodes::Value>().value;
    else if (node.kind == K::Return)
        value = node.as<nodes::OptValue>().value;
    // Reached with no value by a bare `return` and by other kinds of statement, such as `pass`.
    if (!value)
        return std::nullopt;
    const GNode call{method.m, *value};
    if (node_kind(graph, call) != K::Call)
        return std::nullopt;
    const GNode func{method.m, graph_node(graph, call).as<nodes::Call>().func};
    if (node_kind(graph, func) != K::Attribute)
        return std::nullopt;
    return call;
}

// Whether the parent method found among the ancestors still allows the report:
// false stops the step.
bool parent_allows_delegation(ModuleGraph& graph, CheckerCache& cache, GNode parent, GNode method,
                              const std::optional<Signature>& own) {
    const std::optional<Signature> theirs = signature_of_node(graph, parent.m, parent.n);
    // Different default values make the override meaningful even when it merely forwards.
    if (compare_method_signatures(graph, cache, theirs, own))
        return false;
    // A parent whose parameters are unknown can be compared with just one form of override, the
    // one that takes `self` and nothing more.
    if ((!theirs || theirs->no_parameter_list) &&
        !(own && parameter_names(graph, *own) == std::vector<std::string>{"self"}))
        return false;
    // Both signatures are dereferenced below. A parent without a signature ends here, while one
    // marked no_parameter_list can still go on.
    if (!theirs || !own)
        return false;
    // An override that narrows a parent's `*args` changes the interface: with a parent `f(self,
    // *args)`, both `f(self, a)` and `f(self, a, *args)` stop the report.
    if (theirs->vararg && (!own->vararg || own->args.size() > theirs->args.size()))
        return false;
    const auto theirs_ann = annotation_texts(graph, theirs->arguments_node);
    const auto own_ann = annotation_texts(graph, own->arguments_node);
    // Annotations are compared as source text and only when both sides have some, so adding
    // annotations to a method whose parent has none does not count as a difference.
    if (!theirs_ann.empty() && !own_ann.empty() && theirs_ann != own_ann)
        return false;
    const auto theirs_ret = returns_annotation(graph, parent);
    const auto own_ret = returns_annotation(graph, method);
    // The return annotation follows the same rule: it matters when both are written and their
    // texts differ.
    return !(theirs_ret && own_ret &&
             node_source_text(graph, *theirs_ret) != node_source_text(graph, *own_ret));
}

// ---- Constructor checks -----------------------------------------------------------

// The class that defines the function: frames climbed until a class.
std::optional<GNode> node_frame_class(const ModuleGraph& graph, GNode function) {
    GNode at = node_frame(graph, function);
    for (std::size_t guard = 0; guard < 100000 && !is_classdef(graph, at); ++guard) {
        std::optional<GNode> up = node_parent(graph, at);
        // A root has no parent or is its own parent; both mean that no class encloses the
        // function.
        if (!up || *up == at)
            return std::nullopt;
        at = node_frame(graph, *up);
    }
    if (!is_classdef(graph, at))
        return std::nullopt;
    return at;
}

std::optional<Value> first_init_value(ModuleGraph& graph, GNode base, SymId init) {
    std::optional<Value> first;
    // Stopping after the first value spares the rest of the inference. The lambda writes to
    // `first` by reference, so the value is in place when the call below returns.
    auto take = [&](Value v) {
        first = std::move(v);
        return Flow::Stop;
    };
    infer_class_attribute(graph, base.m, base.n, init, ContextRef(), true, ValueConsumer(take));
    return first;
}

// Recognises super objects that inference presents as ordinary instances of the builtin class; the
// caller tests for ValueKind::Super separately.
bool is_builtins_super_instance(const ModuleGraph& graph, const Value& v) {
    return v.kind() == ValueKind::Instance && node_name_view(graph, v.node()) == "super" &&
           module_by_id(graph, v.node().m)->name == "builtins";
}

} // namespace

// Reports a method whose whole body passes its own parameters to the same method of the parent.
// The cheap shape test runs first, then the super object is checked against the class, then the
// nearest parent definition, and last the arguments of the call.
void check_useless_parent_delegation(CheckerCtx& ctx, GNode method) {
    ModuleGraph& graph = ctx.graph;
    const std::optional<GNode> call = delegating_call(graph, method);
    if (!call)
        return;
    // delegating_call has already established that this is a Call on an Attribute, so both reads
    // fit their node kinds.
    const auto& func = graph_node(graph, {call->m, graph_node(graph, *call).as<nodes::Call>().func})
                           .as<nodes::Attribute>();
    const std::optional<Value> owner =
        infer_single_value_cached(graph, ctx.cache, {call->m, func.value});
    if (!owner || owner->kind() != ValueKind::Super)
        return;
    const std::string name = node_name_or_empty(graph, method);
    // Calling a different parent method is no plain delegation.
    if (atom_of(graph, call->m, func.attrname) != name)
        return;
    // Starting at the def's parent gives the class around the method and not the method's own
    // scope.
    const GNode scope = node_scope(graph, node_parent(graph, method).value_or(method));
    const SuperPayload& sup = *owner->super_payload();
    // `super(Other, self)` starts the search at another class and so may skip a parent, which
    // makes the override meaningful. A super with no bound object cannot be checked at all.
    if (sup.this_class != scope || !sup.object)
        return;
    const Value& bound = *sup.object;
    if (bound.kind() != ValueKind::Instance && bound.kind() != ValueKind::ExceptionInstance)
        return;
    // The bound object must be an instance of a class with this class's name.
    if (node_name_string(graph, bound.node()) != node_name_string(graph, scope))
        return;
    // Python sets `__hash__` to None in a class that defines `__eq__` without it, so there a
    // forwarding `__hash__` restores the parent's hash and is not useless.
    if (name == "__hash__") {
        const GNode frame = node_frame(graph, node_parent(graph, method).value_or(method));
        if (class_defines_eq(graph, frame))
            return;
    }
    const std::optional<Signature> own = signature_of_node(graph, method.m, method.n);
    const SymId sym = intern_name(graph, name);
    for (GNode ancestor : method_resolution_ancestors(graph, scope)) {
        const std::vector<GNode> defs = local_name_definitions(graph, ancestor, sym);
        // Ancestors that do not define the method are passed over; the nearest one that does
        // decides, and the loop ends there. If none defines it, the forwarding test alone settles
        // the matter.
        if (defs.empty())
            continue;
        const GNode parent = defs.front();
        // A parent member that is not a function, such as an assigned value, has no signature to
        // compare, so nothing is reported.
        if (!is_def(graph, parent) ||
            !parent_allows_delegation(graph, ctx.cache, parent, method, own))
            return;
        break;
    }
    if (own && call_forwards_parameters(graph, *own, call->m, call->n))
        report(ctx, msg::useless_parent_delegation, method, Where::Reported, {name});
}

void check_property_parameters(CheckerCtx& ctx, GNode method) {
    const std::optional<Signature> sig = signature_of_node(ctx.graph, method.m, method.n);
    // One parameter is the instance itself. `def size(self, unit)` has two and goes on to the
    // property test.
    if (!sig || signature_parameter_nodes(*sig).size() <= 1)
        return;
    if (!is_property_like(ctx.graph, ctx.cache, method) ||
        has_decorator_named(ctx.graph, method, {"setter"}))
        return;
    report(ctx, msg::property_with_parameters, method, Where::Reported);
}

// Looks among the keyword-only parameters first, where defaults line up by index, and then among
// the others, where they line up from the right.
std::optional<GNode> parameter_default_node(const ModuleGraph& graph, const Signature& s,
                                            std::string_view name) {
    for (std::size_t i = 0; i < s.kwonlyargs.size(); ++i) {
        if (parameter_name(graph, s.kwonlyargs[i]) != name)
            continue;
        // A keyword-only parameter beyond the recorded defaults falls through to the second
        // search.
        if (i < s.kw_defaults.size())
            return s.kw_defaults[i];
        break;
    }
    std::vector<GNode> all;
    for (GNode p : signature_parameter_nodes(s)) {
        const std::optional<SymId> id = assign_name_id(graph, p);
        // `*args` and `**kwargs` cannot have defaults, and leaving them in would shift the index
        // worked out below.
        if (id && ((s.vararg && *id == *s.vararg) || (s.kwarg && *id == *s.kwarg)))
            continue;
        all.push_back(p);
    }
    for (std::size_t b = 0; b < all.size(); ++b) {
        // parameter_name gives the empty text for an unnamed parameter, so the id is tested too,
        // or an empty `name` would match one.
        if (parameter_name(graph, all[b]) != name || !assign_name_id(graph, all[b]))
            continue;
        // Shifts the position by the number of parameters without a default. For `(self, a, b=1,
        // c=2)` that is 4 - 2 = 2, so `c` at 3 gives index 1 and `a` at 1 gives -1, meaning no
        // default. The arithmetic is signed because unsigned values would wrap there.
        const std::int64_t idx =
            static_cast<std::int64_t>(b) -
            (static_cast<std::int64_t>(all.size()) - static_cast<std::int64_t>(s.defaults.size()) -
             static_cast<std::int64_t>(s.kw_defaults.size()));
        if (idx >= 0 && idx < static_cast<std::int64_t>(s.defaults.size()))
            return s.defaults[static_cast<std::size_t>(idx)];
        return std::nullopt;
    }
    return std::nullopt;
}

namespace {

// The identities of a Name default's values; none when a value has no identity.
std::optional<std::unordered_set<GNode, FxHash>> name_identities(ModuleGraph& graph,
                                                                 CheckerCache& cache, GNode node) {
    // Uninferable shares one identity, which no node can have.
    constexpr GNode kUninferable{~ModId{0}, ~NodeId{0}};
    // A set makes the comparison in same_default independent of the order of the values and of
    // repeats.
    std::unordered_set<GNode, FxHash> out;
    AllValues all = infer_all_values_cached(graph, cache, node);
    for (const Value& v : *all.values) {
        if (v.is_uninferable())
            out.insert(kUninferable);
        else if (v.kind() == ValueKind::NodeRef)
            out.insert(v.node());
        else
            return std::nullopt;
    }
    return out;
}

// Errs towards calling defaults different: kinds without a rule of their own, such as calls, end
// in false. compare_method_signatures then sees a difference, and the delegation is not reported.
bool same_default(ModuleGraph& graph, CheckerCache& cache, GNode o, GNode w) {
    const NodeKind kind = node_kind(graph, o);
    if (kind != node_kind(graph, w))
        return false;
    switch (kind) {
    case K::Const:
        return const_keys_equal(const_dict_key(graph_node(graph, o).as<nodes::Const>().value),
                                const_dict_key(graph_node(graph, w).as<nodes::Const>().value));
    case K::Name: {
        auto a = name_identities(graph, cache, o);
        // Without identities on one side equality cannot be shown, so the second inference is
        // skipped.
        if (!a)
            return false;
        auto b = name_identities(graph, cache, w);
        return b && *a == *b;
    }
    case K::Dict:
        // Two dictionaries written separately match only when both are empty, since their contents
        // are not compared.
        return o == w || (graph_node(graph, o).as<nodes::Dict>().items.empty() &&
                          graph_node(graph, w).as<nodes::Dict>().items.empty());
    case K::List:
    case K::Tuple: {
        const auto& a = graph_node(graph, o).as<nodes::Elts>().elts;
        const auto& b = graph_node(graph, w).as<nodes::Elts>().elts;
        if (a.size() != b.size())
            return false;
        // Elements are compared by node id, which means something only within one module. Two
        // separate `[]` match, while two separate `[1]` hold different element nodes and do not.
        return a.empty() || (o.m == w.m && a == b);
    }
    case K::ClassDef:
        return o == w;
    default:
        return false;
    }
}

} // namespace

// Returns true when a parameter of the overridden method has a different default in the override.
// A signature that is absent or has no known parameter list gives false, so false does not prove
// that the defaults agree.
bool compare_method_signatures(ModuleGraph& graph, CheckerCache& cache,
                               const std::optional<Signature>& overridden,
                               const std::optional<Signature>& own) {
    if (!overridden || !own || overridden->no_parameter_list || own->no_parameter_list)
        return false;
    std::vector<std::string> names;
    // Names come from the overridden side, so a parameter that the override adds is not examined
    // here. A parent `f(self, x=1)` against `f(self, x=2)` gives true.
    for (const auto* list : {&overridden->args, &overridden->kwonlyargs})
        for (GNode p : *list)
            if (assign_name_id(graph, p))
                names.push_back(parameter_name(graph, p));
    for (const std::string& name : names) {
        const std::optional<GNode> o = parameter_default_node(graph, *overridden, name);
        const std::optional<GNode> w = parameter_default_node(graph, *own, name);
        if (!o && !w)
            continue;
        // A default on one side alone is a difference; this also covers a parameter the override
        // no longer has.
        if (!o || !w)
            return true;
        if (!same_default(graph, cache, *o, *w))
            return true;
    }
    return false;
}

// Sorts the call's arguments and the method's parameters into matching lists and compares them.
// `def f(self, a, *, k, **kw)` with `super().f(a, k=k, **kw)` gives positional {a}, keywords {k}
// and star_kwargs {kw}, and passes.
bool call_forwards_parameters(const ModuleGraph& graph, const Signature& own, ModId m,
                              NodeId call) {
    const GNode node{m, call};
    if (node_kind(graph, node) != K::Call)
        return false;
    const Tree& tree = module_tree(graph, m);
    const auto& c = graph_node(graph, node).as<nodes::Call>();
    using OptName = std::optional<std::string>;
    std::vector<OptName> positional, keywords;
    std::vector<std::string> star_args, star_kwargs;
    for (NodeId k : c.keywords) {
        const auto& kw = tree.node(k).as<nodes::Keyword>();
        if (kw.arg) {
            keywords.push_back(atom_text(tree, *kw.arg));
        } else if (tree.node(kw.value).kind == K::Name) {
            star_kwargs.push_back(atom_text(tree, tree.node(kw.value).as<nodes::Name>().name));
        } else {
            // `**` applied to something other than a name is kept as an entry without a name, so
            // the last loop can reject it.
            keywords.push_back(std::nullopt);
        }
    }
    for (NodeId a : c.args) {
        const Node& arg = tree.node(a);
        if (arg.kind == K::Starred && tree.node(arg.as<nodes::Starred>().value).kind == K::Name) {
            const NodeId v = arg.as<nodes::Starred>().value;
            star_args.push_back(atom_text(tree, tree.node(v).as<nodes::Name>().name));
        } else if (arg.kind == K::Name) {
            positional.push_back(atom_text(tree, arg.as<nodes::Name>().name));
        } else {
            // A literal or other expression still takes up a position but matches no parameter, so
            // `super().f(a, 1)` fails the comparison below.
            positional.push_back(std::nullopt);
        }
    }
    std::vector<std::string> own_positional, own_keyword_only;
    for (const auto* list : {&own.posonlyargs, &own.args})
        for (GNode p : *list)
            if (std::optional<SymId> id = assign_name_id(graph, p)) {
                std::string text = name_text(graph, *id);
                // `self` is left out because the super object already binds it and the call does
                // not pass it.
                if (text != "self")
                    own_positional.push_back(std::move(text));
            }
    for (GNode p : own.kwonlyargs)
        if (std::optional<SymId> id = assign_name_id(graph, p))
            own_keyword_only.push_back(name_text(graph, *id));
    auto contains = [](const auto& list, const auto& item) {
        return std::find(list.begin(), list.end(), item) != list.end();
    };
    // The method's `**` parameter must be forwarded under its own name, and when it has none the
    // call may not spread a named dictionary. The next test does the same for `*`.
    if (own.kwarg ? !contains(star_kwargs, name_text(graph, *own.kwarg)) : !star_kwargs.empty())
        return false;
    if (own.vararg ? !contains(star_args, name_text(graph, *own.vararg)) : !star_args.empty())
        return false;
    for (const std::string& k : own_keyword_only)
        if (!contains(keywords, OptName(k)))
            return false;
    // Positional arguments must agree in number and order: with parameters `a, b`, neither `f(b,
    // a)` nor `f(a)` is a plain forward.
    if (positional.size() != own_positional.size())
        return false;
    for (std::size_t i = 0; i < positional.size(); ++i)
        if (!positional[i] || *positional[i] != own_positional[i])
            return false;
    for (const OptName& k : keywords) {
        // A keyword must name a forwarded parameter. An entry without a name fails here, since the
        // loop above has already returned if a positional argument lacked one.
        if (k ? !(contains(positional, k) || contains(own_keyword_only, *k))
              : !contains(positional, OptName()))
            return false;
    }
    return true;
}

// Collects the initialisers of the direct bases, strikes out those the method calls, and reports
// what is left. Calls to the initialiser of something that is not a direct base are reported on
// the way.
void check_init_calls(CheckerCtx& ctx, GNode method, GNode cls) {
    ModuleGraph& graph = ctx.graph;
    const SymId init = intern_name(graph, "__init__");
    const std::vector<GNode> direct_bases = collect_ancestors(graph, cls, false, ContextRef());
    // The ordered map keeps the bases in the order they were collected, and so the messages too.
    tsl::ordered_map<GNode, GNode, FxHash> to_call;
    for (GNode base : direct_bases) {
        std::optional<Value> v = first_init_value(graph, base, init);
        if (!v || (v->kind() != ValueKind::BoundMethod && v->kind() != ValueKind::UnboundMethod))
            continue;
        // An abstract initialiser need not be called, so its base is left out of the map.
        if (!is_abstract_method_def(graph, v->node()))
            to_call.emplace(base, v->node());
    }
    // The classes whose initialiser was called; `called_none` for one without a class.
    std::unordered_set<GNode, FxHash> called_classes;
    bool called_none = false;
    auto note_called = [&](std::optional<GNode> c) {
        if (c)
            called_classes.insert(*c);
        else
            called_none = true;
    };
    auto was_called = [&](std::optional<GNode> c) {
        return c ? called_classes.contains(*c) : called_none;
    };
    for (GNode d : node_descendants(graph, method)) {
        if (node_kind(graph, d) != K::Call)
            continue;
        const GNode func{d.m, graph_node(graph, d).as<nodes::Call>().func};
        if (node_kind(graph, func) != K::Attribute)
            continue;
        const auto& attr = graph_node(graph, func).as<nodes::Attribute>();
        if (atom_of(graph, func.m, attr.attrname) != "__init__")
            continue;
        const GNode owner{func.m, attr.value};
        // A literal `super().__init__()` ends the check without inference, as it hands the
        // remaining work to the resolution order. Messages already reported for earlier calls
        // stand.
        if (node_kind(graph, owner) == K::Call) {
            const GNode callee{owner.m, graph_node(graph, owner).as<nodes::Call>().func};
            if (node_kind(graph, callee) == K::Name &&
                atom_of(graph, callee.m, graph_node(graph, callee).as<nodes::Name>().name) ==
                    "super")
                return;
        }
        // The owner may evaluate to several classes, for instance when it is assigned in two
        // branches, and each value is handled on its own.
        InferredValues values = infer_all_values(graph, owner, new_inference_context(graph));
        for (const Value& v : values.values) {
            if (v.is_uninferable())
                continue;
            if (v.kind() == ValueKind::Super || is_builtins_super_instance(graph, v))
                return;
            std::optional<GNode> named;
            if (v.kind() == ValueKind::NodeRef) {
                const GNode target = v.node();
                if (is_classdef(graph, target)) {
                    if (auto it = to_call.find(target); it != to_call.end()) {
                        // Records the class that defines the initialiser, which can be an ancestor
                        // of the base, for the final loop. The base then leaves the map, so it is
                        // not reported as uncalled.
                        note_called(node_frame_class(graph, it->second));
                        to_call.erase(it);
                        continue;
                    }
                    // A direct base can be absent from the map because its initialiser is
                    // abstract, was not found or was called earlier. It is still a parent, so no
                    // message is due.
                    if (std::find(direct_bases.begin(), direct_bases.end(), target) !=
                        direct_bases.end())
                        continue;
                }
                named = target;
            } else if (v.kind() == ValueKind::Instance ||
                       v.kind() == ValueKind::ExceptionInstance) {
                // For an instance the message names its class.
                named = v.node();
            } else {
                continue;
            }
            const std::optional<std::string> name = node_name_string(graph, *named);
            if (!name)
                continue;
            report(ctx, msg::non_parent_init_called, func, Where::Own, {*name});
        }
    }
    for (const auto& [base, function] : to_call) {
        // Two bases can inherit one initialiser. With `B(A)`, `C(A)` and `D(B, C)`, where only A
        // defines it, calling `B.__init__` records A, and C then resolves to A as well. The check
        // ends there, with the remaining bases left unreported.
        if (was_called(node_frame_class(graph, function)))
            return;
        // Meeting a typing protocol among the remaining bases also ends the check.
        if (is_classdef(graph, base) && class_is_typing_protocol(graph, base))
            return;
        // An overload stub only declares a signature, so it is not expected to call a parent.
        if (is_decorated_with(graph, method, {"typing.overload"}))
            continue;
        report(ctx, msg::super_init_not_called, method, Where::Reported,
               {node_name_or_empty(graph, base)});
    }
}

} // namespace vexorin
