// The per-kind rules whose values come from definitions elsewhere: names (through
// the scope lookup and the `if` constraints of the use), `global` statements,
// imports (the module or the imported name bound to the name being looked up),
// assignment targets, and the `EmptyNode`s of module snapshots.
//
// The context's lookup name says which of the names a statement binds is wanted:
// `import a, b` binds two.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/small_vec.h"
#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

// One alias of an import statement: the dotted name as written and its `as` name.
struct ImportAlias {
    SymId name = 0;
    bool has_asname = false;
    SymId asname = 0;
};

// The aliases of the `Import` or `ImportFrom` node, in source order; a few, which
// stand inline.
using ImportAliases = SmallVec<ImportAlias, 4>;
ImportAliases import_aliases(const ModuleGraph& graph, GNode import);

// What the alias bound to `lookup_name` names: for `import`, the module to import
// (`import a.b` binds `a`, so `a`); for a from-import, the attribute to take.  A
// star alias answers the lookup name itself.  None when no alias binds it.
// The text is the interner's, valid for the engine's life.
std::optional<std::string_view> import_alias_module_name(const ModuleGraph& graph,
                                                         std::span<const ImportAlias> aliases,
                                                         SymId lookup_name);

InferOutcome infer_name_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                             ValueConsumer consumer);
InferOutcome infer_global_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                               ValueConsumer consumer);
// `Import` and `ImportFrom`.
InferOutcome infer_import_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                               ValueConsumer consumer);
// `AssignName` and `AssignAttr`.
InferOutcome infer_assigned_target(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                                   ValueConsumer consumer);
InferOutcome infer_empty_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx,
                              ValueConsumer consumer);

} // namespace vexorin
