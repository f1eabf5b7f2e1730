// Tables by node that the checkers keep to the end of the run: a memo of yes-or-no
// answers (asked for nearly every function and class a worker meets) and counts by
// function.  Open-addressed (a lookup is one probe run) in slots of eight bytes, the
// node alone, at most three quarters full; the values sit apart, in the slots' order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "pyinfer/core/fxhash.h"

namespace vexorin {

// The slots of the nodes; `Store` holds a value per slot:
//   void reset(std::size_t slots)   every slot's value default, for `slots` slots
//   void move(Store& from, std::size_t from_slot, std::size_t to_slot)
template <class Store> class NodeSlots {
  public:
    // The node's slot, if it has one.
    std::optional<std::size_t> find(GNode node) const {
        if (keys_.empty())
            return std::nullopt;
        const std::size_t i = slot_of(node);
        return keys_[i] == kFree ? std::nullopt : std::optional<std::size_t>(i);
    }

    // The node's slot, made (with the default value) if it had none; any slot may
    // move when one is made.
    std::size_t find_or_add(GNode node) {
        if ((size_ + 1) * kLoadDenominator > keys_.size() * kLoadNumerator)
            grow();
        const std::size_t i = slot_of(node);
        if (keys_[i] == kFree) {
            keys_[i] = key_of(node);
            ++size_;
        }
        return i;
    }

    std::size_t size() const { return size_; }
    Store& values() { return values_; }
    const Store& values() const { return values_; }

  private:
    // A free slot holds the key of the last node of a module with 2^32 nodes, which no
    // module has.
    static constexpr std::uint64_t kFree = ~std::uint64_t{0};
    static constexpr std::size_t kLoadNumerator = 3, kLoadDenominator = 4;
    static constexpr std::size_t kFirstSlots = 8;

    static std::uint64_t key_of(GNode node) { return (std::uint64_t{node.m} << 32) | node.n; }
    static GNode node_of(std::uint64_t key) {
        return {static_cast<ModId>(key >> 32), static_cast<NodeId>(key)};
    }

    // The slot that holds the node, or the free slot where it goes.
    std::size_t slot_of(GNode node) const {
        const std::uint64_t key = key_of(node);
        const std::size_t mask = keys_.size() - 1;
        for (std::size_t i = FxHash{}(node)&mask;; i = (i + 1) & mask)
            if (keys_[i] == kFree || keys_[i] == key)
                return i;
    }

    void grow() {
        std::vector<std::uint64_t> old_keys = std::move(keys_);
        Store old_values = std::move(values_);
        const std::size_t slots = old_keys.empty() ? kFirstSlots : old_keys.size() * 2;
        keys_.assign(slots, kFree);
        values_.reset(slots);
        for (std::size_t j = 0; j < old_keys.size(); ++j) {
            if (old_keys[j] == kFree)
                continue;
            const std::size_t i = slot_of(node_of(old_keys[j]));
            keys_[i] = old_keys[j];
            values_.move(old_values, j, i);
        }
    }

    std::vector<std::uint64_t> keys_;
    Store values_;
    std::size_t size_ = 0;
};

// A bit per slot.
class SlotBits {
  public:
    bool get(std::size_t i) const { return (words_[i / kWordBits] >> (i % kWordBits)) & 1u; }
    void put(std::size_t i, bool bit) {
        const std::uint64_t mask = std::uint64_t{1} << (i % kWordBits);
        std::uint64_t& word = words_[i / kWordBits];
        word = bit ? word | mask : word & ~mask;
    }
    void reset(std::size_t slots) { words_.assign((slots + kWordBits - 1) / kWordBits, 0); }
    void move(const SlotBits& from, std::size_t from_slot, std::size_t to_slot) {
        put(to_slot, from.get(from_slot));
    }

  private:
    static constexpr std::size_t kWordBits = 64;
    std::vector<std::uint64_t> words_;
};

// A number per slot.
class SlotCounts {
  public:
    std::int64_t& at(std::size_t i) { return counts_[i]; }
    std::int64_t at(std::size_t i) const { return counts_[i]; }
    void reset(std::size_t slots) { counts_.assign(slots, 0); }
    void move(const SlotCounts& from, std::size_t from_slot, std::size_t to_slot) {
        counts_[to_slot] = from.counts_[from_slot];
    }

  private:
    std::vector<std::int64_t> counts_;
};

// A yes-or-no answer by node, never emptied.
class NodeAnswers {
  public:
    std::optional<bool> find(GNode node) const {
        const std::optional<std::size_t> slot = slots_.find(node);
        return slot ? std::optional<bool>(slots_.values().get(*slot)) : std::nullopt;
    }
    // Sets the node's answer, replacing one it had.
    void set(GNode node, bool answer) {
        const std::size_t slot = slots_.find_or_add(node);
        slots_.values().put(slot, answer);
    }
    std::size_t size() const { return slots_.size(); }

  private:
    NodeSlots<SlotBits> slots_;
};

// A count by node, never emptied; a node never added counts 0.
class NodeCounts {
  public:
    std::optional<std::int64_t> find(GNode node) const {
        const std::optional<std::size_t> slot = slots_.find(node);
        return slot ? std::optional<std::int64_t>(slots_.values().at(*slot)) : std::nullopt;
    }
    void add(GNode node, std::int64_t amount) {
        const std::size_t slot = slots_.find_or_add(node);
        slots_.values().at(slot) += amount;
    }
    std::size_t size() const { return slots_.size(); }

  private:
    NodeSlots<SlotCounts> slots_;
};

} // namespace vexorin
