// `StampLru<K, V>`: a bounded cache that evicts the entry whose latest use began
// earliest.  Uses are stamped by a clock the caller owns and ticks (the engine's
// clocks count accesses, and a cache miss may run nested lookups through the same
// cache before its own insertion).
//
// Stamps live in a min-heap that may hold stale stamps (a hit or a replacement
// leaves the old one behind); the stamp map tells live from stale.  The heap is
// rebuilt from the live stamps when a push finds it holding 8 × max(cap, 64), which
// bounds its size without changing which entry is evicted.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pyinfer/graph/fxhash.h"

namespace vexorin {

template <class K, class V, class Hash = FxHash> class StampLru {
  public:
    explicit StampLru(std::uint64_t cap)
        : cap_(cap), rebuild_bound_(8 * std::max<std::uint64_t>(cap, 64)) {}

    // On a hit: restamps the entry with `stamp` and gives a copy of its value.
    std::optional<V> hit(const K& key, std::uint64_t stamp) {
        auto it = entries_.find(key);
        if (it == entries_.end())
            return std::nullopt;
        stamp_keys_.erase(it->second.second);
        it->second.second = stamp;
        std::optional<V> out(it->second.first);
        record_stamp(stamp, key);
        return out;
    }

    // Enters the value with the stamp of the miss that computed it: first evicts the
    // least recent live entry when the cache holds `cap` entries or more, then
    // replaces an entry of the same key that appeared meanwhile (its stamp goes).
    void insert(const K& key, V value, std::uint64_t stamp) {
        if (entries_.size() >= cap_)
            evict_one();
        auto [it, fresh] = entries_.try_emplace(key, std::move(value), stamp);
        if (!fresh) {
            stamp_keys_.erase(it->second.second);
            it->second = {std::move(value), stamp};
        }
        record_stamp(stamp, key);
    }

    std::size_t size() const { return entries_.size(); }
    std::uint64_t cap() const { return cap_; }
    std::size_t heap_size() const { return heap_.size(); }
    std::optional<std::uint64_t> stamp_of(const K& key) const {
        auto it = entries_.find(key);
        return it == entries_.end() ? std::nullopt : std::optional(it->second.second);
    }
    const V* peek(const K& key) const {
        auto it = entries_.find(key);
        return it == entries_.end() ? nullptr : &it->second.first;
    }

  private:
    void record_stamp(std::uint64_t stamp, const K& key) {
        stamp_keys_.insert_or_assign(stamp, key);
        const bool rebuild = heap_.size() >= rebuild_bound_;
        heap_.push_back(stamp);
        std::push_heap(heap_.begin(), heap_.end(), std::greater<>());
        if (rebuild) {
            heap_.clear();
            for (const auto& [s, k] : stamp_keys_)
                heap_.push_back(s);
            std::make_heap(heap_.begin(), heap_.end(), std::greater<>());
        }
    }

    void evict_one() {
        while (!heap_.empty()) {
            std::pop_heap(heap_.begin(), heap_.end(), std::greater<>());
            std::uint64_t s = heap_.back();
            heap_.pop_back();
            auto it = stamp_keys_.find(s);
            if (it == stamp_keys_.end())
                continue;
            entries_.erase(it->second);
            stamp_keys_.erase(it);
            return;
        }
    }

    std::uint64_t cap_;
    std::uint64_t rebuild_bound_;
    std::unordered_map<K, std::pair<V, std::uint64_t>, Hash> entries_;
    std::unordered_map<std::uint64_t, K, Hash> stamp_keys_;
    std::vector<std::uint64_t> heap_; // min-heap of stamps, live and stale
};

} // namespace vexorin
