// The deprecated standard-library names that several checkers report: modules
// (imports, from-imports and dynamic imports), classes (imports and calls), and the
// methods and arguments of calls.  Names are compared with fixed tables byte for
// byte; classes and modules are read from the source as written, a call's callee
// through the value it is given.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string_view>

#include "pycheckers/context/checker_ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

// Whether a table of the deprecated names holds the name, byte for byte.
template <class Table> bool table_has(const Table& table, std::string_view name) {
    return std::ranges::find(table, name) != std::end(table);
}

// Whether the node is of one of the kinds.
bool node_is(const ModuleGraph& graph, GNode g, std::initializer_list<NodeKind> kinds);

// W4901 at the node when the dotted name is a deprecated standard-library module or
// lies inside one.
void report_deprecated_module(CheckerCtx& ctx, ModId m, NodeId n, std::string_view name);

// The deprecated classes of a module, in table order (empty for other modules).
std::span<const std::string_view> deprecated_classes_of_module(std::string_view module);
// W4904 when the class is a deprecated class of the module.
void report_deprecated_class(CheckerCtx& ctx, ModId m, NodeId n, std::string_view module,
                             std::string_view cls);
// W4904 for a call `module.Class(...)` written with a plain name.
void deprecated_check_class_in_call(CheckerCtx& ctx, ModId m, NodeId n);
// W4902 or W4903 for the call, judged by one value of its callee.
void deprecated_check_call(CheckerCtx& ctx, ModId m, NodeId n, const Value& callee);

} // namespace vexorin
