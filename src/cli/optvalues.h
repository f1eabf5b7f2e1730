// Small shared rules for option values: list-valued configuration keys,
// yes/no values, and the usage error for a bad yes/no value.
#pragma once

#include <optional>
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

// The last element of options[key] read by parse_yn; nothing when it is missing,
// not a string or invalid.
std::optional<bool> config_yn_option(const nlohmann::ordered_json& options, std::string_view key);

// A command-line list value: split at every ',', trimmed of Unicode white space,
// empty pieces dropped.
std::vector<std::string> split_csv_option(std::string_view text);

// An optional sign, then ASCII digits; the value must fit a signed 64-bit integer.
std::optional<long long> parse_jobs_value(std::string_view text);

// A decimal float with optional sign, fraction and exponent, or inf/infinity/nan in
// any case; no surrounding spaces.
std::optional<double> parse_float_value(std::string_view text);

// The two lines of a command-line usage error: the usage line, then the error.
std::string usage_error_lines(std::string_view error);

// Writes the two usage lines for a bad yes/no value to standard error.
void usage_error(std::string_view argument);
// The same two lines, as text.
std::string usage_error_text(std::string_view argument);

} // namespace vexorin
