// The typing module builds its generic aliases at run time, so read statically its
// aliases are plain calls and its special forms instances of support classes,
// none of them subscriptable.  These tips answer both with small synthetic classes
// that can be subscripted.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

// Type names whose subscripts keep their ordinary value (the alias definitions
// answer for them).
inline constexpr std::array<std::string_view, 41> TYPING_ALIAS_EXCLUDED = {
    "typing.Hashable",
    "typing.Awaitable",
    "typing.Coroutine",
    "typing.AsyncIterable",
    "typing.AsyncIterator",
    "typing.Iterable",
    "typing.Iterator",
    "typing.Reversible",
    "typing.Sized",
    "typing.Container",
    "typing.Collection",
    "typing.Callable",
    "typing.AbstractSet",
    "typing.MutableSet",
    "typing.Mapping",
    "typing.MutableMapping",
    "typing.Sequence",
    "typing.MutableSequence",
    "typing.ByteString",
    "typing.Tuple",
    "typing.List",
    "typing.Deque",
    "typing.Set",
    "typing.FrozenSet",
    "typing.MappingView",
    "typing.KeysView",
    "typing.ItemsView",
    "typing.ValuesView",
    "typing.ContextManager",
    "typing.AsyncContextManager",
    "typing.Dict",
    "typing.DefaultDict",
    "typing.OrderedDict",
    "typing.Counter",
    "typing.ChainMap",
    "typing.Generator",
    "typing.AsyncGenerator",
    "typing.Type",
    "typing.Pattern",
    "typing.Match",
    "typing.NoReturn"};

// The `__class_getitem__` that `inject_class_getitem` binds.
inline constexpr std::string_view CLASS_GETITEM_STUB = "@classmethod\n"
                                                       "def __class_getitem__(cls, item):\n"
                                                       "    return cls\n";

// A one-target alias assignment such as `List = _alias(list, 1)`: a class named
// after the target, based on the class the first argument names.
std::optional<InferredValues> brain_typing_special_alias(ModuleGraph& graph, ModId m, NodeId n,
                                                         const ContextRef& ctx);

// A subscript of a typing construct: a class whose metaclass answers any
// subscript with the class; `Generic` and `Annotated` are made subscriptable.
std::optional<InferredValues> brain_typing_alias(ModuleGraph& graph, ModId m, NodeId n,
                                                 const ContextRef& ctx);

// Gives class (m, n) a `__class_getitem__` classmethod that returns the class.
void inject_class_getitem(ModuleGraph& graph, ModId m, NodeId n);

// The metaclass stub with its class named `name`.
std::string typing_alias_stub_source(std::string_view name);

} // namespace vexorin
