// Small questions asked of one value: its truth, the constant it carries, its
// class, whether it can be called, its elements and its dict pairs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

enum class TruthValue : std::uint8_t { False = 0, True = 1, Unknown = 2 };

TruthValue truth_value_of(ModuleGraph& graph, const Value& v, const ContextRef& ctx);

// Whether the instance has the dunder method, and the truth of calling it (unknown
// when it is no callable or its call gives nothing known).  Sets the context's
// call context to an empty call of the method.
struct DunderTruth {
    bool found = false;
    TruthValue truth = TruthValue::Unknown;
};
DunderTruth dunder_truth_value(ModuleGraph& graph, const Value& instance, std::string_view method,
                               const ContextRef& ctx);

// The constant of a Const value or of a NodeRef to a Const node.
std::optional<ConstValue> value_constant(const ModuleGraph& graph, const Value& v);
// The same without a copy; valid while `v` (and its module) lives.
const ConstValue* value_constant_ptr(const ModuleGraph& graph, const Value& v);

GNode builtin_class_of_constant(const ModuleGraph& graph, const ConstValue& c);
std::optional<GNode> class_of_value(const ModuleGraph& graph, const Value& v);
// The class of values that are instances of a builtin or user class.
std::optional<GNode> instance_class_of_value(const ModuleGraph& graph, const Value& v);

bool value_is_callable(ModuleGraph& graph, const Value& v);
// Whether call inference handles the value's kind.
bool is_call_candidate(const ModuleGraph& graph, const Value& v);

std::optional<ValueList> sequence_elements(const ModuleGraph& graph, const Value& v);
std::optional<DictEntries> dict_items_of_value(const ModuleGraph& graph, const Value& v);
// The (key, value) pairs a dict source reads: node references for a literal's
// entries, clones for a dict value's.
DictEntries dict_entry_pairs(const ModuleGraph& graph, const DictSource& source);

std::string prepend_zero(std::string s);
// `count` copies of the code point, in UTF-8.
std::string repeat_char(std::size_t count, char32_t c);

} // namespace vexorin
