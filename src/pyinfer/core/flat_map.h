// `FlatMap<K, V>`: an open-addressing hash map for the engine's small hot tables
// (bounded caches, per-walk node sets).  Entries live in one array probed linearly
// from the key's hash, so a lookup touches one run of adjacent slots instead of a
// bucket list of separately allocated nodes; erasing shifts the run back, so no
// tombstones build up in a cache that evicts all the time.
//
// Any insertion or erasure may move entries: pointers from `find` and `try_emplace`
// stay valid only until the next change.  Iteration order is the slot order, which
// depends on the hash; use it only where order does not matter.
//
// `DenseMap<K, V>`: for a table that only grows and is then emptied whole, again and
// again (the inference result cache).  Entries sit densely in insertion order; a
// small open-addressing index of (hash, position) pairs finds them.
// Emptying touches only the live entries and their index slots, so it costs what
// the table holds, not what it once held.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "pyinfer/core/fxhash.h"

namespace vexorin {

template <class K, class V, class Hash = FxHash, class Eq = std::equal_to<K>> class FlatMap {
  public:
    struct Entry {
        K key;
        V value;
    };

    FlatMap() = default;
    // Room for `n` entries before the first growth.
    explicit FlatMap(std::size_t n) { reserve(n); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    V* find(const K& key) {
        const std::size_t at = locate(key, hash_of(key));
        return at == kNone ? nullptr : &slots_[at].entry->value;
    }
    const V* find(const K& key) const { return const_cast<FlatMap*>(this)->find(key); }
    bool contains(const K& key) const { return find(key) != nullptr; }

    // Inserts (key, V(args...)) when the key is absent; the arguments are left
    // untouched when it is present.  Gives the entry's value and whether it is new.
    template <class... A> std::pair<V*, bool> try_emplace(const K& key, A&&... args) {
        const std::uint64_t h = hash_of(key);
        if (const std::size_t at = locate(key, h); at != kNone)
            return {&slots_[at].entry->value, false};
        if ((size_ + 1) * 2 > slots_.size())
            grow();
        std::size_t i = h & mask();
        while (slots_[i].entry)
            i = (i + 1) & mask();
        slots_[i].hash = h;
        slots_[i].entry.emplace(Entry{key, V(std::forward<A>(args)...)});
        ++size_;
        return {&slots_[i].entry->value, true};
    }

    // Removes the key's entry; false when there was none.
    bool erase(const K& key) {
        std::size_t hole = locate(key, hash_of(key));
        if (hole == kNone)
            return false;
        // Backward shift: pull each later entry of the run into the hole unless the
        // hole lies before its home slot (it would then be unreachable from there).
        for (std::size_t j = (hole + 1) & mask(); slots_[j].entry; j = (j + 1) & mask()) {
            const std::size_t home = slots_[j].hash & mask();
            const std::size_t from_home = (j - home) & mask();
            const std::size_t from_hole = (j - hole) & mask();
            if (from_home < from_hole)
                continue;
            slots_[hole] = std::move(slots_[j]);
            hole = j;
        }
        slots_[hole].entry.reset();
        --size_;
        return true;
    }

    void clear() {
        for (Slot& s : slots_)
            s.entry.reset();
        size_ = 0;
    }

    // Calls f(key, value) for every entry, in slot order.
    template <class F> void for_each(F&& f) const {
        for (const Slot& s : slots_)
            if (s.entry)
                f(s.entry->key, s.entry->value);
    }

    void reserve(std::size_t n) {
        const std::size_t want = std::bit_ceil(std::max<std::size_t>(2 * n, 8));
        if (want > slots_.size())
            rehash(want);
    }

  private:
    static constexpr std::size_t kNone = ~std::size_t{0};

    struct Slot {
        std::uint64_t hash = 0;
        std::optional<Entry> entry;
    };

    std::size_t mask() const { return slots_.size() - 1; }
    static std::uint64_t hash_of(const K& key) { return static_cast<std::uint64_t>(Hash{}(key)); }

    std::size_t locate(const K& key, std::uint64_t h) const {
        if (slots_.empty())
            return kNone;
        for (std::size_t i = h & mask();; i = (i + 1) & mask()) {
            const Slot& s = slots_[i];
            if (!s.entry)
                return kNone;
            if (s.hash == h && Eq{}(s.entry->key, key))
                return i;
        }
    }

    void grow() { rehash(slots_.empty() ? 8 : slots_.size() * 2); }

    void rehash(std::size_t count) {
        std::vector<Slot> old = std::move(slots_);
        slots_ = std::vector<Slot>(count);
        for (Slot& s : old) {
            if (!s.entry)
                continue;
            std::size_t i = s.hash & mask();
            while (slots_[i].entry)
                i = (i + 1) & mask();
            slots_[i] = std::move(s);
        }
    }

    std::vector<Slot> slots_;
    std::size_t size_ = 0;
};

template <class K, class V, class Hash = FxHash, class Eq = std::equal_to<K>> class DenseMap {
  public:
    DenseMap() = default;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Slots of the index (kept by `clear`).
    std::size_t bucket_count() const { return slots_.size(); }

    V* find(const K& key) {
        const std::size_t at = locate(key, hash_of(key));
        return at == kNone ? nullptr : &entry(slots_[at].entry).value;
    }
    const V* find(const K& key) const { return const_cast<DenseMap*>(this)->find(key); }
    bool contains(const K& key) const { return find(key) != nullptr; }

    // Sets the key's value, replacing the one it had.
    void insert_or_assign(K key, V value) {
        const std::uint32_t h = hash_of(key);
        if (const std::size_t at = locate(key, h); at != kNone) {
            entry(slots_[at].entry).value = std::move(value);
            return;
        }
        insert_new(std::move(key), std::move(value), h);
    }

    // The key's value, and whether it was missing and so set to `value` now; a value
    // the key had stays.
    std::pair<V*, bool> try_emplace(K key, V value) {
        const std::uint32_t h = hash_of(key);
        if (const std::size_t at = locate(key, h); at != kNone)
            return {&entry(slots_[at].entry).value, false};
        insert_new(std::move(key), std::move(value), h);
        return {&entry(static_cast<std::uint32_t>(size_ - 1)).value, true};
    }

    // Keeps the index; the entries' chunks go back to the allocator, as the other
    // tables can use that memory until this one fills again.
    void clear() {
        for (const std::vector<Entry>& chunk : chunks_)
            for (const Entry& e : chunk)
                slots_[e.slot].entry = kEmpty;
        chunks_.clear();
        size_ = 0;
    }

  private:
    void insert_new(K key, V value, std::uint32_t h) {
        if ((size_ + 1) * 2 > slots_.size())
            rehash(slots_.empty() ? 16 : slots_.size() * 2);
        const std::size_t i = free_slot(h);
        if (size_ == chunks_.size() * kChunk) {
            chunks_.emplace_back();
            chunks_.back().reserve(kChunk);
        }
        chunks_[size_ / kChunk].push_back(
            {std::move(key), std::move(value), static_cast<std::uint32_t>(i)});
        slots_[i] = {h, static_cast<std::uint32_t>(size_)};
        ++size_;
    }

    static constexpr std::size_t kNone = ~std::size_t{0};
    static constexpr std::uint32_t kEmpty = ~std::uint32_t{0};
    // Entries are kept in fixed chunks, so growth never moves them and never holds
    // an old and a new copy of the whole array at once.
    static constexpr std::size_t kChunk = 1024;

    struct Entry {
        K key;
        V value;
        std::uint32_t slot; // where the index points at this entry
    };
    // The index never outgrows 32 bits, so the hash's low half both places a slot
    // and screens the keys compared there.
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t entry = kEmpty;
    };

    Entry& entry(std::uint32_t at) { return chunks_[at / kChunk][at % kChunk]; }
    const Entry& entry(std::uint32_t at) const { return chunks_[at / kChunk][at % kChunk]; }
    std::size_t mask() const { return slots_.size() - 1; }
    static std::uint32_t hash_of(const K& key) { return static_cast<std::uint32_t>(Hash{}(key)); }

    std::size_t locate(const K& key, std::uint32_t h) const {
        if (slots_.empty())
            return kNone;
        for (std::size_t i = h & mask();; i = (i + 1) & mask()) {
            const Slot& s = slots_[i];
            if (s.entry == kEmpty)
                return kNone;
            if (s.hash == h && Eq{}(entry(s.entry).key, key))
                return i;
        }
    }

    std::size_t free_slot(std::uint32_t h) const {
        std::size_t i = h & mask();
        while (slots_[i].entry != kEmpty)
            i = (i + 1) & mask();
        return i;
    }

    void rehash(std::size_t count) {
        std::vector<Slot> old = std::move(slots_);
        slots_ = std::vector<Slot>(count);
        for (const Slot& s : old) {
            if (s.entry == kEmpty)
                continue;
            const std::size_t i = free_slot(s.hash);
            slots_[i] = s;
            entry(s.entry).slot = static_cast<std::uint32_t>(i);
        }
    }

    std::vector<Slot> slots_;
    std::vector<std::vector<Entry>> chunks_;
    std::size_t size_ = 0;
};

} // namespace vexorin
