// The developer dumps of inference and the short texts they print.
//
// `value_dump_text` names a value's kind and identity in one line without inferring
// anything, and holds no address or counter, so two dumps of one program agree.  The
// engine's traces print it too.  The inference dump (`--dump-infer`) reads a target
// file of modules, infers every `Call`, `Attribute` and `Name` node of each and
// prints one line per node; it runs on a thread of its own with the engine stack.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pyinfer/core/value.h"

namespace vexorin {

class ModuleGraph;
struct ConstValue;

// The Python type name of the constant: "NoneType", "ellipsis", "int", "str" ...
std::string_view const_type_name(const ConstValue& c);

// "Const:{type name}:{text}", the text cut to 40 characters.
std::string const_dump_text(const ConstValue& c);

// The one-line text of any value: "U", "Class:pkg.C", "Const:int:1", "Tuple:3" ...
std::string value_dump_text(const ModuleGraph& graph, const Value& v);

// The name of an error kind as the dumps print it ("Inference", "NimbrelType" ...).
std::string_view inference_error_name(InferenceErrorKind k);

// What the dump prints after the arrow for one inference: the values' texts joined
// by " | ", or one word for a raised run ("ERR", "RECURSION", "CRASH:...").
std::string dump_values_field(const ModuleGraph& graph, std::span<const Value> values,
                              InferOutcome outcome);

// The same values joined whatever the outcome (the cold probe shows what a raised
// run yielded).
std::string dump_values_joined(const ModuleGraph& graph, std::span<const Value> values);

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
