// Abstract classes for the checkers: typing protocols, classes that count as
// abstract, nodes inside a class that is abstract or named like one, the abstract
// methods a class leaves without a concrete override, and whether a method is
// written as abstract.
#pragma once

#include <optional>
#include <string>

#include <tsl/ordered_map.h>

#include "pycheckers/context/checker_ctx.h"
#include "pyinfer/core/fxhash.h"

namespace vexorin {

class ModuleGraph;

// Method name -> its abstract function, in the order the names were first met.
using AbstractMethods = tsl::ordered_map<std::string, GNode>;

// typing.Protocol itself, or a class with a base that infers to it.
bool class_is_typing_protocol(ModuleGraph& graph, GNode cls);
// A typing protocol, a class written with metaclass ABCMeta, a class with an ABC
// ancestor, or a class with an abstract function of its own.  Memoised.
bool class_counts_as_abstract(CheckerCache& cache, ModuleGraph& graph, GNode cls);
// The node, or a class around it, is a class that counts as abstract or whose
// lower-cased name ends in "mixin" or "base" or starts with "abstract" or "base".
bool inside_abstract_class(CheckerCache& cache, ModuleGraph& graph, GNode node);
// The abstract methods of the class's resolution order that no later class
// overrides with something concrete; none when the order cannot be computed.  With
// `decorator_only`, only the abc decorators make a method abstract; otherwise also a
// body that starts by raising NotImplementedError.
std::optional<AbstractMethods> inherited_abstract_methods_left(ModuleGraph& graph,
                                                               CheckerCache& cache, GNode cls,
                                                               bool decorator_only);
// Decorated with abc.abstractmethod or abc.abstractproperty, or a body that is
// empty, starts with `pass`, or starts by raising something that names
// NotImplementedError.
bool is_abstract_method_def(ModuleGraph& graph, GNode function);

} // namespace vexorin
