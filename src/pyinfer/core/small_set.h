// `SmallIndexSet<K, N>`: a set that numbers its keys in the order they came.  The
// first `N` keys stand inline and are found by a scan; past that a hash index over
// all of them takes over.  For the sets one question builds and drops, which nearly
// always stay that small and then cost no allocation.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>

#include "platform/small_vec.h"
#include "pyinfer/core/flat_map.h"
#include "pyinfer/core/fxhash.h"

namespace vexorin {

template <class K, std::size_t N, class Hash = FxHash, class Eq = std::equal_to<K>>
class SmallIndexSet {
  public:
    std::size_t size() const { return keys_.size(); }
    bool empty() const { return keys_.empty(); }

    // The key's number; none when it is not in the set.
    std::optional<std::size_t> find(const K& key) const {
        if (!index_.empty()) {
            const std::size_t* at = index_.find(key);
            return at ? std::optional<std::size_t>(*at) : std::nullopt;
        }
        for (std::size_t i = 0; i < keys_.size(); ++i)
            if (Eq{}(keys_[i], key))
                return i;
        return std::nullopt;
    }

    bool contains(const K& key) const { return find(key).has_value(); }

    // The key's number, and whether it is new (it is then in the set).
    std::pair<std::size_t, bool> insert(const K& key) {
        if (index_.empty()) {
            for (std::size_t i = 0; i < keys_.size(); ++i)
                if (Eq{}(keys_[i], key))
                    return {i, false};
            if (keys_.size() < N) {
                keys_.push_back(key);
                return {keys_.size() - 1, true};
            }
            for (std::size_t i = 0; i < keys_.size(); ++i)
                index_.try_emplace(keys_[i], i);
        }
        const auto [at, fresh] = index_.try_emplace(key, keys_.size());
        if (fresh)
            keys_.push_back(key);
        return {*at, fresh};
    }

  private:
    SmallVec<K, N> keys_;
    FlatMap<K, std::size_t, Hash, Eq> index_; // empty while the keys stand inline only
};

} // namespace vexorin
