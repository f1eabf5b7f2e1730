// TypeVar and NewType calls, the TypedDict function and subscripts of the builtin
// `type`: each infers to a small synthetic class that the rest of inference can
// subscript and call.
#pragma once

#include <optional>
#include <string_view>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

// The class the TypedDict function stands for; its last line gives `__call__`.
inline constexpr std::string_view TYPEDDICT_STUB = "class TypedDict(dict):\n    pass\ndict\n";
// The builtin `type` as a subscriptable class.
inline constexpr std::string_view TYPE_CLASS_STUB = "class type:\n"
                                                    "    def __class_getitem__(cls, key):\n"
                                                    "        return cls\n";

// `T = TypeVar("T")`: a class named by the string, subscriptable through the
// typing metaclass stub.
std::optional<InferredValues> brain_typevar(ModuleGraph& graph, ModId m, NodeId n,
                                            const ContextRef& ctx);

// The TypedDict function of module m: a class `TypedDict(dict)` of that module
// whose `__call__` is the name `dict`.
std::optional<InferredValues> brain_typeddict(ModuleGraph& graph, ModId m);

// The builtin name `type` under a subscript: a class `type` whose
// `__class_getitem__` answers the class.
std::optional<InferredValues> brain_type_class_getitem(ModuleGraph& graph, ModId m, NodeId n,
                                                       const ContextRef& ctx);

} // namespace vexorin
