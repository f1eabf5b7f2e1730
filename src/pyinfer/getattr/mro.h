// The bases of a class, as written and as inferred, and its method resolution
// order: the C3 linearisation over the bases it infers to.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/small_vec.h"
#include "pyinfer/base/ctx.h"
#include "pyinfer/base/state/kept_classes.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

// Why a class has no resolution order (an `Mro` inference error): a class listed
// twice in one of the merged sequences, or else the depth bound or a merge without
// a valid head.
struct MroError {
    bool duplicate_bases = false;
};

// The classes in resolution order, the class itself first; or why there is none.
using MroResult = std::variant<std::vector<GNode>, MroError>;
// The same with the order shared: what the linearisation and the orders kept across
// calls hold, read without a copy.
using SharedMroResult = std::variant<Rc<const ClassOrder>, MroError>;

// A class has few bases, so they stand inline.
using ClassBases = SmallVec<GNode, 4>;

// The base expressions of a `ClassDef`, in source order (keywords are no bases);
// empty for any other node.  No inference.
ClassBases class_bases(const ModuleGraph& graph, GNode cls);
// The same as node ids of the class's module, read in place: valid until the next
// call that can infer or build a module.
std::span<const NodeId> class_base_ids(const ModuleGraph& graph, GNode cls);

// The classes the base expressions stand for, by the last value of each; a class
// without base expressions has `object` (none for `object` itself).  `ctx` may be
// empty.  Never fails: a base without a usable last value is left out.
ClassBases infer_class_bases(ModuleGraph& graph, GNode cls, const ContextRef& ctx);

// `ctx` may be empty (no context); callers outside the linearisation start at
// depth 0.  A failure of a base is the class's own failure, with its reason.
MroResult compute_mro(ModuleGraph& graph, GNode cls, const ContextRef& ctx, std::uint32_t depth);
SharedMroResult compute_shared_mro(ModuleGraph& graph, GNode cls, const ContextRef& ctx,
                                   std::uint32_t depth);

// The merge input: [C], the orders of the bases, then the bases themselves.  Each
// is read in place from where it is held.
using MroSequences = SmallVec<std::span<const GNode>, 8>;

// Drops a direct `typing.Generic` base, and its order, when another base's order
// brings `typing.Generic` in already.  The bases are the last sequence, read from
// `bases`, which loses that base too.
void clean_typing_generic_mro(const ModuleGraph& graph, MroSequences& sequences, ClassBases& bases);

// The C3 merge; none when no head is a valid candidate.
std::optional<ClassOrder> merge_mro(std::span<const std::span<const GNode>> sequences);

// `text` as a double-quoted literal with backslash escapes (the debug lines' form).
std::string debug_quoted(std::string_view text);

} // namespace vexorin
