// The state that the tree checkers keep across the nodes of a module and across the
// modules of one worker: one record per phase-2 worker, never shared.  The checkers
// that fill each part do not exist yet; the parts hold what is known of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <tsl/ordered_map.h>

#include "pyinfer/graph/fxhash.h"

#include "pycheckers/similarities.h"
#include "pycheckers/variables_state.h"

namespace vexorin {

// (tree id, node id) of a node in a worker's engine.
using NodeKey = std::pair<std::uint32_t, std::uint32_t>;
struct NodeKeyHash {
    std::size_t operator()(NodeKey k) const noexcept {
        return (static_cast<std::size_t>(k.first) << 32) ^ k.second;
    }
};

// The Try statements that enclose the node being walked, innermost last.
using TryStack = std::vector<GNode>;
// The names bound to the logging module in the module being walked.
using LoggingState = std::unordered_set<std::string>;
// The lines of the module that the multiple-statements test has handled.
using FormatLineSet = std::unordered_set<std::uint32_t>;
// 1 when the module being walked imports annotations from __future__.
using TypecheckState = std::uint8_t;

struct ImportsState {
    std::vector<NodeKey> import_records; // of the current module
    // Importing module name -> imported module names, unique, in insertion order.
    tsl::ordered_map<std::string, std::vector<std::string>> import_graph;
    // Imports on lines where cyclic-import is disabled.
    std::unordered_map<std::string, std::vector<std::string>> excluded_edges;
    std::unordered_map<std::string, std::string> text_table;
    std::unordered_map<std::string, std::uint8_t> category_memo;
    std::optional<NodeKey> first_non_import;
    std::uint8_t module_flag = 0;
};

struct ClassesState {
    std::vector<NodeKey> class_order;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> first_parameters;
    std::unordered_map<NodeKey, std::vector<std::string>, NodeKeyHash> accessed_members;
};

struct RefactoringState {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> elif_positions; // (line, column)
    std::vector<GNode> nested_blocks; // the open group of a function, outermost first
    // Insertion-ordered: erase keeps the order of the rest (never unordered_erase).
    tsl::ordered_map<std::string, std::vector<GNode>> function_returns;
    tsl::ordered_map<std::string, GNode> pending_with_function, pending_with_class,
        pending_with_module;
    std::unordered_set<GNode, FxHash> swap_reported_statements;
    bool can_simplify_boolop = false;

    // Every table emptied: no node of one module may reach another module's walk.
    void clear() {
        elif_positions.clear();
        nested_blocks.clear();
        function_returns.clear();
        pending_with_function.clear();
        pending_with_class.clear();
        pending_with_module.clear();
        swap_reported_statements.clear();
    }
};

struct DesignCounters {
    std::vector<std::int64_t> statements;
    std::vector<std::int64_t> returns;
    std::unordered_map<NodeKey, std::uint64_t, NodeKeyHash> branches;
};

// A bounded memo of inference results, evicting the least recently used entry.
struct LruCacheState {
    explicit LruCacheState(std::uint64_t cap) : capacity(cap) {}
    std::vector<std::uint64_t> stamp_heap;
    std::uint64_t next_stamp = 0;
    std::uint64_t capacity;
};

struct CheckerCache {
    LruCacheState all_values{512};
    LruCacheState single_value{1024};
    LruCacheState call_results{1024};
    std::optional<std::unordered_set<std::uint32_t>> builtin_name_ids;
    std::unordered_map<NodeKey, bool, NodeKeyHash> typing_overload_memo;
    std::unordered_map<NodeKey, bool, NodeKeyHash> counts_as_abstract_memo;
};

struct CheckerSet {
    ImportsState imports;
    VariablesState variables;
    ClassesState classes;
    TryStack try_stack;
    RefactoringState refactoring;
    DesignCounters design;
    std::vector<LineSet> line_sets; // one per checked module, in check order
    LoggingState logging_names;
    FormatLineSet format_lines;
    CheckerCache cache;
    TypecheckState typecheck = 0;
};

} // namespace vexorin
