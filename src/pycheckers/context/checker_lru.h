// The bounded tables of the checker cache: least recently used out, keyed by node.
// Each table keeps its own clock; every lookup, hit or miss, and every insertion
// takes the next tick, so a lookup counts as a use and stamps never tie.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "pyinfer/base/stamp_lru.h"
#include "pyinfer/base/value.h"
#include "pyinfer/core/cell.h"
#include "pyinfer/core/fxhash.h"
#include "pyinfer/core/rc.h"

namespace vexorin {

template <class V> class CheckerLru {
  public:
    explicit CheckerLru(std::uint64_t capacity) : lru_(capacity) {}

    // A copy of the stored payload, restamped as used; none on a miss.
    std::optional<V> get(GNode key) { return lru_.hit(key, ++clock_); }

    // A full table first loses its least recently used entry, even when `key` is
    // present already (its payload is then replaced).
    void insert(GNode key, V payload) { lru_.insert(key, std::move(payload), ++clock_); }

    std::size_t size() const { return lru_.size(); }
    std::uint64_t capacity() const { return lru_.cap(); }
    std::uint64_t clock() const { return clock_; }
    std::size_t stamp_count() const { return lru_.stamp_count(); }
    bool contains(GNode key) const { return lru_.peek(key) != nullptr; }

  private:
    StampLru<GNode, V> lru_;
    std::uint64_t clock_ = 0;
};

// Every value a node inferred to, shared between the table and its askers, and
// whether the inference raised (the list is then empty).
struct AllValues {
    Rc<const ValueList> values;
    bool error = false;
};

template <class V> using CheckerTable = BorrowCell<CheckerLru<V>>;

// One lookup, the table borrowed for it alone.
template <class V> std::optional<V> value_cache_get(CheckerTable<V>& table, GNode key) {
    return table.write()->get(key);
}
template <class V> void value_cache_insert(CheckerTable<V>& table, GNode key, V payload) {
    table.write()->insert(key, std::move(payload));
}

} // namespace vexorin
