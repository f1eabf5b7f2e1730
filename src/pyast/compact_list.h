// A list of small plain records held by one pointer: a vector takes three words in the
// record that holds it and a tree holds hundreds of thousands of lists, most of them
// short or empty.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "pyast/tree_arena.h"

namespace vexorin {

// The length and the records share one heap block; an empty list holds none. Copies are
// deep. Growing reallocates to the exact length: the lists are built once, from a known
// count, and seldom edited. A tree builder draws its lists from the tree's arena instead:
// such a block is marked in its length word and never freed on its own, so a list moved
// out must not outlive the arena (a copy is always heap-backed).
template <class T> class CompactList {
    static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= alignof(std::uint32_t),
                  "records are copied as bytes after a 4-byte length");

  public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    CompactList() = default;
    CompactList(std::initializer_list<T> items) { copy_from(items.begin(), items.size()); }
    CompactList(std::span<const T> items) { copy_from(items.data(), items.size()); }
    CompactList(const std::vector<T>& items) { copy_from(items.data(), items.size()); }
    template <class It, class = std::enable_if_t<!std::is_integral_v<It>>>
    CompactList(It first, It last) {
        std::vector<T> items(first, last);
        copy_from(items.data(), items.size());
    }
    CompactList(const CompactList& o) { copy_from(o.data(), o.size()); }
    CompactList(CompactList&& o) noexcept : block_(std::exchange(o.block_, nullptr)) {}
    CompactList& operator=(const CompactList& o) {
        if (this != &o)
            CompactList(o).swap(*this);
        return *this;
    }
    CompactList& operator=(CompactList&& o) noexcept {
        CompactList(std::move(o)).swap(*this);
        return *this;
    }
    ~CompactList() { release(block_); }

    // A list of `n` default records, to be filled in place.
    static CompactList of_size(std::size_t n) { return filled(allocate(n), n); }
    // The same in the arena's memory.
    static CompactList of_size(std::size_t n, TreeArena& arena) {
        return filled(allocate(n, arena), n);
    }
    // A copy of `items` in the arena's memory.
    static CompactList in_arena(std::span<const T> items, TreeArena& arena) {
        CompactList out;
        out.block_ = allocate(items.size(), arena);
        if (out.block_)
            copy_items(out.data(), items.data(), items.size());
        return out;
    }
    // Whether the records live in an arena.
    bool pooled() const { return block_ && (*block_ & kPooled) != 0; }

    std::size_t size() const { return block_ ? *block_ & kLengthMask : 0; }
    bool empty() const { return block_ == nullptr; }
    T* data() { return block_ ? items(block_) : nullptr; }
    const T* data() const { return block_ ? items(block_) : nullptr; }
    T* begin() { return data(); }
    T* end() { return data() + size(); }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size(); }
    std::reverse_iterator<const T*> rbegin() const { return std::reverse_iterator(end()); }
    std::reverse_iterator<const T*> rend() const { return std::reverse_iterator(begin()); }
    T& operator[](std::size_t i) { return data()[i]; }
    const T& operator[](std::size_t i) const { return data()[i]; }
    const T& at(std::size_t i) const {
        if (i >= size())
            throw std::out_of_range("CompactList::at");
        return data()[i];
    }
    T& front() { return data()[0]; }
    const T& front() const { return data()[0]; }
    T& back() { return data()[size() - 1]; }
    const T& back() const { return data()[size() - 1]; }

    operator std::span<const T>() const { return {data(), size()}; }
    // A copy as a vector, for code that goes on to edit it.
    operator std::vector<T>() const { return std::vector<T>(begin(), end()); }

    void assign(std::size_t n, const T& v) {
        CompactList filled = of_size(n);
        std::fill(filled.begin(), filled.end(), v);
        swap(filled);
    }
    void clear() {
        release(block_);
        block_ = nullptr;
    }
    void push_back(const T& v) { insert(end(), v); }
    T* insert(const T* pos, const T& v) {
        const std::size_t at = static_cast<std::size_t>(pos - begin()), n = size();
        std::uint32_t* grown = allocate(n + 1);
        T* out = items(grown);
        copy_items(out, data(), at);
        out[at] = v;
        copy_items(out + at + 1, data() + at, n - at);
        release(block_);
        block_ = grown;
        return out + at;
    }
    T* erase(const T* pos) { return erase(pos, pos + 1); }
    T* erase(const T* first, const T* last) {
        const std::size_t at = static_cast<std::size_t>(first - begin());
        const std::size_t gone = static_cast<std::size_t>(last - first), n = size();
        if (gone == 0)
            return begin() + at;
        std::uint32_t* kept = allocate(n - gone);
        if (kept) {
            copy_items(items(kept), data(), at);
            copy_items(items(kept) + at, data() + at + gone, n - at - gone);
        }
        release(block_);
        block_ = kept;
        return begin() + at;
    }
    void swap(CompactList& o) noexcept { std::swap(block_, o.block_); }

    bool operator==(const CompactList& o) const {
        return size() == o.size() && std::equal(begin(), end(), o.begin());
    }

  private:
    std::uint32_t* block_ = nullptr;

    static constexpr std::size_t kHeader = sizeof(std::uint32_t);
    // The length word's top bit marks a block from an arena.
    static constexpr std::uint32_t kPooled = 0x80000000u;
    static constexpr std::uint32_t kLengthMask = ~kPooled;
    static T* items(std::uint32_t* block) {
        return reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(block) + kHeader);
    }
    static const T* items(const std::uint32_t* block) {
        return reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(block) + kHeader);
    }
    static void copy_items(T* to, const T* from, std::size_t n) {
        if (n)
            std::memcpy(static_cast<void*>(to), from, n * sizeof(T));
    }
    static std::uint32_t* allocate(std::size_t n) {
        if (n == 0)
            return nullptr;
        void* raw = ::operator new(kHeader + n * sizeof(T));
        auto* block = static_cast<std::uint32_t*>(raw);
        *block = static_cast<std::uint32_t>(n);
        return block;
    }
    static std::uint32_t* allocate(std::size_t n, TreeArena& arena) {
        if (n == 0)
            return nullptr;
        auto* block = static_cast<std::uint32_t*>(
            arena.allocate(kHeader + n * sizeof(T), alignof(std::uint32_t)));
        *block = static_cast<std::uint32_t>(n) | kPooled;
        return block;
    }
    static CompactList filled(std::uint32_t* block, std::size_t n) {
        CompactList out;
        out.block_ = block;
        if (block)
            std::uninitialized_value_construct_n(out.data(), n);
        return out;
    }
    static void release(std::uint32_t* block) {
        if (block && (*block & kPooled) == 0)
            ::operator delete(block, kHeader + *block * sizeof(T));
    }
    void copy_from(const T* from, std::size_t n) {
        block_ = allocate(n);
        if (block_)
            copy_items(items(block_), from, n);
    }
};

} // namespace vexorin
