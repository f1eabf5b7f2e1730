/*
 * Routes each call to the checks that fit what it calls. The callee is inferred to all its
 * possible values, and each known value is sorted by the module it comes from, then by the kind of
 * its node and its qualified name. The open family and unittest methods are picked by module and
 * end the routing for that value; other classes and functions go by name. Each known value also
 * goes to the deprecation check, whatever the routing did.
 */
#include "pycheckers/stdlib/checker.h"

#include <algorithm>

#include "pycheckers/common/call_values.h"
#include "pycheckers/common/deprecations.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/common/value_names.h"
#include "pycheckers/stdlib/args.h"
#include "pycheckers/stdlib/calls.h"
#include "pycheckers/stdlib/decorators.h"
#include "pycheckers/stdlib/open.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/funckind.h"

namespace vexorin {
namespace {

constexpr std::string_view kOpenModules[] = {"_io", "pathlib", "pathlib._local"};
constexpr std::string_view kOpenNames[] = {"open", "file", "read_text", "write_text"};
constexpr std::string_view kBreakpointFunctions[] = {"pdb.set_trace", "sys.breakpointhook",
                                                     "builtins.breakpoint"};

template <class Table> bool table_has(const Table& table, std::string_view name) {
    return std::ranges::find(table, name) != std::end(table);
}

// The node whose module a value comes from: what it refers to, its class, or its
// function.
std::optional<GNode> value_home_node(const Value& v) {
    // Only these kinds lead to a node; the others give none, and the caller then skips the tests
    // by module.
    switch (v.kind()) {
    case ValueKind::NodeRef:
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance:
    case ValueKind::Generator:
    case ValueKind::BoundMethod:
    case ValueKind::BoundMethodDeferred:
    case ValueKind::UnboundMethod:
    case ValueKind::Property:
    case ValueKind::PartialFunction:
        return v.node();
    default:
        return std::nullopt;
    }
}

// The callee's name as written: an attribute's name or a name's identifier.
std::optional<std::string> written_function_name(const ModuleGraph& graph, GNode func) {
    // Covers `p.open(...)` and `open(...)`; a callee of another shape, such as the result of a
    // call, has no written name.
    const Node& callee = graph_node(graph, func);
    const Tree& tree = module_tree(graph, func.m);
    if (callee.kind == NodeKind::Attribute)
        return atom_text(tree, callee.as<nodes::Attribute>().attrname);
    if (callee.kind == NodeKind::Name)
        return atom_text(tree, callee.as<nodes::Name>().name);
    return std::nullopt;
}

// A class or function chosen by its qualified name.
void check_named_callee(CheckerCtx& ctx, ModId m, NodeId n, const CallNodeParts& parts,
                        const Value& v) {
    // The caller passes only NodeRef values, for which a node is at hand.
    const NodeKind kind = graph_node(ctx.graph, v.node()).kind;
    const bool is_class = kind == NodeKind::ClassDef;
    if (!is_class && kind != NodeKind::FunctionDef && kind != NodeKind::AsyncFunctionDef)
        return;
    const std::optional<QualifiedNameRef> name = value_type_name_ref(ctx.graph, v);
    if (!name)
        return;
    // Classes and functions are compared with separate names, so a class never reaches the
    // function names below.
    if (is_class) {
        if (name->is(ctx.graph, "threading.Thread"))
            check_thread_without_target(ctx, m, n, parts);
        else if (name->is(ctx.graph, "subprocess.Popen"))
            check_popen_preexec_fn(ctx, m, n, parts);
        return;
    }
    if (name->is(ctx.graph, "copy.copy"))
        check_environ_copy(ctx, m, n, parts);
    else if (name->is(ctx.graph, "os.getenv"))
        check_getenv_call(ctx, m, n, parts);
    else if (name->is(ctx.graph, "subprocess.run"))
        check_run_without_check(ctx, m, n, parts);
    else if (name->among(ctx.graph, kBreakpointFunctions))
        report(ctx, msg::forgotten_debug_statement, {m, n}, Where::Stored);
}

void check_callee_value(CheckerCtx& ctx, ModId m, NodeId n, const CallNodeParts& parts,
                        const Value& v) {
    // With no home the module text stays empty, and `home` is tested beside it so that the empty
    // text is never taken for a module.
    const std::optional<GNode> home = value_home_node(v);
    const std::string module = home ? owning_module_name(ctx.graph, *home) : std::string();
    if (home && table_has(kOpenModules, module)) {
        // The written name decides, not the inferred one: after `f = open`, the call f("a") is not
        // checked here. It also tells the family check which argument layout applies.
        std::optional<std::string> written = written_function_name(ctx.graph, parts.func);
        if (written && table_has(kOpenNames, *written))
            check_open_family_call(ctx, m, n, parts, module, *written);
        // Ends the routing for callables of these modules even when the name didn't match.
        return;
    }
    if (home && module == "unittest.case") {
        check_redundant_unittest_assert(ctx, m, n, parts, v);
        return;
    }
    // Instances, bound methods and other kinds that got this far have no check by name.
    if (v.kind() == ValueKind::NodeRef)
        check_named_callee(ctx, m, n, parts, v);
}

} // namespace

void stdlib_check_call(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    // Runs before the callee is inferred, so it still takes place when the inference below gives
    // nothing.
    deprecated_check_class_in_call(ctx, m, n);
    const std::optional<CallNodeParts> parts = call_node_parts(ctx.graph, {m, n});
    if (!parts)
        return;
    AllValues callees = infer_all_values_cached(ctx.graph, ctx.cache, parts->func);
    if (!callees.values)
        return;
    // The list is shared with the cache, so holding it across the checks' inference
    // is safe: it is never changed once stored.
    for (const Value& v : *callees.values) {
        // One unknown value doesn't stop the others: a callee that may be unknown or os.getenv is
        // still checked as os.getenv.
        if (v.is_uninferable())
            continue;
        check_callee_value(ctx, m, n, *parts, v);
        deprecated_check_call(ctx, m, n, v);
    }
}

void stdlib_check_function_decorators(CheckerCtx& ctx, NodeId n) {
    // The decorator checks take the module explicitly; here it is the one the context is at.
    const ModId m = ctx.module_id;
    check_function_decorators(ctx, m, n);
}

} // namespace vexorin
