// The binary operator protocol: what left OP right gives for one pair of operand
// values.  The tries (in-place, normal and reflected dunder methods, the union of
// classes) are all planned before any runs; each finds its method on the
// receiver's class, binds receiver and operand, and the first conclusive answer
// wins, NotImplemented passing on to the next try.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pyast/operators.h"
#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

// A list of values (possibly empty) or why there is none.
using OperatorAnswer = std::variant<ValueList, InferenceErrorKind>;

// One planned method call of the protocol.
struct OperatorTry {
    std::string_view method; // a dunder, reflected or in-place name, or "__or_union__"
    BinOpKind op;
    bool in_place; // the augmented assignment's own method
    Value receiver;
    Value other;
    // The receiver is the right operand: the method still computes left OP right.
    bool reflected = false;
};

// Never called with an Uninferable operand.  `augmented` for an AugAssign.
OperatorAnswer binary_operator_protocol(ModuleGraph& graph, const Value& left, const Value& right,
                                        BinOpKind op, const ContextRef& ctx, bool augmented);

// Whether class `a` is in `b`'s resolution order before its last entry; none when
// either class's bases are not all known or `b`'s order cannot be built.
std::optional<bool> class_in_mro_prefix(ModuleGraph& graph, GNode a, GNode b);

// The definitions of a dunder for the receiver, nearest first; none (the name is
// no attribute) when there are none.  Constants and containers look in their
// class's own body only, classes on their metaclass, instances and generators on
// their class and its ancestors.
std::optional<std::vector<GNode>> dunder_method_lookup(ModuleGraph& graph, const Value& receiver,
                                                       SymId name);

// Classes, None and union values can be joined by `|` into a union type.
bool is_union_operand(const ModuleGraph& graph, const Value& v);

} // namespace vexorin
