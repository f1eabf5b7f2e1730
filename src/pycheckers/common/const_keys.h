// Two comparisons that several checkers share: constants as Python's `==` compares
// them (the same dict key, the same set member), and whether two function signatures
// differ enough to make a call through either ambiguous.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "pyast/const_value.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/core/fxhash.h"

namespace vexorin {

class ModuleGraph;

// A constant kept for comparison with other constants.
struct ConstKey {
    ConstValue value;
};
ConstKey const_dict_key(const ConstValue& value);

// Python's `a == b` between the two constants: numbers by exact value whatever their
// kind (True == 1 == 1.0 == (1+0j), 1e15 == 10**15, a NaN equals nothing), str and
// bytes by content, a str never equal to bytes, None, NotImplemented and Ellipsis each
// equal to itself only.
bool const_keys_equal(const ConstKey& a, const ConstKey& b);

// The constants met so far in one literal, grouped by a text that equal constants
// share, so that each new one is compared with its few look-alikes only.
class ConstKeySet {
  public:
    // True when an equal constant was added before; otherwise the key is kept.
    bool seen_before(ConstKey key);

  private:
    std::unordered_map<std::string, std::vector<ConstKey>> groups_;
};

// The identifiers of the positional parameters of a function definition or lambda,
// positional-only first; parameters that are not plain names are left out; empty for
// any other node.
std::vector<SymId> positional_parameter_names(const ModuleGraph& graph, GNode function);

// True when the two definitions (functions or lambdas) differ in their positional
// parameter names or in their defaults; false when either is not a definition.
bool signatures_differ(const ModuleGraph& graph, GNode a, GNode b);

} // namespace vexorin
