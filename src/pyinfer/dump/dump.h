// The developer dumps of inference.
//
// The inference dump (`--dump-infer`) reads a target file of modules, infers every
// `Call`, `Attribute` and `Name` node of each and prints one line per node, in the
// short value texts of dump_text.h; it runs on a thread of its own with the engine
// stack.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pyinfer/base/value.h"

namespace vexorin {

// One module named by the target file.
struct DumpTarget {
    std::string name;
    std::string path;
    bool operator==(const DumpTarget&) const = default;
};

// The targets of a target file's text: one JSON object per line with string members
// "name" and "path"; every other line is skipped silently.
std::vector<DumpTarget> read_dump_targets(std::string_view text);

// A whole file as UTF-8 text, or the reason it is not one.  Only a regular file
// within the size cap of modules is read.
struct TextRead {
    std::optional<std::string> text;
    std::string error;
};
TextRead read_text_file(const std::string& path);

// A whole file as UTF-8 text; none when it cannot be read or is not UTF-8.
std::optional<std::string> read_utf8_file(const std::string& path);

// Calls `fn` with each line of the text: lines end at a line feed, which goes with
// a carriage return right before it; a last line without one counts.
void for_each_text_line(std::string_view text, FunctionRef<void(std::string_view)> fn);

// The inference dump of the target file: 0 after a complete dump, 1 when the file
// cannot be read or standard error cannot be written.  Runs on the calling thread,
// which must have the engine stack.
int dump_infer(const std::string& target_path);

// Runs `dump_infer` on a new thread with the engine stack and gives its exit code.
int spawn_dump_thread(std::string_view target_path);

} // namespace vexorin
