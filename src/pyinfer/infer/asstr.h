// A node of a module tree rendered back as Python source text, in the fixed form
// checker messages quote: spacing, parentheses, quotes and line breaks come from one
// template per node kind, never from the file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pyast/tree.h"
#include "pyinfer/core/fxhash.h"

namespace vexorin {

// What the renderer reads of the module graph: a module's tree by id, and a node's
// parent as the graph sees it (its parent overrides win over the tree's links).
class RenderTrees {
  public:
    virtual const Tree& tree(ModId m) const = 0;
    virtual std::optional<GNode> node_parent(ModId m, NodeId n) const = 0;

  protected:
    ~RenderTrees() = default;
};

// One tree as module 0, with the tree's own parent links (the root has no parent).
class BareTree final : public RenderTrees {
  public:
    explicit BareTree(const Tree& tree) : tree_(tree) {}
    const Tree& tree(ModId) const override { return tree_; }
    std::optional<GNode> node_parent(ModId m, NodeId n) const override;

  private:
    const Tree& tree_;
};

// The listed statements being rendered, outermost first. Snapshot trees may list
// a class inside its own body; such a repeat renders as the empty text.
struct RenderPath {
    std::vector<GNode> open;
};

// The record handed down the recursion: the trees, one indentation level, and the
// open blocks (render_node_source supplies a path when the caller gives none).
struct RenderContext {
    const RenderTrees& graph;
    std::string_view indent;
    RenderPath* path = nullptr;
};

// The byte that stands for a line break inside a function's or class's docstring
// while blocks are re-indented.
inline constexpr char kDocstringNewline = '\0';

// The node's text with a four-space indent, docstring line breaks restored.
std::string node_as_string(const RenderTrees& graph, ModId m, NodeId n);

// The node's text; docstring line breaks stay kDocstringNewline.
std::string render_node_source(const RenderContext& ctx, ModId m, NodeId n);

// The statements joined by line breaks, empty texts left out; with `indent_block`,
// indented by one level (an empty list gives the indent alone).
std::string render_statement_list(const RenderContext& ctx, ModId m, std::span<const NodeId> stmts,
                                  bool indent_block);

// A function's or class's docstring line, or "" when `doc` is not a UTF-8 str constant.
std::string render_docstring(const RenderContext& ctx, ModId m, OptNodeId doc);

std::vector<std::string> render_nodes(const RenderContext& ctx, ModId m,
                                      std::span<const NodeId> ids);
void append_rendered_nodes(const RenderContext& ctx, ModId m, std::span<const NodeId> ids,
                           std::vector<std::string>& out);

std::string identifier_text(const Tree& tree, Atom atom);

// Higher binds tighter (the order of `Precedence`); kinds without an operator rank
// as atoms.
unsigned node_precedence(const RenderTrees& graph, ModId m, NodeId n);
// The child's text, in parentheses when it binds looser than its parent on that side.
std::string render_operand(const RenderContext& ctx, ModId m, NodeId parent, NodeId child,
                           bool is_left);

// List pieces of the expression templates.
std::string render_boolop_operands(const RenderContext& ctx, ModId m, NodeId boolop);
std::string render_compare_tail(const RenderContext& ctx, ModId m, NodeId compare);
std::string render_dict_items(const RenderContext& ctx, ModId m, std::span<const nodes::DictItem>);
std::string render_comprehension_ifs(const RenderContext& ctx, ModId m,
                                     std::span<const NodeId> ifs);

// Parameter lists, patterns and type parameters.
std::string render_arguments(const RenderContext& ctx, ModId m, NodeId arguments);
std::string render_parameter_list(const RenderContext& ctx, ModId m, std::span<const NodeId> params,
                                  std::span<const OptNodeId> defaults,
                                  std::span<const OptNodeId> annotations);
// "[T, *Ts, **P]", or "" for no type parameters.
std::string render_type_params(const RenderContext& ctx, ModId m, std::span<const NodeId> params);
std::string render_mapping_pattern_items(const RenderContext& ctx, ModId m, NodeId mapping);

// The text without its first and last character (a character, not a byte).
std::string strip_outer_chars(std::string_view text);

} // namespace vexorin
