/*
 * Stores, copies, compares and late-builds constant text. An object has one of three forms, told
 * apart by size_ and heap.count: bytes in place, one whole block, or a repetition's unit. size_
 * decides which union member is live, so assign() and joined() set it before choosing where the
 * bytes go. build() turns a repetition into a whole block, while copy_out() and the comparisons
 * read one unbuilt.
 */
#include "pyast/const_text.h"

#include <cstring>
#include <utility>

namespace vexorin {

// Overwrites the storage without freeing it, so the object must own no block yet.
void ConstText::assign(const char* text, std::size_t n) {
    size_ = n;
    if (is_inline()) {
        if (n != 0)
            std::memcpy(s_.inline_, text, n);
        return;
    }
    s_.heap.data = new char[n];
    std::memcpy(s_.heap.data, text, n);
    s_.heap.count = 1;
}

void ConstText::release() {
    if (!is_inline())
        delete[] s_.heap.data;
    // Size 0 counts as in place, so a second release frees nothing.
    size_ = 0;
}

ConstText ConstText::repetition(std::string_view unit, std::uint64_t count) {
    const std::uint64_t total = unit.size() * count;
    ConstText out;
    // A zero count or an empty unit gives total 0 and ends here, so an unbuilt repetition never
    // divides by zero.
    if (total < kRepetitionFrom || count == 1) {
        std::string text;
        text.reserve(total);
        for (std::uint64_t k = 0; k < count; ++k)
            text += unit;
        out.assign(text.data(), text.size());
        return out;
    }
    out.size_ = total;
    out.s_.heap.data = new char[unit.size()];
    std::memcpy(out.s_.heap.data, unit.data(), unit.size());
    out.s_.heap.count = count;
    return out;
}

ConstText ConstText::joined(std::string_view first, std::string_view second) {
    ConstText out;
    out.size_ = first.size() + second.size();
    char* at = out.is_inline() ? out.s_.inline_ : (out.s_.heap.data = new char[out.size_]);
    if (!out.is_inline())
        out.s_.heap.count = 1;
    if (!first.empty())
        std::memcpy(at, first.data(), first.size());
    if (!second.empty())
        std::memcpy(at + first.size(), second.data(), second.size());
    return out;
}

ConstText::ConstText(const ConstText& o) {
    if (!o.is_repetition()) {
        const std::string_view text = o.view();
        assign(text.data(), text.size());
        return;
    }
    // Only the unit is copied, so the copy is unbuilt too.
    const std::string_view u = o.unit();
    size_ = o.size_;
    s_.heap.data = new char[u.size()];
    std::memcpy(s_.heap.data, u.data(), u.size());
    s_.heap.count = o.s_.heap.count;
}

// Size 0 left in `o` hands the block over: its destructor then frees nothing.
ConstText::ConstText(ConstText&& o) noexcept : s_(o.s_), size_(std::exchange(o.size_, 0)) {}

ConstText& ConstText::operator=(const ConstText& o) {
    // The copy is complete before the old block goes, so a failed allocation leaves this text
    // intact.
    if (this != &o)
        *this = ConstText(o);
    return *this;
}

ConstText& ConstText::operator=(ConstText&& o) noexcept {
    if (this != &o) {
        release();
        s_ = o.s_;
        size_ = std::exchange(o.size_, 0);
    }
    return *this;
}

std::string_view ConstText::unit() const {
    if (!is_repetition())
        return view();
    return {s_.heap.data, static_cast<std::size_t>(size_ / s_.heap.count)};
}

void ConstText::build() const {
    char* text = new char[size_];
    // The unit is read before its block is freed.
    copy_out(0, text, static_cast<std::size_t>(size_));
    delete[] s_.heap.data;
    s_.heap.data = text;
    s_.heap.count = 1;
}

void ConstText::copy_out(std::uint64_t at, char* out, std::size_t n) const {
    if (!is_repetition()) {
        std::memcpy(out, view().data() + at, n);
        return;
    }
    const std::string_view u = unit();
    // Unit "abc", at 4, n 5: offset 1 gives "bc", then a full "abc".
    std::size_t offset = static_cast<std::size_t>(at % u.size());
    while (n > 0) {
        const std::size_t take = std::min(n, u.size() - offset);
        std::memcpy(out, u.data() + offset, take);
        out += take;
        n -= take;
        offset = 0;
    }
}

bool ConstText::equals(std::string_view b) const {
    if (size_ != b.size())
        return false;
    if (!is_repetition())
        return view() == b;
    std::uint64_t at = 0;
    bool same = true;
    each_chunk([&](std::string_view chunk) {
        same = same && chunk == b.substr(static_cast<std::size_t>(at), chunk.size());
        at += chunk.size();
    });
    return same;
}

bool operator==(const ConstText& a, const ConstText& b) {
    if (a.size_ != b.size_)
        return false;
    if (!b.is_repetition())
        return a.equals(b.view());
    if (!a.is_repetition())
        return b.equals(a.view());
    // Equal texts may still differ here, as "ab" * 60000 and "abab" * 30000 do, hence the chunk
    // comparison below.
    if (a.s_.heap.count == b.s_.heap.count && a.unit() == b.unit())
        return true;
    std::string other(ConstText::kChunkBytes, '\0');
    std::uint64_t at = 0;
    bool same = true;
    a.each_chunk([&](std::string_view chunk) {
        if (!same)
            return;
        b.copy_out(at, other.data(), chunk.size());
        same = chunk == std::string_view(other.data(), chunk.size());
        at += chunk.size();
    });
    return same;
}

} // namespace vexorin
