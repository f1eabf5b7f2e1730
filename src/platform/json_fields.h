// Readers of the members of decoded child-process replies: each gives what the
// member holds when it has the expected type, and nothing otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vexorin {

// The member's text when it is a string.
std::optional<std::string> json_string_member(const nlohmann::ordered_json& obj, const char* key);

// The string elements of the member when it is an array (other elements skipped).
std::vector<std::string> json_string_elements(const nlohmann::ordered_json& obj, const char* key);

// The member's value when it is an integer that fits a signed 64-bit value.
std::optional<std::int64_t> json_int64_member(const nlohmann::ordered_json& obj, const char* key);

// Whether the value is an object whose member is the JSON value true.
bool json_member_is_true(const nlohmann::ordered_json& obj, const char* key);

// One request line for a child: compact JSON, ASCII only (so the child's locale never
// matters), then "\n".  Text that is not valid UTF-8 is replaced, not an error.
std::string json_request_line(const nlohmann::ordered_json& value);

} // namespace vexorin
