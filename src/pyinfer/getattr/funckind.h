// What kind of function a function node is (plain function, method, class or
// static method), what its decorators infer to, whether they make it a property,
// whether it is abstract or a generator; and the type name of any value, the text
// these tests compare.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;
enum class FunctionKind : std::uint8_t;

// The memoised kind: a snapshot module's own kind first, else computed once.
FunctionKind function_type(ModuleGraph& graph, GNode function);

// The computation; `parent` stands in for the node's parent when given (a partial
// function carries one).
FunctionKind compute_function_type(ModuleGraph& graph, GNode function, std::optional<GNode> parent);

// The calls of class-body assignments `name = f(...)` that rebind the function
// `name` of class `cls` (a class of module `module`), the last in the source first.
std::vector<GNode> class_body_decorator_calls(ModuleGraph& graph, ModId module, GNode cls,
                                              SymId name);

// The kind a decorator value makes by what calling it gives: a class deriving from
// `classmethod` or `staticmethod`, or a function decorated by one by name.
std::optional<FunctionKind> decorator_call_chain_kind(ModuleGraph& graph, const Value& v);

// The qualified name of what the value is (its node, class or function); none for
// `Uninferable` and values without a class.
std::optional<std::string> value_type_name(const ModuleGraph& graph, const Value& v);
// The same name, to be compared in place.
std::optional<QualifiedNameRef> value_type_name_ref(const ModuleGraph& graph, const Value& v);

// The type names of every value of the decorators, then of the class-body
// rebinding calls.  `ctx` may be empty.
std::vector<std::optional<std::string>>
decorator_qualified_names(ModuleGraph& graph, GNode function, const ContextRef& ctx);

bool decorators_make_property(ModuleGraph& graph, GNode function, const ContextRef& ctx);

// `pass_is_abstract`: whether an empty or `pass` body counts; `raise_is_abstract`:
// whether a leading `raise` of anything counts.
bool function_is_abstract(ModuleGraph& graph, GNode function, bool pass_is_abstract,
                          bool raise_is_abstract);

// A `yield` in the body, nested functions and lambdas not entered.
bool function_is_generator(const ModuleGraph& graph, GNode function);

} // namespace vexorin
