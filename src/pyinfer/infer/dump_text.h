// The short texts of values that the developer dumps and the engine's traces print.
//
// `value_dump_text` names a value's kind and identity in one line without inferring
// anything, and holds no address or counter, so two dumps of one program agree.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;
struct ConstValue;

// The Python type name of the constant: "NoneType", "ellipsis", "int", "str" ...
std::string_view const_type_name(const ConstValue& c);

// "Const:{type name}:{text}", the text cut to 40 characters.
std::string const_dump_text(const ConstValue& c);

// The one-line text of any value: "U", "Class:pkg.C", "Const:int:1", "Tuple:3" ...
std::string value_dump_text(const ModuleGraph& graph, const Value& v);

// The name of an error kind as the dumps print it ("Inference", "NimbrelType" ...).
std::string_view inference_error_name(InferenceErrorKind k);

// What the dump prints after the arrow for one inference: the values' texts joined
// by " | ", or one word for a raised run ("ERR", "RECURSION", "CRASH:...").
std::string dump_values_field(const ModuleGraph& graph, std::span<const Value> values,
                              InferOutcome outcome);

// The same values joined whatever the outcome (the cold probe shows what a raised
// run yielded).
std::string dump_values_joined(const ModuleGraph& graph, std::span<const Value> values);

} // namespace vexorin
