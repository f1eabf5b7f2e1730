// Rules over identifier texts that several checkers share: the dummy-name rule and
// the special method names.  Pure tests of the text.
#pragma once

#include <array>
#include <string_view>

namespace vexorin {

// Whether a name follows the dummy-name rule: underscores only; an underscore and
// ASCII letters, digits and underscores ending in a letter or digit; or a name that
// starts with "dummy", "ignored_" or "unused_".
bool is_dummy_variable_name(std::string_view name);

// The method names that are never judged for unused arguments, in table order.
extern const std::array<std::string_view, 111> SPECIAL_METHOD_NAMES;
bool is_special_method_name(std::string_view name);

} // namespace vexorin
