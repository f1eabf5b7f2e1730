// dict.fromkeys over constant keys, and the per-character and per-byte steps that
// turn a str or bytes constant into the constants iterating it gives.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

// A position in a UTF-8 text, moved on one character at a time.
struct CharCursor {
    std::string_view text;
    std::size_t pos = 0;
};

// The next character as a one-character str constant, or none at the end.
std::optional<Value> next_char_constant(CharCursor& cursor);
ValueList text_char_values(std::string_view utf8);
ValueList bytes_int_values(std::string_view bytes);

InferredValues empty_dict_result();

std::optional<InferredValues> brain_dict_fromkeys(ModuleGraph& graph, GNode call,
                                                  const ContextRef& ctx);

} // namespace vexorin
