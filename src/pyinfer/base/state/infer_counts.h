// What a developer run counts at the inference entry (VEXORIN_INFER_COUNTS): by node
// kind, how each request was answered, and every run of the per-kind rules by its
// node and key, to find the runs that repeat a request run before.  It is no cache:
// nothing evicts from it, no wipe empties it and no inference reads it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pyast/tree.h"
#include "pyinfer/core/fxhash.h"

namespace vexorin {

// How the inference entry answered one request.
enum class InferAnswer : std::uint8_t {
    DepthLimit, // the recursion limit was reached
    BoundValue, // a value bound to the node
    Tip,        // a brain's tip
    CacheHit,   // a run the result cache kept
    Rules,      // the per-kind rules ran
};
inline constexpr std::size_t kInferAnswerCount = 5;

// One run of the per-kind rules: its node and the hash of its result-cache key.
struct InferRun {
    GNode node;
    std::uint64_t key_hash = 0;
};

struct InferCounts {
    // Requests by the kind of the node answered (a redirected request counts under
    // its target's kind) and by answer.
    std::array<std::array<std::uint64_t, kInferAnswerCount>, kNodeKindCount> answers{};
    // Every run of the rules, in the order they started.
    std::vector<InferRun> runs;
};

} // namespace vexorin
