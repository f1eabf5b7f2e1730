// The answer of the attribute lookups (classes, modules, the object model): the
// definitions found, in order, or the error kind.
#pragma once

#include <optional>
#include <variant>

#include "pyinfer/base/value.h"
#include "pyinfer/infer/lookup.h"

namespace vexorin {

// A non-empty list of definitions, or an error.
struct AttributeLookup {
    Definitions definitions;
    std::optional<InferenceErrorKind> error;

    bool found() const { return !error; }
    bool is_found() const { return !error; }
    static AttributeLookup fail(InferenceErrorKind k) { return {{}, k}; }
};

// The answer of an attribute rule that collects: the values of its run with the
// run's outcome (Done, or the kind it raised after them), or an error and no values.
using AttributeValues = std::variant<InferredValues, InferenceErrorKind>;

} // namespace vexorin
