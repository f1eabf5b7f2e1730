// The arguments of one call, flattened once before they bind to parameters:
// starred arguments become the elements of the sequence they infer to, `**`
// arguments the str-keyed items of the dict they infer to, and keyword names that
// a `**` supplies a second time are noted.
#pragma once

#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"
#include "pyinfer/core/fxhash.h"
#include "pyinfer/infer/lookup.h"

namespace vexorin {

class ModuleGraph;
struct CallContext;

// The keyword name that marks an argument which cannot be used (a `**` that does
// not flatten, a key that is no str).  No parameter has it, so it never binds.
inline constexpr std::string_view kUnusableKeywordName = "**";

struct CallArguments {
    std::vector<Definition> positional;
    // In first-insertion order; names are unique except the unusable-keyword name.
    std::vector<std::pair<SymId, Definition>> keywords;
    // Names a `**` gave again, each once, in the order met.
    std::vector<SymId> duplicated;

    // Where each name other than the unusable one sits in `keywords`: a call with a
    // large `**` dict must not search the list once per key.
    std::unordered_map<SymId, std::size_t, FxHash> keyword_index;
    std::unordered_set<SymId, FxHash> duplicated_set;
};

// Flattens the call's arguments, inferring starred and `**` arguments under clones
// of `ctx`; first makes `map` the extra-context map of `ctx` (it stays so).
CallArguments build_call_arguments(ModuleGraph& graph, const CallContext& call,
                                   const ContextRef& ctx, Rc<const NodeContextMap> map);

// The same with a new, empty extra-context map.
CallArguments build_call_arguments_fresh(ModuleGraph& graph, const CallContext& call,
                                         const ContextRef& ctx);

// Entries other than the `Uninferable` value, in order.
std::vector<Definition> inferable_positional_arguments(const CallArguments& a);
std::vector<std::pair<SymId, Definition>> inferable_keyword_arguments(const CallArguments& a);
bool has_uninferable_positional_argument(const CallArguments& a);
bool has_uninferable_keyword_argument(const CallArguments& a);

// Whether the entry is the `Uninferable` value (a node entry never is).
bool is_uninferable_entry(const Definition& d);

// A node entry as a node reference, a value entry as itself.
Value definition_as_value(const Definition& d);

} // namespace vexorin
