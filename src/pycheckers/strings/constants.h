// The tree half of the string-constant checker: implicit concatenation and redundant
// u prefixes, read from the facts the token half (parse_phase/string_escapes.h) left
// in the string-token map.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pyinfer/core/fxhash.h"

namespace vexorin {

// The tree hooks: implicit concatenation of string literals on one line (W1404) in
// calls, lists, tuples, assignments and sets, and redundant u prefixes (W1406).
struct CheckerCtx;
using NodeId = std::uint32_t;
void check_call_implicit_concat(CheckerCtx& ctx, NodeId n);
void check_list_implicit_concat(CheckerCtx& ctx, NodeId n);
void check_tuple_implicit_concat(CheckerCtx& ctx, NodeId n);
void check_assign_implicit_concat(CheckerCtx& ctx, NodeId n);
void check_set_implicit_concat(CheckerCtx& ctx, NodeId n);
void check_redundant_u_prefix(CheckerCtx& ctx, NodeId n);

// W1404 with the container word for each str element written as two literals on one
// line whose first literal alone is not the whole value.
void add_implicit_concat_message(CheckerCtx& ctx, std::span<const GNode> elements,
                                 std::string_view word);

} // namespace vexorin
