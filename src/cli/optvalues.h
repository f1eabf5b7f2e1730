// Small shared rules for option values: list-valued configuration keys,
// yes/no values, and the usage error for a bad yes/no value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vexorin {

enum class YesNo { Yes, No, Invalid };

// The comma-separated pieces of every string element of options[key].
std::vector<std::string> config_list_option(const nlohmann::ordered_json& options,
                                            std::string_view key);

YesNo parse_yn(std::string_view text);

// Writes the two usage lines for a bad yes/no value to standard error.
void usage_error(std::string_view argument);
// The same two lines, as text.
std::string usage_error_text(std::string_view argument);

} // namespace vexorin
