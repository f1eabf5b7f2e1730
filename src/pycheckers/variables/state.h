// The variables checker's state: one record per open scope while a module is
// walked, and the per-worker state that holds the stack of them.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <tsl/ordered_map.h>

#include "pyinfer/base/intern.h"
#include "pyinfer/core/fxhash.h"

namespace vexorin {

enum class ScopeKind : std::uint8_t {
    Module = 0,
    Class = 1,
    Function = 2,
    Lambda = 3,
    Comprehension = 4,
};

// Names with their defining nodes, in first-insertion order.  `erase` keeps the
// order of the names that remain (the entries behind move up).  Held in a vector, not
// the default deque, which allocates on construction and again when moved from: a
// record is made for every scope the walk enters.  Inserting a name may move the
// lists, so hold no reference to one across an insert.
using ScopeNameMap =
    tsl::ordered_map<SymId, std::vector<GNode>, std::hash<SymId>, std::equal_to<SymId>,
                     std::allocator<std::pair<SymId, std::vector<GNode>>>,
                     std::vector<std::pair<SymId, std::vector<GNode>>>>;

struct ScopeRecord {
    ScopeNameMap pending_names;                 // bindings no use has consumed yet
    ScopeNameMap used_names;                    // per name, what the last consuming use consumed
    ScopeNameMap uncertain_used_names;          // reached by a use, though maybe not bound
    std::unordered_set<SymId> false_test_names; // bound under an always-false test
    std::unordered_set<SymId> one_branch_names; // bound by one branch of an `if` only
    GNode scope_node;
    ScopeKind scope_kind = ScopeKind::Module;
};

// The names bound anywhere below a scope (nested scopes included), gathered in one
// scan so that each name's question is a look-up.
struct ScopeBindings {
    std::unordered_set<SymId> assigned; // by an AssignName
    std::unordered_set<SymId> imported; // by an import alias
};

// Where a name is first declared `nonlocal` among one function's direct body
// statements, as (line, column): a use after that position sees the declaration.
using SourcePosition = std::pair<std::uint32_t, std::int32_t>;
using FirstNonlocals = std::unordered_map<SymId, SourcePosition>;

struct VariablesState {
    std::vector<ScopeRecord> scopes; // the module record first, innermost last
    std::vector<std::string> annotation_names;
    std::vector<std::pair<GNode, GNode>> except_handler_names; // (handler, its name node)
    // Name text -> scopes where a use was reported while the name's uncertain
    // definitions included ones guarded by a TYPE_CHECKING test.
    std::unordered_map<std::string, std::vector<GNode>> type_checking_use_scopes;
    // Answers that depend on the tree alone, per (scope, name) or scope; emptied at
    // every module.
    std::unordered_map<GNode, ScopeBindings, FxHash> scope_bindings_memo;
    // Per scope: the names some function below it declares nonlocal and binds.
    std::unordered_map<GNode, std::unordered_set<SymId>, FxHash> nested_rebound_memo;
    std::unordered_map<GNode, std::unordered_set<SymId>, FxHash> global_names_memo;
    std::unordered_map<GNode, FirstNonlocals, FxHash> first_nonlocals_memo; // per function
};

} // namespace vexorin
