/*
 * Finished runs are appended to an arena of value chunks, and an index maps each compacted key to
 * its place there. Lookups and stores share one key translation, which swaps a long bound-value
 * key for a small number. Replacing or wiping runs frees their values at once when no pin is held;
 * otherwise they are parked until the last pin goes.
 */
#include "pyinfer/base/inference_cache.h"

#include <algorithm>
#include <utility>

namespace vexorin {

std::size_t InferenceCache::IndexKeyHash::operator()(const IndexKey& k) const {
    FxHasher h;
    fx_feed_cache_place(h, k);
    h.add(k.bound);
    return static_cast<std::size_t>(h.finish());
}

namespace {

// The index key of `key` with no bound value yet.
template <class IndexKey> IndexKey unbound_index_key(const InferenceCacheKey& key) {
    return IndexKey{.call_id = key.call_id,
                    .node = key.node,
                    .name = key.name,
                    .has_call = key.has_call,
                    .has_name = key.has_name};
}

} // namespace

std::optional<InferenceCache::IndexKey>
InferenceCache::index_key(const InferenceCacheKey& key) const {
    IndexKey out = unbound_index_key<IndexKey>(key);
    if (key.has_bound) {
        const std::uint32_t* bound = bounds_.find(key.bound);
        // Lookups never add a number, so asking for an unknown bound value leaves the table as it
        // was.
        if (!bound)
            return std::nullopt;
        out.bound = *bound;
    }
    return out;
}

InferenceCache::IndexKey InferenceCache::stored_index_key(InferenceCacheKey&& key) {
    IndexKey out = unbound_index_key<IndexKey>(key);
    if (key.has_bound) {
        // Numbers run 0, 1, 2 in order of first storing; an already known key keeps its old
        // number, and `next` goes unused.
        const auto next = static_cast<std::uint32_t>(bounds_.size());
        out.bound = *bounds_.try_emplace(std::move(key.bound), next).first;
    }
    return out;
}

void InferenceCache::drop_retired() {
    retired_.clear();
    // Overwritten rather than erased, since erasing would shift later runs away from the positions
    // the index holds.
    for (const Run& run : replaced_)
        std::fill_n(chunks_[run.chunk].begin() + run.first, run.count, Value::uninferable());
    replaced_.clear();
}

InferenceCache::Run InferenceCache::append(RunValues& values) {
    const std::size_t count = values.size();
    // With 4095 of 4096 places used, a run of two opens a new chunk: a run is never split, because
    // a replay sees it as one span.
    if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < count) {
        chunks_.emplace_back();
        chunks_.back().reserve(std::max(kChunkValues, count));
    }
    std::vector<Value>& chunk = chunks_.back();
    const Run run{static_cast<std::uint32_t>(chunks_.size() - 1),
                  static_cast<std::uint32_t>(chunk.size()), static_cast<std::uint32_t>(count)};
    for (Value& v : values)
        chunk.push_back(std::move(v));
    return run;
}

void InferenceCache::store(InferenceCacheKey key, RunValues values) {
    const Run run = append(values);
    auto [stored, fresh] = index_.try_emplace(stored_index_key(std::move(key)), run);
    if (fresh)
        return;
    // The old values go now, as a replaced shared run went, unless a replay still
    // hands them on.
    replaced_.push_back(*stored);
    *stored = run;
    if (pins_ == 0)
        drop_retired();
}

void InferenceCache::clear() {
    index_.clear();
    bounds_.clear();
    if (pins_ != 0) {
        replaced_.clear(); // their values go with their chunks
        // Moving a chunk hands over its buffer, so spans given out by `pin` stay valid.
        for (std::vector<Value>& chunk : chunks_)
            retired_.push_back(std::move(chunk));
        chunks_.clear();
        return;
    }
    drop_retired();
    if (chunks_.empty())
        return;
    chunks_.resize(1);
    chunks_.front().clear();
}

} // namespace vexorin
