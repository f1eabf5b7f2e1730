// The text of `template.format(*args, **kwargs)` over constant arguments, as CPython
// 3.12 gives it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pyast/const_value.h"

namespace vexorin {

struct StrFormatKeyword {
    std::string name;
    ConstValue value;
};

// The formatted text; nothing wherever CPython raises (a lone brace, automatic and
// manual numbering mixed, a missing argument, a bad conversion or spec), for what is
// not modelled (attribute and index fields, nested specs, digits other than ASCII in
// a field index, texts the constants do not give) and past kMaxConstTextBytes.
std::optional<std::string> eval_str_format(std::string_view tmpl,
                                           const std::vector<ConstValue>& positional,
                                           const std::vector<StrFormatKeyword>& keywords);

} // namespace vexorin
