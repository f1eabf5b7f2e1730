// The transform pass: every module the engine builds (from a file, a source text or
// a snapshot) goes through it once, right after it is finished.  Each node, in
// post-order, runs the transform chain of its kind's group; a transform that fires
// records what the tips and lookups need in engine tables and wipes the inference
// caches.  No transform edits the tree being transformed.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pyast/tree.h"
#include "pyinfer/core/fxhash.h"

namespace vexorin {

class ModuleGraph;

// A node kind's chain; the numbers show in the wipe trace.
enum class TransformGroup : std::uint8_t {
    NoGroup = 0,
    CallGroup = 1,
    ClassGroup = 2,
    FunctionGroup = 3,
    NameGroup = 4,
    AttributeGroup = 5,
    SubscriptGroup = 6,
    AnnotatedFieldGroup = 7,
};
TransformGroup transform_group_of(NodeKind kind);

// What a transform answers: go on with the chain, or end it for this node.
enum class ChainStep : std::uint8_t { Go, End };

// Runs the chains over every node of the module; nothing while the engine boots
// (before its well-known builtins are set).
void run_module_transforms(ModuleGraph& graph, ModId m);

// The tree of a registered module, read in place (registered trees never change).
const Tree& transform_tree(const ModuleGraph& graph, ModId m);

// An Attribute's value expression and attribute name; none for any other kind.
struct AttributeParts {
    GNode value;
    std::string_view attrname;
};
std::optional<AttributeParts> attribute_parts(const ModuleGraph& graph, ModId m, NodeId n);

} // namespace vexorin
