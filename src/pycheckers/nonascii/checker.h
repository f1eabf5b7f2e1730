// The non-ASCII name checker: every name a module defines, imports or passes by
// keyword, and the module's own name, when it holds a character outside ASCII.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pycheckers/context/checker_ctx.h"

namespace vexorin {

// One message for a non-ASCII name of the kind ("file", "module", "class",
// "function", "argument", "attr", "const"; any other word is a variable) at the node.
void report_non_ascii_name(CheckerCtx& ctx, std::string_view kind, std::string_view name, GNode at);

void nonascii_check_file_name(CheckerCtx& ctx, NodeId n);
void nonascii_check_class_names(CheckerCtx& ctx, NodeId n);
void nonascii_check_function_names(CheckerCtx& ctx, NodeId n);
void nonascii_check_assign_name(CheckerCtx& ctx, NodeId n);
void nonascii_check_call_keywords(CheckerCtx& ctx, NodeId n);
void nonascii_check_global_names(CheckerCtx& ctx, NodeId n);
void nonascii_check_import_names(CheckerCtx& ctx, NodeId n);

} // namespace vexorin
