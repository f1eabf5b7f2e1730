// Class-model queries the checker helpers ask before the engine's own class model is
// in place, beyond the engine's own stand-ins: the kind of a function seen from a
// given parent, the type name of a value, metaclasses, abstract functions and the
// object-model lookup with its fall-back to the value's class.  Each answers from the
// tree alone (and from the ancestor walk), leaning to the answers that keep checkers
// silent.  They go once the engine gives these queries.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pyinfer/graph/graph.h"
#include "pyinfer/infer/lookup.h"

namespace vexorin::ckstandin {

// The function's kind, with `parent` standing for the function's own parent.
FunctionKind compute_function_type(ModuleGraph& graph, GNode function, std::optional<GNode> parent);

// The qualified name that stands for the value's type: a node's own qualified name,
// a method's or property's function, an instance's class, else the class of the value.
std::optional<std::string> value_type_name(const ModuleGraph& graph, const Value& v);

// The definitions of `name` on the class object; none when there are none.
std::optional<Definitions> class_getattr(ModuleGraph& graph, GNode cls, SymId name);
// The object-model attributes of the value, its class searched as well; none when the
// lookup fails.
std::optional<Definitions> special_attribute_lookup(ModuleGraph& graph, const Value& v, SymId name);

// The metaclass written on the class itself, inferred (its first value).
std::optional<Value> metaclass_written_on_class(ModuleGraph& graph, GNode cls);
// The written metaclass of the class, else of its first ancestor that writes one.
std::optional<Value> find_metaclass(ModuleGraph& graph, GNode cls);

// A decorator whose first value's type name is abc.abstractmethod or
// abc.abstractproperty; else a body that starts by raising (NotImplementedError, or
// anything with `any_raise`); else, with `pass_counts`, a body that starts with pass.
bool function_is_abstract(ModuleGraph& graph, GNode function, bool pass_counts, bool any_raise);

} // namespace vexorin::ckstandin
