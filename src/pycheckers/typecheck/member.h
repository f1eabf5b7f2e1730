// The no-member check: attribute accesses whose owner (instances, functions and
// methods, modules, classes, super objects, generators) has no member of that name,
// the owners whose missing members are excused, and the one-name suggestion that
// ends the message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pycheckers/context/checker_ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

// ---- Suggestions --------------------------------------------------------------------

// Levenshtein distance in code points (a transposition costs two), over two rows.
std::size_t edit_distance(std::string_view a, std::string_view b);
// Whether the distance is at most one; stops as soon as a row exceeds one.
bool within_one_edit(std::string_view a, std::string_view b);
// "; maybe 'name'?" for the first candidate one edit away, else empty.
std::string member_hint_suffix(const std::vector<std::string>& candidates,
                               std::string_view missing);
// The class's instance attributes, then the names bound in its body.
void collect_member_names(const ModuleGraph& graph, GNode cls, std::vector<std::string>& out);
// The suffix over the class and its ancestors (resolution order, else the walk).
std::string member_name_suggestions(ModuleGraph& graph, GNode cls, std::string_view missing);

// ---- Exemptions ---------------------------------------------------------------------

// Whether a missing member on this instance or class owner is excused.
bool owner_allows_missing_member(ModuleGraph& graph, CheckerCache& cache, GNode attribute,
                                 const Value& owner, GNode cls, std::string_view owner_name,
                                 std::string_view attr_name);
// Within its scope, the node is in the body of an `if` or the true branch of a
// conditional expression whose test is a false constant.
bool in_statically_false_branch(ModuleGraph& graph, CheckerCache& cache, GNode node);
// The class or a base declares the name by an annotated assignment in its body.
bool class_declares_annotated_name(ModuleGraph& graph, CheckerCache& cache, GNode cls,
                                   std::string_view name);
// Classes whose instances take any attribute (argparse's namespace and its kin).
bool is_argparse_namespace(const ModuleGraph& graph, GNode cls);

// ---- Owner reports ------------------------------------------------------------------

void report_no_member_on_classes(CheckerCtx& ctx, ModId m, NodeId n, std::string_view attr_name,
                                 std::uint32_t line);
void report_no_member_on_super(CheckerCtx& ctx, ModId m, NodeId n, std::string_view attr_name,
                               std::uint32_t line);
void report_no_member_on_generators(CheckerCtx& ctx, ModId m, NodeId n, std::string_view attr_name,
                                    std::uint32_t line);

} // namespace vexorin
