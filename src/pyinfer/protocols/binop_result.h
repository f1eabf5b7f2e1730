// One try of the binary operator protocol once its method is found: constants
// fold, lists and tuples concatenate and repeat themselves, and every other
// receiver calls the method with the bound receiver and operand.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"
#include "pyinfer/protocols/binop.h"
#include "pyinfer/protocols/literal_index.h"

namespace vexorin {

class ModuleGraph;

// A list or tuple result longer than this is not built: the result is a sequence
// of one Uninferable (a repetition such as `[0] * 10**8` would hold gigabytes).
inline constexpr std::size_t kMaxSequenceResultElements = 1000000;

// receiver OP other, or other OP receiver for a reflected method (`b.__rsub__(a)`
// is `a - b`); `bound` carries the receiver as bound value and passes the other
// operand to `method`.  An in-place method (`__iadd__`) folds constants as its plain
// operator but leaves lists and tuples to the plain method.
OperatorAnswer binary_operation_result(ModuleGraph& graph, const Value& receiver, BinOpKind op,
                                       bool in_place, const Value& other, const ContextRef& bound,
                                       const Value& method, bool reflected);

// The kind and elements of a list or tuple literal or of a sequence value; none
// for any other value.
std::optional<std::pair<SequenceKind, std::vector<ValueOrNode>>>
sequence_kind_and_elements(const ModuleGraph& graph, const Value& v);

} // namespace vexorin
