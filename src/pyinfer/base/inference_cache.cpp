#include "pyinfer/base/inference_cache.h"

#include <algorithm>
#include <utility>

namespace vexorin {

void InferenceCache::drop_retired() {
    retired_.clear();
    for (const Run& run : replaced_)
        std::fill_n(chunks_[run.chunk].begin() + run.first, run.count, Value::uninferable());
    replaced_.clear();
}

InferenceCache::Run InferenceCache::append(RunValues& values) {
    const std::size_t count = values.size();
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
    auto [stored, fresh] = index_.try_emplace(std::move(key), run);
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
    if (pins_ != 0) {
        replaced_.clear(); // their values go with their chunks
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
