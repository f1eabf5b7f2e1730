// Class-model queries the checker helpers ask before the engine's own class model is
// in place: function kinds, the type name of a value, attribute lookups on classes,
// metaclasses and abstract functions.  Each answers from the tree alone (and from
// the ancestor walk), leaning to the answers that keep checkers silent.  They go
// once the engine gives these queries.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pyinfer/graph/graph.h"
#include "pyinfer/infer/lookup.h"

namespace vexorin::standin {

// A method when the parent is a class body; a snapshot's recorded kind first.
FunctionKind function_type(const ModuleGraph& graph, GNode function);
// As `function_type`, with `parent` standing for the function's parent.
FunctionKind compute_function_type(const ModuleGraph& graph, GNode function,
                                   std::optional<GNode> parent);

// The qualified name that stands for the value's type: a node's own qualified name,
// a method's or property's function, an instance's class, else the class of the value.
std::optional<std::string> value_type_name(const ModuleGraph& graph, const Value& v);

// The definitions of `name` in the class's own body, else in its ancestors' bodies,
// nearest first; none when none has it.
std::optional<Definitions> class_getattr(ModuleGraph& graph, GNode cls, SymId name);
// The object-model attributes of the value, its class searched as well; none when the
// lookup fails.
std::optional<Definitions> special_attribute_lookup(ModuleGraph& graph, const Value& v, SymId name);

// The metaclass written on the class itself, inferred (its first value).
std::optional<Value> metaclass_written_on_class(ModuleGraph& graph, GNode cls);
// The written metaclass of the class, else of its first ancestor that writes one.
std::optional<Value> find_metaclass(ModuleGraph& graph, GNode cls);

// 1: the class finds the name defined outside builtins; 0: only in builtins or only
// as values; 2: the lookup fails.
int class_attribute_user_defined(ModuleGraph& graph, GNode cls, std::string_view name);

// A decorator whose first value's type name is abc.abstractmethod or
// abc.abstractproperty; else a body that starts by raising (NotImplementedError, or
// anything with `any_raise`); else, with `pass_counts`, a body that starts with pass.
bool function_is_abstract(ModuleGraph& graph, GNode function, bool pass_counts, bool any_raise);

} // namespace vexorin::standin
