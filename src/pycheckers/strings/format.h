// The str.format checks: the template against the call's arguments, and the
// attribute and index steps of its fields against the inferred arguments.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "pycheckers/common/format_parse.h"
#include "pycheckers/context/checker_ctx.h"
#include "pyinfer/getattr/callargs.h"

namespace vexorin {

// A call of `format` bound to a str, bytes or unicode object; `object` is the bound
// object's value.
void check_str_format_call(CheckerCtx& ctx, ModId m, NodeId call, const Value& object);

// W1308 once for each variable name passed twice or more as a positional argument.
void check_duplicate_format_argument(CheckerCtx& ctx, ModId m, NodeId call,
                                     const std::vector<Definition>& positional);

// W1306 and W1307 for the first attribute or index step of each field that cannot
// succeed on its inferred argument.
void check_format_attribute_access(CheckerCtx& ctx, ModId m, NodeId call,
                                   const std::vector<FieldName>& fields,
                                   const CallArguments& arguments);

// One step already taken of a field: (true, attribute name) or (false, index text).
using FormatPathStep = std::pair<bool, std::string>;

// The field as it reads in messages: "0.real", "a[2]", "a['k']".
std::string format_access_path(const std::variant<std::int64_t, std::string>& key,
                               const std::vector<FormatPathStep>& path);

} // namespace vexorin
