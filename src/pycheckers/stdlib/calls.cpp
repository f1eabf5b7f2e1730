/*
 * Holds the checks that run once the caller has worked out which library callable a call reaches.
 * They trust that choice: none looks at the callee's qualified name again, and only the unittest
 * check receives the callee's value. Some judge by the arguments as written, others infer an
 * argument's value first. What they find is reported at the call node, not at the argument.
 */
#include "pycheckers/stdlib/calls.h"

#include <algorithm>

#include "pycheckers/common/tree_queries.h"
#include "pycheckers/common/value_names.h"
#include "pycheckers/messages/msgstore.h"
#include "pycheckers/messages/msgtext.h"
#include "pycheckers/stdlib/args.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/infer/query.h"

namespace vexorin {

namespace {

bool has_keyword(const ModuleGraph& graph, const CallNodeParts& parts, std::string_view name) {
    return std::ranges::any_of(parts.keywords,
                               [&](GNode k) { return keyword_name(graph, k) == name; });
}

// One getenv argument: a str, or None where allowed, passes; any other known value
// is reported with its type.
void check_getenv_argument(CheckerCtx& ctx, ModId m, NodeId n, MsgIndex msgid,
                           const std::optional<Value>& v, bool allow_none) {
    // An argument whose value can't be told raises no message, so only a known wrong type is
    // reported.
    if (!v || v->is_uninferable())
        return;
    // A value that is no constant, such as a list or an instance, skips both exits and is reported
    // with its type.
    if (const ConstValue* c = value_constant_ptr(ctx.graph, *v)) {
        // A str holding a lone surrogate is still a str key: getenv takes it.
        if (std::holds_alternative<ConstValue::Str>(c->data) ||
            std::holds_alternative<ConstValue::StrCodePoints>(c->data))
            return;
        if (allow_none && std::holds_alternative<ConstValue::NoneT>(c->data))
            return;
    }
    const std::string type = value_type_qname(ctx.graph, *v).value_or("");
    report(ctx, msgid, {m, n}, Where::Stored, {"os.getenv", type});
}

} // namespace

void check_getenv_call(CheckerCtx& ctx, ModId m, NodeId n, const CallNodeParts& parts) {
    // The first positional argument is taken as the key without a look at the keywords, which
    // count only when the call has no positional ones.
    std::optional<GNode> key = parts.args.empty()
                                   ? keyword_argument_value(ctx.graph, parts.keywords, "key")
                                   : std::optional<GNode>(parts.args[0]);
    if (key)
        check_getenv_argument(ctx, m, n, msg::invalid_envvar_value,
                              infer_single_value_cached(ctx.graph, ctx.cache, *key), false);
    // The second positional argument is used only when there are exactly two; with any other
    // number the keyword `default` is looked up.
    std::optional<GNode> fallback =
        parts.args.size() == 2 ? std::optional<GNode>(parts.args[1])
                               : keyword_argument_value(ctx.graph, parts.keywords, "default");
    // None passes here but not as the key: getenv("A", None) is quiet, while getenv(None) is
    // reported.
    if (fallback)
        check_getenv_argument(ctx, m, n, msg::invalid_envvar_default,
                              infer_single_value_cached(ctx.graph, ctx.cache, *fallback), true);
}

void check_environ_copy(CheckerCtx& ctx, ModId m, NodeId n, const CallNodeParts& parts) {
    std::optional<GNode> arg =
        argument_from_call(ctx.graph, positional_candidate(parts, 0), parts.keywords, "x");
    // Tried last, for a call that passes its argument in an unpacked dict, as in copy(**{"x":
    // env}).
    if (!arg)
        arg = keyword_from_unpacked_dict(ctx, parts.keywords, "x");
    if (!arg)
        return;
    // All the values the argument may have are looked at, so one environ among several is enough
    // for a report.
    AllValues values = infer_all_values_cached(ctx.graph, ctx.cache, *arg);
    if (!values.values)
        return;
    for (const Value& v : *values.values)
        if (value_type_name(ctx.graph, v) == "os._Environ") {
            report(ctx, msg::shallow_copy_environ, {m, n}, Where::Stored);
            // Leaving at the first match keeps it to one message per call, however many values
            // match.
            return;
        }
}

void check_popen_preexec_fn(CheckerCtx& ctx, ModId m, NodeId n, const CallNodeParts& parts) {
    for (GNode k : parts.keywords)
        if (keyword_name(ctx.graph, k) == "preexec_fn")
            report(ctx, msg::subprocess_popen_preexec_fn, {m, n}, Where::Stored);
}

void check_run_without_check(CheckerCtx& ctx, ModId m, NodeId n, const CallNodeParts& parts) {
    // A `**` argument has no name to compare, so run(cmd, **options) counts as a call without
    // check.
    if (!has_keyword(ctx.graph, parts, "check"))
        report(ctx, msg::subprocess_run_check, {m, n}, Where::Stored);
}

void check_redundant_unittest_assert(CheckerCtx& ctx, ModId m, NodeId n, const CallNodeParts& parts,
                                     const Value& callee) {
    if (callee.kind() != ValueKind::BoundMethod || parts.args.empty())
        return;
    // The name comes from the method the callee is bound to, not from the call's text, so an alias
    // of assertTrue is still recognised.
    const std::string method = node_name_string(ctx.graph, callee.node()).value_or("");
    if (method != "assertTrue" && method != "assertFalse")
        return;
    // The first argument must be a constant in the source; a name that merely holds one is left
    // alone.
    const Node& first = graph_node(ctx.graph, parts.args[0]);
    if (first.kind != NodeKind::Const)
        return;
    // The constant goes into the table's quoting slot as its own source text.
    report(ctx, msg::redundant_unittest_assert, {m, n}, Where::Stored,
           {method, as_repr(const_value_repr_text(first.as<nodes::Const>().value))});
}

void check_thread_without_target(CheckerCtx& ctx, ModId m, NodeId n, const CallNodeParts& parts) {
    // Thread takes group first and target second, so two positional arguments already give a
    // target: Thread(None, work) passes and Thread(None) is reported.
    if (!has_keyword(ctx.graph, parts, "target") && parts.args.size() < 2)
        report(ctx, msg::bad_thread_instantiation, {m, n}, Where::Stored);
}

} // namespace vexorin
