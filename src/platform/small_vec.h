// `SmallVec<T, N>`: a vector whose first `N` elements stand inline.  The short-lived
// lists of the parser and the engine (a statement's targets, the classes a walk met,
// a call's arguments) nearly always stay that short, and then cost no allocation.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace vexorin {

template <class T, std::size_t N> class SmallVec {
    static_assert(N > 0);

  public:
    SmallVec() = default;
    SmallVec(std::initializer_list<T> items) {
        for (const T& v : items)
            push_back(v);
    }
    SmallVec(const SmallVec&) = delete;
    SmallVec& operator=(const SmallVec&) = delete;
    // Takes `o`'s elements (moved one by one while they stand inline, else its
    // buffer), leaving `o` empty.
    SmallVec(SmallVec&& o) noexcept(std::is_nothrow_move_constructible_v<T>) { take(o); }
    // Drops the elements held, then takes `o`'s as the move constructor does.
    SmallVec& operator=(SmallVec&& o) noexcept(std::is_nothrow_move_constructible_v<T>) {
        if (this != &o) {
            release();
            take(o);
        }
        return *this;
    }
    ~SmallVec() { release(); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& front() { return data_[0]; }
    const T& front() const { return data_[0]; }
    T& back() { return data_[size_ - 1]; }
    const T& back() const { return data_[size_ - 1]; }

    template <class... A> T& emplace_back(A&&... args) {
        if (size_ == capacity_)
            grow();
        T* at = ::new (static_cast<void*>(data_ + size_)) T(std::forward<A>(args)...);
        ++size_;
        return *at;
    }
    void push_back(T v) { emplace_back(std::move(v)); }
    void pop_back() { std::destroy_at(data_ + --size_); }
    // Removes the element at `at`; the ones after it move down one place.
    void erase(T* at) {
        std::move(at + 1, end(), at);
        pop_back();
    }
    void clear() {
        std::destroy(begin(), end());
        size_ = 0;
    }

  private:
    T* inline_data() { return std::launder(reinterpret_cast<T*>(inline_)); }

    // Empties the vector and gives back its buffer: it then stands inline again.
    void release() {
        clear();
        if (data_ != inline_data())
            ::operator delete (static_cast<void*>(data_), std::align_val_t{alignof(T)});
        data_ = inline_data();
        capacity_ = N;
    }
    // Takes `o`'s elements into this empty, inline vector, leaving `o` empty.
    void take(SmallVec& o) {
        if (o.data_ == o.inline_data()) {
            std::uninitialized_move(o.begin(), o.end(), data_);
            size_ = o.size_;
            o.clear();
            return;
        }
        data_ = std::exchange(o.data_, o.inline_data());
        size_ = std::exchange(o.size_, 0);
        capacity_ = std::exchange(o.capacity_, N);
    }

    void grow() {
        const std::size_t cap = capacity_ * 2;
        T* fresh = static_cast<T*>(::operator new (cap * sizeof(T), std::align_val_t{alignof(T)}));
        std::uninitialized_move(begin(), end(), fresh);
        std::destroy(begin(), end());
        if (data_ != inline_data())
            ::operator delete (static_cast<void*>(data_), std::align_val_t{alignof(T)});
        data_ = fresh;
        capacity_ = cap;
    }

    alignas(T) unsigned char inline_[N * sizeof(T)];
    T* data_ = inline_data();
    std::size_t size_ = 0;
    std::size_t capacity_ = N;
};

} // namespace vexorin
