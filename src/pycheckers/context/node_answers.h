// A memo of yes-or-no answers by node, never emptied: asked for nearly every function
// and class a worker meets, so it holds one entry for each of them to the end of the
// run.  Open-addressed (a lookup is one probe run) in slots of twelve bytes, the node
// and its answer, at most half full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "pyinfer/core/fxhash.h"

namespace vexorin {

class NodeAnswers {
  public:
    std::optional<bool> find(GNode node) const {
        if (slots_.empty())
            return std::nullopt;
        const Slot& s = slots_[slot_of(node)];
        return s.state == kFree ? std::nullopt : std::optional<bool>(s.state == kYes);
    }

    // Sets the node's answer, replacing one it had.
    void set(GNode node, bool answer) {
        if ((size_ + 1) * 2 > slots_.size())
            grow();
        Slot& s = slots_[slot_of(node)];
        if (s.state == kFree) {
            s.node = node;
            ++size_;
        }
        s.state = answer ? kYes : kNo;
    }

    std::size_t size() const { return size_; }

  private:
    static constexpr std::uint32_t kFree = 0, kNo = 1, kYes = 2;
    struct Slot {
        GNode node;
        std::uint32_t state = kFree;
    };

    // The slot that holds the node, or the free slot where it goes.
    std::size_t slot_of(GNode node) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = FxHash{}(node)&mask;; i = (i + 1) & mask)
            if (slots_[i].state == kFree || slots_[i].node == node)
                return i;
    }

    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 8 : old.size() * 2, Slot{});
        for (const Slot& s : old)
            if (s.state != kFree)
                slots_[slot_of(s.node)] = s;
    }

    std::vector<Slot> slots_;
    std::size_t size_ = 0;
};

} // namespace vexorin
