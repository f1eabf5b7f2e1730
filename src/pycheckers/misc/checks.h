// The remaining small checkers: modified iteration, match statements, async
// statements, dataclass fields and unnecessary ellipses.  Each is a walker hook of
// the node kind it handles; none keeps state between calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pycheckers/context/checker_ctx.h"

namespace vexorin {

// E3701: a dataclasses field() call outside a dataclass field definition (Call).
void check_dataclass_field_call(CheckerCtx& ctx, NodeId n);
// E1700: a `yield from` of the async def itself (AsyncFunctionDef).
void check_yield_in_async_function(CheckerCtx& ctx, NodeId n);
// E1701: an `async with` item without the asynchronous protocol (AsyncWith).
void check_async_with_context_manager(CheckerCtx& ctx, NodeId n);
// W2301: an ellipsis statement where the body has something else (Const).
void check_unnecessary_ellipsis(CheckerCtx& ctx, NodeId n);
// E1901: a bare name capture before the last case (Match).
void check_bare_name_capture(CheckerCtx& ctx, NodeId n);
// E1903, R1906, E1904: a class pattern against its __match_args__ (MatchClass).
void check_match_class_patterns(CheckerCtx& ctx, NodeId n);
// R1905: `int(x)` where `int() as x` says it (MatchAs).
void check_match_class_bind_self(CheckerCtx& ctx, NodeId n);
// E1902: a class-body __match_args__ that is no tuple of strings (AssignName).
void check_match_args_definition(CheckerCtx& ctx, NodeId n);
// W4701, E4702, E4703: a for loop whose body changes what it iterates (For).
void moditer_check_for(CheckerCtx& ctx, NodeId n);

} // namespace vexorin
