// Builds and hands out the per-(scope, name) definition indexes of one engine.
#include "pyinfer/infer/definition_index.h"

#include <algorithm>
#include <unordered_set>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/lookup.h"

namespace vexorin {
namespace {

// Whether a proper ancestor of `node` is one of `bindings`.
bool below_any(const ModuleGraph& graph, GNode node,
               const std::unordered_set<GNode, FxHash>& bindings) {
    // The climb starts at the parent, so a node that is itself in `bindings` does not count as
    // lying below one.
    ParentClimb up(graph, node);
    for (auto at = up.parent(node); at; at = up.parent(*at))
        if (bindings.contains(*at))
            return true;
    return false;
}

// `count` gets the true number of definitions, while the nodes are copied only when there are
// enough of them for an index. With 5 definitions the result is empty and `count` is 5, so callers
// must test `count` and not the vector.
std::vector<GNode> copy_definitions(const ModuleGraph& graph, GNode scope, SymId name,
                                    std::size_t& count) {
    std::vector<GNode> out;
    read_scope_definitions(graph, scope, name, [&](std::span<const GNode> defs) {
        count = defs.size();
        if (count >= kIndexedDefinitionCount)
            out.assign(defs.begin(), defs.end());
    });
    return out;
}

} // namespace

CandidateEntries candidate_entries(const ModuleGraph& graph, std::span<const GNode> definitions) {
    CandidateEntries entries;
    for (GNode d : definitions) {
        const GNode r = resolve_bound_node(graph, d);
        // A skipped definition leaves no gap, so positions in the result can differ from positions
        // in `definitions`. All indexes kept by DefinitionIndex are positions in this list.
        if (auto s = enclosing_statement(graph, r))
            entries.push_back({d, r, *s});
    }
    return entries;
}

bool all_handler_entries(const ModuleGraph& graph, std::span<const CandidateEntry> entries) {
    // The size test also keeps an empty list from passing, since all_of is true over nothing.
    return entries.size() >= 2 &&
           std::all_of(entries.begin(), entries.end(), [&](const CandidateEntry& e) {
               return node_kind(graph, e.s) == NodeKind::ExceptHandler;
           });
}

DefinitionInputs definition_inputs(const ModuleGraph& graph, GNode scope) {
    // The values fill DefinitionInputs by position, and all four fields have the same type, so the
    // order here must follow the struct.
    return {module_by_id(graph, scope.m)->scope_locals.write_count(),
            graph.overlays.bound_values.write_count(),
            graph.overlays.bound_value_marks.write_count(),
            graph.overlays.parent_overrides.write_count()};
}

namespace {

// An index keeps its many entries for as long as it lives.
std::vector<CandidateEntry> kept_entries(const CandidateEntries& entries) {
    return {entries.begin(), entries.end()};
}

} // namespace

// Members are initialised in the order they are declared: `entries_` comes before `all_handlers_`,
// whose initialiser reads it.
DefinitionIndex::DefinitionIndex(const ModuleGraph& graph, std::span<const GNode> definitions,
                                 DefinitionInputs inputs)
    : inputs_(inputs), entries_(kept_entries(candidate_entries(graph, definitions))),
      all_handlers_(all_handler_entries(graph, entries_)) {
    max_line_.reserve(entries_.size());
    below_earlier_.reserve(entries_.size());
    std::unordered_set<GNode, FxHash> bindings;
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        const CandidateEntry& e = entries_[i];
        const std::uint32_t line = node_lineno(graph, e.s);
        max_line_.push_back(i == 0 ? line : std::max(max_line_.back(), line));
        const GNode binding = binding_statement(graph, e.d);
        if (auto s = enclosing_statement(graph, binding))
            first_in_statement_.try_emplace(*s, i);
        if (node_kind(graph, e.r) == NodeKind::ClassDef)
            first_as_class_.try_emplace(e.r, i);
        if (auto block = node_parent(graph, e.s))
            by_block_[*block].push_back(i);
        // At this point the set holds the binding statements of earlier candidates only.
        below_earlier_.push_back(below_any(graph, binding, bindings) ? 1 : 0);
        bindings.insert(binding);
    }
}

std::size_t DefinitionIndex::walk_bound(const ModuleGraph& graph, GNode use,
                                        std::optional<GNode> statement,
                                        std::uint32_t line_limit) const {
    // Starts at "no bound"; each rule below can only lower it.
    std::size_t bound = entries_.size();
    // Finds the first position whose running maximum exceeds the limit. With 3, 9, 9 a limit of 5
    // gives 1, and a limit of 9 gives 3, which means no candidate is cut off.
    if (line_limit > 0)
        bound = static_cast<std::size_t>(
            std::upper_bound(max_line_.begin(), max_line_.end(), line_limit) - max_line_.begin());
    if (statement)
        if (auto it = first_in_statement_.find(*statement); it != first_in_statement_.end())
            bound = std::min<std::size_t>(bound, it->second);
    // A base of a class is a child of the class in the tree.
    if (use.n != 0) {
        const GNode owner{use.m, graph_node(graph, use).parent};
        if (auto it = first_as_class_.find(owner); it != first_as_class_.end())
            bound = std::min<std::size_t>(bound, it->second);
    }
    return bound;
}

// The span points into the index, so the caller must hold its DefinitionIndexRef while using it.
// Positions ascend, because the constructor appends them in candidate order.
std::span<const std::uint32_t> DefinitionIndex::block_entries(GNode block) const {
    auto it = by_block_.find(block);
    if (it == by_block_.end())
        return {};
    return it->second;
}

DefinitionIndexRef definition_index(ModuleGraph& graph, GNode scope, SymId name) {
    const std::pair key{scope, name};
    // The counts are taken before the definitions are read. A write that lands in between leaves
    // the index with old counts, so the next call rebuilds it instead of trusting it.
    const DefinitionInputs inputs = definition_inputs(graph, scope);
    bool stale = false;
    {
        // The enclosing block ends this read access before the table is opened for writing further
        // down.
        auto indexes = graph.infer.definition_indexes.read();
        if (auto it = indexes->find(key); it != indexes->end()) {
            if (it->second->inputs() == inputs)
                return it->second;
            stale = true;
        }
    }
    std::size_t count = 0;
    const std::vector<GNode> definitions = copy_definitions(graph, scope, name, count);
    if (count < kIndexedDefinitionCount) {
        // The name once had enough definitions and now has too few, so its outdated index is
        // dropped.
        if (stale)
            graph.infer.definition_indexes.write()->erase(key);
        return nullptr;
    }
    auto index = std::make_shared<const DefinitionIndex>(graph, definitions, inputs);
    // Replaces a stale index under the same key; holders of the old one keep it alive through
    // their own share.
    graph.infer.definition_indexes.write()->insert_or_assign(key, index);
    return index;
}

} // namespace vexorin
