// Whether all bases of a class are known: each base stands for one other class
// whose bases are known in turn.  The operator protocol and the checkers ask it in
// two ways that can disagree, and both keep their answers in the protocol memo, one
// answer per class for the engine's life (a transform changes no bases): whichever
// way asks first about a class decides it for both, so the two stay behind one memo.
//
// They differ in how a base's value is found and in how a chain is cut.  The
// operator protocol takes a base's only value under a fresh context and cuts a chain
// past depth 50, memoising that cut as not known; the checkers take a base's single
// value as their cache gives it and cut a chain where it meets a class again, so a
// long chain without a cycle is known to them.
#pragma once

#include <cstdint>
#include <optional>

#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

// The operator protocol's question: every base infers to exactly one other class
// whose bases are known in turn (to depth 50).  A false from the depth cut is
// memoised too.
bool class_bases_known(ModuleGraph& graph, GNode cls, std::uint32_t depth);

// The value a base expression stands for, if it has a single one.
using BaseValue = FunctionRef<std::optional<Value>(GNode base)>;

// The checkers' question: every base's value is a class, not the class itself,
// whose bases are known in turn.  A class on a cycle of bases, or reaching one, is
// not known.
bool class_bases_known_acyclic(ModuleGraph& graph, GNode cls, BaseValue base_value);

} // namespace vexorin
