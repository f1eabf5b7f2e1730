// The Python 3.12 parser: source text to the syntax tree of pyast/ast.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pyast/ast.h"
#include "pyast/lexer.h"

namespace vexorin::pyast {

// The first syntax error: a description, its 1-based line and its 1-based column in
// UTF-8 bytes.
struct ParseError {
    std::string message;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    std::uint32_t offset = 0; // byte offset of the error in the text
};

using ParseResult = std::variant<Module, ParseError>;

// Parses `text` (line breaks already "\n") as a whole module, as CPython 3.12 accepts it.
// The module's views point into `text`, which must outlive it.
ParseResult parse_module(std::string_view text);

// The same, keeping the lexer's tokens of `text` (lexed with type comments on) in
// `tokens` for the passes that read them after the parse.
ParseResult parse_module(std::string_view text, std::vector<pylex::LexToken>& tokens);

// Parses `text` as one expression (the text of a type comment or a string annotation);
// the result's body holds one ExprStmt.
ParseResult parse_expression(std::string_view text);

} // namespace vexorin::pyast
