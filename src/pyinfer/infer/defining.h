// Inferring the definitions a lookup found, and the once-only accounting of
// synthesised values.
//
// `infer_defining_nodes` infers each definition node under a copy of the caller's
// context, drops the values that break the `if` constraints stored for the name,
// and folds the failures of single definitions into one outcome.  Definitions that
// are values already built by inference (constants, containers, slices, evaluated
// objects) count once against the chain's budget: the seen table remembers every
// such value per (call, payload, kind, bound value), and the truncation table the
// ones refused because the budget was spent, so a refusal sticks until a wipe.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/state/infer_state.h"
#include "pyinfer/base/value.h"
#include "pyinfer/infer/lookup.h"

namespace vexorin {

class ModuleGraph;

// Const, SequenceValue, Dict, Slice, FrozenSet and EvaluatedObject.
bool is_synthesised_kind(ValueKind k);

// The key of `v` (a synthesised kind) under `ctx`.
SynthesisedValueKey synthesised_value_key(const Value& v, const InferenceContext& ctx);

// Infers the definitions in order and hands every value that passes the name's
// constraints to `consumer`.  `frame` is the scope the definitions were found in.
// Raised(Inference) when nothing at all came; the first error of another kind than
// Inference and NameError ends the run.
InferOutcome infer_defining_nodes(ModuleGraph& graph, std::span<const Definition> definitions,
                                  const ContextRef& ctx, std::optional<GNode> frame,
                                  ValueConsumer consumer);

// Accounts for a synthesised value the caller has already handed on (no budget
// test: entering always succeeds).
void enter_synthesised_value(ModuleGraph& graph, const Value& v, const InferenceContext& ctx);

// Accounts for a synthesised value and gives the value to use: the value (the inner
// value of an EvaluatedObject), or Uninferable once the budget is spent.
Value guard_synthesised_value(ModuleGraph& graph, const Value& v, const InferenceContext& ctx);

// Empties the seen and truncation tables (the owned values stay): part of the
// cache wipe after a tree transform.
void clear_synthesised_tables(ModuleGraph& graph);

} // namespace vexorin
