/*
 * Tests by spelling alone whether a name counts as a dummy.
 */
#include "pycheckers/variables/checker.h"

#include <algorithm>

#include "pycheckers/variables/scope.h"

namespace vexorin {

bool is_dummy_variable_name(std::string_view name) {
    if (name.empty())
        return false;
    if (name.find_first_not_of('_') == std::string_view::npos)
        return true;
    auto alnum = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    // The last character must be an ASCII letter or digit: `_x1` and `__x` pass here, while `_x_`
    // and `__init__` fall through to the prefixes.
    if (name.size() >= 2 && name[0] == '_' && alnum(name.back()) &&
        std::all_of(name.begin() + 1, name.end(), [&](char c) { return c == '_' || alnum(c); }))
        return true;
    return name.starts_with("dummy") || name.starts_with("ignored_") || name.starts_with("unused_");
}

} // namespace vexorin
