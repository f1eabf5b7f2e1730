/*
 * Reproduces CPython's str and tuple hashes and, on top of the str hash, the iteration order of a
 * set of strings. A text is brought into CPython's in-memory layout, hashed with SipHash, and the
 * hash picks the slots it probes in a simulated table. That table grows at the same fill levels as
 * the real one, and reading its slots from first to last gives the order. The probe steps, growth
 * rule and hash adjustments all affect the result, so changing one breaks the match with Python.
 */
#include "pycheckers/common/pyset.h"

#include <bit>
#include <cstring>
#include <optional>
#include <vector>

#include "pyast/unicode.h"

namespace vexorin {
namespace {

// The four running words of SipHash. A new state is needed for each hash, since compress and round
// change it in place.
struct SipState {
    std::uint64_t v0 = 0x736f6d6570736575ULL; // the standard constants xored with a zero key
    std::uint64_t v1 = 0x646f72616e646f6dULL;
    std::uint64_t v2 = 0x6c7967656e657261ULL;
    std::uint64_t v3 = 0x7465646279746573ULL;

    void round() {
        v0 += v1;
        v2 += v3;
        v1 = std::rotl(v1, 13) ^ v0;
        v3 = std::rotl(v3, 16) ^ v2;
        v0 = std::rotl(v0, 32);
        v2 += v1;
        v0 += v3;
        v1 = std::rotl(v1, 17) ^ v2;
        v3 = std::rotl(v3, 21) ^ v0;
        v2 = std::rotl(v2, 32);
    }
    // The word enters v3 before the round and v0 after it. The single round here is the 1 in
    // SipHash-1-3.
    void compress(std::uint64_t m) {
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

// Builds the number from single bytes, so the result does not depend on the host's byte order: 61
// 62 gives 0x6261. `n` may be 0, giving 0, and must not exceed 8, or the shift would reach the
// word's width.
std::uint64_t load_le64(const unsigned char* p, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i)
        v |= std::uint64_t(p[i]) << (8 * i);
    return v;
}

std::uint64_t siphash13_zero_key(const unsigned char* data, std::size_t size) {
    SipState s;
    std::size_t full = size & ~std::size_t{7};
    for (std::size_t at = 0; at < full; at += 8)
        s.compress(load_le64(data + at, 8));
    // The last word is compressed even when no bytes are left over. For 13 bytes, `full` is 8 and
    // this word holds the other 5 plus the length 13 in its top byte; at most 7 bytes remain, so
    // the two cannot overlap.
    s.compress((std::uint64_t(size) << 56) | load_le64(data + full, size - full));
    s.v2 ^= 0xff;
    s.round();
    s.round();
    s.round();
    return (s.v0 ^ s.v1) ^ (s.v2 ^ s.v3);
}

// The code points of the text; a byte that starts no valid sequence stands for itself.
std::vector<char32_t> decode_points(std::string_view text, char32_t& widest) {
    std::vector<char32_t> points;
    points.reserve(text.size());
    // Reset here, so a caller may pass an uninitialised variable.
    widest = 0;
    for (std::size_t at = 0; at < text.size();) {
        unicode::Utf8Char c = unicode::decode_utf8(text, at);
        points.push_back(c.cp);
        widest = std::max(widest, c.cp);
        at += c.len;
    }
    return points;
}

} // namespace

std::int64_t python_str_hash(std::string_view text) {
    if (text.empty())
        return 0;
    std::uint64_t h;
    bool ascii = true;
    for (unsigned char c : text)
        ascii = ascii && c < 0x80;
    // ASCII text has the same bytes in UTF-8 and in the one-byte layout, so it can be hashed in
    // place without decoding.
    if (ascii) {
        h = siphash13_zero_key(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    } else {
        char32_t widest;
        std::vector<char32_t> points = decode_points(text, widest);
        // The widest character sets the width for all: `é` (U+00E9) takes one byte here though two
        // in UTF-8, and `a€` becomes 61 00 AC 20 because U+20AC needs two.
        const std::size_t width = widest < 0x100 ? 1 : widest < 0x10000 ? 2 : 4;
        std::vector<unsigned char> bytes(points.size() * width);
        for (std::size_t i = 0; i < points.size(); ++i)
            for (std::size_t b = 0; b < width; ++b)
                bytes[i * width + b] = static_cast<unsigned char>(points[i] >> (8 * b));
        h = siphash13_zero_key(bytes.data(), bytes.size());
    }
    auto result = static_cast<std::int64_t>(h);
    // CPython keeps -1 as the error result of a hash function, so a real -1 becomes -2.
    return result == -1 ? -2 : result;
}

std::int64_t python_tuple_hash(std::span<const std::int64_t> item_hashes) {
    constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
    constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
    constexpr std::uint64_t kPrime5 = 0x27D4EB2F165667C5ULL;
    std::uint64_t acc = kPrime5;
    for (std::int64_t item : item_hashes) {
        // Multiplying and rotating after each addition makes the position of an item count, so (1,
        // 2) and (2, 1) hash differently.
        acc += static_cast<std::uint64_t>(item) * kPrime2;
        acc = std::rotl(acc, 31);
        acc *= kPrime1;
    }
    acc += std::uint64_t(item_hashes.size()) ^ (kPrime5 ^ 3527539ULL);
    // All bits set would be -1 as a signed number, the reserved error result, so a fixed value
    // replaces it.
    return acc == ~std::uint64_t{0} ? 1546275796 : static_cast<std::int64_t>(acc);
}

} // namespace vexorin

namespace vexorin {
namespace {

constexpr std::size_t kNoEntry = ~std::size_t{0};
// setobject.c's LINEAR_PROBES: the slots tried after the first before perturbing.
constexpr std::size_t kLinearProbes = 9;

// One table slot. Keeping the hash lets a resize place the entry again without hashing its text a
// second time.
struct SetSlot {
    std::size_t index = kNoEntry; // into the caller's texts
    std::int64_t hash = 0;
};

// The next start of the probe sequence, as set_add_entry and set_insert_clean walk it.
std::size_t next_probe(std::size_t i, std::uint64_t& perturb, std::size_t mask) {
    perturb >>= 5;
    // The table size is a power of two, so the mask acts as a modulo. With mask 7, i = 3 and
    // perturb worn down to 0, the next start is 16 & 7 = 0. Once perturb is 0 this step visits
    // every slot in turn, so a search ends as long as one slot is free.
    return (i * 5 + 1 + perturb) & mask;
}

// Puts an entry known to be new at the first free slot of its probe sequence.
void insert_clean(std::vector<SetSlot>& table, SetSlot entry) {
    const std::size_t mask = table.size() - 1;
    std::uint64_t perturb = static_cast<std::uint64_t>(entry.hash);
    std::size_t i = static_cast<std::size_t>(entry.hash) & mask;
    for (;;) {
        // The run of neighbours is taken only if it fits before the end of the table, which also
        // keeps `i + j` in bounds. With mask 31, start 22 looks at slots 22 to 31, while start 23
        // looks at its own slot alone; with 8 slots there is no run at all.
        const std::size_t probes = i + kLinearProbes <= mask ? kLinearProbes : 0;
        for (std::size_t j = 0; j <= probes; ++j) {
            if (table[i + j].index == kNoEntry) {
                table[i + j] = entry;
                return;
            }
        }
        i = next_probe(i, perturb, mask);
    }
}

void resize(std::vector<SetSlot>& table, std::size_t used) {
    const std::size_t minused = used > 50000 ? used * 2 : used * 4;
    std::size_t size = 8;
    // Five members give minused 20, and the size doubles from 8 to 32, the first power of two
    // above it.
    while (size <= minused)
        size <<= 1;
    std::vector<SetSlot> old(size);
    old.swap(table);
    // Entries go back in old slot order, not in the order they were added. This decides who wins a
    // contested slot, and so the final order.
    for (const SetSlot& s : old)
        if (s.index != kNoEntry)
            insert_clean(table, s);
}

template <typename Text> std::vector<std::size_t> set_order(std::span<const Text> texts) {
    std::vector<SetSlot> table(8);
    std::size_t used = 0;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        const std::string_view text = texts[k];
        const std::int64_t h = python_str_hash(text);
        const std::size_t mask = table.size() - 1;
        std::uint64_t perturb = static_cast<std::uint64_t>(h);
        std::size_t i = static_cast<std::size_t>(h) & mask;
        std::optional<std::size_t> free_slot;
        bool duplicate = false;
        while (!free_slot && !duplicate) {
            const std::size_t probes = i + kLinearProbes <= mask ? kLinearProbes : 0;
            for (std::size_t j = 0; j <= probes; ++j) {
                const SetSlot& s = table[i + j];
                if (s.index == kNoEntry) {
                    free_slot = i + j;
                    break;
                }
                // Comparing hashes first avoids most text comparisons. A duplicate leaves the
                // table alone, so the index of the first occurrence stays.
                if (s.hash == h && std::string_view(texts[s.index]) == text) {
                    duplicate = true;
                    break;
                }
            }
            i = next_probe(i, perturb, mask);
        }
        if (duplicate)
            continue;
        table[*free_slot] = SetSlot{k, h};
        ++used;
        // The table grows once it is three fifths full. With mask 7 the fourth member gives 20
        // against 21 and the fifth gives 25, so the fifth triggers the resize. This also keeps
        // free slots available, which the probe loops need in order to end.
        if (used * 5 >= mask * 3)
            resize(table, used);
    }
    std::vector<std::size_t> order;
    order.reserve(used);
    for (const SetSlot& s : table)
        if (s.index != kNoEntry)
            order.push_back(s.index);
    return order;
}

} // namespace

std::vector<std::size_t> python_set_order(std::span<const std::string> texts) {
    return set_order(texts);
}
std::vector<std::size_t> python_set_order(std::span<const std::string_view> texts) {
    return set_order(texts);
}

} // namespace vexorin
