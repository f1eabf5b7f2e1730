// The state that the tree checkers keep across the nodes of a module and across the
// modules of one worker: one record per phase-2 worker, never shared.  Each part
// holds the state of one checker family.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <tsl/ordered_map.h>

#include "pyinfer/core/fxhash.h"

#include "pycheckers/imports/frame_imports.h"
#include "pycheckers/parse_phase/format.h"
#include "pycheckers/similarities/checker.h"
#include "pycheckers/variables/state.h"
#include "pycheckers/walk/checker_lru.h"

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
// 1 when the module being walked imports annotations from __future__.
using TypecheckState = std::uint8_t;

// An import statement of the module being walked whose scope is the module, with
// the name the order checks file it under.
struct ImportRecord {
    GNode statement;
    std::string import_name;
};

// The categories of import order, in the order they must come.
enum class ImportCategory : std::uint8_t { Future, Stdlib, ThirdParty, FirstParty, Local };

// Which module imports which, over every module the worker checks.
struct ImportGraph {
    // Importing module name -> imported module names, unique, in insertion order.
    tsl::ordered_map<std::string, std::vector<std::string>> edges;
    // Edges the cycle search ignores (membership only).
    std::unordered_map<std::string, std::unordered_set<std::string>> excluded_edges;
};

struct ImportsState {
    std::vector<ImportRecord> import_records; // of the current module
    ImportGraph graph;
    std::unordered_map<std::string, ImportCategory> category_memo; // never cleared
    std::optional<GNode> first_non_import;
    // Per module walked: whether a module-level If/Try root holds an import, and the
    // direct-body imports of each frame, in order and by the texts they can match.
    // Emptied when a module starts.
    std::unordered_map<NodeKey, bool, NodeKeyHash> root_holds_import;
    std::unordered_map<NodeId, FrameImports> frame_body_imports;
};

struct ClassesState {
    // The first positional parameter of each method being walked, innermost last;
    // none for a method without one.
    std::vector<std::optional<SymId>> first_param_stack;
    // Per class: each member read or assigned through a method's first parameter,
    // with the nodes that did so, in the order they were met.
    std::unordered_map<GNode, tsl::ordered_map<SymId, std::vector<GNode>>, FxHash> accessed_members;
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

// Every counted statement adds to the count of every open function; one running
// total does that in constant time: each open function keeps the total at its
// entry, and its count is 1 (the definition) plus the difference at its leave.
struct DesignCounters {
    std::int64_t statement_total = 0;
    std::vector<std::int64_t> statements; // the total at each open function's entry
    std::vector<std::int64_t> returns;    // per open function, innermost last
    std::unordered_map<NodeKey, std::int64_t, NodeKeyHash> branches; // per scope
};

// The first and last line on which each name is bound in one scope by a definition
// or an assignment target of the scope itself; built for one scope at a time.
struct ScopeBindingLines {
    GNode scope;
    std::size_t tree_size = 0; // the module's node count when built
    std::unordered_map<std::string, std::pair<std::uint32_t, std::uint32_t>> lines;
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
    BorrowCell<std::unordered_map<GNode, bool, FxHash>> overload_memo{"overload_memo"};
    BorrowCell<std::unordered_map<GNode, bool, FxHash>> abstract_class_memo{"abstract_class_memo"};
    // The bindings of the scope asked last; emptied when a module's walk starts.
    std::optional<ScopeBindingLines> scope_binding_lines;
    // Whether the body of the scope asked last holds a nonlocal statement; emptied
    // when a module's walk starts.
    std::optional<std::pair<GNode, bool>> scope_has_nonlocal;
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
    FormatLineMarks format_lines;
    CheckerCache cache;
    TypecheckState typecheck = 0;
};

} // namespace vexorin
