// The engine's hash of small keys (a multiply-rotate hash over 64-bit words) and the
// node address `GNode`.
//
// Hash maps are for lookups only: where a table is ever iterated for output, it is
// an insertion-ordered map (tsl::ordered_map), so no output depends on this hash.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vexorin {

using ModId = std::uint32_t;  // a module's index in the engine's module table
using NodeId = std::uint32_t; // a node's index in its module's arena

// The address of a tree node within one engine.
struct GNode {
    ModId m = 0;
    NodeId n = 0;
    friend bool operator==(GNode, GNode) = default;
};

// The node as trace lines print it: "GNode { m: ModId(3), n: NodeId(17) }".
std::string gnode_trace_text(GNode g);

class FxHasher {
  public:
    static constexpr std::uint64_t kMultiplier = 0xf1357aea2e62a9c5ULL;
    void add(std::uint64_t word) { h_ = (h_ + word) * kMultiplier; }
    void add_bytes(std::string_view bytes) {
        const std::size_t whole = bytes.size() & ~std::size_t{7};
        add_words(bytes.substr(0, whole));
        add_end(bytes.substr(whole), bytes.size());
    }
    // add_bytes of a text fed in pieces: its whole 8-byte words, in as many calls as
    // it takes, then the rest of it and its size.
    void add_words(std::string_view whole_words) {
        for (std::size_t i = 0; i < whole_words.size(); i += 8) {
            std::uint64_t w;
            std::memcpy(&w, whole_words.data() + i, 8);
            add(w);
        }
    }
    void add_end(std::string_view rest, std::size_t size) {
        std::uint64_t tail = 0;
        std::memcpy(&tail, rest.data(), rest.size());
        add(tail);
        add(size);
    }
    std::uint64_t finish() const { return (h_ << 26) | (h_ >> 38); }

  private:
    std::uint64_t h_ = 0;
};

// Feeds one key part; overloads for the key shapes the engine uses.
inline void fx_feed(FxHasher& h, GNode g) {
    h.add(g.m);
    h.add(g.n);
}
template <class T>
requires std::is_integral_v<T> || std::is_enum_v<T>
void fx_feed(FxHasher& h, T v) {
    h.add(static_cast<std::uint64_t>(v));
}
inline void fx_feed(FxHasher& h, std::string_view s) {
    h.add_bytes(s);
}
template <class T> void fx_feed(FxHasher& h, const std::optional<T>& v) {
    h.add(v.has_value());
    if (v)
        fx_feed(h, *v);
}
template <class A, class B> void fx_feed(FxHasher& h, const std::pair<A, B>& p) {
    fx_feed(h, p.first);
    fx_feed(h, p.second);
}
template <class... T> void fx_feed(FxHasher& h, const std::tuple<T...>& t) {
    std::apply([&](const auto&... part) { (fx_feed(h, part), ...); }, t);
}

// The hash functor of engine maps.
struct FxHash {
    using is_transparent = void;
    template <class K> std::size_t operator()(const K& key) const {
        FxHasher h;
        fx_feed(h, key);
        return static_cast<std::size_t>(h.finish());
    }
};

} // namespace vexorin

template <> struct std::hash<vexorin::GNode> {
    std::size_t operator()(vexorin::GNode g) const { return vexorin::FxHash{}(g); }
};
