// The counts of the inference entry (VEXORIN_INFER_COUNTS): what the entry notes as
// it answers each request, and the table an engine writes at its end.  They read
// node kinds only, never a cache, and change no result.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pyinfer/base/state/infer_counts.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

// Notes one request of `node` answered as `answer` (any answer but Rules).
void count_inference_answer(const ModuleGraph& graph, InferCounts& counts, GNode node,
                            InferAnswer answer);
// Notes a run of the per-kind rules for the request of `key`.
void count_rules_run(const ModuleGraph& graph, InferCounts& counts, const InferenceCacheKey& key);

// One kind's counts, or the totals.  A repeat is a run of the rules whose node and
// key ran before (its result was wiped, evicted or never stored); a same-node run is
// one whose node ran before under any key, repeats included.
struct InferCountRow {
    NodeKind kind = NodeKind::Module;
    std::array<std::uint64_t, kInferAnswerCount> answers{};
    std::uint64_t repeats = 0;
    std::uint64_t same_node = 0;

    std::uint64_t calls() const;
    std::uint64_t runs() const { return answers[static_cast<std::size_t>(InferAnswer::Rules)]; }
};

struct InferCountTable {
    // The kinds asked at least once, most runs of the rules first (ties in kind
    // order).
    std::vector<InferCountRow> rows;
    InferCountRow total;
};

// The table of the counts.  Runs are told apart by their key's hash, so two keys of
// one node with equal hashes would count as a repeat.  Leaves `counts.runs` sorted
// by node and key.
InferCountTable tally_inference_counts(const ModuleGraph& graph, InferCounts& counts);

// The table as "[infercounts] " lines: a header, a row per kind, the totals and the
// share of runs that repeat.
std::string inference_counts_text(const InferCountTable& table);

} // namespace vexorin
