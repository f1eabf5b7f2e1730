// Queries that the classes checker's hooks share: the constant behind a value,
// decorator tests, property members and the class that holds a method.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pycheckers/context/checker_ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;
struct Signature;

// The constant of a Const value or of a reference to a Const node (a copy).
std::optional<ConstValue> value_const(const ModuleGraph& graph, const Value& v);

// Whether a decorator of the def is written `<anything>.<one of names>`.  Syntax
// only: nothing is inferred.
bool has_decorator_named(const ModuleGraph& graph, GNode function,
                         std::initializer_list<std::string_view> names);

// A `final` decorator imported from typing that inference cannot resolve.
bool has_uninferable_final_decorator(ModuleGraph& graph, CheckerCache& cache, GNode node);

// Whether some definition of the class member behaves as a property.
bool member_is_property(ModuleGraph& graph, CheckerCache& cache, std::string_view name, GNode cls);

// The class whose body holds the method: the nearest frame above the def; none
// when that frame is no class or the def has no parent.
std::optional<GNode> method_class(const ModuleGraph& graph, GNode function);

// Whether the node is a Name reading exactly `text`.
bool is_name_reading(const ModuleGraph& graph, GNode g, std::string_view text);

// The node's name, or the empty text.
std::string node_name_or_empty(const ModuleGraph& graph, GNode node);

// At least two leading underscores, at most one trailing, not only underscores.
bool is_private_member_name(std::string_view name);

// The class's ancestors in resolution order (the class itself left out); when the
// order cannot be computed, every ancestor the recursive walk reports.
std::vector<GNode> method_resolution_ancestors(ModuleGraph& graph, GNode cls);

// The node rendered as Python source with a four-space indent.
std::string graph_node_as_string(const ModuleGraph& graph, GNode node);

// The name of an AssignName parameter node, or the empty text.
std::string parameter_name(const ModuleGraph& graph, GNode param);

} // namespace vexorin
