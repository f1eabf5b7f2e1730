// What the variables checker judges when a scope closes (unused imports, names
// and arguments; `__all__` and metaclass names), and the name tests its units
// share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pycheckers/common/name_rules.h"
#include "pycheckers/context/checker_ctx.h"
#include "pycheckers/variables/state.h"

namespace vexorin {

// Longer than 4 bytes, "__" at both ends and only ASCII lowercase letters between.
bool is_lowercase_dunder_name(std::string_view name);

// Resolves the names of the metaclass expressions of the classes defined directly
// in the scope node; E0602 for those defined nowhere.  The names consumed leave the
// records' pending names after all classes are done.
void check_undefined_metaclasses(std::vector<ScopeRecord>& scopes, CheckerCtx& ctx, ModId m,
                                 NodeId n);

// E0603 for a name listed in `__all__` at the element node.
void report_undefined_all_variable(std::string_view name, CheckerCtx& ctx, ModId m, NodeId n);

// The dotted name of the module holding a node-like value; empty for other values.
std::string value_root_module_name(const ModuleGraph& graph, const Value& v);

// W0611 and W0614 for the imports still pending at the module's end.
void report_unused_imports(const std::vector<std::string>& annotation_names, CheckerCtx& ctx,
                           ScopeNameMap pending);

// Whether the unused-name checks ignore the name bound by the definition.
bool is_ignored_name(const ModuleGraph& graph, GNode def, SymId name);
// The parameter names: positional-only, regular, `*`, keyword-only, `**`.
std::vector<SymId> parameter_name_ids(const ModuleGraph& graph, GNode function);
// The line of the first decorator of a decorated definition, else the node's line.
std::uint32_t definition_first_line(const ModuleGraph& graph, GNode node);

// Appends the names that an annotation text uses.
void collect_annotation_names(VariablesState& state, std::string_view text);

} // namespace vexorin
