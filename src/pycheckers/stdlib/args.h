// The argument lookups and constant renderings the standard-library checks share:
// an argument found by position or keyword and a constant written out as a message
// argument.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pyast/const_value.h"
#include "pycheckers/common/call_values.h"
#include "pycheckers/context/checker_ctx.h"

namespace vexorin {

// The positional argument at `index`, when the call has that many.
std::optional<GNode> positional_candidate(const CallNodeParts& parts, std::size_t index);

// The positional candidate when present, else the value of the first keyword of
// that name; `**` arguments are skipped.
std::optional<GNode> argument_from_call(const ModuleGraph& graph, std::optional<GNode> positional,
                                        std::span<const GNode> keywords, std::string_view name);
// The value of the first keyword of that name.
std::optional<GNode> keyword_argument_value(const ModuleGraph& graph,
                                            std::span<const GNode> keywords, std::string_view name);

// The name a keyword node is written with; none for a `**` argument.
std::optional<std::string_view> keyword_name(const ModuleGraph& graph, GNode keyword);

// The text of a constant as `str()` and as `repr()` write it in message arguments.
std::string const_value_str_text(const ConstValue& value);
std::string const_value_repr_text(const ConstValue& value);

} // namespace vexorin
