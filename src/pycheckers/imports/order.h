// Import order and grouping at the end of a module: standard-library imports before
// third party, first party and local ones (C0411), one package's imports together
// (C0412).  A package's category is decided once per worker.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pycheckers/context/checker_ctx.h"
#include "pycheckers/imports/state.h"

namespace vexorin {

// A recorded import with its package text.
using PackageImport = std::pair<GNode, std::string>;

// Module leave: reports C0411 and C0412 and empties the module's import state.
void check_import_order(ImportsState& state, CheckerCtx& ctx);

// The category of a package text, memoised in the state.
ImportCategory import_category(ImportsState& state, const ModuleGraph& graph,
                               std::string_view package);

// The text that names one import in C0411 arguments.
std::string import_statement_text(const ModuleGraph& graph, const PackageImport& entry);
// "third party import ..., first party import ... and local import ...".
std::string import_order_hint(const ModuleGraph& graph, const std::vector<PackageImport>& third,
                              const std::vector<PackageImport>& first,
                              const std::vector<PackageImport>& local);
std::string import_group_text(const ModuleGraph& graph, const std::vector<PackageImport>& list,
                              std::string_view label);
std::string join_import_texts(const ModuleGraph& graph, const PackageImport* begin,
                              const PackageImport* end);

// Whether the path exists with its last component spelled exactly so, also on a
// file system that ignores case.
bool path_exists_case_sensitive(const std::filesystem::path& path);

} // namespace vexorin
