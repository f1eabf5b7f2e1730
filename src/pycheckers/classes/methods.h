// The steps of the classes checker's method hook, one per topic, and the
// signature comparisons they share.  Every step takes the method and, where it
// needs it, the class whose body holds the method.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "pycheckers/context/checker_ctx.h"
#include "pycheckers/messages/msgstore.h"
#include "pyinfer/getattr/signature.h"

namespace vexorin {

// W0246: a method whose whole body hands the same call to the parent unchanged.
void check_useless_parent_delegation(CheckerCtx& ctx, GNode method);
// R0206: a property getter with more parameters than its first.
void check_property_parameters(CheckerCtx& ctx, GNode method);
// W0233 and W0231 for an `__init__`.
void check_init_calls(CheckerCtx& ctx, GNode method, GNode cls);
// W0221, W0237, W0222, W0236 and W0239 against the method this one overrides.
void check_overridden_method(CheckerCtx& ctx, GNode method, GNode cls);
// E0202: a method that an instance attribute of the same name hides.
void check_method_hidden(CheckerCtx& ctx, GNode method, GNode cls);

// The default expression of the named parameter; none when it has none.
std::optional<GNode> parameter_default_node(const ModuleGraph& graph, const Signature& s,
                                            std::string_view name);
// Whether the overriding method gives some parameter of the overridden one another
// default (either signature may be absent: no difference then).
bool compare_method_signatures(ModuleGraph& graph, CheckerCache& cache,
                               const std::optional<Signature>& overridden,
                               const std::optional<Signature>& own);
// Whether the call passes on exactly the method's own parameters, each in its place.
bool call_forwards_parameters(const ModuleGraph& graph, const Signature& own, ModId m, NodeId call);

// How many parameters a special method takes besides its first.
enum class ArityKind : std::uint8_t { Exact, Between, NotChecked, NotSpecial };
struct SpecialMethodArity {
    ArityKind kind = ArityKind::NotSpecial;
    int low = 0;  // the count for Exact
    int high = 0; // Between: low or high
};
// The count for a name of the shared special-names table; NotSpecial for others.
SpecialMethodArity special_method_arity(std::string_view name);

} // namespace vexorin
