// The text of a str or bytes constant (UTF-8 text or raw bytes).  A short text is held
// in place.  A long repetition (`"x" * 10**7`, folded by the engine) is held as its
// unit and count until something reads its text, which then builds it and keeps it:
// its size, comparisons and hashing need no text, and a folded repetition can run to
// a hundred megabytes that nothing ever reads.
//
// Building is a change behind a const interface: a constant with a repetition belongs
// to the engine that folded it, never to a tree that threads share.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vexorin {

class ConstText {
  public:
    // Repetitions whose text would take fewer bytes are built at once.
    static constexpr std::uint64_t kRepetitionFrom = 64 * 1024;

    ConstText() noexcept { size_ = 0; }
    // A text converts as a std::string does (NOLINT: implicit on purpose).
    ConstText(std::string_view text) { assign(text.data(), text.size()); }    // NOLINT
    ConstText(const char* text) : ConstText(std::string_view(text)) {}        // NOLINT
    ConstText(const std::string& text) : ConstText(std::string_view(text)) {} // NOLINT
    // `unit` repeated `count` times; the caller keeps count * unit.size() in range.
    static ConstText repetition(std::string_view unit, std::uint64_t count);
    // The texts one after the other (a repetition among them is read).
    static ConstText joined(std::string_view first, std::string_view second);

    ConstText(const ConstText& o);
    ConstText(ConstText&& o) noexcept;
    ConstText& operator=(const ConstText& o);
    ConstText& operator=(ConstText&& o) noexcept;
    ~ConstText() { release(); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Whether the text is a repetition not built yet.
    bool is_repetition() const { return !is_inline() && s_.heap.count > 1; }
    // A repetition's unit and count; the whole text once, for any other.
    std::string_view unit() const;
    std::uint64_t count() const { return is_repetition() ? s_.heap.count : 1; }

    // The text, built now if it is a repetition.
    std::string_view view() const {
        if (is_inline())
            return {s_.inline_, static_cast<std::size_t>(size_)};
        if (s_.heap.count > 1) [[unlikely]]
            build();
        return {s_.heap.data, static_cast<std::size_t>(size_)};
    }
    operator std::string_view() const { return view(); } // NOLINT: reads as its text
    std::string str() const { return std::string(view()); }
    const char* data() const { return view().data(); }
    char operator[](std::size_t at) const { return view()[at]; }
    const char* begin() const { return data(); }
    const char* end() const { return data() + size_; }
    std::size_t find(char c, std::size_t from = 0) const { return view().find(c, from); }
    std::size_t find(std::string_view s, std::size_t from = 0) const {
        return view().find(s, from);
    }

    // Copies bytes [at, at + n) of the text into `out`, building nothing.
    void copy_out(std::uint64_t at, char* out, std::size_t n) const;
    // Calls `f(chunk)` with the bytes of the text in order, building nothing: every
    // chunk but the last holds a multiple of 8 bytes.
    template <class F> void each_chunk(F&& f) const {
        if (!is_repetition()) {
            f(view());
            return;
        }
        std::string chunk(kChunkBytes, '\0');
        for (std::uint64_t at = 0; at < size_; at += kChunkBytes) {
            const auto n =
                static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, size_ - at));
            copy_out(at, chunk.data(), n);
            f(std::string_view(chunk.data(), n));
        }
    }

    // Calls `words(piece)` with the text's leading whole 8-byte words, in pieces in
    // order, then `tail(rest)` with its last size() % 8 bytes, building nothing: what a
    // hash of the text a word at a time reads.
    template <class Words, class Tail> void each_word_piece(Words&& words, Tail&& tail) const {
        char last[8];
        std::size_t last_size = 0;
        each_chunk([&](std::string_view chunk) {
            const std::size_t whole = chunk.size() & ~std::size_t{7};
            words(chunk.substr(0, whole));
            last_size = chunk.size() - whole;
            if (last_size != 0)
                std::memcpy(last, chunk.data() + whole, last_size);
        });
        tail(std::string_view(last, last_size));
    }

    friend bool operator==(const ConstText& a, const ConstText& b);
    friend bool operator==(const ConstText& a, std::string_view b) { return a.equals(b); }
    friend bool operator==(const ConstText& a, const std::string& b) { return a.equals(b); }
    friend bool operator==(const ConstText& a, const char* b) {
        return a.equals(std::string_view(b));
    }

  private:
    static constexpr std::size_t kInline = 23;
    static constexpr std::size_t kChunkBytes = 64 * 1024;

    bool is_inline() const { return size_ <= kInline; }
    bool equals(std::string_view b) const;
    void assign(const char* text, std::size_t n);
    void release();
    void build() const;

    struct Heap {
        char* data;
        std::uint64_t count; // 1 once built
    };
    // In place up to kInline bytes; else a block of its own, which for a repetition
    // not built holds the unit (size_ / count bytes).
    union Storage {
        char inline_[kInline + 1];
        Heap heap;
    };
    mutable Storage s_;
    std::uint64_t size_;
};

} // namespace vexorin
