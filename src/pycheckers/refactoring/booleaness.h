// Tests that could read an object's own truth value: a negation that can go (a
// double `not`, a negated comparison with an opposite operator), `len()` tested for
// truth, and comparisons with empty literals, empty strings and zero.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pycheckers/context/checker_ctx.h"

namespace vexorin {

void check_unnecessary_negation(CheckerCtx& ctx, GNode node);
// C1802 for a len() call tested for truth.
void check_len_call_truth(CheckerCtx& ctx, GNode node);
// C1802 for `not len(...)`.
void check_not_len(CheckerCtx& ctx, GNode node);
// C1803 (when asked), C1805 (when asked), then C1804.
void check_compare_booleaness(CheckerCtx& ctx, GNode node, bool empty_literals, bool zero);

// The comparison that `not (a OP b)` can be written with; none for `not in` and
// `is not`, whose negation the check leaves alone.
std::optional<CmpOpKind> negated_compare_operator(CmpOpKind op);
// The names of the value's class and of all its ancestors, in walk order.
std::vector<std::string> class_names_of_value(ModuleGraph& graph, const Value& value);
// Whether the value's class has a `__bool__`; an uninferable value counts as having one.
bool defines_dunder_bool(ModuleGraph& graph, const Value& value);

bool is_zero_number_const(const ModuleGraph& graph, GNode node);
bool is_empty_literal_container(const ModuleGraph& graph, GNode node);
bool is_empty_str_const(const ModuleGraph& graph, GNode node);
// The text that tests `subject` for truth in place of the comparison: "not S" when
// the operator is not a negating one, else S where the comparison is already tested
// for truth and "bool(S)" elsewhere.
std::string truthiness_suggestion(const ModuleGraph& graph, GNode compare, std::string_view subject,
                                  CmpOpKind op, std::initializer_list<CmpOpKind> negating);

} // namespace vexorin
