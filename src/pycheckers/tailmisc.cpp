#include "pycheckers/tailmisc.h"

#include "pycheckers/ckutils.h"
#include "pycheckers/deprecated.h"

namespace vexorin {

void check_dataclass_field_call(CheckerCtx&, ModId, NodeId) {}
void check_method_args(CheckerCtx&, ModId, NodeId) {}
void stdlib_check_call(CheckerCtx& ctx, ModId m, NodeId n) {
    deprecated_check_class_in_call(ctx, m, n);
    const Node& node = graph_node(ctx.graph, {m, n});
    if (node.kind != NodeKind::Call)
        return;
    AllValues callees =
        infer_all_values_cached(ctx.graph, ctx.cache, {m, node.as<nodes::Call>().func});
    if (!callees.values)
        return;
    for (const Value& v : *callees.values) {
        if (v.is_uninferable())
            continue;
        // The checks of the standard-library callables come here, before the
        // deprecation check of the same value.
        deprecated_check_call(ctx, m, n, v);
    }
}
void stdlib_check_function_decorators(CheckerCtx&, ModId, NodeId) {}
void check_yield_in_async_function(CheckerCtx&, ModId, NodeId) {}
void check_async_with_context_manager(CheckerCtx&, ModId, NodeId) {}
void check_unnecessary_ellipsis(CheckerCtx&, ModId, NodeId) {}
void check_bare_name_capture(CheckerCtx&, ModId, NodeId) {}
void check_match_class_patterns(CheckerCtx&, ModId, NodeId) {}
void check_match_class_bind_self(CheckerCtx&, ModId, NodeId) {}
void check_match_args_definition(CheckerCtx&, ModId, NodeId) {}
void moditer_check_for(CheckerCtx&, ModId, NodeId) {}

} // namespace vexorin
