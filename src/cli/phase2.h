// Phase 2: the one worker thread that boots the inference engine, builds every
// module of the run and checks the parsed files shard by shard.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/msgstate.h"
#include "cli/parse_driver.h"
#include "cli/report.h"
#include "pycheckers/walk/file_check.h"

namespace vexorin {

struct FileItem;

using IndexedResult = std::pair<std::size_t, FileResult>;

struct Phase2Inputs {
    std::uint64_t shard_count = 1;
    const std::string& root;
    const std::vector<std::string>& crashed_paths;
    bool start_oracle = false;
    const std::vector<FileItem>& items;
    std::chrono::steady_clock::time_point start;
    // Each file's parse results; the last shard releases a file's results (all but
    // its path) once the file is checked, since nothing reads them again.
    std::vector<std::pair<std::size_t, ParsedFile>>& parsed;
    const RunStates& run_states;
    const std::string& path_prefix;
    const CheckerGates& gates;
};

// Whether VEXORIN_PHASE_TIMING is set (read once per process).
bool phase_timing_enabled();
// "[phase] name     seconds s" on standard error when phase timing is on.
void phase_timing_line(std::string_view name, std::chrono::steady_clock::time_point start);

// Where the checking thread ran out of memory.  Memory that runs out inside the engine
// can leave its tables half updated, so no later file is checked with it: the run stops
// there and keeps what it has.
struct OutOfMemoryStop {
    std::string_view doing;          // "building", "checking", "making the end-of-run reports", ...
    std::optional<std::size_t> file; // the file being built or checked
    bool reported = false;           // that file is reported as a file that failed
};

struct Phase2Outcome {
    std::vector<IndexedResult> results;
    std::optional<OutOfMemoryStop> out_of_memory;
    // The parsed files that were not checked (nor reported as failed) when it stopped.
    std::size_t unchecked = 0;
};

Phase2Outcome phase_worker(const Phase2Inputs& in);

} // namespace vexorin
