// Queries over class bodies, decorators, annotations and names that the tree
// transforms, the dataclass and enum transforms and the library-idiom tips share.
// Three of them ask for the first value of an expression (each under a new
// context); none changes engine state beyond the caches inference fills anyway.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pyinfer/base/state/graph.h"

namespace vexorin {

// The modules whose `dataclass` and `field` functions count.
inline constexpr std::string_view kDataclassModules[] = {"dataclasses", "pydantic.dataclasses",
                                                         "marshmallow_dataclass"};

// A name's defining nodes in one scope's names, when the name is there (a copy:
// nothing is held into the table).
std::optional<std::vector<GNode>> locals_entry(SymId name, const ModuleScopes::View& scope);

// The decorator expressions of a function or class, in source order; empty for
// any other node and for an undecorated one.
std::vector<GNode> node_decorators(const ModuleGraph& graph, ModId m, NodeId n);

// "a.b.c" for a Name or a chain of Attributes over a Name; none for anything else
// (a call, a subscript ... anywhere in the chain).  Nothing is inferred.
std::optional<std::string> dotted_name_of_node(const ModuleGraph& graph, ModId m, NodeId n);

// The callee of a Call; none for any other node.
std::optional<GNode> call_func_node(const ModuleGraph& graph, ModId m, NodeId n);

// Whether a decorator (the callee of a decorator call) is the dataclass decorator:
// by the function it infers to, or by its spelling when it infers to nothing.
bool is_dataclass_decorator(ModuleGraph& graph, ModId m, NodeId n);

// Whether the expression is a `field()` call of a dataclass module that is the
// value of an annotated assignment in the body of a dataclass.
bool is_dataclass_field_call(ModuleGraph& graph, ModId m, NodeId n);

// Whether the annotation's first value is `InitVar` or an instance of it.
bool is_initvar_annotation(ModuleGraph& graph, ModId m, NodeId n);

} // namespace vexorin
