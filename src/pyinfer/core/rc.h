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
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace vexorin {

namespace rc_detail {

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
    reinterpret_cast<Block<T>*>(h)->value()->~T();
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

} // namespace vexorin
