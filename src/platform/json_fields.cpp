/*
 * Reads single members out of decoded JSON without throwing on an unexpected shape: a value that
 * is no object, a missing key and a wrong type all give the same empty answer. The last function
 * goes the other way and serialises a value to a line.
 */
#include "platform/json_fields.h"

#include <limits>

namespace vexorin {

using Json = nlohmann::ordered_json;

std::optional<std::string> json_string_member(const Json& obj, const char* key) {
    if (!obj.is_object())
        return std::nullopt;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

std::vector<std::string> json_string_elements(const Json& obj, const char* key) {
    std::vector<std::string> out;
    if (!obj.is_object())
        return out;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_array())
        return out;
    for (const auto& e : *it) {
        if (e.is_string())
            out.push_back(e.get<std::string>());
    }
    return out;
}

std::optional<std::int64_t> json_int64_member(const Json& obj, const char* key) {
    if (!obj.is_object())
        return std::nullopt;
    auto it = obj.find(key);
    if (it == obj.end())
        return std::nullopt;
    // Must come before the signed test, which the library also answers true for unsigned numbers;
    // 9223372036854775808 would otherwise turn negative instead of giving nullopt.
    if (it->is_number_unsigned()) {
        auto v = it->get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    if (it->is_number_integer())
        return it->get<std::int64_t>();
    return std::nullopt;
}

bool json_member_is_true(const Json& obj, const char* key) {
    if (!obj.is_object())
        return false;
    auto it = obj.find(key);
    return it != obj.end() && it->is_boolean() && it->get<bool>();
}

// Line breaks inside strings are escaped, so the only raw newline is the one that ends the
// request.
std::string json_request_line(const Json& value) {
    return value.dump(-1, ' ', true, Json::error_handler_t::replace) + "\n";
}

} // namespace vexorin
