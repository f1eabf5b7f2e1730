// Single-thread shared ownership: `Rc<T>` and `Weak<T>` over one allocation that
// holds the two counts, a serial number and the value.
//
// The counts are plain integers: an engine and everything it shares stay on one
// thread.  The serial is the identity of the allocation.  Tables that key on "this
// shared record" key on the serial, never on the address: a freed address is soon
// reused, and results would then depend on the allocator's history.  Serials come
// from a per-thread counter that never repeats, so within one engine they are unique.
//
// A handle is one pointer.  Copying, moving and comparing handles works while `T` is
// still incomplete; only creating a value, reaching it and dropping the last strong
// handle need the full type.
//
// A type made and dropped by the hundred thousand can take its allocations from a
// `BlockPool` (`make_rc_in`).  Such a value holds a handle to its pool and gives it
// up through `take_block_pool()` as its last strong handle goes; its block then goes
// back to the pool instead of the allocator.  Pooled types have no weak handles.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace vexorin {

template <class T> class Rc;

// Blocks of one size kept for reuse, each handed out again last in, first out.
// Shared by its owner and by every value made in it, so it outlives the last of them.
class BlockPool {
  public:
    explicit BlockPool(std::size_t block_size) : size_(block_size) {}
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;
    ~BlockPool() {
        while (free_) {
            Free* next = free_->next;
            ::operator delete(static_cast<void*>(free_), size_);
            free_ = next;
        }
    }

    std::size_t block_size() const { return size_; }
    void* take() {
        if (!free_)
            return ::operator new(size_);
        Free* f = free_;
        free_ = f->next;
        return f;
    }
    void give_back(void* block) { free_ = ::new (block) Free{free_}; }

  private:
    struct Free {
        Free* next;
    };
    std::size_t size_;
    Free* free_ = nullptr;
};

namespace rc_detail {

template <class T>
concept Pooled = requires(T& v) {
    { v.take_block_pool() } -> std::same_as<Rc<BlockPool>>;
};

struct Header {
    std::uint32_t strong;
    std::uint32_t weak; // weak handles, plus one held by all strong handles together
    std::uint64_t serial;
};

// The next serial of this thread (the first is 1; none is ever given twice).
inline std::uint64_t next_serial() {
    thread_local std::uint64_t counter = 0;
    return ++counter;
}

template <class T> struct Block {
    Header header;
    alignas(T) unsigned char storage[sizeof(T)];
    T* value() { return std::launder(reinterpret_cast<T*>(storage)); }
};

template <class T> void drop_weak(Header* h) {
    if (--h->weak == 0)
        delete reinterpret_cast<Block<T>*>(h);
}

template <class T> void drop_strong(Header* h) {
    if (--h->strong != 0)
        return;
    Block<T>* b = reinterpret_cast<Block<T>*>(h);
    if constexpr (Pooled<T>) {
        auto pool = b->value()->take_block_pool(); // read before the value goes
        b->value()->~T();
        if (pool) {
            pool->give_back(b);
            return;
        }
    } else {
        b->value()->~T();
    }
    drop_weak<T>(h);
}

} // namespace rc_detail

template <class T> class Weak;

template <class T> class Rc {
  public:
    Rc() = default;
    Rc(const Rc& o) : h_(o.h_) {
        if (h_)
            ++h_->strong;
    }
    Rc(Rc&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    Rc& operator=(Rc o) noexcept {
        std::swap(h_, o.h_);
        return *this;
    }
    ~Rc() {
        if (h_)
            rc_detail::drop_strong<T>(h_);
    }

    template <class... A> static Rc make(A&&... args) {
        auto* b = new rc_detail::Block<T>;
        b->header = {1, 1, rc_detail::next_serial()};
        try {
            ::new (static_cast<void*>(b->storage)) T(std::forward<A>(args)...);
        } catch (...) {
            delete b;
            throw;
        }
        Rc r;
        r.h_ = &b->header;
        return r;
    }

    // A value in a block of `pool`, which must be made for `T` (see `make_block_pool`).
    // The value is to hold a handle to `pool` for `take_block_pool`.
    template <class... A> static Rc make_in(BlockPool& pool, A&&... args) {
        static_assert(rc_detail::Pooled<T>);
        void* mem = pool.take();
        auto* b = ::new (mem) rc_detail::Block<T>;
        b->header = {1, 1, rc_detail::next_serial()};
        try {
            ::new (static_cast<void*>(b->storage)) T(std::forward<A>(args)...);
        } catch (...) {
            pool.give_back(mem);
            throw;
        }
        Rc r;
        r.h_ = &b->header;
        return r;
    }

    explicit operator bool() const { return h_ != nullptr; }
    T* get() const { return h_ ? block()->value() : nullptr; }
    T& operator*() const { return *block()->value(); }
    T* operator->() const { return block()->value(); }

    // The allocation's identity; 0 for an empty handle.
    std::uint64_t serial() const { return h_ ? h_->serial : 0; }
    std::uint32_t strong_count() const { return h_ ? h_->strong : 0; }
    std::uint32_t weak_count() const { return h_ ? h_->weak - 1 : 0; }
    bool same(const Rc& o) const { return h_ == o.h_; }
    void reset() { Rc().swap(*this); }
    void swap(Rc& o) noexcept { std::swap(h_, o.h_); }

  private:
    friend class Weak<T>;
    rc_detail::Block<T>* block() const { return reinterpret_cast<rc_detail::Block<T>*>(h_); }
    rc_detail::Header* h_ = nullptr;
};

template <class T> class Weak {
  public:
    Weak() = default;
    explicit Weak(const Rc<T>& r) : h_(r.h_) {
        static_assert(!rc_detail::Pooled<T>, "a pooled block goes back at its last strong handle");
        if (h_)
            ++h_->weak;
    }
    Weak(const Weak& o) : h_(o.h_) {
        if (h_)
            ++h_->weak;
    }
    Weak(Weak&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    Weak& operator=(Weak o) noexcept {
        std::swap(h_, o.h_);
        return *this;
    }
    ~Weak() {
        if (h_)
            rc_detail::drop_weak<T>(h_);
    }

    // A strong handle while the value lives; an empty one after its last strong
    // handle went.
    Rc<T> upgrade() const {
        Rc<T> r;
        if (h_ && h_->strong > 0) {
            ++h_->strong;
            r.h_ = h_;
        }
        return r;
    }
    bool expired() const { return !h_ || h_->strong == 0; }
    // The serial of the allocation, which stays taken while this handle lives.
    std::uint64_t serial() const { return h_ ? h_->serial : 0; }
    bool refers_to(const Rc<T>& r) const { return h_ && h_ == r.h_; }

  private:
    rc_detail::Header* h_ = nullptr;
};

template <class T, class... A> Rc<T> make_rc(A&&... args) {
    return Rc<T>::make(std::forward<A>(args)...);
}

// A pool of blocks for `Rc<T>` values.
template <class T> Rc<BlockPool> make_block_pool() {
    static_assert(sizeof(rc_detail::Block<T>) >= sizeof(void*));
    return make_rc<BlockPool>(sizeof(rc_detail::Block<T>));
}

template <class T, class... A> Rc<T> make_rc_in(BlockPool& pool, A&&... args) {
    return Rc<T>::make_in(pool, std::forward<A>(args)...);
}

} // namespace vexorin
