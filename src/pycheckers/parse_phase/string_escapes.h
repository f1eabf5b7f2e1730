// The token half of the string-constant checker: anomalous backslash escapes in str
// and bytes literals, and the facts about each string literal token that the walk's
// implicit-concatenation checks read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pycheckers/context/string_tokens.h"
#include "pycheckers/messages/raw_message.h"

namespace vexorin {

struct TokenStream;

struct StringEscapeResult {
    std::vector<RawMessage> messages; // token order, then body order
    StringTokenMap tokens;
};

StringEscapeResult check_string_escapes(std::string_view text, const TokenStream& tokens);

// A string token's text without its r/u/f/fr/rf prefix and its quotes.
std::string string_token_value(std::string_view token_text);

} // namespace vexorin
