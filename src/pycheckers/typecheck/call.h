// What the call checks, and the other checkers that look at calls, know of a call
// site and its callee: the parts of a `Call` node, a keyword's name and value, the
// one value a callee expression stands for (memoised), and how a callee value is
// called (which function's signature binds, the word messages name it by, whether
// its first parameter is bound already).  With them come the lookups other checkers
// share: a member's definitions in a class and its ancestors, whether a function is
// used as a property, the `Return` and `Call` nodes of a subtree, whether a value is
// an object rather than a class, function or module.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "pycheckers/context/checker_ctx.h"
#include "pyinfer/core/value.h"

namespace vexorin {

class ModuleGraph;

// Copied out of the tree; every node is of the call's module.
struct CallNodeParts {
    std::vector<GNode> args; // a `*x` argument is its `Starred` node
    GNode func;
    std::vector<GNode> keywords; // a `**x` argument is a `Keyword` without a name
};

struct KeywordParts {
    std::optional<SymId> name; // none for a `**` argument and for other node kinds
    GNode value;               // the node itself for a node that is no `Keyword`
};

struct CallableDescription {
    Value callee; // for a class: a reference to the chosen constructor method
    std::string_view kind_word;
    GNode function; // whose signature a call binds against
    bool first_param_bound = false;
    bool deferred_binding = false;
};

std::optional<CallNodeParts> call_node_parts(const ModuleGraph& graph, GNode call);
KeywordParts keyword_parts(const ModuleGraph& graph, GNode node);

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

// The class's own definitions of the name, else those of the first class after it
// in its resolution order (its ancestors when the order fails) that has any;
// deletions left out.  The implicit class attributes answer their own node.
std::vector<GNode> class_member_lookup(ModuleGraph& graph, GNode cls, std::string_view name);
bool is_property_like(ModuleGraph& graph, CheckerCache& cache, GNode function);
// The `Return` nodes of a subtree in pre-order, nested functions and lambdas not
// entered (the root is searched when it is skipped).
void collect_return_nodes(const ModuleGraph& graph, GNode node, bool skip_root,
                          std::vector<GNode>& out);
// As above, but lambdas are entered.
void collect_returns_outside_functions(const ModuleGraph& graph, GNode node, bool skip_root,
                                       std::vector<GNode>& out);
std::vector<GNode> function_return_nodes(const ModuleGraph& graph, GNode function);
// Every `Call` node of the subtree in pre-order, nested scopes included.
void collect_call_nodes(const ModuleGraph& graph, GNode node, bool skip_root,
                        std::vector<GNode>& out);
// Every node is a `Return` without a value or with the constant `None`.
bool returns_only_none(const ModuleGraph& graph, const std::vector<GNode>& returns);

// An object rather than a class, function, method or module.  Infers nothing.
bool value_is_instance(const ModuleGraph& graph, const Value& v);
bool node_is_none_constant(const ModuleGraph& graph, GNode node);

} // namespace vexorin
