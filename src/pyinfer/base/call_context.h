// The call site a context carries while a call is inferred: its arguments, its
// keywords, its callee and the call's identity.  The engine makes them through
// `new_call_context` (getattr/calls.h).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pyinfer/base/definition.h"
#include "pyinfer/base/value.h"
#include "pyinfer/core/cell.h"
#include "pyinfer/core/fxhash.h"

namespace vexorin {

// One keyword of a call site: `name` is absent for a `**` unpacking.
struct KeywordArgument {
    std::optional<SymId> name;
    GNode value;
};

// The call being inferred, shared by every clone of the context that carries it.
// Only partial-function calls (arguments) and metaclass `__call__` (callee) change
// it after it is built, and every clone sees the change.
struct CallContext {
    // Positional arguments in source order (a starred argument as its `Starred` node).
    BorrowCell<std::vector<Definition>> args{"call_args"};
    BorrowCell<std::vector<KeywordArgument>> keywords{"call_keywords"};
    // Absent when a rule builds a call site without a callee.
    BorrowCell<std::optional<Value>> callee{"call_callee"};
    // From the engine's call counter: the identity of the call in result-cache keys.
    std::uint64_t call_id = 0;
};

} // namespace vexorin
