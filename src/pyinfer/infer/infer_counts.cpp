/*
 * Tallies how requests were answered, per node kind, and turns the tallies into a text table.
 * Noting an answer during inference is one increment; a run of the rules also appends its node and
 * key hash to a list. Finding repeats is left to the tally, which sorts that list and compares
 * neighbours. The text step then only formats the finished table.
 */
#include "pyinfer/infer/infer_counts.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <string_view>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"

namespace vexorin {

namespace {

std::size_t kind_index(const ModuleGraph& graph, GNode node) {
    return static_cast<std::size_t>(node_kind(graph, node));
}

// Puts the runs of one node next to each other, and equal hashes next to each other within the
// node, so that the tally needs to compare neighbours only.
bool run_before(const InferRun& a, const InferRun& b) {
    if (a.node.m != b.node.m)
        return a.node.m < b.node.m;
    if (a.node.n != b.node.n)
        return a.node.n < b.node.n;
    return a.key_hash < b.key_hash;
}

void add_row(InferCountRow& into, const InferCountRow& row) {
    for (std::size_t a = 0; a < kInferAnswerCount; ++a)
        into.answers[a] += row.answers[a];
    into.repeats += row.repeats;
    into.same_node += row.same_node;
}

constexpr std::string_view kPrefix = "[infercounts] ";
constexpr const char* kHeadings[] = {"calls", "cached", "tips",    "bound",
                                     "depth", "runs",   "repeats", "same-node"};

std::string row_line(std::string_view name, const InferCountRow& row) {
    using enum InferAnswer;
    const auto answer = [&](InferAnswer a) { return row.answers[static_cast<std::size_t>(a)]; };
    // The cells must stay in the order of `kHeadings`, as nothing but position ties a number to
    // its heading.
    const std::uint64_t cells[] = {row.calls(),        answer(CacheHit),   answer(Tip),
                                   answer(BoundValue), answer(DepthLimit), row.runs(),
                                   row.repeats,        row.same_node};
    std::string line(kPrefix);
    char buf[32];
    // The length is passed as the precision because a string_view need not end in a null
    // character. Names shorter than 20 characters are padded, and the buffer cuts a line cell at
    // 31.
    std::snprintf(buf, sizeof buf, "%-20.*s", static_cast<int>(name.size()), name.data());
    line += buf;
    for (std::uint64_t c : cells) {
        std::snprintf(buf, sizeof buf, " %11llu", static_cast<unsigned long long>(c));
        line += buf;
    }
    return line + "\n";
}

// A table without runs gives 0.0% instead of a division by zero; 1 of 8 gives 12.5%.
std::string share_text(std::uint64_t part, std::uint64_t whole) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f%%",
                  whole == 0 ? 0.0
                             : 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return buf;
}

} // namespace

void count_inference_answer(const ModuleGraph& graph, InferCounts& counts, GNode node,
                            InferAnswer answer) {
    ++counts.answers[kind_index(graph, node)][static_cast<std::size_t>(answer)];
}

// Adds the Rules answer and the run record together, which keeps the two in step: the shares
// printed later divide figures from the records by the count of Rules answers.
void count_rules_run(const ModuleGraph& graph, InferCounts& counts, const InferenceCacheKey& key) {
    count_inference_answer(graph, counts, key.node, InferAnswer::Rules);
    counts.runs.push_back({key.node, InferenceCacheKeyHash{}(key)});
}

std::uint64_t InferCountRow::calls() const {
    // The 64-bit start value sets the type of the sum; a plain 0 would add up in int.
    return std::accumulate(answers.begin(), answers.end(), std::uint64_t{0});
}

InferCountTable tally_inference_counts(const ModuleGraph& graph, InferCounts& counts) {
    std::array<InferCountRow, kNodeKindCount> by_kind{};
    for (std::size_t k = 0; k < kNodeKindCount; ++k) {
        by_kind[k].kind = static_cast<NodeKind>(k);
        by_kind[k].answers = counts.answers[k];
    }
    std::sort(counts.runs.begin(), counts.runs.end(), run_before);
    // The first run of a node counts as nothing. Three runs of one node with hashes 5, 5 and 9
    // give two same-node runs and one repeat.
    for (std::size_t i = 1; i < counts.runs.size(); ++i) {
        const InferRun& prev = counts.runs[i - 1];
        const InferRun& run = counts.runs[i];
        if (prev.node != run.node)
            continue;
        InferCountRow& row = by_kind[kind_index(graph, run.node)];
        ++row.same_node;
        if (prev.key_hash == run.key_hash)
            ++row.repeats;
    }
    InferCountTable table;
    for (const InferCountRow& row : by_kind) {
        if (row.calls() == 0)
            continue;
        table.rows.push_back(row);
        add_row(table.total, row);
    }
    std::stable_sort(
        table.rows.begin(), table.rows.end(),
        [](const InferCountRow& a, const InferCountRow& b) { return a.runs() > b.runs(); });
    return table;
}

std::string inference_counts_text(const InferCountTable& table) {
    std::string text(kPrefix);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%-20s", "kind");
    text += buf;
    for (const char* heading : kHeadings) {
        std::snprintf(buf, sizeof buf, " %11s", heading);
        text += buf;
    }
    text += "\n";
    for (const InferCountRow& row : table.rows)
        text += row_line(node_kind_name(row.kind), row);
    text += row_line("total", table.total);
    const std::uint64_t runs = table.total.runs();
    text += std::string(kPrefix) + "repeats " + share_text(table.total.repeats, runs) +
            " of runs, same node " + share_text(table.total.same_node, runs) + " of runs\n";
    return text;
}

} // namespace vexorin
