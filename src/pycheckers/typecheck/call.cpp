/*
 * Works out what the callee of a call is and describes it in a uniform way. infer_call_callee
 * answers from a cache or infers a single value, and drops that value when the object's name may
 * hold instances whose methods take different parameters. describe_callable turns such a value
 * into a kind word, the defining node and flags about its binding, going through `__new__` or
 * `__init__` for a class. The cache is keyed by graph nodes, so it must be used with one graph
 * only. The remaining functions are plain tree queries about definitions, returns and calls.
 */
#include "pycheckers/typecheck/call.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "platform/debug_switches.h"
#include "pycheckers/common/builtin_names.h"
#include "pycheckers/common/const_keys.h"
#include "pycheckers/common/tree_queries.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/trace_context.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/getattr/instattr.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/loading/settings.h"
#include "pyinfer/transforms/wipe.h"

namespace vexorin {
namespace {

// Indexed by the numeric value of FunctionKind in kind_word_of, so the order here must follow that
// enum.
constexpr std::array<std::string_view, 4> FUNCTION_KIND_WORDS = {"function", "method",
                                                                 "classmethod", "staticmethod"};

// Searched from end to end, so the order is free. The array size must match the list: a larger one
// would leave empty names at the end, which would match a module without a name, and a smaller one
// does not compile.
constexpr std::array<std::string_view, 99> C_MODULE_NAMES = {
    "_abc",
    "_ast",
    "_asyncio",
    "_bisect",
    "_blake2",
    "_bz2",
    "_codecs",
    "_codecs_cn",
    "_codecs_hk",
    "_codecs_iso2022",
    "_codecs_jp",
    "_codecs_kr",
    "_codecs_tw",
    "_collections",
    "_contextvars",
    "_csv",
    "_ctypes",
    "_curses",
    "_curses_panel",
    "_datetime",
    "_decimal",
    "_elementtree",
    "_functools",
    "_hashlib",
    "_heapq",
    "_imp",
    "_io",
    "_json",
    "_locale",
    "_lsprof",
    "_lzma",
    "_md5",
    "_multibytecodec",
    "_multiprocessing",
    "_opcode",
    "_operator",
    "_pickle",
    "_posixshmem",
    "_posixsubprocess",
    "_queue",
    "_random",
    "_scproxy",
    "_sha1",
    "_sha2",
    "_sha3",
    "_signal",
    "_socket",
    "_sqlite3",
    "_sre",
    "_ssl",
    "_stat",
    "_statistics",
    "_string",
    "_struct",
    "_symtable",
    "_testbuffer",
    "_testimportmultiple",
    "_testinternalcapi",
    "_testmultiphase",
    "_testsinglephase",
    "_thread",
    "_tokenize",
    "_tracemalloc",
    "_typing",
    "_uuid",
    "_warnings",
    "_weakref",
    "_xxinterpchannels",
    "_xxsubinterpreters",
    "_xxtestfuzz",
    "_zoneinfo",
    "array",
    "atexit",
    "audioop",
    "binascii",
    "builtins",
    "cmath",
    "errno",
    "faulthandler",
    "fcntl",
    "gc",
    "grp",
    "itertools",
    "marshal",
    "math",
    "mmap",
    "posix",
    "pwd",
    "pyexpat",
    "readline",
    "resource",
    "select",
    "sys",
    "syslog",
    "termios",
    "time",
    "unicodedata",
    "xxsubtype",
    "zlib",
};

// Lambdas do not count, so callers that accept them must test for them separately.
bool is_def(const ModuleGraph& graph, GNode g) {
    const NodeKind k = node_kind(graph, g);
    return k == NodeKind::FunctionDef || k == NodeKind::AsyncFunctionDef;
}

bool is_method_value(const Value& v) {
    const ValueKind k = v.kind();
    return k == ValueKind::BoundMethod || k == ValueKind::BoundMethodDeferred ||
           k == ValueKind::UnboundMethod;
}

std::string_view kind_word_of(FunctionKind k) {
    return FUNCTION_KIND_WORDS[static_cast<std::size_t>(k)];
}

// True for the kinds whose first parameter, `self` or `cls`, is filled by the binding and not by
// the caller's arguments.
bool kind_binds_first(FunctionKind k) {
    return k == FunctionKind::Method || k == FunctionKind::ClassMethod;
}

// ---- The callee trace -----------------------------------------------------------

// The keys of the trace switch, split once per process.
const std::vector<std::string>& sicc_trace_keys() {
    // Initialised on the first call, so a later change of the switch has no effect on the keys.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> out;
        const std::optional<std::string>& raw = debug_switches().value(DebugSwitch::TraceCallee);
        if (!raw)
            return out;
        std::string_view text(*raw);
        // "12:4,foo" gives "12:4" and then "foo". The last piece has no comma after it, which ends
        // the loop; empty pieces are kept as keys.
        for (;;) {
            std::size_t comma = text.find(',');
            out.emplace_back(text.substr(0, comma));
            if (comma == std::string_view::npos)
                break;
            text.remove_prefix(comma + 1);
        }
        return out;
    }();
    return keys;
}

bool sicc_trace_set() {
    return debug_switches().on(DebugSwitch::TraceCallee);
}

// Kinds other than the two named ones appear as their enum number, so reordering ValueKind changes
// the trace text.
std::string sicc_kind_text(const std::optional<Value>& v) {
    if (!v)
        return "None";
    if (v->kind() == ValueKind::BoundMethod)
        return "BM";
    if (v->kind() == ValueKind::UnboundMethod)
        return "UM";
    return "Discriminant(" + std::to_string(static_cast<unsigned>(v->kind())) + ")";
}

void trace_callee(const ModuleGraph& graph, GNode callee, const std::optional<Value>& v,
                  const InferenceContext& ctx) {
    // Leaves before any text is built, so a run without the switch pays only for this test.
    if (!sicc_trace_set())
        return;
    const std::string line = std::to_string(node_lineno(graph, callee));
    const std::string column = std::to_string(node_col_offset(graph, callee.m, callee.n));
    const std::string key = line + ":" + column;
    const std::string name = node_name_string(graph, callee).value_or("");
    // A key selects a callee either by position, as in "12:4", or by name. The return after the
    // write keeps a callee that matches several keys to one line.
    for (const std::string& wanted : sicc_trace_keys()) {
        if (wanted != key && wanted != name)
            continue;
        std::string out = "SICC " + name + ":" + line + ":" + column + " -> " + sicc_kind_text(v) +
                          " ##" + std::to_string(ctx.value_counter ? *ctx.value_counter : 0) +
                          " wipes=" + std::to_string(wipe_count()) + " file=" + trace_context() +
                          "\n";
        std::fwrite(out.data(), 1, out.size(), stderr); // a failed write is ignored
        return;
    }
}

// ---- Conditional bindings of the callee's object ---------------------------------

// The name's definitions in its scope that are assigned a conditional expression.
std::size_t conditional_binding_count(ModuleGraph& graph, GNode name_node) {
    // A node without a name has no definitions to look up and counts as zero.
    std::optional<SymId> sym = node_name_id(graph, name_node);
    if (!sym)
        return 0;
    const GNode scope = node_scope(graph, name_node);
    std::size_t count = 0;
    for (GNode def : local_name_definitions(graph, scope, *sym)) {
        std::optional<GNode> parent = node_parent(graph, def);
        // The definition must be a direct target: in `x = A() if c else B()` the parent of `x` is
        // the assignment, while in `x, y = ...` it is the tuple, which does not count.
        if (!parent || node_kind(graph, *parent) != NodeKind::Assign)
            continue;
        const NodeId value = graph_node(graph, *parent).as<nodes::Assign>().value;
        if (node_kind(graph, {parent->m, value}) == NodeKind::IfExp)
            ++count;
    }
    return count;
}

// Counts classes and not values: two instances that refer to the same class node add one. Values
// that are not instances are ignored.
std::size_t distinct_instance_classes(ModuleGraph& graph, CheckerCache& cache, GNode name_node) {
    AllValues all = infer_all_values_cached(graph, cache, name_node);
    std::vector<GNode> classes;
    for (const Value& v : *all.values) {
        if (v.kind() != ValueKind::Instance && v.kind() != ValueKind::ExceptionInstance)
            continue;
        if (std::find(classes.begin(), classes.end(), v.node()) == classes.end())
            classes.push_back(v.node());
    }
    return classes.size();
}

// A method of a name that may hold instances of several classes is no single callee
// when those classes' methods (not all of this module) take different parameters.
bool conditional_methods_differ(ModuleGraph& graph, CheckerCache& cache, GNode callee,
                                GNode name_node) {
    // The tests run from cheap to costly: a name with fewer than two conditional bindings is
    // settled before any inference is made for this question.
    if (conditional_binding_count(graph, name_node) < 2)
        return false;
    if (distinct_instance_classes(graph, cache, name_node) < 2)
        return false;
    AllValues all = infer_all_values_cached(graph, cache, callee);
    std::vector<GNode> functions;
    for (const Value& v : *all.values) {
        // Only methods backed by a `def` have parameters to compare, and a method reached through
        // several classes is kept once.
        if (!is_method_value(v) || !is_def(graph, v.node()))
            continue;
        if (std::find(functions.begin(), functions.end(), v.node()) == functions.end())
            functions.push_back(v.node());
    }
    if (functions.size() < 2)
        return false;
    // One function from another module is enough to go on to the comparison; when all of them
    // stand in the callee's module, the single inferred value is kept.
    if (std::all_of(functions.begin(), functions.end(), [&](GNode f) { return f.m == callee.m; }))
        return false;
    // Compares each pair once, for three functions (0,1), (0,2) and (1,2), and stops at the first
    // that differs.
    for (std::size_t i = 0; i < functions.size(); ++i)
        for (std::size_t j = i + 1; j < functions.size(); ++j)
            if (signatures_differ(graph, functions[i], functions[j]))
                return true;
    return false;
}

// The comparator passes init_signatures_differ to the inference, so that classes can be told apart
// by the parameters of their constructors. It captures `graph` by reference and is used within
// this call.
std::optional<Value> infer_callee_uncached(ModuleGraph& graph, CheckerCache& cache, GNode callee) {
    ContextRef ctx = new_inference_context(graph);
    std::optional<Value> v = infer_single_value(
        graph, ctx, callee,
        NodeComparator([&](GNode a, GNode b) { return init_signatures_differ(graph, a, b); }));
    // Only a method taken from a plain name, as in `x.run`, is put to the further test; for
    // `f().run` or `a.b.run` the inferred value stands.
    if (v && is_method_value(*v) && node_kind(graph, callee) == NodeKind::Attribute) {
        const GNode object{callee.m, graph_node(graph, callee).as<nodes::Attribute>().value};
        if (node_kind(graph, object) == NodeKind::Name &&
            conditional_methods_differ(graph, cache, callee, object))
            v.reset();
    }
    // Traced after the possible reset, so a callee dropped above shows as "None".
    trace_callee(graph, callee, v, *ctx);
    return v;
}

// ---- Constructors ---------------------------------------------------------------

std::optional<CallableDescription> describe_constructor(ModuleGraph& graph, GNode cls) {
    // Python passes the call's arguments to both `__new__` and `__init__`; `__new__` is preferred
    // here when the class has one of its own. The version of `object`, or one from a module in
    // C_MODULE_NAMES, is passed over in favour of `__init__`.
    std::vector<GNode> news = class_member_lookup(graph, cls, "__new__");
    std::optional<GNode> chosen;
    if (!news.empty()) {
        const GNode last = news.back();
        if (!defined_in_object_class(graph, last) && !is_c_module_name(graph, last.m))
            chosen = last;
    }
    if (!chosen) {
        std::vector<GNode> inits = class_member_lookup(graph, cls, "__init__");
        // With neither method to describe, the class has no description, which callers must tell
        // apart from a constructor without parameters.
        if (inits.empty())
            return std::nullopt;
        chosen = inits.back();
    }
    // The name may be bound to something other than a `def`, for instance by an assignment in the
    // class body, and then there are no parameters to read.
    if (!is_def(graph, *chosen))
        return std::nullopt;
    // Here the node is the chosen method, not the class, and the flag says that its first
    // parameter is already filled.
    return CallableDescription{Value::node_ref(*chosen), "constructor", *chosen, true, false};
}

std::optional<CallableDescription> describe_function_ref(ModuleGraph& graph, const Value& v) {
    const GNode node = v.node();
    if (is_def(graph, node)) {
        const FunctionKind k = function_type(graph, node);
        return CallableDescription{v, kind_word_of(k), node, kind_binds_first(k), false};
    }
    if (node_kind(graph, node) == NodeKind::Lambda)
        return CallableDescription{v, "lambda", node, false, false};
    // A call of a class is described by its constructor, so the resulting value refers to that
    // method and no longer to the class.
    if (node_kind(graph, node) == NodeKind::ClassDef)
        return describe_constructor(graph, node);
    return std::nullopt;
}

} // namespace

std::optional<Value> infer_call_callee(ModuleGraph& graph, CheckerCache& cache, GNode callee) {
    // The outer optional tells whether the callee was cached, the inner one whether it had a
    // value. Failures are stored too, so a callee without a single value is not worked out again,
    // and the trace shows only callees that missed the cache.
    if (std::optional<std::optional<Value>> hit = value_cache_get(cache.call_values, callee))
        return std::move(*hit);
    std::optional<Value> v = infer_callee_uncached(graph, cache, callee);
    value_cache_insert(cache.call_values, callee, v);
    return v;
}

// False also means that the question cannot be decided: one node is not a class, or has no
// `__init__` written as a `def`. For `__init__(self, x)` against `__init__(self)` the answer rests
// on signatures_differ.
bool init_signatures_differ(ModuleGraph& graph, GNode a, GNode b) {
    if (node_kind(graph, a) != NodeKind::ClassDef || node_kind(graph, b) != NodeKind::ClassDef)
        return false;
    std::vector<GNode> ia = class_member_lookup(graph, a, "__init__");
    std::vector<GNode> ib = class_member_lookup(graph, b, "__init__");
    if (ia.empty() || ib.empty() || !is_def(graph, ia.front()) || !is_def(graph, ib.front()))
        return false;
    return signatures_differ(graph, ia.front(), ib.front());
}

std::optional<CallableDescription> describe_callable(ModuleGraph& graph, const Value& v) {
    switch (v.kind()) {
    case ValueKind::NodeRef:
        return describe_function_ref(graph, v);
    case ValueKind::BoundMethod: {
        if (!is_function_like(graph, v.node()))
            return std::nullopt;
        // `__new__` is a static method in Python, so a caller passes the class itself; counting
        // its first parameter as filled would put the arguments off by one.
        const bool is_new = node_name_view(graph, v.node()) == "__new__";
        return CallableDescription{v, kind_word_of(function_type(graph, v.node())), v.node(),
                                   !is_new, false};
    }
    case ValueKind::BoundMethodDeferred:
        if (!is_function_like(graph, v.node()))
            return std::nullopt;
        // Here the binding is not settled: the first parameter is not marked as filled, and the
        // last flag, set for this kind alone, tells the caller so.
        return CallableDescription{v, kind_word_of(function_type(graph, v.node())), v.node(), false,
                                   true};
    case ValueKind::UnboundMethod:
        // Reached through the class, so the caller has to pass the instance as the first argument.
        return CallableDescription{v, "unbound method", v.node(), false, false};
    case ValueKind::Property:
        return CallableDescription{v, "property", v.node(), false, false};
    case ValueKind::PartialFunction: {
        // The parent recorded with the partial decides the kind when there is one; otherwise the
        // kind comes from the function's own place in the tree.
        std::optional<GNode> parent = v.partial() ? v.partial()->call_parent : std::nullopt;
        const FunctionKind k = parent ? compute_function_type(graph, v.node(), parent)
                                      : function_type(graph, v.node());
        return CallableDescription{v, kind_word_of(k), v.node(), kind_binds_first(k), false};
    }
    default:
        return std::nullopt;
    }
}

// The scope is asked of the parent, so the answer is the scope around the definition and not the
// definition itself. A node without a parent, such as a module, gives false.
bool defined_in_object_class(const ModuleGraph& graph, GNode definition) {
    std::optional<GNode> parent = node_parent(graph, definition);
    if (!parent)
        return false;
    return node_name_view(graph, node_scope(graph, *parent)) == "object";
}

// The whole name must match: "_io" does, but a dotted name that merely starts with it does not.
// The id must belong to a module of this graph, as the lookup result is used without a test.
bool is_c_module_name(const ModuleGraph& graph, ModId m) {
    const std::string& name = module_by_id(graph, m)->name;
    return std::find(C_MODULE_NAMES.begin(), C_MODULE_NAMES.end(), name) != C_MODULE_NAMES.end();
}

std::vector<GNode> function_return_nodes(const ModuleGraph& graph, GNode function) {
    std::vector<GNode> out;
    collect_returns_outside_functions(graph, function, true, out);
    return out;
}

// Appends to `out` without clearing it, so results of several walks can be gathered in one list.
void collect_call_nodes(const ModuleGraph& graph, GNode node, bool skip_root,
                        std::vector<GNode>& out) {
    const Tree& tree = module_tree(graph, node.m);
    walk_subtree(tree, node.n, [&](NodeId at) {
        // `skip_root` leaves out the starting node only; its children are still visited. For
        // `f(g(x))` with the outer call as root, true gives just `g(x)` and false gives both.
        if ((!skip_root || at != node.n) && tree.node(at).kind == NodeKind::Call)
            out.push_back({node.m, at});
        // Descends everywhere, so calls inside nested functions and lambdas are collected as well.
        return WalkStep::Descend;
    });
}

// A bare `return` and `return None` both pass. An empty list gives true, so a caller that needs at
// least one return must test for that first.
bool returns_only_none(const ModuleGraph& graph, const std::vector<GNode>& returns) {
    for (GNode r : returns) {
        const Node& node = graph_node(graph, r);
        // A node of another kind in the list settles the answer as false, because the value read
        // below exists only for a return statement.
        if (node.kind != NodeKind::Return)
            return false;
        const auto value = node.as<nodes::OptValue>().value;
        if (value && !node_is_none_constant(graph, {r.m, *value}))
            return false;
    }
    return true;
}

} // namespace vexorin
