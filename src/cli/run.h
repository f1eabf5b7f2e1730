// The run driver: everything after start-up, from the message state to the exit code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/run_options.h"
#include "pyast/tree.h"

namespace vexorin {

// Trees this deep or deeper are put to the syntax oracle before phase 2.
inline constexpr std::uint32_t MAX_TREE_DEPTH = 350;

// The greatest depth of a tree, its module node counting 1.
std::uint32_t tree_depth(const Tree& tree);

// The shard count of VEXORIN_SHARD_PROBE's value: the value when it is 2 or more,
// else 1.
std::uint64_t shard_count_of(std::optional<std::string_view> value);

// The stats file's name for a run whose stats base name is `base`.
std::string stats_file_name(std::string_view base);

// The stats file path, or none without a stats directory or a base name.
std::optional<std::string> stats_file_path(std::string_view base);

// The whole lint run; returns the process exit code.
int run_lint(const RunOptions& options);

} // namespace vexorin
