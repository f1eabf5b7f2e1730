// The token half of the string-constant checker: anomalous backslash escapes in
// str and bytes literals, and the facts about each string literal token that
// the implicit-concatenation checks of the walk read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pycheckers/context/string_tokens.h"
#include "pycheckers/messages/raw_message.h"
#include "pyinfer/core/fxhash.h"

namespace vexorin {

struct TokenStream;

struct StringEscapeResult {
    std::vector<RawMessage> messages; // token order, then body order
    StringTokenMap tokens;
};

StringEscapeResult check_string_escapes(std::string_view text, const TokenStream& tokens);

// A string token's text without its r/u/f/fr/rf prefix and its quotes.
std::string string_token_value(std::string_view token_text);

// The tree hooks: implicit concatenation of string literals on one line (W1404) in
// calls, lists, tuples, assignments and sets, and redundant u prefixes (W1406).
struct CheckerCtx;
using NodeId = std::uint32_t;
void check_call_implicit_concat(CheckerCtx& ctx, std::uint32_t m, NodeId n);
void check_list_implicit_concat(CheckerCtx& ctx, std::uint32_t m, NodeId n);
void check_tuple_implicit_concat(CheckerCtx& ctx, std::uint32_t m, NodeId n);
void check_assign_implicit_concat(CheckerCtx& ctx, std::uint32_t m, NodeId n);
void check_set_implicit_concat(CheckerCtx& ctx, std::uint32_t m, NodeId n);
void check_redundant_u_prefix(CheckerCtx& ctx, std::uint32_t m, NodeId n);

// W1404 with the container word for each str element written as two literals on one
// line whose first literal alone is not the whole value.
void add_implicit_concat_message(CheckerCtx& ctx, std::span<const GNode> elements,
                                 std::string_view word);

} // namespace vexorin
