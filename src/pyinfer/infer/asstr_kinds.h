// The per-kind renderers behind render_node_source's dispatch, and the small text
// helpers they share; private to the renderer's files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "pyinfer/infer/asstr.h"

namespace vexorin::asstr {

inline const Node& node_at(const RenderContext& ctx, ModId m, NodeId n) {
    return ctx.graph.tree(m).node(n);
}
inline std::string render_opt(const RenderContext& ctx, ModId m, OptNodeId n) {
    return n ? render_node_source(ctx, m, *n) : std::string();
}
std::string join_rendered(const RenderContext& ctx, ModId m, std::span<const NodeId> ids,
                          std::string_view sep);
// A statement of a block or module body; one already open on the render path (a
// snapshot class listed in its own body) gives the empty text.
std::string render_listed_statement(const RenderContext& ctx, ModId m, NodeId n);
// The kind of the node's parent as the graph sees it, or nothing at the root.
std::optional<NodeKind> parent_kind(const RenderContext& ctx, ModId m, NodeId n);

// The one switch over the node kinds (asstr.cpp).
std::string render_kind(const RenderContext& ctx, ModId m, NodeId n, const Node& node);

// Statements (asstr.cpp).
std::string render_module(const RenderContext& ctx, ModId m, const Node& node);
std::string render_function(const RenderContext& ctx, ModId m, const Node& node);
std::string render_class(const RenderContext& ctx, ModId m, const Node& node);
std::string render_simple_statement(const RenderContext& ctx, ModId m, const Node& node);
std::string render_compound_statement(const RenderContext& ctx, ModId m, NodeId n,
                                      const Node& node);

// Expressions (asstr_expr.cpp).
std::string render_expression(const RenderContext& ctx, ModId m, NodeId n, const Node& node);

// F-strings, parameters, patterns and type parameters (asstr_params.cpp).
std::string render_joined_str(const RenderContext& ctx, ModId m, const Node& node);
std::string render_formatted_value(const RenderContext& ctx, ModId m, const Node& node);
std::string render_pattern(const RenderContext& ctx, ModId m, NodeId n, const Node& node);
std::string render_type_param(const RenderContext& ctx, ModId m, const Node& node);

} // namespace vexorin::asstr
