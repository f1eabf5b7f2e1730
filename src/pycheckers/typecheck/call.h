// What the call checks know of a callee: the one value a callee expression stands
// for (memoised), and how a callee value is called (which function's signature
// binds, the word messages name it by, whether its first parameter is bound
// already).  With them come the function's `Return` and `Call` nodes the checks
// read.  The parts of a call site and the member lookups are shared with other
// checkers and live with them.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "pycheckers/common/call_values.h"
#include "pycheckers/common/class_members.h"
#include "pycheckers/context/checker_ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

struct CallableDescription {
    Value callee; // for a class: a reference to the chosen constructor method
    std::string_view kind_word;
    GNode function; // whose signature a call binds against
    bool first_param_bound = false;
    bool deferred_binding = false;
};

// The callee's single value (none when there is none), memoised per callee node
// for the worker's run; two candidate classes whose `__init__` signatures differ,
// or a method reached through a name bound to instances of several classes whose
// methods differ, have none.
std::optional<Value> infer_call_callee(ModuleGraph& graph, CheckerCache& cache, GNode callee);
bool init_signatures_differ(ModuleGraph& graph, GNode a, GNode b);

std::optional<CallableDescription> describe_callable(ModuleGraph& graph, const Value& v);
bool defined_in_object_class(const ModuleGraph& graph, GNode definition);
// The module's dotted name is one of the C extension modules of the interpreter.
bool is_c_module_name(const ModuleGraph& graph, ModId m);

std::vector<GNode> function_return_nodes(const ModuleGraph& graph, GNode function);
// Every `Call` node of the subtree in pre-order, nested scopes included.
void collect_call_nodes(const ModuleGraph& graph, GNode node, bool skip_root,
                        std::vector<GNode>& out);
// Every node is a `Return` without a value or with the constant `None`.
bool returns_only_none(const ModuleGraph& graph, const std::vector<GNode>& returns);

} // namespace vexorin
