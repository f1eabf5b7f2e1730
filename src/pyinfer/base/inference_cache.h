// The result cache of the inference entry: the values of each finished run, by the
// run's key, until the next cache wipe empties it whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pyinfer/base/value.h"
#include "pyinfer/core/flat_map.h"

namespace vexorin {

// Runs stand end to end in chunks of one value arena and the index holds where each
// one starts: nearly every run has one value, and a shared block per run cost four
// times its value.  An engine that never transforms a tree keeps every run it makes,
// so this is what the cache costs on a big tree of generated code.
//
// Handing a stored run on can infer, and inference can wipe the cache or store a new
// run under the same key.  A replay therefore pins the cache first: while any pin
// is held, the values of wiped and replaced runs stay where they are, and go only
// when the last pin does.  Chunks are reserved once and never grow past that, so a
// value in the arena never moves.
class InferenceCache {
  public:
    std::size_t size() const { return index_.size(); }
    bool empty() const { return index_.empty(); }
    // Slots of the index (kept by `clear`).
    std::size_t bucket_count() const { return index_.bucket_count(); }
    bool contains(const InferenceCacheKey& key) const {
        const std::optional<IndexKey> at = index_key(key);
        return at && index_.contains(*at);
    }

    // The key's stored values, held still until the matching `unpin`; none (and no
    // pin) when the key has no run.
    std::optional<std::span<const Value>> pin(const InferenceCacheKey& key) {
        const std::optional<IndexKey> at = index_key(key);
        const Run* run = at ? index_.find(*at) : nullptr;
        if (!run)
            return std::nullopt;
        ++pins_;
        return std::span<const Value>(chunks_[run->chunk]).subspan(run->first, run->count);
    }
    // Gives up one pin; the last one lets the values of wiped and replaced runs go.
    void unpin() {
        if (--pins_ == 0 && (!retired_.empty() || !replaced_.empty())) [[unlikely]]
            drop_retired();
    }

    // Stores the run of `key`; a run stored before under the same key drops its
    // values (once no pin holds them) and its room stays unused until `clear`.
    void store(InferenceCacheKey key, RunValues values);
    // Drops every run; the index keeps its slots and the arena its first chunk, as the
    // next runs fill them again.
    void clear();

  private:
    // A run's key as the index holds it.  The bound value's key is long and owns its
    // receivers, and few runs have one: each distinct one stands once in `bounds_`, and
    // the index names it by its number there, which halves what the index holds a run.
    struct IndexKey {
        std::uint64_t call_id = 0;
        GNode node;
        SymId name = 0;
        std::uint32_t bound = kNoBound;
        bool has_call = false;
        bool has_name = false;
        friend bool operator==(const IndexKey&, const IndexKey&) = default;
    };
    static constexpr std::uint32_t kNoBound = ~std::uint32_t{0};
    struct IndexKeyHash {
        std::size_t operator()(const IndexKey& k) const;
    };
    // The index key of `key`; none when its bound value's key was never stored, so no
    // run has it.
    std::optional<IndexKey> index_key(const InferenceCacheKey& key) const;
    // The index key of `key`, its bound value's key numbered now when new.
    IndexKey stored_index_key(InferenceCacheKey&& key);

    // Where a run's values stand in the arena.
    struct Run {
        std::uint32_t chunk = 0;
        std::uint32_t first = 0;
        std::uint32_t count = 0;
    };
    // Values a chunk holds; a longer run gets a chunk of its own size.
    static constexpr std::size_t kChunkValues = 4096;

    Run append(RunValues& values);
    void drop_retired();

    DenseMap<IndexKey, Run, IndexKeyHash> index_;
    DenseMap<ValueKey, std::uint32_t, ValueKeyHash> bounds_; // emptied with the index
    std::vector<std::vector<Value>> chunks_;
    std::uint32_t pins_ = 0;
    // Chunks wiped while pinned; replaced runs' values wait in place, in chunks_.
    std::vector<std::vector<Value>> retired_;
    std::vector<Run> replaced_;
};

} // namespace vexorin
