/*
 * Tells by its spelling whether a variable name marks a deliberately ignored value, and pushes a
 * Function scope record when a function definition is checked.
 */
#include "pycheckers/variables.h"

#include <algorithm>

#include "pycheckers/variables_scope.h"

namespace vexorin {

void check_import_names(CheckerCtx&, ModId, NodeId) {}
void check_import_from_names(CheckerCtx&, ModId, NodeId) {}
void check_function_def(VariablesState& state, CheckerCtx& ctx, ModId m, NodeId n) {
    push_scope_record(state, ctx, m, n, ScopeKind::Function);
}
void check_assign_unpacking(CheckerCtx&, ModId, NodeId) {}
void record_type_comment_names(VariablesState&, CheckerCtx&, ModId, NodeId) {}
void record_type_comment_argument_names(VariablesState&, CheckerCtx&, ModId, NodeId) {}
void check_for_dict_unpacking(CheckerCtx&, ModId, NodeId) {}
void check_potential_index_error(CheckerCtx&, ModId, NodeId) {}
void check_global_statement(CheckerCtx&, ModId, NodeId) {}
void check_except_handler_name(VariablesState&, CheckerCtx&, ModId, NodeId) {}
void leave_except_handler(VariablesState&, CheckerCtx&, ModId, NodeId) {}
void record_string_annotation_names(VariablesState&, CheckerCtx&, ModId, NodeId) {}

bool is_dummy_variable_name(std::string_view name) {
    if (name.empty())
        return false;
    // Names made only of underscores, such as `_` and `__`.
    if (name.find_first_not_of('_') == std::string_view::npos)
        return true;
    auto alnum = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    // Needs a leading underscore and an ASCII letter or digit at the end: `_x1` matches, while
    // `__init__` fails on its last character and is no dummy.
    if (name.size() >= 2 && name[0] == '_' && alnum(name.back()) &&
        std::all_of(name.begin() + 1, name.end(), [&](char c) { return c == '_' || alnum(c); }))
        return true;
    // `dummy` needs no separator, so `dummyrow` matches; `unused` alone does not, because its
    // prefix includes the underscore.
    return name.starts_with("dummy") || name.starts_with("ignored_") || name.starts_with("unused_");
}

} // namespace vexorin
