// The ancestor dump (`--dump-ancestors`): for every class of the target modules,
// one recursive ancestor walk set beside the closure of one-level walks, with the
// values the recursive walk counted.  It runs on a thread of its own with the
// engine stack and its own engine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexorin {

// A class the dump is limited to: its target path ends with the suffix and it
// starts on the line.
struct AncestorTarget {
    std::string path_suffix;
    std::uint32_t line = 0;
    bool operator==(const AncestorTarget&) const = default;
};

// The entries of a filter file's text: "suffix:line" per line, trimmed, split at
// the last colon; lines that do not parse are skipped.
std::vector<AncestorTarget> parse_ancestor_targets(std::string_view text);

// The dump of the target file: 0, or 1 when standard output cannot be written.
// Runs on the calling thread, which must have the engine stack.
int dump_ancestors(const std::string& target_path);

// Runs `dump_ancestors` on a new thread with the engine stack and gives its code.
int spawn_dump_ancestors_thread(std::string_view target_path);

} // namespace vexorin
