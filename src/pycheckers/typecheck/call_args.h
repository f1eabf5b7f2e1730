// The argument checks of a call bound against its callee's signature, and the tests
// they lean on: positional arguments out of order, the type argument of
// `isinstance`, variadic arguments forwarded from the enclosing function, and
// decorators whose wrappers take any keyword.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pycheckers/context/checker_ctx.h"
#include "pyinfer/base/value.h"
#include "pyinfer/getattr/callargs.h"

namespace vexorin {

class ModuleGraph;

// One positional parameter as a call binds it.
struct ParamSlot {
    std::optional<SymId> param_name;
    bool has_default = false;
    bool filled = false;
};

void check_arguments_out_of_order(CheckerCtx& ctx, GNode call, GNode function,
                                  const std::vector<ParamSlot>& slots, const CallArguments& args);
// The identifier of an argument left as written when it is a plain name.
std::optional<std::string> argument_name_text(const ModuleGraph& graph, const Definition& entry);
bool isinstance_type_argument_invalid(ModuleGraph& graph, CheckerCache& cache, GNode node);

bool call_forwards_star_args(ModuleGraph& graph, CheckerCache& cache, GNode call, GNode function);
bool call_forwards_star_kwargs(ModuleGraph& graph, CheckerCache& cache, GNode call, GNode function);
bool decorators_accept_keyword(ModuleGraph& graph, CheckerCache& cache, GNode function,
                               SymId keyword);

} // namespace vexorin
