// The format checker's parse-phase pass over one file's tokens: line endings,
// module length, trailing blank lines, indentation, and per physical line the
// semicolon, final-newline, trailing-whitespace and line-length checks, and the
// superfluous-parentheses check after keyword-like tokens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/small_vec.h"
#include "pycheckers/messages/pragma.h"
#include "pycheckers/messages/raw_message.h"

namespace vexorin {

struct TokenStream;

// The line the module-length message is reported on: that of the file's last pragma
// naming it by id, else by symbol, else the first line.
std::uint32_t too_many_lines_line(const PragmaLines& pragma_lines);

void check_raw_format(std::string_view text, const TokenStream& tokens,
                      const PragmaLines& pragma_lines, const RawMessageSink& sink);

void check_indentation(std::string_view line_text, std::uint64_t expected_level, std::uint32_t line,
                       const RawMessageSink& sink);

void check_format_lines(std::string_view text, const TokenStream& tokens,
                        std::int64_t previous_line_index, std::size_t new_line_index,
                        const RawMessageSink& sink);

void check_superfluous_parens(std::string_view text, const TokenStream& tokens, std::size_t start,
                              const RawMessageSink& sink);

// Pieces ending after "\n", "\r\n" or a lone "\r", each keeping its end; a
// remainder is one more piece unless it ends in a character that Python's
// splitlines treats as a line break (then it is dropped).
// A logical line nearly always is one physical line: the usual counts stand in place.
using PhysicalLines = SmallVec<std::string_view, 4>;
PhysicalLines split_physical_lines(std::string_view text);

// Whether a line holds nothing but optional indentation, an optional "# " and
// one web address (http or https), optionally in angle brackets.
bool is_url_line(std::string_view text);

// Python's str.rstrip() without arguments.
std::string_view rstrip_py(std::string_view text);

// Per line of the module being walked, indexed by line number, what the
// multiple-statements check knows: 0 nothing, 1 the line is one of the first lines
// of a statement, 2 C0321 was reported on it.  Lines past the end are 0.
using FormatLineMarks = std::vector<std::uint8_t>;

struct CheckerCtx;
class ModuleGraph;

// A statement kind (the module excepted) or an except handler.
bool is_statement_or_handler(const ModuleGraph& graph, std::uint32_t m, std::uint32_t n);

// The tree check for a statement that starts on the line where the one before it
// starts (C0321), reported at most once per line.
void check_multiple_statements(FormatLineMarks& marks, CheckerCtx& ctx, std::uint32_t n);
// Forgets the marks of the module walked before, as a module's walk starts.
void format_start_module(FormatLineMarks& marks);

} // namespace vexorin
