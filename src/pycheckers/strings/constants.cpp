#include "pycheckers/strings/constants.h"

#include <algorithm>
#include <span>

#include "pyast/pytok.h"
#include "pyast/unicode.h"
#include "pycheckers/common/code_points.h"
#include "pycheckers/messages/msgtext.h"
#include "pycheckers/walk/walker.h"
#include "pyinfer/graph/graph.h"
#include "pyinfer/graph/treeutil.h"

namespace vexorin {
namespace {

constexpr std::u32string_view VALID_ESCAPE_CHARS = U"abfnrtvx\n\r\t\\'\"01234567";
constexpr std::u32string_view UNICODE_ONLY_ESCAPE_CHARS = U"uUN";

char32_t ascii_lower(char32_t c) {
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

bool contains(std::u32string_view s, char32_t c) {
    return s.find(c) != std::u32string_view::npos;
}

struct EscapeScan {
    std::uint32_t line;
    std::uint32_t body_column;
    std::vector<RawMessage>& out;

    void run(std::span<const char32_t> body, std::u32string_view prefix) const;
};

void EscapeScan::run(std::span<const char32_t> body, std::u32string_view prefix) const {
    std::size_t line_feeds = 0, last_feed = 0, counted = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\')
            continue;
        for (; counted < i; ++counted)
            if (body[counted] == '\n') {
                ++line_feeds;
                last_feed = counted;
            }
        const std::size_t end = std::min(i + 2, body.size());
        const char32_t next = i + 1 < body.size() ? body[i + 1] : 0;
        const bool has_next = i + 1 < body.size();
        std::string match = string_from_code_points(body.subspan(i, end - i));
        const std::uint32_t msg_line = line + static_cast<std::uint32_t>(line_feeds);
        const auto column =
            static_cast<std::int64_t>(line_feeds == 0 ? body_column + i : i - last_feed - 1);
        if (has_next && contains(UNICODE_ONLY_ESCAPE_CHARS, next)) {
            if (!contains(prefix, 'u') && contains(prefix, 'b'))
                out.push_back(RawMessage{"Anomalous Unicode escape in byte string: '" + match +
                                             "'. String constant might be missing an r or u "
                                             "prefix.",
                                         msg::W1402, column, msg_line, 0});
        } else if (!has_next || !contains(VALID_ESCAPE_CHARS, next)) {
            out.push_back(RawMessage{"Anomalous backslash in string: '" + match +
                                         "'. String constant might be missing an r prefix.",
                                     msg::W1401, column, msg_line, 0});
        }
        ++i; // the escaped character never starts another escape
    }
}

void scan_escapes(const std::u32string& s, std::uint32_t line, std::uint32_t char_column,
                  std::vector<RawMessage>& out) {
    auto quote = std::find_if(s.begin(), s.end(), [](char32_t c) { return c == '\'' || c == '"'; });
    if (quote == s.end())
        return;
    std::u32string prefix(s.begin(), quote);
    for (char32_t& c : prefix)
        c = ascii_lower(c);
    if (contains(prefix, 'r'))
        return;
    std::span<const char32_t> rest(&*quote, static_cast<std::size_t>(s.end() - quote));
    const char32_t q = rest[0];
    auto all_q = [q](std::span<const char32_t> p) {
        return std::all_of(p.begin(), p.end(), [q](char32_t c) { return c == q; });
    };
    std::size_t quote_len = 1;
    if (rest.size() >= 6 && all_q(rest.first(3)) && all_q(rest.last(3)))
        quote_len = 3;
    if (rest.size() < 2 * quote_len)
        return;
    std::span<const char32_t> body = rest.subspan(quote_len, rest.size() - 2 * quote_len);
    const auto body_column = static_cast<std::uint32_t>(char_column + prefix.size() + quote_len);
    EscapeScan{line, body_column, out}.run(body, prefix);
}

bool is_significant(TokenKind k) {
    return k != TokenKind::Newline && k != TokenKind::Nl && k != TokenKind::Comment;
}

} // namespace

std::string string_token_value(std::string_view token_text) {
    const std::u32string s = code_points_of(token_text);
    std::size_t drop = 0;
    if (s.size() >= 2) {
        char32_t a = ascii_lower(s[0]), b = ascii_lower(s[1]);
        if ((a == 'f' && b == 'r') || (a == 'r' && b == 'f'))
            drop = 2;
    }
    if (drop == 0 && !s.empty()) {
        char32_t a = ascii_lower(s[0]);
        if (a == 'r' || a == 'u' || a == 'f')
            drop = 1;
    }
    const char32_t* b = s.data() + drop;
    const std::size_t n = s.size() - drop;
    auto triple = [&](char32_t q) { return b[0] == q && b[1] == q && b[2] == q; };
    if (n > 2 && (triple('"') || triple('\'')) && n >= 6)
        return string_from_code_points(std::u32string_view(b + 3, n - 6));
    if (n >= 2)
        return string_from_code_points(std::u32string_view(b + 1, n - 2));
    return {};
}

StringEscapeResult check_string_escapes(std::string_view text, const TokenStream& tokens) {
    StringEscapeResult result;
    const auto& toks = tokens.tokens;
    for (std::size_t i = 0; i < toks.size(); ++i) {
        const Token& t = toks[i];
        if (t.kind != TokenKind::String)
            continue;
        std::string_view s = text.substr(t.start, t.end - t.start);
        scan_escapes(code_points_of(s), t.line, token_char_column(tokens, text, i),
                     result.messages);
        std::size_t j = i + 1;
        while (j < toks.size() && !is_significant(toks[j].kind))
            ++j;
        // Only a string that another follows on its line is ever looked up (an implicit
        // concatenation there); the facts of the others would be held for nothing.
        if (j == toks.size() || toks[j].kind != TokenKind::String || toks[j].line != t.line)
            continue;
        StringTokenFacts facts{string_token_value(s), toks[j].line, true};
        const std::uint32_t line_start =
            t.line >= 1 && t.line <= tokens.line_starts.size() ? tokens.line_starts[t.line - 1] : 0;
        result.tokens.insert(t.line, t.start - line_start, std::move(facts));
    }
    return result;
}

namespace {

// The str value of a constant as UTF-8; code points that are no Unicode scalar
// value (lone surrogates) are left out.
std::optional<std::string> const_str_text(const ConstValue& value) {
    if (const auto* s = std::get_if<ConstValue::Str>(&value.data))
        return s->utf8;
    const auto* cps = std::get_if<ConstValue::StrCodePoints>(&value.data);
    if (!cps)
        return std::nullopt;
    std::string out;
    for (std::uint32_t cp : cps->code_points)
        if (cp < 0xD800 || (cp > 0xDFFF && cp <= 0x10FFFF))
            unicode::append_utf8(out, cp);
    return out;
}

const ConstValue* str_const_of(const Node& node) {
    if (node.kind != NodeKind::Const)
        return nullptr;
    const ConstValue& v = node.as<nodes::Const>().value;
    const ConstTag tag = v.tag();
    return tag == ConstTag::Str || tag == ConstTag::StrCodePoints ? &v : nullptr;
}

void implicit_concat_of_elements(CheckerCtx& ctx, ModId m, std::span<const NodeId> elements,
                                 std::string_view word) {
    std::vector<GNode> nodes;
    nodes.reserve(elements.size());
    for (NodeId e : elements)
        nodes.push_back({m, e});
    add_implicit_concat_message(ctx, nodes, word);
}

} // namespace

void add_implicit_concat_message(CheckerCtx& ctx, std::span<const GNode> elements,
                                 std::string_view word) {
    for (GNode e : elements) {
        const Node& node = graph_node(ctx.graph, e);
        const ConstValue* value = str_const_of(node);
        if (!value || node.col_offset < 0)
            continue;
        const StringTokenFacts* facts =
            ctx.string_tokens.find(node.lineno, static_cast<std::uint32_t>(node.col_offset));
        if (!facts || !facts->next_is_string || facts->next_string_line != node.lineno ||
            facts->value == const_str_text(*value))
            continue;
        report(ctx, msg::W1404, node.lineno, 0, {word});
    }
}

void check_call_implicit_concat(CheckerCtx& ctx, ModId m, NodeId n) {
    const nodes::Call& call = graph_node(ctx.graph, {m, n}).as<nodes::Call>();
    implicit_concat_of_elements(ctx, m, call.args, "call");
}

void check_list_implicit_concat(CheckerCtx& ctx, ModId m, NodeId n) {
    implicit_concat_of_elements(ctx, m, graph_node(ctx.graph, {m, n}).as<nodes::Elts>().elts,
                                "list");
}

void check_tuple_implicit_concat(CheckerCtx& ctx, ModId m, NodeId n) {
    implicit_concat_of_elements(ctx, m, graph_node(ctx.graph, {m, n}).as<nodes::Elts>().elts,
                                "tuple");
}

void check_set_implicit_concat(CheckerCtx& ctx, ModId m, NodeId n) {
    implicit_concat_of_elements(ctx, m, graph_node(ctx.graph, {m, n}).as<nodes::Elts>().elts,
                                "set");
}

void check_assign_implicit_concat(CheckerCtx& ctx, ModId m, NodeId n) {
    const NodeId value = graph_node(ctx.graph, {m, n}).as<nodes::Assign>().value;
    if (str_const_of(graph_node(ctx.graph, {m, value})))
        implicit_concat_of_elements(ctx, m, std::span<const NodeId>(&value, 1), "assignment");
}

void check_redundant_u_prefix(CheckerCtx& ctx, ModId m, NodeId n) {
    const Tree& tree = module_tree(ctx.graph, m);
    const Node& node = tree.node(n);
    if (!str_const_of(node) || !tree.u_prefixed_consts.contains(n))
        return;
    if (std::optional<GNode> parent = node_parent(ctx.graph, {m, n});
        parent && graph_node(ctx.graph, *parent).kind == NodeKind::JoinedStr)
        return;
    if (emission_stopped(ctx))
        return;
    // Labelled with the file item's module name as given ("pkg.__init__").
    ctx.callbacks.message_sink(MessageRecord{message_text(msg::W1406), std::nullopt, msg::W1406,
                                             node.col_offset, node.lineno, 1});
}

} // namespace vexorin
