// Attribute lookups and the inference of attributes on an inferred owner.  Module
// attributes: the extender's names, the module's top-level names, the module
// object's special attributes, and a package's submodules, imported on demand.
#pragma once

#include <optional>
#include <vector>

#include "platform/small_vec.h"
#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"
#include "pyinfer/getattr/attribute_lookup.h"
#include "pyinfer/infer/lookup.h"

namespace vexorin {

class ModuleGraph;

// With `submodules_only`, only a package's submodule answers (a package importing
// from itself).
AttributeLookup module_getattr(ModuleGraph& graph, ModId module, SymId name, bool submodules_only);

// The same answer into a list of the caller's, for a caller that infers the
// definitions and drops them: a module binds most names once or twice, so they
// stand inline.  Gives the error, `out` then left empty.
using ModuleDefinitions = SmallVec<Definition, 2>;
std::optional<InferenceErrorKind> module_definitions(ModuleGraph& graph, ModId module, SymId name,
                                                     bool submodules_only, ModuleDefinitions& out);

// Hands each value of attribute `name` of `owner` to `consumer`; `ctx` may be empty.
// The owner's kind decides who answers: a module's names, a class's or an
// instance's attributes, the object model of functions, slices and properties.
InferOutcome infer_value_attribute(ModuleGraph& graph, const Value& owner, SymId name,
                                   const ContextRef& ctx, ValueConsumer consumer);

// Whether a value of the module's attribute `name`, asked with no context and
// taken to the last value, is Uninferable.  A kept answer (one that a repeated
// question replays from stored results alone) is read without handing its values
// on, so a name bound n times costs n questions, not n squared values.
bool module_attribute_has_uninferable(ModuleGraph& graph, GNode module, SymId name);

// Sends a collected answer on: its values, then its outcome; an error form raises
// without a value.  A Stop ends it (Stopped).
InferOutcome forward_inferred_values(AttributeValues result, ValueConsumer consumer);

// The values of node 1 of a synthetic module under `ctx` itself (or a new one).
InferredValues infer_synthetic_function_values(ModuleGraph& graph, const ContextRef& ctx,
                                               ModId module);

// An instance of the class with a new instance id: an ExceptionInstance when the
// class's resolution order holds `BaseException` or `Exception`.
Value instance_of_class(ModuleGraph& graph, GNode cls);

// The module's namespace as a dict: each top-level name that has a definition,
// valued by a reference to its first definition, in binding order.
Value module_dict_value(const ModuleGraph& graph, ModId module);

} // namespace vexorin
