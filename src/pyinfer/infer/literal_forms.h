// Dict displays with ** entries merged into dict values, and the plain data form in
// which comparison chains compare inferred values as Python would.
#pragma once

#include <optional>
#include <vector>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

struct DictEntriesOrError {
    std::optional<DictEntries> entries;
    InferenceErrorKind error = InferenceErrorKind::Inference;
};

// The merged entries of a Dict display node (an error for any other node, and when
// an entry does not infer to exactly one usable value).
DictEntriesOrError infer_dict_node(ModuleGraph& graph, ModId m, NodeId n, const ContextRef& ctx);

// Adds the pair; a constant key equal (same kind, same contents) to an earlier one
// replaces that entry in place.
void insert_dict_entry(const ModuleGraph& graph, Value key, Value value, DictEntries& entries);

// A value as plain data: a constant, or a list, tuple, set or dict of such.  A set
// or dict holds each member once, as Python builds it; an unhashable member or key
// leaves the value without a form, as Python would refuse to build it.
struct LiteralForm {
    enum class Kind : std::uint8_t { Const, List, Tuple, Set, Dict };
    Kind kind = Kind::Const;
    ConstValue constant;
    std::vector<LiteralForm> items; // a dict's keys and values alternate
};

std::optional<LiteralForm> literal_form_of_value(const ModuleGraph& graph, const Value& v);

// Python's == between two forms.
bool literal_equals(const LiteralForm& a, const LiteralForm& b);

// Whether Python could hash the form (a constant, or a tuple of such).
bool literal_hashable(const LiteralForm& f);

} // namespace vexorin
