// The small shared rules that turn option text into values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vexorin {

enum class YesNo { Yes, No, Invalid };

// "y", "yes", "true" / "n", "no", "false", ASCII letters folded; anything else is invalid.
YesNo parse_yn(std::string_view text);

// Prints the two usage-error lines for an invalid y/n value of `argument` (the option
// name is the text before its first '=').  The caller ends the run with exit code 32.
void usage_error(std::string_view argument);

// Splits at every ',', trims Unicode white space, drops empty pieces.
std::vector<std::string> split_csv_option(std::string_view text);

// An optional sign, then ASCII digits; the value must fit a signed 64-bit integer.
std::optional<long long> parse_jobs_value(std::string_view text);

// A decimal float with optional sign, fraction and exponent, or inf/infinity/nan in
// any case; no surrounding spaces.
std::optional<double> parse_float_value(std::string_view text);

// A list-valued configuration key: every string element of options[key] split by the
// rule of split_csv_option, in order; empty when the key is missing or not a list.
std::vector<std::string> config_list_option(const nlohmann::ordered_json& options,
                                            std::string_view key);

// The last element of options[key] read by parse_yn; nothing when it is missing,
// not a string or invalid.
std::optional<bool> config_yn_option(const nlohmann::ordered_json& options, std::string_view key);

} // namespace vexorin
