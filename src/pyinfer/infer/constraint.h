// Constraints that enclosing `if` tests put on a name or attribute chain: inside
// `if x is not None:` the value None cannot reach `x`, inside `if not x:` no true
// value can.  Only an identity test against None and the subject itself (or its
// negation) as the whole test constrain.
#pragma once

#include <vector>

#include "pyast/const_value.h"
#include "pyinfer/base/constraint_entry.h"
#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"
#include "pyinfer/core/fxhash.h"

namespace vexorin {

class ModuleGraph;

// The constraints of the tests between the use and its scope, innermost first.  A
// use in a test constrains nothing, and tests outside the scope do not reach in.
std::vector<ConstraintEntry> name_constraints(const ModuleGraph& graph, GNode use, GNode scope);
// The same as a context's constraint map keeps it: no list at all when there are no
// entries, which its reader takes as an empty list, so the many uses that no test
// constrains cost no record.
Rc<ConstraintList> name_constraint_list(const ModuleGraph& graph, GNode use, GNode scope);

// What the test puts on the use; `negate` when the use is in the `orelse` branch.
std::vector<Constraint> constraint_from_test(const ModuleGraph& graph, GNode use, GNode test,
                                             bool negate);

// Same name text, same attribute chain, or equal constants.
bool same_constraint_subject(const ModuleGraph& graph, GNode a, GNode b);

// Same payload kind and value; floats by number (NaN equals nothing, 0.0 equals
// -0.0); ints and strs only within one representation.
bool const_values_equal(const ConstValue& a, const ConstValue& b);

// Whether the value may reach a use under the constraint: an Uninferable value and a
// value of unknown truth satisfy every constraint they could break.
bool constraint_satisfied_by(ModuleGraph& graph, Constraint k, const Value& v);

} // namespace vexorin
