// The run driver: everything after start-up, from the message state to the exit code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/run_options.h"

namespace vexorin {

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
