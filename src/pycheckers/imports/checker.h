// The imports checker's statement hooks: every Import and ImportFrom statement is
// resolved, checked on its own (aliases, placement, wildcards, future imports,
// duplicate names) and handed on to the position, order, reimport and graph checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "pycheckers/context/checker_ctx.h"
#include "pycheckers/imports/state.h"

namespace vexorin {

// Module enter: forgets the previous module's records, first non-import statement
// and per-module memos (a walk that stopped early never ran its leave hook).
void imports_enter_module(ImportsState& state, CheckerCtx& ctx, NodeId n);
void imports_check_import(ImportsState& state, CheckerCtx& ctx, NodeId n);
void imports_check_importfrom(ImportsState& state, CheckerCtx& ctx, NodeId n);

// Resolves one imported name of the statement, reporting E0001, E0402 or E0401;
// (found, the module found).
std::pair<bool, ModId> resolve_import(CheckerCtx& ctx, ModId m, NodeId n, std::string_view name);
// Files the statement (whose scope is the module) under its import name.
void record_import(ImportsState& state, const ModuleGraph& graph, ModId m, NodeId n, bool found,
                   ModId target, bool is_from);
// C0414 and R0402.
void check_import_alias(CheckerCtx& ctx, ModId m, NodeId n);
// C0415.
void check_import_outside_toplevel(CheckerCtx& ctx, ModId m, NodeId n);

// The absolute name of a relative import's name; other statements keep the name.
std::string import_dotted_name(const ModuleGraph& graph, ModId m, NodeId n, std::string_view name);
// The absolute dotted name of the module that an ImportFrom node names; empty for
// other nodes.
std::string importfrom_module_name(const ModuleGraph& graph, ModId m, NodeId n);

} // namespace vexorin
