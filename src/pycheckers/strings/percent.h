// The pieces of the `%` template check: the arguments an operand supplies, the name
// a constant key is shown by, and whether an argument suits a conversion character.
// The hook itself, `strings_check_percent_format`, is declared with the other string
// hooks.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pyast/const_value.h"
#include "pycheckers/context/checker_ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

// One argument the right operand supplies: a node not inferred yet, or a value.
struct PercentArgument {
    std::optional<GNode> node;
    Value value;
};
using PercentArguments = std::vector<PercentArgument>;

// The elements of a list, set or tuple literal (as nodes) or of a sequence or frozenset
// value; none for anything else.
std::optional<PercentArguments> container_elements(const ModuleGraph& graph, const Value& v);

// A constant, or a reference to a literal constant.
bool is_const_value(const ModuleGraph& graph, const Value& v);

// The kind name a "needs a mapping" message shows for the operand.
std::string_view node_kind_display_name(const ModuleGraph& graph, ModId m, NodeId n);

// Python's str() of a dictionary key that is not a str.
std::string const_key_text(const ConstValue& key);

// Whether a value may stand where the template has this conversion character; values
// of unknown type and non-objects pass.
bool arg_matches_format_type(ModuleGraph& graph, const Value& v, char conversion);

} // namespace vexorin
