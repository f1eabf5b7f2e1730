/*
 * Checks a module's layout in two separate ways. check_raw_format walks the token stream once, in
 * order, and sends what it finds about line endings, indentation, line length, blanks, semicolons
 * and parentheses to a sink. check_multiple_statements works on the syntax tree, one node per
 * call, and reports through the checker context. It remembers the lines it has seen in a
 * FormatLineMarks, which format_start_module empties for a new module, and it relies on statements
 * being visited in source order.
 */
#include "pycheckers/parse_phase/format.h"

#include <algorithm>
#include <array>
#include <optional>

#include "pyast/pyrepr.h"
#include "pyast/pytok.h"
#include "pyast/unicode.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/context/checker_ctx.h"
#include "pycheckers/messages/msgstore.h"
#include "pycheckers/messages/pragma.h"
#include "pycheckers/parse_phase/raw_text.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/state/node_lookup.h"
#include "pyinfer/base/treeutil.h"

namespace vexorin {
namespace {

// Both limits are inclusive: a line of 100 characters and a module of 1000 lines pass, 101 and
// 1001 are reported.
constexpr std::size_t kMaxLineLength = 100;
constexpr std::size_t kMaxModuleLines = 1000;

constexpr std::array<std::string_view, 15> PAREN_KEYWORDS = {
    "=",    "if",    "in",    ":=",    "del",    "for",    "not",    "elif",
    "with", "raise", "while", "yield", "assert", "except", "return",
};

bool is_paren_keyword(std::string_view t) {
    return std::find(PAREN_KEYWORDS.begin(), PAREN_KEYWORDS.end(), t) != PAREN_KEYWORDS.end();
}

void emit(const RawMessageSink& sink, MsgIndex msg, std::uint32_t line, std::int64_t column,
          const MessageArgs& args = {}, std::uint8_t suppression = 0) {
    sink(RawMessage{message_text(msg, args), msg, column, line, suppression});
}

std::string_view tok(const TokenStream& ts, std::string_view text, std::size_t i) {
    return token_text(ts, text, i);
}

// True when the piece ends with a character that Python's splitlines breaks at
// but that this split does not.
bool ends_with_other_break(std::string_view rest) {
    // The last character is decoded whole, because U+0085 and U+2028 take several bytes in UTF-8
    // and the last byte alone would not identify them.
    char32_t last = unicode::decode_utf8_before(rest, rest.size()).cp;
    switch (last) {
    case 0x0B:
    case 0x0C:
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

std::string_view strip_line_breaks(std::string_view s) {
    while (!s.empty() && (s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

bool pragma_disables_line_too_long(std::string_view value) {
    for (const Pragma& p : parse_pragma(value).pragmas)
        if (p.action == "disable" &&
            std::find(p.messages.begin(), p.messages.end(), "line-too-long") != p.messages.end())
            return true;
    return false;
}

void check_trailing_space(std::string_view piece, std::uint32_t line, const RawMessageSink& sink) {
    // What follows the last visible character must be exactly one line ending. For "x = 1  \n"
    // keep is 5 and two spaces remain before the newline, so the message gets column 5.
    std::size_t keep = piece.find_last_not_of(" \t\n\r\v");
    keep = keep == std::string_view::npos ? 0 : keep + 1;
    std::string_view removed = piece.substr(keep);
    if (removed != "\n" && removed != "\r\n")
        emit(sink, msg::trailing_whitespace, line,
             static_cast<std::int64_t>(char_length(piece.substr(0, keep))));
}

void check_line_lengths(std::string_view lines, std::uint32_t first_line,
                        const RawMessageSink& sink) {
    bool disabled = false;
    std::string shortened;
    if (std::optional<PragmaMatch> pragma = find_pragma(lines)) {
        disabled = pragma_disables_line_too_long(pragma->value);
        shortened = std::string(rstrip_py(lines.substr(0, pragma->hash_position)));
        shortened += lines.substr(std::min(pragma->value_end, lines.size()));
        // The view now points into shortened, which therefore has to live until the loop ends.
        lines = shortened;
    }
    std::uint32_t k = 0;
    for (std::string_view piece : split_physical_lines(lines)) {
        std::string_view r = rstrip_py(piece);
        std::size_t length = char_length(r);
        if (length > kMaxLineLength && !is_url_line(r))
            emit(sink, msg::line_too_long, first_line + k, 0,
                 {std::to_string(length), std::to_string(kMaxLineLength)}, disabled ? 1 : 0);
        ++k;
    }
}

struct FormatPass {
    std::string_view text;
    const TokenStream& ts;
    const RawMessageSink& sink;
    // Expected indentation levels of the open blocks. The 0 at the bottom is never popped, so
    // back() is valid at all times.
    std::vector<std::uint64_t> indents{0};
    std::uint32_t current_line = 0;
    bool indent_pending = false;
    std::optional<std::string_view> last_ending;
    std::uint32_t last_blank = 0;

    void on_token(std::size_t i);
};

void FormatPass::on_token(std::size_t i) {
    const Token& t = ts.tokens[i];
    // The first token on a new line triggers the checks of that whole line. An Indent token is
    // stepped over to reach the line's first real token; i - 1 is -1 at the start of the stream.
    if (t.line != current_line) {
        current_line = t.line;
        std::size_t first = i;
        if (t.kind == TokenKind::Indent && i + 1 < ts.tokens.size())
            first = i + 1;
        check_format_lines(text, ts, static_cast<std::int64_t>(i) - 1, first, sink);
    }
    std::string_view t_text = tok(ts, text, i);
    switch (t.kind) {
    case TokenKind::Newline:
        indent_pending = true;
        // Each ending is compared with the one just before it, so a file that switches once from
        // \n to \r\n gets one message, not one for each later line.
        if (last_ending && !t_text.empty() && t_text != *last_ending)
            emit(sink, msg::mixed_line_endings, current_line, 0);
        last_ending = t_text;
        break;
    case TokenKind::Indent:
        // The Indent token's text is the indentation itself. Clearing the flag afterwards keeps
        // the same line from being measured twice.
        check_indentation(t_text, indents.back() + 1, current_line, sink);
        indents.push_back(indents.back() + 1);
        indent_pending = false;
        break;
    case TokenKind::Dedent:
        indent_pending = true;
        if (indents.size() > 1)
            indents.pop_back();
        break;
    case TokenKind::Nl:
        // Only line breaks are stripped, so a line holding spaces does not count as blank here.
        if (strip_line_breaks(token_line_text(ts, text, i)).empty())
            last_blank = current_line;
        break;
    case TokenKind::Encoding:
    case TokenKind::Comment:
        break;
    default:
        // Comments and blank lines do not reach this branch, so the flag outlasts them and a
        // comment's own indentation goes unmeasured.
        if (indent_pending) {
            check_indentation(token_line_text(ts, text, i), indents.back(), current_line, sink);
            indent_pending = false;
        }
        break;
    }
    if (is_paren_keyword(t_text))
        check_superfluous_parens(text, ts, i, sink);
}

} // namespace

std::uint32_t too_many_lines_line(const PragmaLines& pragma_lines) {
    const MessageDef& def = message_def(msg::too_many_lines);
    if (auto it = pragma_lines.find(def.msgid); it != pragma_lines.end() && it->second != 0)
        return it->second;
    if (auto it = pragma_lines.find(def.symbol); it != pragma_lines.end())
        return std::max<std::uint32_t>(it->second, 1);
    return 1;
}

// As Python's re.search(r"^\s*(# )?<?https?://\S+>?$", text): optional white
// space, an optional "# ", an optional "<", the scheme, then only non-space
// characters to the end (the optional ">" is one of them).
bool is_url_line(std::string_view text) {
    std::string_view rest = text.substr(skip_py_space(text, 0));
    if (rest.starts_with("# "))
        rest.remove_prefix(2);
    if (rest.starts_with("<"))
        rest.remove_prefix(1);
    if (!rest.starts_with("http"))
        return false;
    rest.remove_prefix(4);
    if (rest.starts_with("s"))
        rest.remove_prefix(1);
    if (!rest.starts_with("://") || rest.size() == 3)
        return false;
    rest.remove_prefix(3);
    for (std::size_t i = 0; i < rest.size();) {
        if (skip_py_space(rest, i) != i)
            return false;
        i += unicode::decode_utf8(rest, i).len;
    }
    return true;
}

std::string_view rstrip_py(std::string_view text) {
    while (!text.empty()) {
        unicode::Utf8Char c = unicode::decode_utf8_before(text, text.size());
        if (!unicode::is_space(c.cp))
            break;
        text.remove_suffix(c.len);
    }
    return text;
}

PhysicalLines split_physical_lines(std::string_view text) {
    PhysicalLines pieces;
    for_each_line_keepends(text, [&](std::string_view piece) { pieces.push_back(piece); });
    // A last piece that ends in a break such as a form feed, with no \n or \r, is dropped. Callers
    // then neither measure it nor report a missing final newline for it.
    if (!pieces.empty() && !pieces.back().ends_with('\n') && !pieces.back().ends_with('\r') &&
        ends_with_other_break(pieces.back()))
        pieces.pop_back();
    return pieces;
}

void check_indentation(std::string_view line_text, std::uint64_t expected_level, std::uint32_t line,
                       const RawMessageSink& sink) {
    // Whole groups of four spaces count as levels, and each space or tab after them adds one to
    // the supplement. Six spaces where one level is expected give level 1 and supplement 2,
    // reported as 6 found and 4 expected.
    std::uint64_t level = 0;
    std::size_t pos = 0;
    while (line_text.size() - pos >= 4 && line_text.substr(pos, 4) == "    ") {
        ++level;
        pos += 4;
    }
    std::uint64_t supplement = 0;
    while (pos < line_text.size() && (line_text[pos] == ' ' || line_text[pos] == '\t')) {
        ++supplement;
        ++pos;
    }
    if (level == expected_level && supplement == 0)
        return;
    emit(sink, msg::bad_indentation, line, 0,
         {std::to_string(level * 4 + supplement), "spaces", std::to_string(expected_level * 4)});
}

void check_format_lines(std::string_view text, const TokenStream& ts,
                        std::int64_t previous_line_index, std::size_t new_line_index,
                        const RawMessageSink& sink) {
    const std::int64_t p = previous_line_index;
    if (p >= 1) {
        const auto a = static_cast<std::size_t>(p - 1);
        // Token p ends the previous line, so the semicolon is looked for just before it, or before
        // a comment that stands between. In "x = 1;" the Newline token is p and the semicolon is p
        // - 1.
        if (tok(ts, text, a) == ";" ||
            (p >= 2 && tok(ts, text, a - 1) == ";" && ts.tokens[a].kind == TokenKind::Comment))
            emit(sink, msg::unnecessary_semicolon, ts.tokens[static_cast<std::size_t>(p)].line, 0);
    }
    const Token& s = ts.tokens[new_line_index];
    std::string_view lines = token_line_text(ts, text, new_line_index);
    const PhysicalLines pieces = split_physical_lines(lines);
    bool too_long = false;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        std::string_view piece = pieces[k];
        const auto line = static_cast<std::uint32_t>(s.line + k);
        // The piece still has its line ending and trailing blanks, so this may be true for a line
        // within the limit: 100 characters and a newline make 101. check_line_lengths makes the
        // final decision.
        too_long = too_long || char_length(piece) > kMaxLineLength;
        // Trailing blanks are not reported when the line starts with a string token, as they may
        // be part of the string's value.
        if (piece.empty() || piece.back() != '\n')
            emit(sink, msg::missing_final_newline, line, 0);
        else if (s.kind != TokenKind::String)
            check_trailing_space(piece, line, sink);
    }
    if (too_long)
        check_line_lengths(lines, s.line, sink);
}

void check_raw_format(std::string_view text, const TokenStream& tokens,
                      const PragmaLines& pragma_lines, const RawMessageSink& sink) {
    FormatPass pass{text, tokens, sink, {0}, 0, false, std::nullopt, 0};
    for (std::size_t i = 0; i < tokens.tokens.size(); ++i)
        pass.on_token(i);
    // The closing token is expected on the line after the last one, so a module of 12 lines leaves
    // current_line at 13. The test for 0 keeps an empty stream from wrapping the unsigned value.
    const std::uint32_t n = pass.current_line == 0 ? 0 : pass.current_line - 1;
    if (n > kMaxModuleLines)
        emit(sink, msg::too_many_lines, too_many_lines_line(pragma_lines), 0,
             {std::to_string(n), std::to_string(kMaxModuleLines)});
    if (n != 0 && n == pass.last_blank)
        emit(sink, msg::trailing_newlines, n, 0);
}

void check_superfluous_parens(std::string_view text, const TokenStream& ts, std::size_t start,
                              const RawMessageSink& sink) {
    const std::size_t n = ts.tokens.size();
    if (start + 1 >= n || tok(ts, text, start + 1) != "(")
        return;
    const std::string_view keyword = tok(ts, text, start);
    // In "a is not (b)" the word is part of the operator "is not" and does not count as a keyword
    // of its own.
    if (keyword == "not" && start > 0 && tok(ts, text, start - 1) == "is")
        return;
    long depth = 0, double_parens = 0, walrus_depth = 0;
    bool bool_op = false, walrus = false;
    // Runs from the keyword to the ")" that closes the first "(", and gives up once something
    // shows that the pair may be needed. In "if (a):" that ")" is at start + 3 and a ":" follows,
    // so the message is emitted.
    for (std::size_t i = start; i + 1 < n; ++i) {
        const Token& t = ts.tokens[i];
        // A line break inside the parentheses means that they hold the expression together across
        // lines.
        if (t.kind == TokenKind::Nl)
            return;
        std::string_view x = tok(ts, text, i), y = tok(ts, text, i + 1);
        // The walrus operator may come as one token or as ":" and "=" side by side.
        if (x == ":=" || (x.size() + y.size() == 2 && std::string(x) + std::string(y) == ":=")) {
            walrus = true;
            walrus_depth = depth;
        }
        if (x == "(") {
            ++depth;
            if (y == "(")
                double_parens = 1;
            continue;
        }
        if (x == ")") {
            --depth;
            if (depth != 0) {
                // Doubled parentheses end the check for keywords other than in, if and not:
                // "return ((a))" stops here without a message, while "if ((a)):" goes on and is
                // reported.
                if (double_parens != 0 && y == ")") {
                    if (keyword == "in" || keyword == "if" || keyword == "not")
                        continue;
                    return;
                }
                --double_parens;
                continue;
            }
            const TokenKind next = ts.tokens[i + 1].kind;
            // The pair can go only when the expression ends with it. In "if (a) + b:" a "+"
            // follows, so nothing is reported.
            const bool closes = y == ":" || y == ")" || y == "]" || y == "}" || y == "in" ||
                                next == TokenKind::Newline || next == TokenKind::Comment ||
                                next == TokenKind::EndMarker;
            // Exempt are a walrus directly inside the pair, the empty tuple, whose ")" is at start
            // + 2, an "and" or "or" at the first level, and whatever follows "in".
            const bool exempt =
                (walrus && walrus_depth == 1) || i == start + 2 || bool_op || keyword == "in";
            if (closes && !exempt)
                emit(sink, msg::superfluous_parens, ts.tokens[start].line, 0, {keyword});
            return;
        }
        if (depth != 1)
            continue;
        // A comma makes a tuple and "for" a generator expression, and both can depend on the
        // parentheses, as a yield can.
        if (x == "," || x == "yield" || x == "for")
            return;
        if (x == "and" || x == "or") {
            bool_op = true;
        } else if (x == "else") {
            // The check from "else" reports only when a "(" follows it directly.
            check_superfluous_parens(text, ts, i, sink);
            return;
        }
    }
}

namespace {

const Node& node_of(const ModuleGraph& graph, GNode g) {
    return node_lookup::graph_node(graph, g);
}

bool is_statement_or_handler(const ModuleGraph& graph, GNode g) {
    return is_statement_node(node_of(graph, g).kind);
}

// The line after the last line of a block's last statement; 0 for an empty block
// or one whose end the tree does not record.
std::uint32_t line_after_block(const ModuleGraph& graph, ModId m, std::span<const NodeId> block) {
    if (block.empty())
        return 0;
    const std::uint32_t end = node_lookup::graph_position(graph, {m, block.back()}).block_end_line;
    return end == 0 ? 0 : end + 1;
}

// The first statement of a try's else or finally block follows the block before
// it, whose last line the header "else:" or "finally:" comes after.
std::optional<std::uint32_t> try_clause_previous_line(const ModuleGraph& graph, GNode parent,
                                                      NodeId child) {
    const nodes::Try& t = node_of(graph, parent).as<nodes::Try>();
    const bool first_else = !t.orelse.empty() && t.orelse.front() == child;
    const bool first_finally = !t.finalbody.empty() && t.finalbody.front() == child;
    if (!first_else && !first_finally)
        return std::nullopt;
    // A finally block comes after the else block if there is one, then after the last handler,
    // then after the try body. An else block starts the same search at the handlers.
    if (first_finally && !t.orelse.empty())
        return line_after_block(graph, parent.m, t.orelse);
    if (!t.handlers.empty()) {
        const Node& last = node_of(graph, {parent.m, t.handlers.back()});
        if (last.kind == NodeKind::ExceptHandler && !last.as<nodes::ExceptHandler>().body.empty())
            return line_after_block(graph, parent.m, last.as<nodes::ExceptHandler>().body);
    }
    return line_after_block(graph, parent.m, t.body);
}

// The line of the statement that comes before the node: its previous sibling, else
// the statement that holds it.
std::uint32_t previous_statement_line(const ModuleGraph& graph, GNode x) {
    if (std::optional<GNode> prev = previous_sibling_statement(graph, x))
        return node_lookup::node_lineno(graph, *prev);
    std::optional<GNode> q = node_lookup::node_parent(graph, x);
    if (!q || node_of(graph, *q).kind == NodeKind::Module)
        return 0;
    const NodeKind qk = node_of(graph, *q).kind;
    if (qk == NodeKind::Try || qk == NodeKind::TryStar)
        if (std::optional<std::uint32_t> p = try_clause_previous_line(graph, *q, x.n))
            return *p;
    GNode at = *q;
    while (!is_statement_or_handler(graph, at)) {
        std::optional<GNode> up = node_lookup::node_parent(graph, at);
        if (!up)
            break;
        at = *up;
    }
    return node_lookup::node_lineno(graph, at);
}

std::uint32_t end_line_of(const ModuleGraph& graph, ModId m, NodeId n) {
    return node_lookup::graph_position(graph, {m, n}).block_end_line;
}

// The last line of the statement's header.
std::uint32_t header_end_line(const ModuleGraph& graph, GNode x) {
    const Node& node = node_of(graph, x);
    // The end is taken from the header's last recorded part, such as the test of an if or the last
    // base of a class. Without such a part the statement's own line is used.
    switch (node.kind) {
    case NodeKind::FunctionDef:
    case NodeKind::AsyncFunctionDef: {
        const nodes::FunctionDef& f = node.as<nodes::FunctionDef>();
        return end_line_of(graph, x.m, f.returns ? *f.returns : f.args);
    }
    case NodeKind::ClassDef: {
        const nodes::ClassDef& c = node.as<nodes::ClassDef>();
        return c.bases.empty() ? node_lookup::node_lineno(graph, x)
                               : end_line_of(graph, x.m, c.bases.back());
    }
    case NodeKind::For:
    case NodeKind::AsyncFor:
        return end_line_of(graph, x.m, node.as<nodes::For>().iter);
    case NodeKind::While:
    case NodeKind::If:
        return end_line_of(graph, x.m, node.as<nodes::Branch>().test);
    case NodeKind::With:
    case NodeKind::AsyncWith: {
        const nodes::With& w = node.as<nodes::With>();
        return w.items.empty() ? node_lookup::node_lineno(graph, x)
                               : end_line_of(graph, x.m, w.items.back().context_expr);
    }
    case NodeKind::Try:
    case NodeKind::TryStar:
        return node_lookup::node_lineno(graph, x);
    case NodeKind::ExceptHandler: {
        const nodes::ExceptHandler& h = node.as<nodes::ExceptHandler>();
        if (h.name)
            return end_line_of(graph, x.m, *h.name);
        return h.type ? end_line_of(graph, x.m, *h.type) : node_lookup::node_lineno(graph, x);
    }
    default:
        return end_line_of(graph, x.m, x.n);
    }
}

// A with statement shares its line with its body by design, and "def f(): ..." is
// how stubs are written.
bool exempt_from_multiple_statements(const ModuleGraph& graph, GNode x) {
    const Node& node = node_of(graph, x);
    if (node.kind == NodeKind::With || node.kind == NodeKind::AsyncWith)
        return true;
    if (node.kind != NodeKind::Expr)
        return false;
    const Node& value = node_of(graph, {x.m, node.as<nodes::Value>().value});
    if (value.kind != NodeKind::Const || value.as<nodes::Const>().value.tag() != ConstTag::Ellipsis)
        return false;
    std::optional<GNode> parent = node_lookup::node_parent(graph, x);
    if (!parent)
        return false;
    const NodeKind pk = node_of(graph, *parent).kind;
    return pk == NodeKind::FunctionDef || pk == NodeKind::AsyncFunctionDef ||
           pk == NodeKind::ClassDef;
}

} // namespace

bool is_statement_or_handler(const ModuleGraph& graph, ModId m, NodeId n) {
    return is_statement_or_handler(graph, GNode{m, n});
}

void check_multiple_statements(FormatLineMarks& marks, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode x{m, n};
    if (!is_statement_or_handler(ctx.graph, x))
        return;
    const std::uint32_t line = node_lookup::node_lineno(ctx.graph, x);
    // A statement that a rewrite made without a position shares no line with
    // anything written.
    if (line == 0)
        return;
    const std::uint32_t previous = previous_statement_line(ctx.graph, x);
    // A line past the end of marks has not been seen and counts as 0. A 1 means that a statement's
    // header covers the line, a 2 that the line has been judged.
    const std::uint8_t mark = line < marks.size() ? marks[line] : 0;
    if (previous != line || mark == 2) {
        if (mark != 0)
            return;
        const std::uint32_t end = header_end_line(ctx.graph, x);
        // An end before the start, such as 0, leaves the marks alone, since the fill below needs
        // an ordered range.
        if (end >= line) {
            if (end >= marks.size())
                marks.resize(std::size_t{end} + 1, 0);
            std::fill(marks.begin() + line, marks.begin() + end + 1, std::uint8_t{1});
        }
        return;
    }
    // An exempt statement leaves the mark as it was, so a later one on the line can still be
    // reported.
    if (exempt_from_multiple_statements(ctx.graph, x))
        return;
    report(ctx, msg::multiple_statements, {m, n}, Where::Reported);
    // Marked even when the message was dropped, so the line is judged only once.
    if (line >= marks.size())
        marks.resize(std::size_t{line} + 1, 0);
    marks[line] = 2;
}

void format_start_module(FormatLineMarks& marks) {
    // Marks are indexed by line number alone, so those left from one module would be taken for the
    // same lines of the next.
    marks.clear();
}

} // namespace vexorin
