// `StampLru<K, V>`: a bounded cache that evicts the entry whose latest use began
// earliest.  Uses are stamped by a clock the caller owns and ticks (the engine's
// clocks count accesses, and a cache miss may run nested lookups through the same
// cache before its own insertion).  A stamp serves one key only: the use it
// stamps, and the insertion after that use when it missed.
//
// The entries stand in a list ordered by stamp, oldest first, so eviction takes the
// head.  A use with a fresh stamp goes to the tail in one step; only an insertion
// made under the stamp of an earlier miss walks back from the tail, past the
// entries used during its nested lookups.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "pyinfer/core/flat_map.h"
#include "pyinfer/core/fxhash.h"

namespace vexorin {

template <class K, class V, class Hash = FxHash> class StampLru {
  public:
    explicit StampLru(std::uint64_t cap)
        : cap_(cap),
          index_(static_cast<std::size_t>(std::min<std::uint64_t>(cap, kReservedEntries))) {
        slots_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(cap, kReservedEntries)));
    }

    // On a hit: restamps the entry with `stamp` and gives a copy of its value.
    std::optional<V> hit(const K& key, std::uint64_t stamp) {
        const std::uint32_t* at = index_.find(key);
        if (!at)
            return std::nullopt;
        const std::uint32_t slot = *at;
        restamp(slot, stamp);
        return slots_[slot].value;
    }

    // Enters the value with the stamp of the miss that computed it: first evicts the
    // least recent entry when the cache holds `cap` entries or more, then replaces an
    // entry of the same key that appeared meanwhile (its stamp goes).
    void insert(const K& key, V value, std::uint64_t stamp) {
        if (index_.size() >= cap_)
            evict_one();
        auto [at, fresh] = index_.try_emplace(key, kNil);
        if (!fresh) {
            const std::uint32_t slot = *at;
            slots_[slot].value = std::move(value);
            restamp(slot, stamp);
            return;
        }
        const std::uint32_t slot = take_slot(key, std::move(value));
        *at = slot;
        slots_[slot].stamp = stamp;
        link_by_stamp(slot);
    }

    std::size_t size() const { return index_.size(); }
    std::uint64_t cap() const { return cap_; }
    // The stamp records kept: one per entry.
    std::size_t stamp_count() const { return index_.size(); }
    std::optional<std::uint64_t> stamp_of(const K& key) const {
        const std::uint32_t* at = index_.find(key);
        return at ? std::optional(slots_[*at].stamp) : std::nullopt;
    }
    const V* peek(const K& key) const {
        const std::uint32_t* at = index_.find(key);
        return at ? &*slots_[*at].value : nullptr;
    }

  private:
    // Tables up to this many entries are sized once, at construction.
    static constexpr std::uint64_t kReservedEntries = 4096;
    static constexpr std::uint32_t kNil = ~std::uint32_t{0};

    // An entry, or a free slot (no value) waiting for the next insertion.
    struct Slot {
        K key;
        std::optional<V> value;
        std::uint64_t stamp = 0;
        std::uint32_t older = kNil;
        std::uint32_t newer = kNil;
    };

    std::uint32_t take_slot(const K& key, V value) {
        if (free_.empty()) {
            slots_.push_back(Slot{key, std::move(value)});
            return static_cast<std::uint32_t>(slots_.size() - 1);
        }
        const std::uint32_t slot = free_.back();
        free_.pop_back();
        slots_[slot].key = key;
        slots_[slot].value.emplace(std::move(value));
        return slot;
    }

    void unlink(std::uint32_t slot) {
        Slot& s = slots_[slot];
        (s.older == kNil ? oldest_ : slots_[s.older].newer) = s.newer;
        (s.newer == kNil ? newest_ : slots_[s.newer].older) = s.older;
        s.older = s.newer = kNil;
    }

    // Places an unlinked slot after the newest entry stamped before it.
    void link_by_stamp(std::uint32_t slot) {
        const std::uint64_t stamp = slots_[slot].stamp;
        std::uint32_t before = newest_;
        while (before != kNil && slots_[before].stamp > stamp)
            before = slots_[before].older;
        const std::uint32_t after = before == kNil ? oldest_ : slots_[before].newer;
        slots_[slot].older = before;
        slots_[slot].newer = after;
        (before == kNil ? oldest_ : slots_[before].newer) = slot;
        (after == kNil ? newest_ : slots_[after].older) = slot;
    }

    void restamp(std::uint32_t slot, std::uint64_t stamp) {
        unlink(slot);
        slots_[slot].stamp = stamp;
        link_by_stamp(slot);
    }

    void evict_one() {
        if (oldest_ == kNil)
            return;
        const std::uint32_t slot = oldest_;
        unlink(slot);
        index_.erase(slots_[slot].key);
        slots_[slot].value.reset();
        free_.push_back(slot);
    }

    std::uint64_t cap_;
    FlatMap<K, std::uint32_t, Hash> index_; // key -> slot
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;
    std::uint32_t oldest_ = kNil;
    std::uint32_t newest_ = kNil;
};

} // namespace vexorin
