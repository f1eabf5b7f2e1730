// The text of printf-style formatting, `template % args`, over constant arguments,
// as CPython 3.12 gives it for the conversions d i u o x X f F c r s and "%%".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "pyast/const_value.h"

namespace vexorin {

// The right operand of `%`: one constant, a tuple of constants, or a dict of
// constants (in insertion order, keys unique by Python equality).
struct PercentSingle {
    ConstValue value;
};
struct PercentTuple {
    std::vector<ConstValue> items;
};
struct PercentMapping {
    std::vector<std::pair<ConstValue, ConstValue>> entries;
};
using PercentArgs = std::variant<PercentSingle, PercentTuple, PercentMapping>;

// The formatted text; nothing wherever CPython raises, for the conversions and
// arguments not modelled (e, g, a, "*", nested keys, bytes under %s, ...), and past
// kMaxConstTextBytes.
std::optional<std::string> percent_format_text(std::string_view tmpl, const PercentArgs& args);

// The digits of |value| in base 8, 10 or 16, after "-" for a negative value, else "+"
// under `plus`, else " " under `space`.
std::string format_int_with_sign(std::int64_t value, bool plus, bool space, int base, bool upper);

} // namespace vexorin
