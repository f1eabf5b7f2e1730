/*
 * Checks a class's methods as the walk enters them, and its recorded member accesses as the walk
 * leaves the class. The shared ClassesState carries a stack with one entry per open method,
 * holding the name of its first parameter or nothing. The enter hook pushes and the leave hook
 * pops under the same two tests, so the walk has to call them in pairs, and the module start hook
 * empties the stack. The end-of-class hook takes the accesses stored under that class out of the
 * state and hands them on to be compared with the definitions.
 */
#include "pycheckers/classes/checker.h"

#include <algorithm>

#include "pycheckers/classes/helpers.h"
#include "pycheckers/classes/members.h"
#include "pycheckers/classes/methods.h"
#include "pycheckers/messages/msgstore.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/binding.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/getattr/metaclass.h"
#include "pyinfer/getattr/signature.h"

namespace vexorin {
namespace {

// The class of a method: the def is no plain function and the nearest frame above
// it is a class.
std::optional<GNode> class_of_method(ModuleGraph& graph, GNode node) {
    if (function_type(graph, node) == FunctionKind::Function)
        return std::nullopt;
    return method_class(graph, node);
}

// The signature that the first-parameter stack follows: present, parameters known.
std::optional<Signature> known_signature(const ModuleGraph& graph, GNode node) {
    std::optional<Signature> sig = signature_of_node(graph, node.m, node.n);
    if (!sig || sig->no_parameter_list)
        return std::nullopt;
    return sig;
}

std::optional<SymId> first_parameter(const ModuleGraph& graph, const Signature& sig) {
    // Positional-only parameters come first in a Python signature, so `def f(self, /, x)` yields
    // `self` from here. With `def f(*args)` or `def f(*, x)` both lists are empty and the result
    // is nothing.
    if (!sig.posonlyargs.empty())
        return assign_name_id(graph, sig.posonlyargs.front());
    if (!sig.args.empty())
        return assign_name_id(graph, sig.args.front());
    return std::nullopt;
}

// Reports unless the first parameter is the expected name; the expected name is
// shown quoted, the method name as is.
void check_first_argument_name(CheckerCtx& ctx, GNode method, std::optional<SymId> first,
                               std::string_view expected, MsgIndex id,
                               const std::string& method_name) {
    // A missing first parameter counts as a mismatch, so it is reported just like a wrong name.
    if (first && name_view(ctx.graph, *first) == expected)
        return;
    const std::string quoted = "'" + std::string(expected) + "'";
    report(ctx, id, method, Where::Reported, {method_name, quoted});
}

// A second test by decorator name, used after function_type has given some other kind. Decorators
// whose name could not be resolved are skipped.
bool decorated_builtin_staticmethod(ModuleGraph& graph, GNode method) {
    for (const auto& name : decorator_qualified_names(graph, method, ContextRef()))
        if (name && *name == "builtins.staticmethod")
            return true;
    return false;
}

// The first-argument messages; the stack's top entry is the method's.
void check_first_arguments(ClassesState& state, CheckerCtx& ctx, GNode method, bool metaclass,
                           const Signature& sig) {
    // The caller must have pushed this method's entry already, since back() needs a stack that is
    // not empty.
    std::optional<SymId> first = state.first_param_stack.back();
    const FunctionKind kind = function_type(ctx.graph, method);
    const std::string name = node_name_or_empty(ctx.graph, method);
    // A static method receives no instance or class. A first parameter called `self`, `cls` or
    // `mcs` is reported and stays on the stack; with another name the entry is blanked, so that an
    // ordinary parameter is not taken for the instance. It is blanked and not popped because
    // check_method_end still removes one entry.
    if (kind == FunctionKind::StaticMethod) {
        const std::string text = first ? name_text(ctx.graph, *first) : std::string();
        if (first && (text == "self" || text == "cls" || text == "mcs"))
            report(ctx, msg::bad_staticmethod_argument, method, Where::Reported, {text});
        else
            state.first_param_stack.back() = std::nullopt;
        return;
    }
    if (decorated_builtin_staticmethod(ctx.graph, method))
        return;
    // Keyword-only parameters do not count here, as they cannot take the implicit first argument:
    // `def f(*, x)` is reported. `def f(*args)` passes on to the name tests below.
    if (sig.args.empty() && sig.posonlyargs.empty() && !sig.vararg && !sig.kwarg) {
        report(ctx, msg::no_method_argument, method, Where::Reported, {name});
        return;
    }
    // The order of the cases matters: the metaclass tests come first, so a class method there has
    // to use `mcs` and its other methods `cls`. Elsewhere class methods use `cls`, as does
    // `__class_getitem__`, which Python treats as a class method without a decorator. What remains
    // must start with `self`.
    if (metaclass && kind == FunctionKind::ClassMethod) {
        check_first_argument_name(ctx, method, first, "mcs", msg::bad_mcs_classmethod_argument,
                                  name);
    } else if (metaclass) {
        check_first_argument_name(ctx, method, first, "cls", msg::bad_mcs_method_argument, name);
    } else if (kind == FunctionKind::ClassMethod || name == "__class_getitem__") {
        check_first_argument_name(ctx, method, first, "cls", msg::bad_classmethod_argument, name);
    } else if (!first || name_view(ctx.graph, *first) != "self") {
        report(ctx, msg::no_self_argument, method, Where::Reported, {name});
    }
}

} // namespace

void check_class_members_at_end(ClassesState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode cls{m, n};
    if (ctx.not_errors_only)
        check_unused_private_members(ctx, cls);
    // Only this hook reads a class's records, so they leave with the class.
    auto records = state.accessed_members.extract(cls);
    const std::string name = node_name_or_empty(ctx.graph, cls);
    // Mixins may rely on attributes that other classes supply, so both attribute checks are
    // skipped. This return has to stay below the extraction, or a mixin's records would remain in
    // the state.
    if (name.find("Mixin") != std::string::npos || name.find("mixin") != std::string::npos)
        return;
    // The handle is empty when no access was recorded for the class.
    if (records && class_type_text(ctx.graph, cls) != "metaclass")
        check_access_before_definition(ctx, cls, records.mapped());
    if (ctx.callbacks.enabled(msg::attribute_defined_outside_init))
        check_attributes_defined_outside_init(ctx, cls);
}

void check_method_definition(ClassesState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode method{m, n};
    const std::optional<GNode> cls = class_of_method(ctx.graph, method);
    if (!cls)
        return;
    if (ctx.not_errors_only) {
        check_useless_parent_delegation(ctx, method);
        check_property_parameters(ctx, method);
    }
    const bool metaclass = class_type_text(ctx.graph, *cls) == "metaclass";
    // The entry is pushed before the check because check_first_arguments reads and may blank it.
    // Changing either condition for the push means changing check_method_end too.
    if (std::optional<Signature> sig = known_signature(ctx.graph, method)) {
        state.first_param_stack.push_back(first_parameter(ctx.graph, *sig));
        check_first_arguments(state, ctx, method, metaclass, *sig);
    }
    // `__init__` is checked for its calls to parent initialisers instead of for overriding or
    // hiding, so it leaves before those two checks.
    if (node_name_or_empty(ctx.graph, method) == "__init__") {
        if (ctx.callbacks.enabled(msg::super_init_not_called) ||
            ctx.callbacks.enabled(msg::non_parent_init_called))
            check_init_calls(ctx, method, *cls);
        return;
    }
    check_overridden_method(ctx, method, *cls);
    check_method_hidden(ctx, method, *cls);
}

void check_method_end(ClassesState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode method{m, n};
    // These must remain the same tests as on entry. A method that pushed nothing would otherwise
    // remove the entry of an enclosing method.
    if (!class_of_method(ctx.graph, method) || !known_signature(ctx.graph, method))
        return;
    if (!state.first_param_stack.empty())
        state.first_param_stack.pop_back();
}

void classes_start_module(ClassesState& state) {
    state.first_param_stack.clear();
}

} // namespace vexorin
