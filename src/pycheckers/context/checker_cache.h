// The caches that the tree checkers share within one worker: what nodes infer to,
// the builtin names, and the memos of the last scope asked.  One record per phase-2
// worker, never shared; the bounded tables evict least recently used first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pycheckers/context/checker_lru.h"
#include "pycheckers/context/node_answers.h"
#include "pyinfer/core/fxhash.h"

namespace vexorin {

// (tree id, node id) of a node in a worker's engine.
using NodeKey = std::pair<std::uint32_t, std::uint32_t>;
struct NodeKeyHash {
    std::size_t operator()(NodeKey k) const noexcept {
        return (static_cast<std::size_t>(k.first) << 32) ^ k.second;
    }
};

// The first and last line on which each name is bound in one scope by a definition
// or an assignment target of the scope itself; built for one scope at a time.
struct ScopeBindingLines {
    GNode scope;
    std::size_t tree_size = 0; // the module's node count when built
    std::unordered_map<std::string, std::pair<std::uint32_t, std::uint32_t>> lines;
};

// How far the suppress guard has read the items of one with statement: the items
// before `items_read` have had their callee inferred, and `suppress_calls` holds,
// in item order, those of them that call contextlib.suppress.
struct WithSuppressScan {
    std::size_t items_read = 0;
    std::vector<NodeId> suppress_calls;
};

struct CheckerCache {
    // What a node infers to: every value in order, and whether the inference raised
    // (the list is then empty).
    CheckerTable<AllValues> all_values{"checker_all_values", std::uint64_t{512}};
    // A node's single value, or none when it has no single value.
    CheckerTable<std::optional<Value>> single_value{"checker_single_value", std::uint64_t{1024}};
    // The type checker's callee values, or none where a callee has no single value.
    CheckerTable<std::optional<Value>> call_values{"checker_call_values", std::uint64_t{1024}};
    // The SymIds of the builtin names, made on first use.
    std::optional<Rc<const std::unordered_set<SymId>>> builtin_names;
    // Whether a function is a typing overload, whether a class counts as abstract.
    BorrowCell<NodeAnswers> overload_memo{"overload_memo"};
    BorrowCell<NodeAnswers> abstract_class_memo{"abstract_class_memo"};
    // Keyed by with statement: every name asked inside one reads each item's callee
    // once, not once per name.
    BorrowCell<std::unordered_map<GNode, WithSuppressScan, FxHash>> with_suppress_scans{
        "with_suppress_scans"};
    // The bindings of the scope asked last; emptied when a module's walk starts.
    std::optional<ScopeBindingLines> scope_binding_lines;
    // Whether the body of the scope asked last holds a nonlocal statement; emptied
    // when a module's walk starts.
    std::optional<std::pair<GNode, bool>> scope_has_nonlocal;
};

// Forgets the memos of the scope asked last, as a module's walk starts.
inline void cache_start_module(CheckerCache& cache) {
    cache.scope_binding_lines.reset();
    cache.scope_has_nonlocal.reset();
}

} // namespace vexorin
