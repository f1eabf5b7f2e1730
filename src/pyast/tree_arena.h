// The memory of one tree's child lists and boxed records, handed out in order from a few
// large blocks and given back all at once with the tree: a module holds tens of thousands
// of small lists and records, and a heap block each costs a call and its size class's
// rounding.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace vexorin {

class TreeArena {
  public:
    TreeArena() = default;
    // A copied table holds deep, heap-backed copies of its records: it takes no blocks.
    TreeArena(const TreeArena&) {}
    TreeArena& operator=(const TreeArena&) { return *this; }
    // The blocks never move, so the records in them follow their arena. Assigning swaps:
    // the records the target held stay valid, in the source's keeping, until the source
    // goes too.
    TreeArena(TreeArena&& o) noexcept
        : blocks_(std::exchange(o.blocks_, nullptr)), next_(std::exchange(o.next_, nullptr)),
          end_(std::exchange(o.end_, nullptr)), held_(std::exchange(o.held_, 0)),
          planned_(std::exchange(o.planned_, 0)) {}
    TreeArena& operator=(TreeArena&& o) noexcept {
        swap(o);
        return *this;
    }
    ~TreeArena() {
        while (blocks_) {
            Block* next = blocks_->next;
            ::operator delete(blocks_, blocks_->bytes);
            blocks_ = next;
        }
    }
    void swap(TreeArena& o) noexcept {
        std::swap(blocks_, o.blocks_);
        std::swap(next_, o.next_);
        std::swap(end_, o.end_);
        std::swap(held_, o.held_);
        std::swap(planned_, o.planned_);
    }

    // The size of the first block, for a builder that knows about how much its tree
    // takes: one block that fits leaves no tail behind a second one.
    void plan(std::size_t bytes) { planned_ = bytes; }

    // `bytes` at an alignment of `align` (a power of two, at most the heap's own).
    void* allocate(std::size_t bytes, std::size_t align) {
        auto at = reinterpret_cast<std::uintptr_t>(next_);
        at = (at + align - 1) & ~(std::uintptr_t{align} - 1);
        if (next_ == nullptr || at + bytes > reinterpret_cast<std::uintptr_t>(end_))
            return allocate_in_new_block(bytes, align);
        next_ = reinterpret_cast<std::byte*>(at + bytes);
        return reinterpret_cast<void*>(at);
    }

    // The bytes of the blocks held, their headers included.
    std::size_t held_bytes() const { return held_; }

  private:
    struct Block {
        Block* next;
        std::size_t bytes;
    };
    static constexpr std::size_t kMinBlock = 512;
    static constexpr std::size_t kHeader =
        (sizeof(Block) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);

    void* allocate_in_new_block(std::size_t bytes, std::size_t align) {
        // Each later block adds a thirty-second of what the arena holds: few blocks for a
        // large tree, and a short tail.
        std::size_t size = planned_ ? planned_ + kHeader : std::max(kMinBlock, held_ / 32);
        planned_ = 0;
        size = std::max(size, kHeader + bytes + align);
        auto* block = static_cast<Block*>(::operator new(size));
        block->next = blocks_;
        block->bytes = size;
        blocks_ = block;
        held_ += size;
        next_ = reinterpret_cast<std::byte*>(block) + kHeader;
        end_ = reinterpret_cast<std::byte*>(block) + size;
        return allocate(bytes, align);
    }

    Block* blocks_ = nullptr;
    std::byte* next_ = nullptr;
    std::byte* end_ = nullptr;
    std::size_t held_ = 0;
    std::size_t planned_ = 0;
};

} // namespace vexorin
