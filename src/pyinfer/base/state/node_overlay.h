// Node overlays: tables keyed by graph nodes that hold entries for a few nodes but
// are asked about nearly every node the engine touches (a node's parent, its bound
// value).  A bit per node of each module answers "not there" without touching the
// hash table, whose buckets would otherwise miss the cache on every climb.
//
// The bit only ever goes from 0 to 1: a set bit means "maybe there", so erasing
// an entry (which the overlays never do today) would stay correct.  Iteration, where
// a caller wants it, is the wrapped table's own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pyinfer/core/fxhash.h"

namespace vexorin {

// One word per module: while a module's marked nodes all lie below 63 (nearly every
// module an overlay touches is a small synthetic one) the word holds their bits;
// after that it names a row of the module's own.  Modules no overlay touches cost
// the word alone.
class NodeBits {
  public:
    bool clear(ModId m) const { return m >= words_.size() || words_[m] == 0; } // m has no mark
    bool maybe(GNode g) const {
        if (g.m >= words_.size())
            return false;
        const std::uint64_t word = words_[g.m];
        if ((word & kRowFlag) == 0)
            return g.n < kWordBits && ((word >> g.n) & 1) != 0;
        const std::vector<bool>& row = rows_[word & ~kRowFlag];
        return g.n < row.size() && row[g.n];
    }
    void mark(GNode g) {
        if (g.m >= words_.size())
            words_.resize(g.m + 1);
        std::uint64_t& word = words_[g.m];
        if ((word & kRowFlag) == 0) {
            if (g.n < kWordBits) {
                word |= std::uint64_t{1} << g.n;
                return;
            }
            word = spill(word, g.n);
        }
        std::vector<bool>& row = rows_[word & ~kRowFlag];
        if (g.n >= row.size())
            row.resize(std::max<std::size_t>(g.n + 1, row.size() * 2));
        row[g.n] = true;
    }

  private:
    static constexpr std::uint64_t kRowFlag = std::uint64_t{1} << 63;
    static constexpr std::uint32_t kWordBits = 63;

    // Moves a word's bits into a new row with room for node `n`; gives the word
    // that names the row.
    std::uint64_t spill(std::uint64_t bits, NodeId n) {
        std::vector<bool> row(std::max<std::size_t>(std::size_t{n} + 1, 2 * kWordBits));
        for (std::uint32_t i = 0; i < kWordBits; ++i)
            row[i] = ((bits >> i) & 1) != 0;
        rows_.push_back(std::move(row));
        return kRowFlag | (rows_.size() - 1);
    }

    std::vector<std::uint64_t> words_;
    std::vector<std::vector<bool>> rows_;
};

template <class V> class NodeOverlayMap {
  public:
    using Map = std::unordered_map<GNode, V, FxHash>;
    using iterator = typename Map::iterator;
    using const_iterator = typename Map::const_iterator;

    bool empty() const { return map_.empty(); }
    std::size_t size() const { return map_.size(); }
    iterator begin() { return map_.begin(); }
    iterator end() { return map_.end(); }
    const_iterator begin() const { return map_.begin(); }
    const_iterator end() const { return map_.end(); }

    // From the bits alone: whether the node may have an entry; whether module m has none.
    bool maybe_contains(GNode g) const { return bits_.maybe(g); }
    bool module_clear(ModId m) const { return bits_.clear(m); }
    iterator find(GNode g) { return bits_.maybe(g) ? map_.find(g) : map_.end(); }
    const_iterator find(GNode g) const { return bits_.maybe(g) ? map_.find(g) : map_.end(); }
    bool contains(GNode g) const { return bits_.maybe(g) && map_.contains(g); }

    template <class W> std::pair<iterator, bool> insert_or_assign(GNode g, W&& value) {
        bits_.mark(g);
        return map_.insert_or_assign(g, std::forward<W>(value));
    }
    template <class... A> std::pair<iterator, bool> try_emplace(GNode g, A&&... args) {
        bits_.mark(g);
        return map_.try_emplace(g, std::forward<A>(args)...);
    }
    template <class... A> std::pair<iterator, bool> emplace(GNode g, A&&... args) {
        bits_.mark(g);
        return map_.emplace(g, std::forward<A>(args)...);
    }
    std::pair<iterator, bool> insert(std::pair<GNode, V> entry) {
        bits_.mark(entry.first);
        return map_.insert(std::move(entry));
    }
    const V& at(GNode g) const { return map_.at(g); }
    V& operator[](GNode g) {
        bits_.mark(g);
        return map_[g];
    }

  private:
    Map map_;
    NodeBits bits_;
};

class NodeOverlaySet {
  public:
    bool empty() const { return set_.empty(); }
    std::size_t size() const { return set_.size(); }
    bool contains(GNode g) const { return bits_.maybe(g) && set_.contains(g); }
    std::pair<std::unordered_set<GNode, FxHash>::iterator, bool> insert(GNode g) {
        bits_.mark(g);
        return set_.insert(g);
    }

  private:
    std::unordered_set<GNode, FxHash> set_;
    NodeBits bits_;
};

} // namespace vexorin
