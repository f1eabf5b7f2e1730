// The basic warnings and naming-convention checker: its emitter and constant helpers,
// and its hooks (names, docstrings, comparisons, statements and literals, constant
// tests, unreachable code, lost exceptions, assignments, function definitions).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pyast/const_value.h"
#include "pycheckers/basic/state.h"
#include "pycheckers/context/checker_ctx.h"
#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

// The identifier of a Name or AssignName node.
std::optional<std::string> name_node_text(const ModuleGraph& graph, ModId m, NodeId n);
// A copy of a Const node's value.
std::optional<ConstValue> const_node_value(const ModuleGraph& graph, ModId m, NodeId n);
// A constant as a message argument: an ordinary str as it is, anything else as its
// Python source text.
std::string const_value_text(const ConstValue& value);
// Python's truth value of a Const node: 0 false, 1 true, 2 not a Const.
std::uint8_t const_truthiness(const ModuleGraph& graph, ModId m, NodeId n);
bool node_is_const(const ModuleGraph& graph, ModId m, NodeId n);
bool node_is_tuple(const ModuleGraph& graph, ModId m, NodeId n);

// W0127 for each name an Assign gives its own value, then W0128 on its targets.
void check_self_assignment(CheckerCtx& ctx, NodeId n);
// W0128 on a For loop's target.
void check_for_target_redeclared(CheckerCtx& ctx, NodeId n);
// W0128 for each name that one tuple target binds more than once.
void check_redeclared_names(CheckerCtx& ctx, std::span<const GNode> targets);

// ---- Name styles ----------------------------------------------------------------------

// Tests a name against the style of its naming kind ("module", "const", "class",
// "function", "method", "attr", "argument", "variable", "class_const",
// "class_attribute", "inlinevar", "typevar", "paramspec", "typevartuple",
// "typealias"): C0104 for a disallowed name, else C0103 unless `skip_invalid_name`,
// then for "typevar" the variance and name argument of its TypeVar call.
void check_name_style(CheckerCtx& ctx, std::string_view kind, std::string_view name, GNode node,
                      bool skip_invalid_name);
bool is_snake_case_name(std::string_view name);
bool is_upper_case_name(std::string_view name);
bool is_pascal_case_name(std::string_view name);
// Groups of ASCII capitals, each followed by ASCII lower-case letters.
bool matches_capitalized_words(std::string_view text);
bool is_valid_typevar_name(std::string_view text, std::string_view suffix);
// The statement (or clause, parameter list, type parameter) that binds a target;
// the root when there is none.
GNode binding_statement_of(const ModuleGraph& graph, GNode node);

// ---- Naming hooks ---------------------------------------------------------------------

// A def decorated with `<something>.setter` or `<something>.deleter`.
bool is_property_setter_or_deleter(const ModuleGraph& graph, GNode fn);
// The node's parent is an AnnAssign annotated with that name (or a subscript of it).
bool is_annotated_with_name(const ModuleGraph& graph, GNode node, std::string_view text);
void check_module_name(CheckerCtx& ctx, NodeId n);
void check_class_names(CheckerCtx& ctx, NodeId n);
void check_function_names(CheckerCtx& ctx, NodeId n);
void check_assign_name_style(CheckerCtx& ctx, NodeId n);

// ---- Docstrings -----------------------------------------------------------------------

// C0112 for a docstring of only white space; when `report_missing`, C0114, C0115 or
// C0116 (by the kind word) for a missing one.
void check_docstring(CheckerCtx& ctx, std::string_view kind_word, NodeId n, bool report_missing);
void check_class_docstring(CheckerCtx& ctx, NodeId n);
void check_function_docstring(CheckerCtx& ctx, NodeId n);

// ---- Comparisons, statements and literals -------------------------------------------

// A node rendered as one line of Python source, for message arguments.
std::string node_text(const ModuleGraph& graph, GNode node);

void check_expression_statement(CheckerCtx& ctx, NodeId n);
void check_basic_comparison(CheckerCtx& ctx, NodeId n);
void check_duplicate_key(CheckerCtx& ctx, NodeId n);
void check_duplicate_value(CheckerCtx& ctx, NodeId n);
void check_useless_else_on_loop(CheckerCtx& ctx, NodeId n);
void check_confusing_with(CheckerCtx& ctx, NodeId n);
void check_assert(CheckerCtx& ctx, NodeId n);
void check_unnecessary_pass(CheckerCtx& ctx, NodeId n);

// ---- Constant tests, unreachable code, lost exceptions -------------------------------

// Every value of calling the callee one call level deeper; Raised(Recursion) at the
// depth limit, and Done for a run its consumer stopped.
InferredValues infer_call_guarded(ModuleGraph& graph, const Value& callee,
                                  std::optional<GNode> caller, const ContextRef& context);
// W0125 (and W0126 before it) for a test of an if statement, a conditional
// expression or a comprehension clause; `holder` is the node that holds the test.
void check_constant_test(CheckerCtx& ctx, GNode holder, GNode test);
void check_if_constant_test(CheckerCtx& ctx, NodeId n);
void check_comprehension_constant_tests(CheckerCtx& ctx, NodeId n);
// W0101 for the statement after a return, break, continue or raise (a lone yield
// after a return is the empty-generator idiom and is passed over).
void check_unreachable(CheckerCtx& ctx, NodeId n);
// W0150 for a return or break that a finally clause holds.
void check_lost_exception(TryStack& stack, CheckerCtx& ctx, NodeId n, std::string_view keyword,
                          bool is_break);

// ---- Function definitions and lambdas -------------------------------------------------

// W0102 once per mutable default, positional defaults first.
void check_dangerous_default(CheckerCtx& ctx, NodeId n);
// W0108 for a lambda that only calls another callable with its own parameters.
void check_unnecessary_lambda(CheckerCtx& ctx, NodeId n);
// W0135 for each `with ... as` item over a yield whose context manager comes from a
// generator that skips its cleanup when closed.
void check_contextmanager_cleanup(CheckerCtx& ctx, NodeId n);
bool variadic_arguments_differ(const ModuleGraph& graph, ModId m, std::span<const NodeId> values,
                               std::string_view name);
std::vector<NodeId> starred_argument_values(const ModuleGraph& graph, ModId m,
                                            std::span<const NodeId> args);
std::vector<NodeId> filter_vararg_arguments(const ModuleGraph& graph, ModId m,
                                            std::span<const NodeId> args,
                                            std::optional<std::string_view> vararg);

} // namespace vexorin
