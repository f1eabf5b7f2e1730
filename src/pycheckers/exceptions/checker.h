// The exceptions checker: raise and try statements and operators in except clauses.
// Raised values that are no exceptions, causes and re-raises, handlers that only
// re-raise, come in the wrong order, catch too much, catch twice or catch what is
// no exception, and except clauses whose type is an operation.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "pycheckers/context/checker_ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

extern const std::array<std::string_view, 2> OVERGENERAL_EXCEPTION_NAMES;

// A value of an exception expression and the node it was inferred from: an element
// of a list or tuple display, or the expression itself.
struct ExceptionPart {
    GNode node;
    Value value;
};

// A class, or an instance of one, that derives from the builtins' Exception or
// BaseException (by name and module: a local class named Exception is none).
bool inherits_from_builtin_exception(ModuleGraph& graph, const Value& v);
// None when the expression's inference failed; Uninferable values are left out.
std::optional<std::vector<ExceptionPart>> infer_exception_parts(ModuleGraph& graph,
                                                                CheckerCache& cache, GNode node);
// One of the listed statements themselves is a raise.
bool body_has_raise(const ModuleGraph& graph, std::span<const NodeId> statements, ModId m);
// The values a handler's type stands for; none when it has no single value.
std::optional<std::vector<Value>> handler_exception_values(ModuleGraph& graph, CheckerCache& cache,
                                                           GNode handler);
bool is_tuple_or_uninferable(ModuleGraph& graph, CheckerCache& cache, GNode node);

void report_bad_exception_cause(const ModuleGraph& graph, ModId m, NodeId n, CheckerCtx& ctx);
void report_raising_non_exception(CheckerCtx& ctx, ModId m, NodeId n, GNode cls);
void exceptions_check_raised_class(CheckerCtx& ctx, ModId m, NodeId n, GNode name_node,
                                   std::string_view name);

void exceptions_check_raise(CheckerCtx& ctx, NodeId n);
void exceptions_check_try(CheckerCtx& ctx, NodeId n);
void exceptions_check_binop(CheckerCtx& ctx, NodeId n);
void exceptions_check_compare(CheckerCtx& ctx, NodeId n);

} // namespace vexorin
