/*
 * Counts returns, branches, statements, arguments, locals, ancestors, attributes and methods, and
 * reports the counts that break their limits. Function counts live in DesignCounters: entering a
 * function pushes a return counter and a snapshot of the statement total, the hooks inside add to
 * the counts, and leaving pops both and compares, so entries and exits must pair up in nesting
 * order. Branches are instead stored under their function's node. The class checks keep no such
 * state and work from the graph's scope tables and ancestor walks.
 */
#include "pycheckers/design/checker.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>
#include <vector>

#include "platform/small_vec.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/getattr/instattr.h"
#include "pyinfer/getattr/metaclass.h"
#include "pyinfer/loading/settings.h"

namespace vexorin {
namespace {

// The limits themselves are allowed, as the comparisons are strict: 6 returns pass and 7 are
// reported, and 2 public methods are enough where 1 is too few.
constexpr std::int64_t kMaxReturns = 6;
constexpr std::int64_t kMaxBranches = 12;
constexpr std::int64_t kMaxArguments = 5;
constexpr std::int64_t kMaxLocals = 15;
constexpr std::int64_t kMaxStatements = 50;
constexpr std::int64_t kMaxBooleans = 5;
constexpr std::int64_t kMaxPositional = 5;
constexpr std::int64_t kMaxAncestors = 7;
constexpr std::int64_t kMaxAttributes = 7;
constexpr std::int64_t kMinPublicMethods = 2;
constexpr std::int64_t kMaxPublicMethods = 20;

// Never counted as ancestors, and their own bases are not explored.  The frozenset
// row is misspelt as the reproduced linter has it, so builtins.frozenset counts.
constexpr std::string_view IGNORED_ANCESTOR_CLASSES[] = {
    "builtins.object",
    "builtins.tuple",
    "builtins.dict",
    "builtins.list",
    "builtins.set",
    "bulitins.frozenset",
    "collections.ChainMap",
    "collections.Counter",
    "collections.OrderedDict",
    "collections.UserDict",
    "collections.UserList",
    "collections.UserString",
    "collections.defaultdict",
    "collections.deque",
    "collections.namedtuple",
    "_collections_abc.Awaitable",
    "_collections_abc.Coroutine",
    "_collections_abc.AsyncIterable",
    "_collections_abc.AsyncIterator",
    "_collections_abc.AsyncGenerator",
    "_collections_abc.Hashable",
    "_collections_abc.Iterable",
    "_collections_abc.Iterator",
    "_collections_abc.Generator",
    "_collections_abc.Reversible",
    "_collections_abc.Sized",
    "_collections_abc.Container",
    "_collections_abc.Collection",
    "_collections_abc.Set",
    "_collections_abc.MutableSet",
    "_collections_abc.Mapping",
    "_collections_abc.MutableMapping",
    "_collections_abc.MappingView",
    "_collections_abc.KeysView",
    "_collections_abc.ItemsView",
    "_collections_abc.ValuesView",
    "_collections_abc.Sequence",
    "_collections_abc.MutableSequence",
    "_collections_abc.ByteString",
    "typing.Tuple",
    "typing.List",
    "typing.Dict",
    "typing.Set",
    "typing.FrozenSet",
    "typing.Deque",
    "typing.DefaultDict",
    "typing.OrderedDict",
    "typing.Counter",
    "typing.ChainMap",
    "typing.Awaitable",
    "typing.Coroutine",
    "typing.AsyncIterable",
    "typing.AsyncIterator",
    "typing.AsyncGenerator",
    "typing.Iterable",
    "typing.Iterator",
    "typing.Generator",
    "typing.Reversible",
    "typing.Container",
    "typing.Collection",
    "typing.AbstractSet",
    "typing.MutableSet",
    "typing.Mapping",
    "typing.MutableMapping",
    "typing.Sequence",
    "typing.MutableSequence",
    "typing.ByteString",
    "typing.MappingView",
    "typing.KeysView",
    "typing.ItemsView",
    "typing.ValuesView",
    "typing.ContextManager",
    "typing.AsyncContextManager",
    "typing.Hashable",
    "typing.Sized",
    "typing.NamedTuple",
    "typing.TypedDict",
    "typing_extensions.TypedDict",
};
// The row count is pinned, so a row added or dropped by accident stops the build.
static_assert(std::size(IGNORED_ANCESTOR_CLASSES) == 78);

bool is_ignored_ancestor(const ModuleGraph& graph, GNode cls) {
    return node_qualified_name_among(graph, cls, IGNORED_ANCESTOR_CLASSES).has_value();
}

// Statement kinds FunctionDef through Continue, and except handlers.
bool counts_as_statement(NodeKind kind) {
    // The range test depends on the order of the NodeKind enumerators: a kind inserted between
    // FunctionDef and Continue starts to count as a statement, and one moved out of that range
    // stops counting.
    const auto k = static_cast<unsigned>(kind);
    return (k >= static_cast<unsigned>(NodeKind::FunctionDef) &&
            k <= static_cast<unsigned>(NodeKind::Continue)) ||
           kind == NodeKind::ExceptHandler;
}

// One running total serves all open functions. A function's share is worked out when it is left,
// as the growth since its entry, so statements of a nested function count for the outer ones too.
void add_statements(DesignCounters& state, std::int64_t amount) {
    state.statement_total += amount;
}

// A count past its limit, at the node's reported position.
void report_count(CheckerCtx& ctx, MsgIndex msg, ModId m, NodeId n, std::int64_t count,
                  std::int64_t limit) {
    report(ctx, msg, {m, n}, Where::Reported, {std::to_string(count), std::to_string(limit)});
}

// Parameters with these prefixes are left out of the argument, positional and local tests. An
// empty name matches none of them and is therefore counted.
bool ignored_parameter(std::string_view name) {
    return name.starts_with("_") || name.starts_with("ignored_") || name.starts_with("unused_");
}

std::string parameter_name(const Tree& tree, NodeId p) {
    const Node& node = tree.node(p);
    // A parameter that is not a plain name gives an empty text, which makes it count as an
    // ordinary parameter.
    if (node.kind != NodeKind::AssignName)
        return {};
    return atom_text(tree, node.as<nodes::Name>().name);
}

// The number of names the scope binds, and whether "_" is one of them.
std::pair<std::int64_t, bool> scope_name_count(ModuleGraph& graph, GNode scope) {
    Rc<GraphModule> mod = module_by_id(graph, scope.m);
    auto scopes = mod->scope_locals.read();
    // A scope without an entry in the table counts as binding nothing.
    auto names = scopes->find(scope.n);
    if (!names)
        return {0, false};
    const SymId underscore = intern_name(graph, "_");
    return {static_cast<std::int64_t>(names->size()), names->contains(underscore)};
}

// Climbs the parent links until a node has none. A node without a parent is its own root.
GNode module_root(const ModuleGraph& graph, GNode node) {
    while (std::optional<GNode> up = node_parent(graph, node))
        node = *up;
    return node;
}

// The direct parent classes, each once, through a walk under a new context.
std::vector<GNode> parent_classes(ModuleGraph& graph, GNode cls) {
    std::vector<GNode> out;
    walk_ancestors(graph, cls, false, new_inference_context(graph), 0, [&](ModId m, NodeId n) {
        out.push_back({m, n});
        return Flow::Go;
    });
    return out;
}

// Walks upwards from the direct parents with a work list and counts each class once. If D has the
// bases B and C, both derived from A, and A derives from object, the result is 3: A is reached
// twice but counted once, and object is ignored.
std::int64_t counted_ancestors(ModuleGraph& graph, GNode cls) {
    trace_node(graph, "ANC", cls);
    std::vector<GNode> work = parent_classes(graph, cls);
    std::unordered_set<GNode, FxHash> counted;
    while (!work.empty()) {
        GNode a = work.back();
        work.pop_back();
        // An ignored class is dropped before its parents are fetched, so what lies above it counts
        // only when reached by another path. Skipping classes already counted also ends the walk
        // when bases form a cycle.
        if (is_ignored_ancestor(graph, a) || counted.contains(a))
            continue;
        counted.insert(a);
        trace_node(graph, "ANC", a);
        std::vector<GNode> more = parent_classes(graph, a);
        work.insert(work.end(), more.begin(), more.end());
    }
    return static_cast<std::int64_t>(counted.size());
}

std::int64_t counted_instance_attributes(ModuleGraph& graph, GNode cls) {
    const GNode root = module_root(graph, cls);
    std::int64_t count = 0;
    // An attribute counts only if its first recorded node lies in the same module as the class,
    // which is tested by comparing the two roots. Attributes first set from another module are
    // left out.
    for (const auto& [name, nodes] : class_instance_attributes(graph, cls))
        if (!nodes.empty() && module_root(graph, nodes.front()) == root)
            ++count;
    return count;
}

bool is_public(const std::optional<std::string_view>& name) {
    // A node without a name is taken as public.
    return !name || !name->starts_with("_");
}

// A dunder name with only the letters a to z between its underscores, other than
// __init__.
bool counts_as_special_method(std::string_view name) {
    // The length test demands at least one character between the underscores: "____" starts and
    // ends with "__" but has nothing inside. It also keeps the two iterators below from crossing
    // on a shorter name such as "___".
    if (name.size() <= 4 || !name.starts_with("__") || !name.ends_with("__") || name == "__init__")
        return false;
    // "__len__" passes, while "__init_subclass__" fails at the underscore between its words.
    return std::all_of(name.begin() + 2, name.end() - 2,
                       [](char c) { return c >= 'a' && c <= 'z'; });
}

// The engine-wide id of a method's name (class_own_methods gives only functions).
SymId method_name_sym(const ModuleGraph& graph, GNode f) {
    return atom_sym(graph, f.m, graph_node(graph, f).as<nodes::FunctionDef>().name);
}

// Tells whether an ancestor frees a class from the minimum of public methods. Enum is recognised
// by its own name together with the name of its root module, the other classes by their qualified
// names.
bool ancestor_exempts(ModuleGraph& graph, GNode a) {
    if (node_name_view(graph, a) == "Enum" &&
        node_name_view(graph, module_root(graph, a)) == "enum")
        return true;
    return node_qualified_name_in(
        graph, a, {"typing.TypedDict", "typing_extensions.TypedDict", "typing.NamedTuple"});
}

std::unordered_set<std::string> module_scope_names(ModuleGraph& graph, GNode root) {
    std::unordered_set<std::string> out;
    Rc<GraphModule> mod = module_by_id(graph, root.m);
    std::vector<SymId> syms;
    {
        // The ids are copied while the table is held, and their texts are looked up only after
        // this block has let it go.
        auto scopes = mod->scope_locals.read();
        if (auto names = scopes->find(root.n))
            for (const ScopeEntry& entry : *names)
                syms.push_back(entry.name);
    }
    for (SymId s : syms)
        out.insert(name_text(graph, s));
    return out;
}

// Works on names alone, without inference: a decorator exempts the class only if the module scope
// also binds a related name. With "import dataclasses" at module level, "@dataclasses.dataclass"
// is read as "dataclass" and accepted because "dataclasses" is bound.
bool decorator_exempts(ModuleGraph& graph, GNode cls) {
    const Tree& tree = module_tree(graph, cls.m);
    const auto& def = tree.node(cls.n).as<nodes::ClassDef>();
    if (!def.decorators)
        return false;
    const NodeList decorators = tree.node(*def.decorators).as<nodes::Decorators>().nodes;
    const std::unordered_set<std::string> bound =
        module_scope_names(graph, module_root(graph, cls));
    auto binds = [&](std::initializer_list<std::string_view> names) {
        return std::any_of(names.begin(), names.end(),
                           [&](std::string_view n) { return bound.contains(std::string(n)); });
    };
    for (NodeId d : decorators) {
        const Tree& t = module_tree(graph, cls.m);
        NodeId expr = d;
        // A decorator written with arguments is judged by the expression being called, so
        // "@dataclass(frozen=True)" is treated like "@dataclass".
        if (t.node(expr).kind == NodeKind::Call)
            expr = t.node(expr).as<nodes::Call>().func;
        const Node& node = t.node(expr);
        std::string name;
        // Only the last part of a dotted decorator is compared; a decorator that is neither an
        // attribute nor a name is passed over.
        if (node.kind == NodeKind::Attribute)
            name = atom_text(t, node.as<nodes::Attribute>().attrname);
        else if (node.kind == NodeKind::Name)
            name = atom_text(t, node.as<nodes::Name>().name);
        else
            continue;
        if ((name == "dataclass" || name == "attrs") &&
            binds({"dataclass", "attrs", "dataclasses"}))
            return true;
        if ((name == "define" || name == "frozen") && binds({"define", "frozen", "attrs"}))
            return true;
    }
    return false;
}

} // namespace

void design_count_statement(DesignCounters& state, const Node& node) {
    if (counts_as_statement(node.kind))
        add_statements(state, 1);
}

void add_function_branches(DesignCounters& state, const ModuleGraph& graph, ModId m, NodeId n,
                           std::int64_t amount) {
    // Branches go to the one scope found for the node, unlike statements, which count for each
    // open function.
    const GNode scope = node_scope(graph, {m, n});
    // Only a function's count is read, as the function is left: a module's or a
    // class's would be kept to no use.
    const NodeKind kind = node_kind(graph, scope);
    if (kind != NodeKind::FunctionDef && kind != NodeKind::AsyncFunctionDef)
        return;
    state.branches.add(scope, amount);
}

// Gives 0 for a node that is not a boolean operation. For "a and (b or c) and d" the outer
// operation adds 2 for a and d, the inner one is put on the stack and adds 2 more, and the result
// is 4.
std::int64_t count_boolean_expressions(const CheckerCtx& ctx, ModId m, NodeId n) {
    const Tree& tree = module_tree(ctx.graph, m);
    if (tree.node(n).kind != NodeKind::BoolOp)
        return 0;
    // Nested boolean operations flatten: each operand that is not one counts 1.
    std::int64_t count = 0;
    std::vector<NodeId> stack{n};
    while (!stack.empty()) {
        NodeId at = stack.back();
        stack.pop_back();
        for (NodeId v : tree.node(at).as<nodes::BoolOp>().values) {
            if (tree.node(v).kind == NodeKind::BoolOp)
                stack.push_back(v);
            else
                ++count;
        }
    }
    return count;
}

void design_on_if(DesignCounters& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const Tree& tree = module_tree(ctx.graph, m);
    const auto& branch = tree.node(n).as<nodes::Branch>();
    const NodeId test = branch.test;
    if (tree.node(test).kind == NodeKind::BoolOp) {
        const std::int64_t c = count_boolean_expressions(ctx, m, test);
        // The message is placed at the test expression, not at the if statement that holds it.
        if (c > kMaxBooleans)
            report(ctx, msg::too_many_boolean_expressions, {m, test}, Where::Own,
                   {std::to_string(c), std::to_string(kMaxBooleans)});
    }
    const IdList& orelse = branch.orelse;
    // An elif is stored as a single If in the else list, and it adds its own branches when its
    // hook runs. For if, elif and else, the outer node adds 1 and the inner one 2, which makes 3.
    // An else that holds just an if statement has the same shape and counts the same.
    const bool elif_or_none =
        orelse.empty() || (orelse.size() == 1 && tree.node(orelse[0]).kind == NodeKind::If);
    const std::int64_t b = elif_or_none ? 1 : 2;
    add_function_branches(state, ctx.graph, m, n, b);
    add_statements(state, b);
}

void design_on_loop(DesignCounters& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const Node& node = graph_node(ctx.graph, {m, n});
    // A while loop is read as nodes::Branch, like an if, and a node of another kind is read as a
    // for loop, so the caller must pass only loops. The loop counts 1 and an else clause 1 more;
    // the statement total is not touched here.
    const IdList& orelse = node.kind == NodeKind::While ? node.as<nodes::Branch>().orelse
                                                        : node.as<nodes::For>().orelse;
    add_function_branches(state, ctx.graph, m, n, orelse.empty() ? 1 : 2);
}

void design_on_try(DesignCounters& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const auto& t = graph_node(ctx.graph, {m, n}).as<nodes::Try>();
    // The try body itself adds nothing. Two handlers with an else and a finally give 4, and a try
    // with only a finally gives 1.
    const std::int64_t amount = static_cast<std::int64_t>(t.handlers.size()) +
                                (t.orelse.empty() ? 0 : 1) + (t.finalbody.empty() ? 0 : 1);
    add_function_branches(state, ctx.graph, m, n, amount);
    add_statements(state, amount);
}

void design_on_match(DesignCounters& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const auto& match = graph_node(ctx.graph, {m, n}).as<nodes::Match>();
    // A match adds one statement however many cases it has, but one branch for each case.
    add_statements(state, 1);
    add_function_branches(state, ctx.graph, m, n, static_cast<std::int64_t>(match.cases.size()));
}

void design_on_return(DesignCounters& state) {
    // A return belongs to the innermost function on the stack. With no function open it is
    // ignored.
    if (!state.returns.empty())
        ++state.returns.back();
}

// With keep_counters false only the argument and local tests run and nothing is pushed. The leave
// hook pops whatever is on the stacks, so calling it for such a function would take the entries of
// an outer one.
void design_enter_function(DesignCounters& state, CheckerCtx& ctx, NodeId n, bool keep_counters) {
    const ModId m = ctx.module_id;
    if (keep_counters)
        state.returns.push_back(0);
    const Tree& tree = module_tree(ctx.graph, m);
    const auto& args = tree.node(tree.node(n).as<nodes::FunctionDef>().args).as<nodes::Arguments>();
    std::int64_t p = 0, k = 0, ip = 0, ik = 0;
    // Positional-only and ordinary parameters are counted together as positional; the keyword-only
    // ones follow in counters of their own.
    for (const IdList* list : {&args.args, &args.posonlyargs})
        for (NodeId a : *list) {
            ++p;
            ip += ignored_parameter(parameter_name(tree, a)) ? 1 : 0;
        }
    for (NodeId a : args.kwonlyargs) {
        ++k;
        ik += ignored_parameter(parameter_name(tree, a)) ? 1 : 0;
    }
    // Ignored parameters are left out of the test, but the message gives the full number: 7
    // parameters with 1 ignored are tested as 6 and reported as 7.
    if (p + k - ip - ik > kMaxArguments)
        report_count(ctx, msg::too_many_arguments, m, n, p + k, kMaxArguments);
    if (p - ip > kMaxPositional)
        report_count(ctx, msg::too_many_positional_arguments, m, n, p - ip, kMaxPositional);
    auto [names, has_underscore] = scope_name_count(ctx.graph, {m, n});
    // The scope's names include the parameters, so the ignored ones are taken off again, as is
    // "_". With 18 names, one ignored parameter and a bound "_", the count is 16, one over the
    // limit.
    const std::int64_t locnum = names - ip - ik - (has_underscore ? 1 : 0);
    if (locnum > kMaxLocals)
        report_count(ctx, msg::too_many_locals, m, n, locnum, kMaxLocals);
    // This snapshot is what the leave hook subtracts, so it has to be taken before the statements
    // of the body are counted.
    if (keep_counters)
        state.statements.push_back(state.statement_total);
}

void design_leave_function(DesignCounters& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    std::int64_t returns = 0;
    // The counter is popped even when it is within the limit, so that the enclosing function's
    // counter is on top again.
    if (!state.returns.empty()) {
        returns = state.returns.back();
        state.returns.pop_back();
    }
    if (returns > kMaxReturns)
        report_count(ctx, msg::too_many_return_statements, m, n, returns, kMaxReturns);
    // A function without branches was never entered in the table and counts as 0.
    const std::int64_t branches = state.branches.find(GNode{m, n}).value_or(0);
    if (branches > kMaxBranches)
        report_count(ctx, msg::too_many_branches, m, n, branches, kMaxBranches);
    // Without a snapshot there is nothing to subtract from, so the statement test is skipped; the
    // return and branch tests above have already run.
    if (state.statements.empty())
        return;
    // The growth since entry plus 1: a total of 70 on entry and 120 on leaving gives 51, which is
    // reported. Nested functions raise the same total, so their statements are included.
    const std::int64_t statements = 1 + state.statement_total - state.statements.back();
    state.statements.pop_back();
    if (statements > kMaxStatements)
        report_count(ctx, msg::too_many_statements, m, n, statements, kMaxStatements);
}

std::vector<GNode> class_own_methods(ModuleGraph& graph, ModId m, NodeId n) {
    // Each name's first definition, gathered while the scope table is held and kept
    // by kind after; inline for a class of the usual size.
    SmallVec<GNode, 32> first_nodes;
    {
        Rc<GraphModule> mod = module_by_id(graph, m);
        auto scopes = mod->scope_locals.read();
        auto body = scopes->find(n);
        if (!body)
            return {};
        const SymId skipped[] = {intern_name(graph, "__annotations__"),
                                 intern_name(graph, "__qualname__"),
                                 intern_name(graph, "__module__")};
        for (const auto& [sym, defs] : *body) {
            if (std::find(std::begin(skipped), std::end(skipped), sym) != std::end(skipped) ||
                defs.empty())
                continue;
            // The first definition alone decides: a name first bound by an assignment and later by
            // a def gives no method, and a function defined twice under one name gives one.
            first_nodes.push_back(defs.front());
        }
    }
    std::vector<GNode> methods;
    for (GNode d : first_nodes) {
        NodeKind k = node_kind(graph, d);
        if (k == NodeKind::FunctionDef || k == NodeKind::AsyncFunctionDef)
            methods.push_back(d);
    }
    return methods;
}

void design_check_class(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode cls{m, n};
    const std::int64_t ancestors = counted_ancestors(ctx.graph, cls);
    if (ancestors > kMaxAncestors)
        report_count(ctx, msg::too_many_ancestors, m, n, ancestors, kMaxAncestors);
    const std::int64_t attributes = counted_instance_attributes(ctx.graph, cls);
    if (attributes > kMaxAttributes)
        report_count(ctx, msg::too_many_instance_attributes, m, n, attributes, kMaxAttributes);
}

// The upper limit is tested on the class's own methods, the lower one on inherited methods as
// well. The exits between the two tests therefore affect only the lower limit.
void design_check_public_methods(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode cls{m, n};
    const std::vector<GNode> own = class_own_methods(ctx.graph, m, n);
    std::int64_t public_own = 0;
    for (GNode f : own)
        public_own += is_public(node_name_view(ctx.graph, f)) ? 1 : 0;
    if (public_own > kMaxPublicMethods)
        report_count(ctx, msg::too_many_public_methods, m, n, public_own, kMaxPublicMethods);
    // Only a class whose type text is plain "class" is held to the minimum.
    if (class_type_text(ctx.graph, cls) != "class")
        return;
    // The walk traces the class first; counting reuses its report.
    const AncestorList ancestors = ancestor_list(ctx.graph, cls, true, ContextRef{});
    for (GNode a : ancestors)
        if (ancestor_exempts(ctx.graph, a))
            return;
    if (decorator_exempts(ctx.graph, cls))
        return;
    // A name counts once, whichever classes define it; names are told apart by
    // their engine-wide ids, which are equal for equal texts.
    std::vector<SymId> public_names;
    // The class itself goes in with its ancestors, so a method that overrides an inherited one
    // adds the same id twice and is counted once below.
    std::vector<GNode> classes{cls};
    classes.insert(classes.end(), ancestors.begin(), ancestors.end());
    for (GNode c : classes)
        for (GNode f : class_own_methods(ctx.graph, c.m, c.n))
            if (is_public(node_name_view(ctx.graph, f)))
                public_names.push_back(method_name_sym(ctx.graph, f));
    // Sorting is needed because std::unique drops only neighbouring duplicates: the ids 7, 3, 7
    // become 3, 7, 7 and count as 2.
    std::ranges::sort(public_names);
    std::int64_t t = std::unique(public_names.begin(), public_names.end()) - public_names.begin();
    // Special methods count only when the class defines them itself. They begin with an underscore
    // and so are not among the public names, which rules out counting one twice. One public method
    // and "__len__" make 2, which is enough; "__init__" alone leaves 0.
    for (GNode f : own)
        if (std::optional<std::string_view> name = node_name_view(ctx.graph, f);
            name && counts_as_special_method(*name))
            ++t;
    if (t < kMinPublicMethods)
        report_count(ctx, msg::too_few_public_methods, m, n, t, kMinPublicMethods);
}

} // namespace vexorin
