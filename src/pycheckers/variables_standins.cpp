/*
 * Answers questions about where a syntax node sits and what it evaluates to, for deciding whether
 * the use of a name deserves a report. The positional checks climb parent links from the node and
 * decide by the kind of ancestor they meet, or by which child slot of it they came through. The
 * value checks run inference under a fresh context and reduce the outcome to a flag, one value or
 * a match against known names. The functions can be called in any order; the one result kept
 * between calls is the set of built-in name ids, held in the checker cache.
 */
#include "pycheckers/variables_standins.h"

#include <algorithm>
#include <array>
#include <string>

#include "pycheckers/ckutils.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/graph/ctx.h"
#include "pyinfer/graph/graph.h"
#include "pyinfer/graph/intern.h"
#include "pyinfer/graph/treeutil.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/lookup.h"

namespace vexorin {
namespace {

// The order is free, since the entries only feed a set. The array size must change with the list:
// too many entries fail to compile, while too few leave empty views at the end that would be
// interned as a name.
constexpr std::array<std::string_view, 158> kBuiltinNames = {
    "ArithmeticError",
    "AssertionError",
    "AttributeError",
    "BaseException",
    "BaseExceptionGroup",
    "BlockingIOError",
    "BrokenPipeError",
    "BufferError",
    "BytesWarning",
    "ChildProcessError",
    "ConnectionAbortedError",
    "ConnectionError",
    "ConnectionRefusedError",
    "ConnectionResetError",
    "DeprecationWarning",
    "EOFError",
    "Ellipsis",
    "EncodingWarning",
    "EnvironmentError",
    "Exception",
    "ExceptionGroup",
    "False",
    "FileExistsError",
    "FileNotFoundError",
    "FloatingPointError",
    "FutureWarning",
    "GeneratorExit",
    "IOError",
    "ImportError",
    "ImportWarning",
    "IndentationError",
    "IndexError",
    "InterruptedError",
    "IsADirectoryError",
    "KeyError",
    "KeyboardInterrupt",
    "LookupError",
    "MemoryError",
    "ModuleNotFoundError",
    "NameError",
    "None",
    "NotADirectoryError",
    "NotImplemented",
    "NotImplementedError",
    "OSError",
    "OverflowError",
    "PendingDeprecationWarning",
    "PermissionError",
    "ProcessLookupError",
    "RecursionError",
    "ReferenceError",
    "ResourceWarning",
    "RuntimeError",
    "RuntimeWarning",
    "StopAsyncIteration",
    "StopIteration",
    "SyntaxError",
    "SyntaxWarning",
    "SystemError",
    "SystemExit",
    "TabError",
    "TimeoutError",
    "True",
    "TypeError",
    "UnboundLocalError",
    "UnicodeDecodeError",
    "UnicodeEncodeError",
    "UnicodeError",
    "UnicodeTranslateError",
    "UnicodeWarning",
    "UserWarning",
    "ValueError",
    "Warning",
    "ZeroDivisionError",
    "__build_class__",
    "__debug__",
    "__doc__",
    "__import__",
    "__loader__",
    "__name__",
    "__package__",
    "__spec__",
    "abs",
    "aiter",
    "all",
    "anext",
    "any",
    "ascii",
    "bin",
    "bool",
    "breakpoint",
    "bytearray",
    "bytes",
    "callable",
    "chr",
    "classmethod",
    "compile",
    "complex",
    "copyright",
    "credits",
    "delattr",
    "dict",
    "dir",
    "divmod",
    "enumerate",
    "eval",
    "exec",
    "exit",
    "filter",
    "float",
    "format",
    "frozenset",
    "getattr",
    "globals",
    "hasattr",
    "hash",
    "help",
    "hex",
    "id",
    "input",
    "int",
    "isinstance",
    "issubclass",
    "iter",
    "len",
    "license",
    "list",
    "locals",
    "map",
    "max",
    "memoryview",
    "min",
    "next",
    "object",
    "oct",
    "open",
    "ord",
    "pow",
    "print",
    "property",
    "quit",
    "range",
    "repr",
    "reversed",
    "round",
    "set",
    "setattr",
    "slice",
    "sorted",
    "staticmethod",
    "str",
    "sum",
    "super",
    "tuple",
    "type",
    "vars",
    "zip",
    "__builtins__",
};

NodeKind kind_of(const ModuleGraph& graph, GNode g) {
    return graph_node(graph, g).kind;
}

// Whether some Name in the handler's type expression is `name`; a bare handler
// catches everything when `bare_counts`.
bool handler_catches(const ModuleGraph& graph, GNode handler, std::string_view name,
                     bool bare_counts) {
    // The kind is tested first because the typed access below is valid only for a handler node.
    if (kind_of(graph, handler) != NodeKind::ExceptHandler)
        return false;
    const auto& h = graph_node(graph, handler).as<nodes::ExceptHandler>();
    if (!h.type)
        return bare_counts;
    const Tree& tree = module_tree(graph, handler.m);
    // Matching is by spelling, not by class hierarchy: for "NameError", `except (KeyError,
    // NameError)` matches through the inner Name, while `except Exception` does not.
    for (GNode d : node_descendants(graph, {handler.m, *h.type})) {
        const Node& node = tree.node(d.n);
        if (node.kind == NodeKind::Name && atom_view(tree, node.as<nodes::Name>().name) == name)
            return true;
    }
    return false;
}

// The qualified name of a referenced node, or of a method's function.
std::optional<std::string> text_of_ref(const ModuleGraph& graph, const Value& v) {
    // Only these three kinds are asked for their node; any other value yields none, and the caller
    // has to fall back on something else, such as the type name.
    switch (v.kind()) {
    case ValueKind::NodeRef:
    case ValueKind::BoundMethod:
    case ValueKind::UnboundMethod:
        return node_qualified_name(graph, v.node());
    default:
        return std::nullopt;
    }
}

} // namespace

// The first call interns the names through the context's graph and fills the cache; later calls
// return the same set. The reference points into the cache, so it must not outlive the set stored
// there.
const std::unordered_set<std::uint32_t>& standin_builtin_name_ids(CheckerCtx& ctx) {
    if (!ctx.cache.builtin_name_ids) {
        std::unordered_set<std::uint32_t> ids;
        ids.reserve(kBuiltinNames.size());
        for (std::string_view name : kBuiltinNames)
            ids.insert(intern_name(ctx.graph, name));
        ctx.cache.builtin_name_ids = std::move(ids);
    }
    return *ctx.cache.builtin_name_ids;
}

std::pair<ValueList, bool> standin_infer_all_values(ModuleGraph& graph, GNode node) {
    InferredValues r = infer_all_values(graph, node, new_inference_context());
    // A raised outcome discards whatever values were gathered before it, so callers never see a
    // partial list beside a true flag.
    if (is_raised(r.outcome))
        return {ValueList{}, true};
    return {std::move(r.values), false};
}

// Agreement is checked on the kind alone: two NodeRef values give the first one even when they
// refer to different nodes, while a NodeRef mixed with another kind gives none. A raised or empty
// inference gives none too.
std::optional<Value> standin_infer_single_value(ModuleGraph& graph, GNode node) {
    InferredValues r = infer_all_values(graph, node, new_inference_context());
    if (is_raised(r.outcome) || r.values.empty())
        return std::nullopt;
    const Value& first = r.values.front();
    for (const Value& v : r.values)
        if (v.kind() != first.kind())
            return std::nullopt;
    return first;
}

// The nearest Try or ExceptHandler above the node decides, and outer ones are not consulted. A
// bare `except:` does not count here, unlike in standin_in_try_body_and_handler.
bool standin_is_exception_handled(ModuleGraph& graph, GNode node, std::string_view name) {
    for (std::optional<GNode> a = node_parent(graph, node); a; a = node_parent(graph, *a)) {
        const NodeKind k = kind_of(graph, *a);
        // Climbing out of a handler meets the ExceptHandler before its Try, so stopping here keeps
        // code in a handler from being counted as protected by that same Try.
        if (k == NodeKind::ExceptHandler)
            return false;
        if (k != NodeKind::Try)
            continue;
        for (NodeId h : graph_node(graph, *a).as<nodes::Try>().handlers)
            if (handler_catches(graph, {a->m, h}, name, false))
                return true;
        return false;
    }
    return false;
}

// Without a given function, the scope of the node is used. Anything other than a function or
// lambda has no parameters, so the answer is then false.
bool standin_in_parameter_defaults(const ModuleGraph& graph, GNode node,
                                   std::optional<GNode> function) {
    const GNode f = function ? *function : node_scope(graph, node);
    const NodeKind k = kind_of(graph, f);
    NodeId args = 0;
    if (k == NodeKind::FunctionDef || k == NodeKind::AsyncFunctionDef)
        args = graph_node(graph, f).as<nodes::FunctionDef>().args;
    else if (k == NodeKind::Lambda)
        args = graph_node(graph, f).as<nodes::Lambda>().args;
    else
        return false;
    const Node& a = graph_node(graph, {f.m, args});
    if (a.kind != NodeKind::Arguments)
        return false;
    // The list is copied because the keyword-only defaults are appended to it. Those entries are
    // optional: `def f(*, b, c=x)` has none for `b`, which is skipped, and `x` for `c`.
    std::vector<NodeId> defaults = a.as<nodes::Arguments>().defaults;
    for (const OptNodeId& d : a.as<nodes::Arguments>().kw_defaults)
        if (d)
            defaults.push_back(*d);
    // The comparison is by node identity, so another use of the same name elsewhere does not
    // match. A node found in a default still counts only if it is a Name.
    for (NodeId d : defaults)
        for (GNode x : node_descendants(graph, {f.m, d}))
            if (x == node)
                return kind_of(graph, node) == NodeKind::Name;
    return false;
}

// Tells whether the nearest common ancestor of the two nodes is a Try that they reach through
// separate branches, and whether that pair of branches qualifies. With `a` in the body and `b`
// under `except NameError`, the answer is true for the name "NameError" and false for "KeyError".
bool standin_in_try_body_and_handler(const ModuleGraph& graph, GNode a, GNode b,
                                     std::string_view name) {
    // Maps each ancestor of `a` to the child through which `a` is reached, so the branch on that
    // side can be read off once the common ancestor is known. `a` itself is not a key.
    std::unordered_map<GNode, GNode, FxHash> path;
    for (GNode at = a;;) {
        std::optional<GNode> up = node_parent(graph, at);
        if (!up)
            break;
        path.insert_or_assign(*up, at);
        at = *up;
    }
    std::optional<std::pair<GNode, GNode>> common; // (ancestor, B's child of it)
    for (GNode at = b;;) {
        std::optional<GNode> up = node_parent(graph, at);
        if (!up)
            break;
        // Climbing from `b` goes from the inside out, so the first hit is the nearest common
        // ancestor. Two nodes in the same nested statement therefore meet below the Try and are
        // turned away by the kind test that follows.
        if (path.contains(*up)) {
            common = std::pair{*up, at};
            break;
        }
        at = *up;
    }
    if (!common || kind_of(graph, common->first) != NodeKind::Try)
        return false;
    const GNode x = common->first, bchild = common->second, achild = path.at(x);
    auto fa = child_field_name(graph, x, achild.n);
    auto fb = child_field_name(graph, x, bchild.n);
    if (!fa || !fb)
        return false;
    // Two different handlers of one Try qualify whatever they catch, so the name is not looked at.
    if (*fa == "handlers" && *fb == "handlers")
        return achild != bchild;
    // For a body and handler pair the handler must name the exception or be bare, whichever of the
    // two nodes is in it.
    if (*fb == "handlers" && *fa == "body")
        return handler_catches(graph, bchild, name, true);
    if (*fa == "handlers" && *fb == "body")
        return handler_catches(graph, achild, name, true);
    // An else branch paired with a handler qualifies without regard to the name; any remaining
    // pair, such as body with body, does not.
    return (*fa == "orelse" && *fb == "handlers") || (*fa == "handlers" && *fb == "orelse");
}

bool standin_is_annotation_node(const ModuleGraph& graph, GNode node) {
    GNode x = node;
    // The step moves `x` up before fetching the next parent, so `x` is always the direct child of
    // `p`. That lets a nested node count: for `int` in `-> list[int]`, the climb goes on until `x`
    // is the whole return expression.
    for (std::optional<GNode> p = node_parent(graph, x); p; x = *p, p = node_parent(graph, x)) {
        const Node& pn = graph_node(graph, *p);
        if (pn.kind == NodeKind::Module || p->m != x.m)
            return false;
        if ((pn.kind == NodeKind::FunctionDef || pn.kind == NodeKind::AsyncFunctionDef) &&
            pn.as<nodes::FunctionDef>().returns == x.n)
            return true;
        if (pn.kind == NodeKind::AnnAssign && pn.as<nodes::AnnAssign>().annotation == x.n)
            return true;
        if (pn.kind == NodeKind::Arguments) {
            const auto& a = pn.as<nodes::Arguments>();
            // The per-parameter lists hold optional ids, so the child is wrapped to compare with
            // them; a parameter without an annotation never matches.
            auto in = [&](const std::vector<OptNodeId>& l) {
                return std::find(l.begin(), l.end(), OptNodeId{x.n}) != l.end();
            };
            if (in(a.posonly_annotations) || in(a.arg_annotations) || in(a.kwonly_annotations) ||
                a.vararg_annotation == x.n || a.kwarg_annotation == x.n)
                return true;
        }
    }
    return false;
}

// Only ancestors are tested, so a type parameter node passed in directly does not count by itself.
// Anything within a type alias statement counts, its value included.
bool standin_inside_type_params(const ModuleGraph& graph, GNode node) {
    for (std::optional<GNode> a = node_parent(graph, node); a; a = node_parent(graph, *a)) {
        const NodeKind k = kind_of(graph, *a);
        if (k == NodeKind::TypeVar || k == NodeKind::ParamSpec || k == NodeKind::TypeVarTuple ||
            k == NodeKind::TypeAlias)
            return true;
    }
    return false;
}

// Climbs through every enclosing If until one tests the TYPE_CHECKING flag of `typing`. An If with
// another test is passed over, so an unrelated inner `if` does not hide an outer guard.
bool standin_under_type_checking_test(ModuleGraph& graph, GNode node) {
    for (std::optional<GNode> a = node_parent(graph, node); a; a = node_parent(graph, *a)) {
        if (kind_of(graph, *a) != NodeKind::If)
            continue;
        const GNode test{a->m, graph_node(graph, *a).as<nodes::Branch>().test};
        const Node& t = graph_node(graph, test);
        const Tree& tree = module_tree(graph, test.m);
        if (t.kind == NodeKind::Name) {
            if (atom_view(tree, t.as<nodes::Name>().name) != "TYPE_CHECKING")
                continue;
            // The spelling alone is not enough: the name is looked up from the test, and its first
            // definition must be a `from typing import`. With no definition at all the search
            // ends, while a different origin lets the climb go on.
            const SymId sym = intern_name(graph, "TYPE_CHECKING");
            LookupResultRef found = cached_name_lookup(graph, test.m, test.n, sym);
            if (found->definitions.empty())
                return false;
            const GNode* first = found->definitions.front().as_node();
            if (first && kind_of(graph, *first) == NodeKind::ImportFrom &&
                atom_view(module_tree(graph, first->m),
                          graph_node(graph, *first).as<nodes::ImportFrom>().modname) == "typing")
                return true;
        } else if (t.kind == NodeKind::Attribute) {
            const auto& at = t.as<nodes::Attribute>();
            if (atom_view(tree, at.attrname) != "TYPE_CHECKING")
                continue;
            // Inferring the part before the dot lets an alias work: after `import typing as t`,
            // `t.TYPE_CHECKING` resolves to the module named "typing".
            std::optional<Value> v = standin_infer_single_value(graph, {test.m, at.value});
            if (v && v->kind() == ValueKind::NodeRef &&
                kind_of(graph, v->node()) == NodeKind::Module &&
                module_by_id(graph, v->node().m)->name == "typing")
                return true;
        }
    }
    return false;
}

// One matching value among those inferred for the called expression is enough, even if others
// would return. When inference raises, the value list is empty and the answer is false.
bool standin_is_never_returning_call(ModuleGraph& graph, GNode call) {
    if (kind_of(graph, call) != NodeKind::Call)
        return false;
    const GNode func{call.m, graph_node(graph, call).as<nodes::Call>().func};
    const NodeKind fk = kind_of(graph, func);
    if (fk != NodeKind::Name && fk != NodeKind::Attribute)
        return false;
    auto [values, raised] = standin_infer_all_values(graph, func);
    // These are the qualified names of the definitions, not the spellings at the call: `os._exit`
    // is defined in `posix` or `nt`, and `exit` and `quit` are instances of
    // `_sitebuiltins.Quitter`.
    static constexpr std::string_view kExits[] = {"sys.exit", "nt._exit", "posix._exit",
                                                  "_sitebuiltins.Quitter",
                                                  "unittest.case.TestCase.fail"};
    for (const Value& v : values) {
        std::optional<std::string> q = text_of_ref(graph, v);
        // A value that is not a node or method reference, such as a Quitter instance, is matched
        // by the name of its type instead.
        if (!q)
            q = value_type_name(graph, v);
        if (q && std::find(std::begin(kExits), std::end(kExits), *q) != std::end(kExits))
            return true;
    }
    return false;
}

} // namespace vexorin
