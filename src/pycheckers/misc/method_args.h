// The method-argument checks of calls: a missing timeout on the web request
// functions that take one, and positional-only parameters passed by keyword.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pycheckers/context/checker_ctx.h"

namespace vexorin {

// The request functions whose calls must pass a timeout, by qualified name.
inline constexpr std::array<std::string_view, 8> TIMEOUT_FUNCTIONS = {
    "requests.api.delete", "requests.api.get",  "requests.api.head", "requests.api.options",
    "requests.api.patch",  "requests.api.post", "requests.api.put",  "requests.api.request",
};

// The names of the named keywords, in call order (`**` arguments have none).
std::vector<std::string> call_keyword_names(const ModuleGraph& graph,
                                            std::span<const GNode> keywords);
// The identifiers of the function's positional-only parameters, in order.
std::vector<std::string> posonly_argument_names(const ModuleGraph& graph, GNode arguments);
// The names of the named keywords that are in `names`, in call order, repeats kept.
std::vector<std::string> positional_only_keyword_names(const ModuleGraph& graph,
                                                       std::span<const GNode> keywords,
                                                       std::span<const std::string> names);

// The walk's hook for every call: W3101, then E3102.
void check_method_args(CheckerCtx& ctx, NodeId n);

} // namespace vexorin
