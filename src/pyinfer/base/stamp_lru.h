// `StampLru<K, V>`: a bounded cache that evicts the entry whose latest use began
// earliest.  Uses are stamped by a clock the caller owns and ticks (the engine's
// clocks count accesses, and a cache miss may run nested lookups through the same
// cache before its own insertion).  A stamp serves one key only: the use it
// stamps, and the insertion after that use when it missed.
//
// Stamps live in a min-heap of (stamp, key) that may hold stale items (a hit or a
// replacement leaves the old one behind); an item is live while its key's entry
// still carries its stamp.  The heap is rebuilt from the live stamps when a push
// finds it holding 8 × max(cap, 64), which bounds its size without changing which
// entry is evicted.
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
        : cap_(cap), rebuild_bound_(8 * std::max<std::uint64_t>(cap, 64)),
          entries_(static_cast<std::size_t>(std::min<std::uint64_t>(cap, kReservedEntries))) {}

    // On a hit: restamps the entry with `stamp` and gives a copy of its value.
    std::optional<V> hit(const K& key, std::uint64_t stamp) {
        Entry* e = entries_.find(key);
        if (!e)
            return std::nullopt;
        e->stamp = stamp;
        std::optional<V> out(e->value);
        record_stamp(stamp, key);
        return out;
    }

    // Enters the value with the stamp of the miss that computed it: first evicts the
    // least recent live entry when the cache holds `cap` entries or more, then
    // replaces an entry of the same key that appeared meanwhile (its stamp goes).
    void insert(const K& key, V value, std::uint64_t stamp) {
        if (entries_.size() >= cap_)
            evict_one();
        auto [e, fresh] = entries_.try_emplace(key, std::move(value), stamp);
        if (!fresh) {
            e->value = std::move(value);
            e->stamp = stamp;
        }
        record_stamp(stamp, key);
    }

    std::size_t size() const { return entries_.size(); }
    std::uint64_t cap() const { return cap_; }
    std::size_t heap_size() const { return heap_.size(); }
    std::optional<std::uint64_t> stamp_of(const K& key) const {
        const Entry* e = entries_.find(key);
        return e ? std::optional(e->stamp) : std::nullopt;
    }
    const V* peek(const K& key) const {
        const Entry* e = entries_.find(key);
        return e ? &e->value : nullptr;
    }

  private:
    // Tables up to this many entries are sized once, at construction.
    static constexpr std::uint64_t kReservedEntries = 4096;

    struct Entry {
        Entry(V v, std::uint64_t s) : value(std::move(v)), stamp(s) {}
        V value;
        std::uint64_t stamp;
    };
    struct Stamped {
        std::uint64_t stamp;
        K key;
    };
    // Orders the heap by stamp, smallest on top.
    static bool later(const Stamped& a, const Stamped& b) { return a.stamp > b.stamp; }

    void record_stamp(std::uint64_t stamp, const K& key) {
        const bool rebuild = heap_.size() >= rebuild_bound_;
        heap_.push_back(Stamped{stamp, key});
        std::push_heap(heap_.begin(), heap_.end(), later);
        if (rebuild) {
            heap_.clear();
            entries_.for_each([&](const K& k, const Entry& e) {
                heap_.push_back(Stamped{e.stamp, k});
            });
            std::make_heap(heap_.begin(), heap_.end(), later);
        }
    }

    void evict_one() {
        while (!heap_.empty()) {
            std::pop_heap(heap_.begin(), heap_.end(), later);
            const Stamped top = heap_.back();
            heap_.pop_back();
            const Entry* e = entries_.find(top.key);
            if (!e || e->stamp != top.stamp)
                continue;
            entries_.erase(top.key);
            return;
        }
    }

    std::uint64_t cap_;
    std::uint64_t rebuild_bound_;
    FlatMap<K, Entry, Hash> entries_;
    std::vector<Stamped> heap_; // min-heap of stamps, live and stale
};

} // namespace vexorin
