#include "pycheckers/stdlib_ck.h"

#include "pycheckers/ckutils.h"
#include "pycheckers/deprecated.h"

namespace vexorin {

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

} // namespace vexorin
