// The metaclass of a class (declared on it, taken over from a `with_metaclass`
// temporary base, or inherited from an ancestor), whether a class is a metaclass
// itself, and its class type text: "metaclass", "exception" or "class".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"
#include "pyinfer/core/small_set.h"

namespace vexorin {

class ModuleGraph;

// A search meets a few classes at most: they stand inline.
using ClassVisitedSet = SmallIndexSet<GNode, 8>;
using SeenTexts = std::unordered_set<std::string>;

// The first metaclass in the search order: the class's own declaration, then each
// ancestor depth first; `visited` is shared by the whole search.  `ctx` may be
// empty.
std::optional<Value> find_metaclass(ModuleGraph& graph, GNode cls, ClassVisitedSet& visited,
                                    const ContextRef& ctx);

// `find_metaclass` with a new visited set: the usual entry.
std::optional<Value> class_metaclass(ModuleGraph& graph, GNode cls, const ContextRef& ctx);

// The metaclass declared for the class itself (a temporary-class base beats the
// `metaclass` keyword); ancestors are not consulted.
std::optional<Value> metaclass_written_on_class(ModuleGraph& graph, GNode cls,
                                                const ContextRef& ctx);

// The metaclass expression taken over from a temporary base, else the class's own
// `metaclass` keyword.
std::optional<GNode> class_metaclass_node(const ModuleGraph& graph, GNode cls);

bool class_is_metaclass(ModuleGraph& graph, GNode cls, SeenTexts& seen);

// One of the three static texts; memoised per class for the engine's life.
std::string_view compute_class_type_text(ModuleGraph& graph, GNode cls, SeenTexts& seen);

// `compute_class_type_text` with a new set of seen names.
std::string_view class_type_text(ModuleGraph& graph, GNode cls);

// Enters a class that a `with_metaclass` call built.
void note_temporary_class(ModuleGraph& graph, GNode cls);

} // namespace vexorin
