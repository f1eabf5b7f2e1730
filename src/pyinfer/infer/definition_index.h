// What the reaching-definitions walk needs to know about one scope's definitions of
// one name, computed once instead of once per use.  A module or function that rebinds
// a name thousands of times (`x += ...` line after line) would otherwise have every
// use of the name resolve, climb and compare every earlier binding.
//
// The index never decides an answer itself: it names the entries where a walk for a
// given use may start over (the latest unconditional binding in the use's own block
// that the walk is sure to reach), and the walk started there keeps its answer only
// when that entry emptied both of its lists; everything else takes the full walk.
//
// An index is built only for names with at least `kIndexedDefinitionCount`
// definitions, and rebuilt when any table it was computed from was written since.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "platform/small_vec.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/core/fxhash.h"

namespace vexorin {

class ModuleGraph;

// Below this many definitions the plain walk is as cheap as keeping an index.
inline constexpr std::size_t kIndexedDefinitionCount = 8;

// One candidate of the walk: the definition, its resolved node and the statement of
// that node.  Definitions whose resolved node is in no statement are not candidates.
struct CandidateEntry {
    GNode d, r, s;
};

// The candidates of the definitions, in order; a walk without an index has fewer
// than kIndexedDefinitionCount of them, which stand inline.
using CandidateEntries = SmallVec<CandidateEntry, kIndexedDefinitionCount>;
CandidateEntries candidate_entries(const ModuleGraph& graph, std::span<const GNode> definitions);

// Whether every candidate (two at least) is an exception handler's name: the walk then
// keeps only the handlers around the use.
bool all_handler_entries(const ModuleGraph& graph, std::span<const CandidateEntry> entries);

// The write counts of the tables an index reads: the scope's definitions, the bound
// values that resolve a definition, and the parent overrides every climb follows.
struct DefinitionInputs {
    std::uint64_t scope_writes = 0;
    std::uint64_t bound_value_writes = 0;
    std::uint64_t bound_mark_writes = 0;
    std::uint64_t parent_override_writes = 0;
    friend bool operator==(const DefinitionInputs&, const DefinitionInputs&) = default;
};

// The current write counts for a scope.
DefinitionInputs definition_inputs(const ModuleGraph& graph, GNode scope);

class DefinitionIndex {
  public:
    // Built from the scope's definitions of the name, in their recorded order.
    DefinitionIndex(const ModuleGraph& graph, std::span<const GNode> definitions,
                    DefinitionInputs inputs);

    const std::vector<CandidateEntry>& entries() const { return entries_; }
    const DefinitionInputs& inputs() const { return inputs_; }

    // `all_handler_entries` of the candidates: no start entry applies then.
    bool all_handlers() const { return all_handlers_; }

    // An entry the walk for a use never passes: the first candidate beyond the line
    // limit (0: none), the first bound in the use's own statement, and the first that
    // is the class whose base the use is.  The walk may stop earlier; never later.
    std::size_t walk_bound(const ModuleGraph& graph, GNode use, std::optional<GNode> statement,
                           std::uint32_t line_limit) const;

    // The candidates whose statement sits directly in `block`, in order.
    std::span<const std::uint32_t> block_entries(GNode block) const;

    // Whether an earlier candidate's binding statement encloses this one's: the walk
    // then may skip this candidate depending on what it holds.
    bool below_earlier_binding(std::size_t entry) const { return below_earlier_[entry] != 0; }

  private:
    DefinitionInputs inputs_;
    std::vector<CandidateEntry> entries_;
    // The largest statement line among the candidates up to each one.
    std::vector<std::uint32_t> max_line_;
    std::vector<std::uint8_t> below_earlier_;
    // First candidate per statement enclosing its binding statement, and per class.
    std::unordered_map<GNode, std::uint32_t, FxHash> first_in_statement_;
    std::unordered_map<GNode, std::uint32_t, FxHash> first_as_class_;
    std::unordered_map<GNode, std::vector<std::uint32_t>, FxHash> by_block_;
    bool all_handlers_ = false;
};

using DefinitionIndexRef = std::shared_ptr<const DefinitionIndex>;

// The engine's current index of the scope's definitions of the name, built or rebuilt
// here; none when the name has too few definitions.  The caller owns a share of it, so
// it outlives any later rebuild.
DefinitionIndexRef definition_index(ModuleGraph& graph, GNode scope, SymId name);

} // namespace vexorin
