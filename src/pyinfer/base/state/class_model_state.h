// The class model's memos and maps: function kinds, class-body rebinding calls,
// metaclasses, class types, implicit attributes, slots and the `object` method
// stand-ins.  None of them is wiped.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/slots.h"
#include "pyinfer/base/stamp_lru.h"
#include "pyinfer/base/value.h"
#include "pyinfer/core/cell.h"
#include "pyinfer/core/compact_ordered_map.h"
#include "pyinfer/core/fxhash.h"
#include "pyinfer/core/rc.h"

namespace vexorin {

enum class FunctionKind : std::uint8_t {
    Function = 0,
    Method = 1,
    ClassMethod = 2,
    StaticMethod = 3
};

// The metaclass attribute cache: per (class, name, the caller's context by its
// serial, or none) the values the metaclass step found, no list when it found
// none.  The entry holds the context, as the key names it.
struct MetaCacheKey {
    GNode cls;
    SymId name = 0;
    std::optional<std::uint64_t> context;
    friend bool operator==(const MetaCacheKey&, const MetaCacheKey&) = default;
};
inline void fx_feed(FxHasher& h, const MetaCacheKey& k) {
    fx_feed(h, k.cls);
    fx_feed(h, k.name);
    fx_feed(h, k.context);
}
struct MetaCacheEntry {
    Rc<const ValueList> values;
    Rc<InferenceContext> context;
};
using MetaCache = StampLru<MetaCacheKey, MetaCacheEntry>;

// A class body's rebinding calls (`name = call(name)`), per rebound name, in the
// order a reverse walk of the body meets them.
using RebindingCalls = CompactOrderedMap<SymId, std::vector<GNode>>;

// The module that holds a class's implicit attribute nodes, made on the first ask
// for any of them (node 1 + kind: `__module__`, `__qualname__`, `__annotations__`),
// and the kinds handed out so far, one bit each.
struct ImplicitAttributeNodes {
    ModId module = 0;
    std::uint8_t handed_out = 0;
};

struct ClassModel {
    BorrowCell<std::unordered_map<GNode, FunctionKind, FxHash>> function_kind_memo{
        "function_kind_memo"};
    BorrowCell<std::unordered_map<GNode, Rc<const RebindingCalls>, FxHash>> rebinding_calls{
        "rebinding_calls"};
    BorrowCell<std::unordered_map<GNode, GNode, FxHash>> inherited_metaclass_nodes{
        "inherited_metaclass_nodes"};
    BorrowCell<std::unordered_map<GNode, std::string_view, FxHash>> class_type_memo{
        "class_type_memo"};
    // The synthetic nodes of the implicit class attributes, per class.
    BorrowCell<std::unordered_map<GNode, ImplicitAttributeNodes, FxHash>> implicit_attribute_memo{
        "implicit_attribute_memo"};
    // `object.__new__` and `object.__init__` stand-ins, once built.
    BorrowCell<std::optional<std::pair<GNode, GNode>>> object_method_stub_memo{
        "object_method_stub_memo"};
    // The metaclass cache counts its accesses with this clock; sized at boot.
    std::uint64_t meta_clock = 0;
    std::uint64_t meta_cap = 1024;
    BorrowCell<MetaCache> meta_cache{"meta_cache", std::uint64_t{1024}};
    // The (class, name) pairs whose metaclass step is running: a cycle of
    // metaclasses re-enters one of them and then adds nothing.  As many as steps nest,
    // a handful: a list, which keeps its room between steps.
    BorrowCell<std::vector<std::pair<GNode, SymId>>> meta_in_progress{"meta_in_progress"};
    // The classes the `with_metaclass` idiom made.
    BorrowCell<std::unordered_set<GNode, FxHash>> temporary_classes{"temporary_classes"};
    // The slots of each class asked about so far.
    BorrowCell<std::unordered_map<GNode, ClassSlots, FxHash>> slots_memo{"slots_memo"};
};

} // namespace vexorin
