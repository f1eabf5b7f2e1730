// Whether a node stands under a guard that changes what a checker may report there:
// mutually exclusive branches, an exception handler or contextlib.suppress, an
// import fallback, a TYPE_CHECKING test, a Python version test, type parameters, an
// annotation, a parameter default.  Pure queries; three of them infer through the
// checker cache.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pycheckers/context/checker_ctx.h"
#include "pyinfer/core/fxhash.h"

namespace vexorin {

class ModuleGraph;

// Only the nearest common ancestor decides: the two arms of an if statement, two
// handlers of a try statement, or a try body or else block and a handler.
bool are_exclusive_branches(const ModuleGraph& graph, GNode a, GNode b);
// As the try rules of `are_exclusive_branches`, where a body and a handler count only
// when the handler catches one of the names (a bare except catches them all).
bool in_try_body_and_handler(const ModuleGraph& graph, GNode a, GNode b,
                             const std::vector<std::string>& names);

// A bare except clause, or one whose type expression holds a Name of the names.
bool handler_catches_any(const ModuleGraph& graph, GNode handler,
                         const std::vector<std::string>& names);
// As above, but a bare except clause does not count.
bool handler_catches_name(const ModuleGraph& graph, GNode handler, std::string_view name);
// The nearest strict ancestor that is a Try (not a TryStar) or an ExceptHandler.
std::optional<GNode> enclosing_try_or_handler(const ModuleGraph& graph, GNode node);

bool is_exception_handled(ModuleGraph& graph, CheckerCache& cache, GNode node,
                          std::string_view name);
bool is_import_error_guarded(const ModuleGraph& graph, GNode node);
bool under_type_checking_test(ModuleGraph& graph, CheckerCache& cache, GNode node);
bool is_python_version_check(const ModuleGraph& graph, GNode node);
bool inside_type_params(const ModuleGraph& graph, GNode node);
bool is_annotation_node(const ModuleGraph& graph, GNode node);
// Whether the node is a Name inside a default value of the function's parameters
// (the node's own scope when no function is given).
bool in_parameter_defaults(const ModuleGraph& graph, GNode node,
                           std::optional<GNode> function = std::nullopt);

} // namespace vexorin
