// The naming kind of an assigned name: module constants and variables, class
// attributes and constants, loop and comprehension variables, type variables and
// aliases, chosen from the binding statement, the frame and the bound value.
#include <algorithm>
#include <span>
#include <string>

#include "pycheckers/basic/warnings.h"
#include "pycheckers/common/guards.h"
#include "pycheckers/common/tree_queries.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/state/node_lookup.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/getattr/getattr.h"
#include "pyinfer/getattr/instattr.h"
#include "pyinfer/getattr/mro.h"
#include "pyinfer/infer/lookup.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/transforms/class_queries.h"
#include "pyinfer/transforms/enum_class.h"

namespace vexorin {

namespace {

// Matches the qualified name of the class the callee infers to, not the spelling of the call, so
// an import under another name is still recognised. A missing node, a node that is not a call, or
// a callee that is not a class gives nothing.
std::optional<std::string_view> typevar_kind_of_call(CheckerCtx& ctx, std::optional<GNode> node) {
    if (!node)
        return std::nullopt;
    const Node& n = node_lookup::graph_node(ctx.graph, *node);
    if (n.kind != NodeKind::Call)
        return std::nullopt;
    std::optional<Value> v =
        infer_single_value_cached(ctx.graph, ctx.cache, {node->m, n.as<nodes::Call>().func});
    if (!v || v->kind() != ValueKind::NodeRef || !is_classdef(ctx.graph, v->node()))
        return std::nullopt;
    // The two spellings of a kind stand next to each other, in the order of `kKinds`, so half the
    // index picks the kind: index 3, `typing_extensions.ParamSpec`, gives 3 / 2 = 1, "paramspec".
    // A new entry must keep this pairing.
    static constexpr std::string_view kCalls[] = {
        "typing.TypeVar",      "typing_extensions.TypeVar",
        "typing.ParamSpec",    "typing_extensions.ParamSpec",
        "typing.TypeVarTuple", "typing_extensions.TypeVarTuple"};
    static constexpr std::string_view kKinds[] = {"typevar", "paramspec", "typevartuple"};
    if (std::optional<std::size_t> i = node_qualified_name_among(ctx.graph, v->node(), kCalls))
        return kKinds[*i / 2];
    return std::nullopt;
}

// Serves both annotations and assigned values. `typing.TypeAlias` is accepted wherever it stands,
// while a union counts only when the node is not a direct child of an annotated assignment: in `x:
// int | str = 1` the union types `x` and does not make it an alias.
bool value_names_type_alias(CheckerCtx& ctx, std::optional<GNode> node) {
    if (!node)
        return false;
    std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, *node);
    if (!v)
        return false;
    auto outside_annassign = [&] {
        std::optional<GNode> parent = node_lookup::node_parent(ctx.graph, *node);
        return !parent || node_lookup::graph_node(ctx.graph, *parent).kind != NodeKind::AnnAssign;
    };
    if (v->kind() == ValueKind::UnionType)
        return outside_annassign();
    if (v->kind() != ValueKind::NodeRef)
        return false;
    const GNode named = v->node();
    if (is_classdef(ctx.graph, named)) {
        if (node_qualified_name_is(ctx.graph, named, "typing.TypeAlias"))
            return true;
        if (node_qualified_name_in(ctx.graph, named,
                                   {".Union", "builtins.Union", "builtins.UnionType"}))
            return outside_annassign();
        return false;
    }
    return is_functiondef(ctx.graph, named) &&
           node_qualified_name_is(ctx.graph, named, "typing.TypeAlias");
}

// Reads the first target of the statement, or its element `index` when one is given. For `a = b =
// v` the answer is `a`, whichever name is being checked. A target that is not a plain name or an
// index past the tuple gives nothing, and the callers then use the name they hold.
std::optional<std::string> assign_target_name(const ModuleGraph& graph, GNode stmt,
                                              std::optional<std::size_t> index) {
    const Node& s = node_lookup::graph_node(graph, stmt);
    if (s.kind != NodeKind::Assign || s.as<nodes::Assign>().targets.empty())
        return std::nullopt;
    NodeId target = s.as<nodes::Assign>().targets.front();
    if (index) {
        const Node& t = node_lookup::graph_node(graph, {stmt.m, target});
        if (t.kind != NodeKind::Tuple || t.as<nodes::Elts>().elts.size() <= *index)
            return std::nullopt;
        target = t.as<nodes::Elts>().elts[*index];
    }
    if (node_lookup::graph_node(graph, {stmt.m, target}).kind != NodeKind::AssignName)
        return std::nullopt;
    return name_node_text(graph, stmt.m, target);
}

// Compares bare class names, so the defining module plays no part. A class whose MRO cannot be
// computed gives false.
bool mro_has_enum_meta_or_typeddict(ModuleGraph& graph, GNode cls) {
    MroResult mro = compute_mro(graph, cls, {}, 0);
    const auto* order = std::get_if<std::vector<GNode>>(&mro);
    if (!order)
        return false;
    return std::any_of(order->begin(), order->end(), [&](GNode c) {
        std::optional<std::string> name = node_name_string(graph, c);
        return name && (*name == "EnumMeta" || *name == "TypedDict");
    });
}

// A class definition counts at once, and so does `typing.Annotated`, which is matched here as a
// function. Literals and instances are judged by their class, which must have `EnumMeta` or
// `TypedDict` in its MRO, so an ordinary `10` or `[]` does not count.
bool counts_as_class_value(ModuleGraph& graph, const Value& v) {
    std::optional<GNode> cls;
    switch (v.kind()) {
    case ValueKind::NodeRef: {
        const Node& n = node_lookup::graph_node(graph, v.node());
        switch (n.kind) {
        case NodeKind::ClassDef:
            return true;
        case NodeKind::FunctionDef:
        case NodeKind::AsyncFunctionDef:
            return node_qualified_name_is(graph, v.node(), "typing.Annotated");
        case NodeKind::Dict:
        case NodeKind::Set:
        case NodeKind::Const:
        case NodeKind::List:
        case NodeKind::Tuple:
            cls = class_of_value(graph, v);
            break;
        default:
            return false;
        }
        break;
    }
    case ValueKind::Const:
    case ValueKind::SequenceValue:
    case ValueKind::Dict:
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance:
        cls = class_of_value(graph, v);
        break;
    default:
        return false;
    }
    return cls && mro_has_enum_meta_or_typeddict(graph, *cls);
}

// The binding name of every name an import statement imports.
bool imports_name(const Tree& tree, const Node& node, std::string_view name) {
    const std::vector<nodes::Alias>* aliases = nullptr;
    if (node.kind == NodeKind::Import)
        aliases = &node.as<nodes::Import>().names;
    else if (node.kind == NodeKind::ImportFrom)
        aliases = &node.as<nodes::ImportFrom>().names;
    if (!aliases)
        return false;
    // The bound name is what counts: `import json as j` matches `j` and not `json`.
    return std::any_of(aliases->begin(), aliases->end(), [&](const nodes::Alias& a) {
        return atom_text(tree, a.asname ? *a.asname : a.name) == name;
    });
}

// A name bound in an `except ImportError` handler whose try statement imports it.
bool is_import_fallback_assignment(const ModuleGraph& graph, GNode node, std::string_view name) {
    // Climbs to the nearest enclosing handler and judges that one alone; an outer `except
    // ImportError` around a nested handler of another type is not considered.
    std::optional<GNode> at = node_lookup::node_parent(graph, node);
    while (at && node_lookup::graph_node(graph, *at).kind != NodeKind::ExceptHandler)
        at = node_lookup::node_parent(graph, *at);
    if (!at || !handler_catches_any(graph, *at, {"ImportError"}))
        return false;
    std::optional<GNode> stmt = node_lookup::node_parent(graph, *at);
    if (!stmt)
        return false;
    // The whole try statement is searched, its handlers included, so an import placed in a handler
    // counts as well. The typical match is `json = None` under `except ImportError` after `import
    // json` in the try body.
    for (GNode d : node_descendants(graph, *stmt)) {
        const Tree& tree = module_tree(graph, d.m);
        if (imports_name(tree, tree.node(d.n), name))
            return true;
    }
    return false;
}

ScopeBindingLines build_scope_binding_lines(const ModuleGraph& graph, GNode scope) {
    ScopeBindingLines table{scope, module_tree(graph, scope.m).nodes.size(), {}};
    for (GNode d : node_descendants(graph, scope)) {
        const Node& n = node_lookup::graph_node(graph, d);
        if (n.kind != NodeKind::FunctionDef && n.kind != NodeKind::AsyncFunctionDef &&
            n.kind != NodeKind::ClassDef && n.kind != NodeKind::AssignName)
            continue;
        std::optional<GNode> own_scope;
        if (n.kind == NodeKind::AssignName) {
            own_scope = node_scope(graph, d);
        } else if (std::optional<GNode> parent = node_lookup::node_parent(graph, d)) {
            // A function or class is itself a scope, while its name belongs to the one around it,
            // so the parent is asked.
            own_scope = node_scope(graph, *parent);
        }
        if (own_scope != scope)
            continue;
        std::optional<std::string> name = node_name_string(graph, d);
        if (!name)
            continue;
        const std::uint32_t line = node_lookup::node_lineno(graph, d);
        auto [at, fresh] = table.lines.try_emplace(std::move(*name), line, line);
        if (!fresh) {
            at->second.first = std::min(at->second.first, line);
            at->second.second = std::max(at->second.second, line);
        }
    }
    return table;
}

// Whether the name is bound in the node's scope on some other line than the node's,
// before it or after it.  One table per scope serves every assignment of the scope;
// it is built again if the module's tree has grown since.
bool name_bound_again_in_scope(CheckerCtx& ctx, GNode node, std::string_view name) {
    const GNode scope = node_scope(ctx.graph, node);
    const std::size_t tree_size = module_tree(ctx.graph, scope.m).nodes.size();
    // The cache holds a single table, so a question about another scope replaces it.
    std::optional<ScopeBindingLines>& memo = ctx.cache.scope_binding_lines;
    if (!memo || memo->scope != scope || memo->tree_size != tree_size)
        memo = build_scope_binding_lines(ctx.graph, scope);
    auto at = memo->lines.find(std::string(name));
    if (at == memo->lines.end())
        return false;
    const std::uint32_t line = node_lookup::node_lineno(ctx.graph, node);
    return at->second.first < line || at->second.second > line;
}

// Recognises `ClassVar[Final]` and `ClassVar[Final[int]]`, also with a dotted `typing.Final`. Bare
// `ClassVar` has no subscript and gives false.
bool is_classvar_of_final(const ModuleGraph& graph, GNode node) {
    if (!is_annotated_with_name(graph, node, "ClassVar"))
        return false;
    GNode stmt = *node_lookup::node_parent(graph, node);
    const Tree& tree = module_tree(graph, stmt.m);
    NodeId ann = tree.node(stmt.n).as<nodes::AnnAssign>().annotation;
    if (tree.node(ann).kind != NodeKind::Subscript)
        return false;
    NodeId arg = tree.node(ann).as<nodes::Subscript>().slice;
    if (tree.node(arg).kind == NodeKind::Subscript)
        arg = tree.node(arg).as<nodes::Subscript>().value;
    const Node& a = tree.node(arg);
    if (a.kind == NodeKind::Name)
        return atom_text(tree, a.as<nodes::Name>().name) == "Final";
    if (a.kind == NodeKind::Attribute)
        return atom_text(tree, a.as<nodes::Attribute>().attrname) == "Final";
    return false;
}

bool is_dataclass(ModuleGraph& graph, GNode cls) {
    OptNodeId decorators = node_lookup::graph_node(graph, cls).as<nodes::ClassDef>().decorators;
    if (!decorators)
        return false;
    const NodeList list = module_tree(graph, cls.m).node(*decorators).as<nodes::Decorators>().nodes;
    return std::any_of(list.begin(), list.end(),
                       [&](NodeId d) { return is_dataclass_decorator(graph, cls.m, d); });
}

// `*args` and `**kwargs` are stored as bare text rather than as nodes, hence their separate
// comparisons. The caller passes async functions too, and both kinds are read through
// `nodes::FunctionDef`.
bool parameter_named(const ModuleGraph& graph, GNode fn, std::string_view name) {
    const Tree& tree = module_tree(graph, fn.m);
    const auto& a = tree.node(tree.node(fn.n).as<nodes::FunctionDef>().args).as<nodes::Arguments>();
    auto named = [&](std::span<const NodeId> list) {
        return std::any_of(list.begin(), list.end(), [&](NodeId p) {
            return name_node_text(graph, fn.m, p) == std::optional<std::string>(std::string(name));
        });
    };
    if (named(a.posonlyargs) || named(a.args))
        return true;
    if (a.vararg && atom_text(tree, *a.vararg) == name)
        return true;
    if (named(a.kwonlyargs))
        return true;
    return a.kwarg && atom_text(tree, *a.kwarg) == name;
}

// The first test that applies settles the name: annotated alias, type variable or alias value,
// tuple element, class-like value, then constant or variable. The order matters, since a type
// variable or union would otherwise fall through to the later, more general rules.
void check_module_level(CheckerCtx& ctx, GNode node, const std::string& name, GNode stmt) {
    const NodeKind sk = node_lookup::graph_node(ctx.graph, stmt).kind;
    if (sk == NodeKind::AnnAssign &&
        value_names_type_alias(
            ctx,
            GNode{stmt.m,
                  node_lookup::graph_node(ctx.graph, stmt).as<nodes::AnnAssign>().annotation})) {
        check_name_style(ctx, "typealias", name, node, false);
        return;
    }
    // Names bound by other statements, such as a `for` loop, are not styled at module level.
    if (sk != NodeKind::Assign && sk != NodeKind::AnnAssign)
        return;
    // A bare `x: int` leaves `value` and `inferred` empty, and the name goes unchecked further
    // down.
    std::optional<GNode> value;
    if (sk == NodeKind::Assign) {
        value = GNode{stmt.m, node_lookup::graph_node(ctx.graph, stmt).as<nodes::Assign>().value};
    } else if (OptNodeId v =
                   node_lookup::graph_node(ctx.graph, stmt).as<nodes::AnnAssign>().value) {
        value = GNode{stmt.m, *v};
    }
    std::optional<Value> inferred;
    if (value)
        inferred = infer_single_value_cached(ctx.graph, ctx.cache, *value);
    std::optional<GNode> parent = node_lookup::node_parent(ctx.graph, node);
    // A direct child of the assignment is a whole target; a name inside a tuple target has the
    // tuple as its parent and is handled below.
    if (parent && node_lookup::graph_node(ctx.graph, *parent).kind == NodeKind::Assign) {
        std::string target = assign_target_name(ctx.graph, stmt, std::nullopt).value_or(name);
        if (std::optional<std::string_view> kind = typevar_kind_of_call(ctx, value)) {
            check_name_style(ctx, *kind, target, node, false);
            return;
        }
        if (value_names_type_alias(ctx, value)) {
            check_name_style(ctx, "typealias", target, node, false);
            return;
        }
    }
    // Pairs target and value by position: in `A, B = TypeVar("A"), int | str`, `B` has index 1 and
    // is judged by `int | str`. A value tuple too short for the index falls through to the rules
    // below.
    if (value && parent && node_is_tuple(ctx.graph, parent->m, parent->n) &&
        node_is_tuple(ctx.graph, value->m, value->n)) {
        const NodeList elts = node_lookup::graph_node(ctx.graph, *parent).as<nodes::Elts>().elts;
        const NodeList vals = node_lookup::graph_node(ctx.graph, *value).as<nodes::Elts>().elts;
        auto at = std::find(elts.begin(), elts.end(), node.n);
        std::size_t i = static_cast<std::size_t>(at - elts.begin());
        if (at != elts.end() && vals.size() > i) {
            GNode element{value->m, vals[i]};
            std::string target = assign_target_name(ctx.graph, stmt, i).value_or(name);
            if (std::optional<std::string_view> kind = typevar_kind_of_call(ctx, element))
                check_name_style(ctx, *kind, target, node, false);
            else if (value_names_type_alias(ctx, element))
                check_name_style(ctx, "typealias", target, node, false);
            // A paired name stops here even when neither kind fits, so the constant and variable
            // rules do not see it.
            return;
        }
    }
    if (!inferred || inferred->is_uninferable())
        return;
    if (counts_as_class_value(ctx.graph, *inferred)) {
        check_name_style(ctx, "class", name, node, false);
        return;
    }
    const bool fallback = is_import_fallback_assignment(ctx.graph, node, name);
    const bool is_callable_value =
        inferred->kind() == ValueKind::NodeRef && is_def_or_lambda(ctx.graph, inferred->node());
    // A plain name is bound on one line of its scope, lies outside loops and is neither a function
    // value nor an import fallback. The two flags are tested first because they can spare the scan
    // of the scope.
    bool plain = false;
    if (!is_callable_value && !fallback && !name_bound_again_in_scope(ctx, node, name))
        plain = !enclosing_loop(ctx.graph, node);
    const bool constant = inferred->kind() == ValueKind::Const ||
                          (inferred->kind() == ValueKind::NodeRef &&
                           node_is_const(ctx.graph, inferred->node().m, inferred->node().n));
    // A snake-case name passes unless its value is a literal constant: `handlers = []` is left
    // alone, while `limit = 10`, bound once, goes on to the "const" check.
    if (!constant && is_snake_case_name(name))
        return;
    if (plain) {
        check_name_style(ctx, "const", name, node, false);
        return;
    }
    const SymId sym = intern_name(ctx.graph, name);
    const GNode module{node.m, 0};
    // An upper-case name is accepted without a check when the module attribute has an uninferable
    // value.
    if (module_attribute_has_uninferable(ctx.graph, module, sym) && is_upper_case_name(name))
        return;
    // Read in place: a name bound n times is asked about n times.
    bool exclusive = false;
    read_scope_definitions(ctx.graph, module, sym, [&](std::span<const GNode> defs) {
        // Starts true when there are at least two definitions and stays so while each pair is
        // exclusive; the first pair that is not ends both loops. `X = 1` under `if` and `X = 2`
        // under its `else` give "const", whereas two assignments in sequence give "variable".
        exclusive = defs.size() > 1;
        for (std::size_t a = 0; exclusive && a < defs.size(); ++a)
            for (std::size_t b = a + 1; exclusive && b < defs.size(); ++b)
                exclusive = are_exclusive_branches(ctx.graph, defs[a], defs[b]);
    });
    check_name_style(ctx, exclusive ? "const" : "variable", name, node, fallback);
}

// The assigned value is not inferred here, so `T = TypeVar("T")` inside a function is checked as a
// plain variable; an annotation can still make the name a type alias.
void check_function_level(CheckerCtx& ctx, GNode node, const std::string& name, GNode stmt,
                          GNode frame) {
    if (!has_local_name_definitions(ctx.graph, frame, intern_name(ctx.graph, name)))
        return;
    // `x = 1` in `def f(x)` rebinds a parameter and introduces no new name.
    if (parameter_named(ctx.graph, frame, name))
        return;
    if (is_import_fallback_assignment(ctx.graph, node, name))
        return;
    const Node& s = node_lookup::graph_node(ctx.graph, stmt);
    if (s.kind == NodeKind::AnnAssign &&
        value_names_type_alias(ctx, GNode{stmt.m, s.as<nodes::AnnAssign>().annotation})) {
        check_name_style(ctx, "typealias", name, node, false);
        return;
    }
    check_name_style(ctx, "variable", name, node, false);
}

// Looks for the name in the MRO without the class itself, which comes first in the order. When no
// MRO can be computed, for instance with inconsistent bases, the ancestors are walked instead, up
// to the first that defines the name.
bool ancestors_define(ModuleGraph& graph, GNode cls, SymId sym) {
    MroResult mro = compute_mro(graph, cls, {}, 0);
    if (const auto* order = std::get_if<std::vector<GNode>>(&mro)) {
        return std::any_of(order->begin() + (order->empty() ? 0 : 1), order->end(),
                           [&](GNode c) { return has_local_name_definitions(graph, c, sym); });
    }
    bool found = false;
    walk_class_ancestors_traced(graph, cls, true, {}, [&](ModId m, NodeId n) {
        if (!has_local_name_definitions(graph, {m, n}, sym))
            return Flow::Go;
        found = true;
        return Flow::Stop;
    });
    return found;
}

bool class_locals_hold(const ModuleGraph& graph, GNode cls, SymId sym) {
    const Rc<GraphModule> mod = module_by_id(graph, cls.m);
    auto tables = mod->scope_locals.read();
    auto body = tables->find(cls.n);
    return body && body->contains(sym);
}

// A member the enum transform made: the class must still look like an enum it
// rewrote (outside the module "enum", with `__members__`).
bool is_enum_member_name(ModuleGraph& graph, const std::string& name, GNode cls) {
    if (!is_classdef(graph, cls) ||
        !class_has_ancestor_named(graph, cls, "enum.Enum", ContextRef()))
        return false;
    if (module_by_id(graph, cls.m)->name == "enum" ||
        !class_locals_hold(graph, cls, intern_name(graph, "__members__")))
        return false;
    // The tests above qualify the class; what remains is whether this particular name became a
    // member, since an enum body can also hold methods and other plain names.
    return enum_transform_made_member(graph, cls, name);
}

// The first matching rule wins. `ClassVar[Final[int]]` gives "class_const" even in a dataclass,
// because it is tested before the `Final` rule that looks at the decorator.
void check_class_level(CheckerCtx& ctx, GNode node, const std::string& name, GNode frame) {
    // A name an ancestor defines is not checked again in the subclass, which has to keep the name
    // to override it.
    if (ancestors_define(ctx.graph, frame, intern_name(ctx.graph, name)))
        return;
    if (is_classvar_of_final(ctx.graph, node)) {
        check_name_style(ctx, "class_const", name, node, false);
        return;
    }
    if (is_annotated_with_name(ctx.graph, node, "Final")) {
        // In a dataclass an annotated `Final` name is a field with a value per instance, so it is
        // styled as an attribute and not as a constant.
        check_name_style(ctx, is_dataclass(ctx.graph, frame) ? "class_attribute" : "class_const",
                         name, node, false);
        return;
    }
    if (is_enum_member_name(ctx.graph, name, frame)) {
        check_name_style(ctx, "class_const", name, node, false);
        return;
    }
    check_name_style(ctx, "class_attribute", name, node, false);
}

} // namespace

// Chooses the kind by the binding statement first and by the enclosing frame second. A
// comprehension variable is therefore "inlinevar" in a module, function or class alike, and the
// `T` of `def f[T]()` gets its type variable kind before a frame rule can run.
void check_assign_name_style(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode node{m, n};
    std::optional<std::string> name = name_node_text(ctx.graph, m, n);
    if (!name)
        return;
    std::optional<GNode> parent = node_lookup::node_parent(ctx.graph, node);
    const GNode frame = node_frame(ctx.graph, parent ? *parent : node);
    const GNode stmt = binding_statement_of(ctx.graph, node);
    switch (node_lookup::graph_node(ctx.graph, stmt).kind) {
    case NodeKind::Comprehension:
        check_name_style(ctx, "inlinevar", *name, node, false);
        return;
    case NodeKind::TypeVar:
        check_name_style(ctx, "typevar", *name, node, false);
        return;
    case NodeKind::ParamSpec:
        check_name_style(ctx, "paramspec", *name, node, false);
        return;
    case NodeKind::TypeVarTuple:
        check_name_style(ctx, "typevartuple", *name, node, false);
        return;
    case NodeKind::TypeAlias:
        check_name_style(ctx, "typealias", *name, node, false);
        return;
    default:
        break;
    }
    switch (node_lookup::graph_node(ctx.graph, frame).kind) {
    case NodeKind::Module:
        check_module_level(ctx, node, *name, stmt);
        return;
    case NodeKind::FunctionDef:
    case NodeKind::AsyncFunctionDef:
        check_function_level(ctx, node, *name, stmt, frame);
        return;
    case NodeKind::ClassDef:
        check_class_level(ctx, node, *name, frame);
        return;
    // A frame of another kind has no rule, so the name is not checked.
    default:
        return;
    }
}

} // namespace vexorin
