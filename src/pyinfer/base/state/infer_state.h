// The inference state of an engine: the depth and the counters, the result cache,
// the once-only accounting of synthesised values, the owned values and the scope
// lookup cache.  A cache wipe empties the result cache and the two synthesised
// tables (see `InferState::clear_on_wipe`); everything else here stays.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_set>

#include "pyinfer/base/inference_cache.h"
#include "pyinfer/base/state/infer_counts.h"
#include "pyinfer/base/state/lookup_cache.h"
#include "pyinfer/base/value.h"
#include "pyinfer/core/cell.h"

namespace vexorin {

// The identity of one synthesised value under one context.  The payload is named by
// its shared record's serial, so building a key never walks the value.
struct SynthesisedValueKey {
    std::optional<std::uint64_t> call;
    std::uint64_t payload = 0;
    std::uint8_t kind = 0; // 0 Const .. 5 EvaluatedObject
    std::optional<ValueKey> bound;
    friend bool operator==(const SynthesisedValueKey& a, const SynthesisedValueKey& b);
};

struct SynthesisedValueKeyHash {
    std::size_t operator()(const SynthesisedValueKey& k) const;
};
using SynthesisedKeySet = std::unordered_set<SynthesisedValueKey, SynthesisedValueKeyHash>;

// Empties a wiped table behind its guard; clearing keeps the bucket storage, and an
// empty table is left as it is.
template <class T> void clear_wiped_table(BorrowCell<T>& cell) {
    auto table = cell.write();
    if (!table->empty())
        table->clear();
}

struct InferState {
    // Inference control.  The caches that inference owns count their accesses with
    // these clocks.
    std::uint32_t depth = 0;
    std::uint64_t call_id_counter = 1;
    std::uint64_t lookup_clock = 0;
    std::uint64_t lookup_cap = 128;
    BorrowCell<ValueList> retained_values{"retained_values"};
    // What each node inferred to, per request key; emptied by every cache wipe.
    BorrowCell<InferenceCache> inference_cache{"inference_cache"};
    // Node inferences that did more than replay a stored result (a tip answered, the
    // rules ran, or a value bound to the node answered); a run that leaves it
    // unchanged depended on stored results only.
    std::uint64_t inference_runs = 0;
    // Node inferences whose tip could not be ruled out from the node alone (its
    // module unfinished, or a brain claims the node): a run that leaves both this
    // and `inference_runs` unchanged took no tip's advice, answer or not.
    std::uint64_t tip_consults = 0;
    // The synthesised values accounted for, and those refused for want of budget;
    // emptied by every cache wipe, with the result cache.
    BorrowCell<SynthesisedKeySet> seen_synthesised{"seen_synthesised"};
    BorrowCell<SynthesisedKeySet> truncated_synthesised{"truncated_synthesised"};
    // Every Instance and ExceptionInstance inference makes takes the next id.
    std::uint64_t instance_counter = 1;
    // Scope lookups by (module, node, name); never wiped.  Sized at boot.
    BorrowCell<LookupCache> lookup_cache{"lookup_cache", std::uint64_t{128}};
    // The blocks of the results the lookup cache made, reused as it evicts them.
    Rc<BlockPool> lookup_blocks = make_block_pool<LookupResult>();
    // What the lookup walk keeps per (scope, name) of names bound many times.  No wipe
    // empties it: each index carries the write counts of the tables it was built from
    // and is rebuilt on its next use once one of them moved.
    BorrowCell<DefinitionIndexes> definition_indexes{"definition_indexes"};
    // Set at boot under VEXORIN_INFER_COUNTS only; no wipe touches it.
    std::unique_ptr<InferCounts> counts;

    // Empties the result cache and the two synthesised tables, in that order,
    // keeping their storage.
    void clear_on_wipe() {
        clear_wiped_table(inference_cache);
        clear_wiped_table(seen_synthesised);
        clear_wiped_table(truncated_synthesised);
    }
};

} // namespace vexorin
