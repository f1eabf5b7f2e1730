// Nodes that no source file holds: placeholders, synthetic functions and classes,
// and nodes that stand for an inferred value.
//
// The engine never edits a parsed tree to add a node.  Each builder makes a tiny
// module of its own ("<synthetic>", nothing parsed, no transform or extender),
// registers it like any other module and hands back the node that matters; parent
// overrides and the value-bound tables tie it to real nodes.  Every call registers
// one more module (but a repeated shared placeholder), and modules live as long as
// the engine.  Modules whose nodes are always the same (placeholders, payload-free
// lone nodes) share one tree per shape; their node ids are their own all the same.
//
// The builders take each engine table only for the moment of an insertion: never
// call them while holding a borrow of the module table, `parent_overrides`,
// `bound_values` or `container_nodes`.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "pyast/tree.h"
#include "pyinfer/base/value.h"
#include "pyinfer/core/fxhash.h"

namespace vexorin {

class ModuleGraph;

// The position every synthetic node has unless its builder says otherwise: line and
// column 0, end line 0, end column -1 (unknown).
inline constexpr NodePosition kSyntheticPosition{
    .lineno = 0, .col_offset = 0, .end_lineno = 0, .end_col_offset = -1, .block_end_line = 0};

// A node record with the kind's default payload (appended at kSyntheticPosition
// unless its builder says otherwise).
Node synthetic_node(NodeKind kind, NodeId parent);

// `kind` with `payload` as node 1 under an empty `Module` root.  Atoms in the
// payload would name an empty identifier table: pass atom-free payloads.
GNode new_synthetic_node(ModuleGraph& graph, NodeKind kind, Payload payload);

// Nodes (m, 1) .. (m, k) of one new module m, of the given kinds and payloads in
// that order, tied to its root by their parent field only; gives m.  Atom-free
// payloads only, as above.
ModId new_synthetic_nodes(ModuleGraph& graph, std::vector<std::pair<NodeKind, Payload>> made);

// `count` `Unknown` nodes (m, 1) .. (m, count) of one new module, tied to its root
// by their parent field only (they sit in no child list).  Zero still registers
// the module.
std::vector<GNode> new_placeholder_nodes(ModuleGraph& graph, std::uint32_t count);

// The engine's one shared placeholder, made on first use.
GNode shared_placeholder_node(ModuleGraph& graph);

// A parameterless, bodiless `FunctionDef` named `name` whose parent is overridden
// to `parent`, so its scope chain and qualified name continue into the real tree.
GNode new_synthetic_function(ModuleGraph& graph, std::string_view name, GNode parent);

// The slots of a class made by build_synthetic_class, as node ids of its module.
struct SyntheticClass {
    std::vector<NodeId> bases; // the class's base list
    bool has_metaclass = false;
    NodeId metaclass = 0; // meaningful only with has_metaclass
    GNode class_node;
    std::vector<NodeId> extra; // in no child list; callers name them in scope_locals
};

// A `ClassDef` at (line, column) in a new module named `module_name`, with
// `base_count` base slots, an optional metaclass slot and `extra_count` extra
// slots, all `Unknown` nodes under the class; the caller binds their values.  A
// long class name with an owner is shared with it, not copied (intern_shared_atom).
SyntheticClass build_synthetic_class(ModuleGraph& graph, std::string_view module_name,
                                     const SharedText& class_name, std::uint32_t line,
                                     std::uint32_t column, std::uint32_t base_count, bool metaclass,
                                     std::uint32_t extra_count);

// A new `Unknown` node whose only value is `v`.
GNode bind_value_node(ModuleGraph& graph, Value v);

// Records `node` as the origin of a sequence or frozen-set value's payload; the
// first node recorded for a payload stays.  Other kinds are ignored.
void bind_container_value_node(ModuleGraph& graph, const Value& v, GNode node);

// The node recorded for the payload of a sequence or frozen-set value.
std::optional<GNode> node_of_container_value(const ModuleGraph& graph, const Value& v);

// Keeps a copy of a value with a shared payload for the engine's life; other kinds
// are not kept.
void retain_value(ModuleGraph& graph, const Value& v);

} // namespace vexorin
