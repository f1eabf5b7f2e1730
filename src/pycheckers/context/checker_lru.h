// The bounded tables of the checker cache: least recently used out, keyed by node.
// Each table keeps its own clock; every lookup, hit or miss, and every insertion
// takes the next tick, so a lookup counts as a use and stamps never tie.
//
// Every use stamps its entry with the newest tick, so the least recently stamped
// entry is always the oldest in a recency list: the entries sit in an arena linked
// from newest to oldest, a use moves its entry to the front and an eviction takes
// the back, with no stale stamps to sift past.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "pyinfer/base/value.h"
#include "pyinfer/core/cell.h"
#include "pyinfer/core/flat_map.h"
#include "pyinfer/core/fxhash.h"
#include "pyinfer/core/rc.h"

namespace vexorin {

template <class V> class CheckerLru {
  public:
    explicit CheckerLru(std::uint64_t capacity) : capacity_(capacity), index_(reserved(capacity)) {
        slots_.reserve(reserved(capacity));
    }

    // A copy of the stored payload, restamped as used; none on a miss.
    std::optional<V> get(GNode key) {
        ++clock_;
        const std::uint32_t* at = index_.find(key);
        if (!at)
            return std::nullopt;
        make_newest(*at);
        return slots_[*at].value;
    }

    // A full table first loses its least recently used entry, even when `key` is
    // present already (its payload is then replaced).
    void insert(GNode key, V payload) {
        ++clock_;
        if (index_.size() >= capacity_ && oldest_ != kNone)
            evict_oldest();
        auto [at, fresh] = index_.try_emplace(key, kNone);
        if (!fresh) {
            slots_[*at].value = std::move(payload);
            make_newest(*at);
            return;
        }
        *at = take_slot(key, std::move(payload));
        link_newest(*at);
    }

    std::size_t size() const { return index_.size(); }
    std::uint64_t capacity() const { return capacity_; }
    std::uint64_t clock() const { return clock_; }
    // The use records held: one per entry, as a use replaces its entry's record.
    std::size_t stamp_count() const { return index_.size(); }
    bool contains(GNode key) const { return index_.contains(key); }

  private:
    static constexpr std::uint32_t kNone = ~std::uint32_t{0};
    // Tables up to this many entries are sized once, at construction.
    static constexpr std::uint64_t kReservedEntries = 4096;
    static std::size_t reserved(std::uint64_t capacity) {
        return static_cast<std::size_t>(std::min(capacity, kReservedEntries));
    }

    struct Slot {
        GNode key;
        V value;
        std::uint32_t newer = kNone; // towards the newest entry; the free list's link
        std::uint32_t older = kNone;
    };

    std::uint32_t take_slot(GNode key, V payload) {
        if (free_ == kNone) {
            slots_.push_back(Slot{key, std::move(payload)});
            return static_cast<std::uint32_t>(slots_.size() - 1);
        }
        const std::uint32_t at = free_;
        free_ = slots_[at].newer;
        slots_[at] = Slot{key, std::move(payload)};
        return at;
    }

    void unlink(std::uint32_t at) {
        Slot& s = slots_[at];
        (s.newer == kNone ? newest_ : slots_[s.newer].older) = s.older;
        (s.older == kNone ? oldest_ : slots_[s.older].newer) = s.newer;
    }

    void link_newest(std::uint32_t at) {
        Slot& s = slots_[at];
        s.newer = kNone;
        s.older = newest_;
        (newest_ == kNone ? oldest_ : slots_[newest_].newer) = at;
        newest_ = at;
    }

    void make_newest(std::uint32_t at) {
        if (at == newest_)
            return;
        unlink(at);
        link_newest(at);
    }

    // The payload goes at once, as an entry dropped from the table would.
    void evict_oldest() {
        const std::uint32_t at = oldest_;
        unlink(at);
        index_.erase(slots_[at].key);
        slots_[at].value = V{};
        slots_[at].newer = free_;
        free_ = at;
    }

    std::uint64_t capacity_;
    std::uint64_t clock_ = 0;
    FlatMap<GNode, std::uint32_t, FxHash> index_; // key -> its slot
    std::vector<Slot> slots_;
    std::uint32_t newest_ = kNone, oldest_ = kNone, free_ = kNone;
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
