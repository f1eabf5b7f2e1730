// The stats state that a run leaves for the next one: a plain record of the
// run's totals and its JSON wire form for the "statssave" request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vexorin {

struct RunStats {
    std::optional<double> score; // not a number when the run has no score
    std::vector<std::pair<std::string, std::uint64_t>> by_msg; // sorted by symbol
    std::vector<std::string> module_paths;                     // report order
    std::uint64_t statement = 0;
    std::uint64_t fatal = 0, error = 0, warning = 0, refactor = 0, convention = 0, info = 0;
    std::uint64_t modules_checked = 0;
};

// The stats object's attributes, in attribute order (sets in the
// {"__set__": [...]} form).
nlohmann::ordered_json stats_state(const RunStats& stats);

// {"op": "statssave", "path": ..., "state": ...}; the path's bytes are read as
// UTF-8 with each invalid sequence replaced by U+FFFD.
nlohmann::ordered_json stats_save_request(std::string_view path_bytes, const RunStats& stats);

} // namespace vexorin
