/*
 * Answers questions about Python builtins, decorators and calls that do not return, mostly by
 * inferring an expression and comparing the qualified names of the resulting values with fixed
 * lists. Decorator tests first collect the decorator expressions, then infer each one, or its
 * callee when it is a call. The never-returning test infers the callee and checks it against known
 * functions, then falls back to the return annotation of the function behind it. The interned
 * builtin names and the overload answers are kept in the checker cache, so later queries skip that
 * work.
 */
#include "pycheckers/common/builtin_names.h"

#include <algorithm>

#include "pycheckers/common/tree_queries.h"
#include "pycheckers/common/value_names.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/state/node_lookup.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/class_getattr.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/getattr/getattr.h"
#include "pyinfer/getattr/objmodel.h"
#include "pyinfer/infer/infer.h"

namespace vexorin {

// The last entry breaks the sort order, so a binary search over the array could miss it; the
// lookups here use a linear search or the interned set. The size is also written in the header,
// and both must change together with the entries: too large a size would leave empty names at the
// end.
const std::array<std::string_view, 158> BUILTIN_NAMES = {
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

namespace {

using K = NodeKind;

constexpr std::array<std::string_view, 5> kNeverReturningCallees = {
    "sys.exit", "nt._exit", "posix._exit", "_sitebuiltins.Quitter", "unittest.case.TestCase.fail"};
constexpr std::array<std::string_view, 4> kNeverReturningAnnotations = {
    "typing.Never", "typing.NoReturn", "typing_extensions.Never", "typing_extensions.NoReturn"};

// A value without a qualified name counts as no match.
bool one_of(const ModuleGraph& graph, const std::optional<QualifiedNameRef>& name,
            std::span<const std::string_view> list) {
    return name && name->among(graph, list).has_value();
}

NodeKind kind_of(const ModuleGraph& graph, GNode g) {
    return node_lookup::graph_node(graph, g).kind;
}

bool is_definition_kind(NodeKind k) {
    return k == K::ClassDef || k == K::FunctionDef || k == K::AsyncFunctionDef;
}

// Starts from a new inference context on each call, so nothing carries over from one query to the
// next.
ValueList all_values_fresh(ModuleGraph& graph, GNode node) {
    return infer_all_values(graph, node, new_inference_context(graph)).values;
}

// The function a callee value names, for the never-returning annotation test.
std::optional<GNode> callee_function(const ModuleGraph& graph, const Value& v) {
    if (v.kind() == ValueKind::NodeRef) {
        NodeKind k = kind_of(graph, v.node());
        if (k == K::FunctionDef || k == K::AsyncFunctionDef)
            return v.node();
        return std::nullopt;
    }
    // A method bound to a class object is left out, so its annotation is not consulted. A bound
    // method with no receiver, or with any other receiver, yields its function.
    if (v.kind() == ValueKind::BoundMethod) {
        const Rc<Value>& receiver = v.receiver();
        if (receiver && receiver->kind() == ValueKind::NodeRef &&
            kind_of(graph, receiver->node()) == K::ClassDef)
            return std::nullopt;
        return v.node();
    }
    return std::nullopt;
}

bool annotated_never_returning(ModuleGraph& graph, CheckerCache& cache, GNode function,
                               bool awaited) {
    const Node& f = node_lookup::graph_node(graph, function);
    // A bound method's function may be a lambda, which has no return annotation.
    if (f.kind != K::FunctionDef && f.kind != K::AsyncFunctionDef)
        return false;
    // Calling an `async def` just creates a coroutine; its body runs when awaited. So `stop()`
    // does not end the flow here, while `await stop()` can.
    if (f.kind == K::AsyncFunctionDef && !awaited)
        return false;
    // An annotation is inferred when it is written as a bare name, such as `NoReturn`. A missing
    // annotation or another kind of expression, such as a dotted one, gives false.
    const OptNodeId returns = f.as<nodes::FunctionDef>().returns;
    if (!returns || kind_of(graph, {function.m, *returns}) != K::Name)
        return false;
    // Needs a single inferred value; when inference gives none, the function counts as returning.
    std::optional<Value> v = infer_single_value_cached(graph, cache, {function.m, *returns});
    return v && one_of(graph, value_qualified_name_ref(graph, *v), kNeverReturningAnnotations);
}

// Takes the lookup by value so that the definitions can be moved out instead of copied.
std::optional<Definitions> definitions_of(AttributeLookup found) {
    if (!found.found())
        return std::nullopt;
    return std::move(found.definitions);
}

} // namespace

bool is_builtin_exception_name(std::string_view name) {
    // Among the builtins, the capitalised names are the exception classes, but for
    // these constants and aliases.
    static constexpr std::array<std::string_view, 7> kNotExceptions = {
        "Ellipsis", "EnvironmentError", "False", "IOError", "None", "NotImplemented", "True"};
    // The empty test must come first, because the next one reads name[0]. "KeyError" passes all
    // the tests, "IOError" is stopped by the exclusion list, "len" by its lower-case first letter,
    // and "MyError" by not being a builtin.
    return !name.empty() && name[0] >= 'A' && name[0] <= 'Z' &&
           std::find(kNotExceptions.begin(), kNotExceptions.end(), name) == kNotExceptions.end() &&
           std::find(BUILTIN_NAMES.begin(), BUILTIN_NAMES.end(), name) != BUILTIN_NAMES.end();
}

// A hit returns the stored set without looking at `graph`. The ids come from interning in the
// graph of the first call, so a cache must stay with that graph. Callers share one constant set
// and cannot change it.
Rc<const std::unordered_set<SymId>> builtin_name_ids(CheckerCache& cache, ModuleGraph& graph) {
    if (cache.builtin_names)
        return *cache.builtin_names;
    std::unordered_set<SymId> ids;
    ids.reserve(BUILTIN_NAMES.size());
    for (std::string_view name : BUILTIN_NAMES)
        ids.insert(intern_name(graph, name));
    cache.builtin_names = Rc<const std::unordered_set<SymId>>::make(std::move(ids));
    return *cache.builtin_names;
}

// Classes and modules have their own lookups, since both arrive as node references and would
// otherwise be treated as ordinary values. Any other value, including a reference to a function,
// goes through special_attribute.
std::optional<Definitions> lookup_value_member(ModuleGraph& graph, const Value& v, SymId name) {
    if (v.kind() == ValueKind::NodeRef && kind_of(graph, v.node()) == K::ClassDef)
        return definitions_of(class_getattr(graph, v.node(), name, ContextRef(), true));
    if (v.kind() == ValueKind::NodeRef && kind_of(graph, v.node()) == K::Module) {
        return definitions_of(module_getattr(graph, v.node().m, name, false));
    }
    return definitions_of(special_attribute(graph, v, name, ContextRef(), true));
}

// A node of another kind, or a definition without decorators, gives an empty list, so callers can
// loop over the result without a check.
DecoratorNodes decorator_nodes(const ModuleGraph& graph, GNode node) {
    const Node& n = node_lookup::graph_node(graph, node);
    OptNodeId decorators;
    if (n.kind == K::FunctionDef || n.kind == K::AsyncFunctionDef)
        decorators = n.as<nodes::FunctionDef>().decorators;
    else if (n.kind == K::ClassDef)
        decorators = n.as<nodes::ClassDef>().decorators;
    if (!decorators || kind_of(graph, {node.m, *decorators}) != K::Decorators)
        return {};
    DecoratorNodes out;
    for (NodeId d :
         node_lookup::graph_node(graph, {node.m, *decorators}).as<nodes::Decorators>().nodes)
        out.push_back({node.m, d});
    return out;
}

// One matching value is enough, even when the decorator may infer to several. Because short names
// are compared too, passing "overload" also matches a function of that name defined in any module.
bool is_decorated_with(ModuleGraph& graph, GNode node, std::span<const std::string_view> names) {
    for (GNode d : decorator_nodes(graph, node)) {
        // For `@deco(1)` the call's result is not the decorator's identity, so the callee `deco`
        // is inferred instead. One call is unwrapped: `@deco(1)(2)` leaves `deco(1)` to be
        // inferred.
        if (kind_of(graph, d) == K::Call)
            d = {d.m, node_lookup::graph_node(graph, d).as<nodes::Call>().func};
        for (const Value& v : all_values_fresh(graph, d)) {
            // Values that are not definitions, such as instances, have no definition name to
            // compare and are skipped.
            if (v.kind() != ValueKind::NodeRef || !is_definition_kind(kind_of(graph, v.node())))
                continue;
            // A definition's value name is its own name, its type name its qualified name.
            const std::optional<std::string_view> name = node_name_view(graph, v.node());
            if ((name && std::ranges::find(names, *name) != names.end()) ||
                node_qualified_name_among(graph, v.node(), names))
                return true;
        }
    }
    return false;
}

bool is_typing_overload(CheckerCache& cache, ModuleGraph& graph, GNode function) {
    // The answer is copied out in the condition, so the temporary from read() is gone before the
    // inference below runs and before write() is called.
    if (std::optional<bool> hit = cache.overload_memo.read()->find(function))
        return *hit;
    // Most of the cost is in inferring decorators, so an undecorated function is answered without
    // it. The false is stored as well.
    bool answer = !decorator_nodes(graph, function).empty() &&
                  is_decorated_with(graph, function, {"typing.overload", "overload"});
    cache.overload_memo.write()->set(function, answer);
    return answer;
}

// True as soon as one inferred value of the callee does not return, even if other values would.
bool is_never_returning_call(ModuleGraph& graph, CheckerCache& cache, GNode call) {
    if (kind_of(graph, call) != K::Call)
        return false;
    GNode callee{call.m, node_lookup::graph_node(graph, call).as<nodes::Call>().func};
    // A callee that is itself a call or a subscript, as in `f()()`, is not inferred and gives
    // false.
    if (kind_of(graph, callee) != K::Name && kind_of(graph, callee) != K::Attribute)
        return false;
    std::optional<GNode> parent = node_lookup::node_parent(graph, call);
    // In `lambda: sys.exit()` the call is the lambda's body and runs when the lambda is called,
    // not where it is written, so it does not end the flow there.
    if (parent && kind_of(graph, *parent) == K::Lambda)
        return false;
    // Looks at the direct parent, which is where the `await` of this call's result stands.
    const bool awaited = parent && kind_of(graph, *parent) == K::Await;
    for (const Value& v : all_values_fresh(graph, callee)) {
        if (one_of(graph, value_qualified_name_ref(graph, v), kNeverReturningCallees))
            return true;
        std::optional<GNode> function = callee_function(graph, v);
        if (function && annotated_never_returning(graph, cache, *function, awaited))
            return true;
    }
    return false;
}

} // namespace vexorin
