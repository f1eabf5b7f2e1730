// F-strings, parameter lists, match patterns and type parameters.
#include <array>

#include "pyast/pyrepr.h"
#include "pyast/unicode.h"
#include "pyinfer/infer/asstr.h"
#include "pyinfer/infer/asstr_kinds.h"

namespace vexorin {

using namespace asstr;

namespace {

// Surrogates (0xD800 to 0xDFFF) and values past 0x10FFFF have no valid UTF-8 form, so
// render_formatted_value checks here before it encodes a conversion.
bool is_scalar_value(std::int32_t cp) {
    return cp >= 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

// A literal piece of an f-string: its repr without the quotes, braces doubled.
void append_literal_piece(const ConstValue& value, std::string& content) {
    std::string repr = const_repr(value);
    // Text this short has no pair of quotes to cut off.
    if (repr.size() < 2)
        return;
    // A single brace would open a replacement field, so the text a{b, whose repr is 'a{b', is
    // added as a{{b. Going byte by byte works because a brace byte never occurs inside a
    // multi-byte UTF-8 character.
    for (char c : strip_outer_chars(repr)) {
        content += c;
        if (c == '{' || c == '}')
            content += c;
    }
}

std::string_view fstring_quote(std::string_view content) {
    static constexpr std::array<std::string_view, 4> kQuotes = {"'", "\"", "\"\"\"", "'''"};
    // Takes the first quote that does not occur in the content: the text it's gives f"it's", and
    // one holding both a single and a double quote moves on to three double ones. When all four
    // occur, the single quote is returned.
    for (std::string_view q : kQuotes)
        if (content.find(q) == std::string_view::npos)
            return q;
    return kQuotes[0];
}

std::string name_of(const RenderContext& ctx, ModId m, OptNodeId name, std::string_view absent) {
    return name ? render_node_source(ctx, m, *name) : std::string(absent);
}

std::string render_match_class(const RenderContext& ctx, ModId m, const nodes::MatchClass& c) {
    std::vector<std::string> parts = render_nodes(ctx, m, c.patterns);
    const Tree& tree = ctx.graph.tree(m);
    // Attribute names and their patterns are parallel lists; pairing stops at the shorter one, so
    // neither is read past its end. Positional patterns come first: "Point(0, y=1)".
    std::size_t n = std::min(c.kwd_attrs.size(), c.kwd_patterns.size());
    for (std::size_t i = 0; i < n; ++i)
        parts.push_back(atom_text(tree, c.kwd_attrs[i]) + "=" +
                        render_node_source(ctx, m, c.kwd_patterns[i]));
    return render_node_source(ctx, m, c.cls) + "(" + join(parts, ", ") + ")";
}

std::string render_match_as(const RenderContext& ctx, ModId m, NodeId n, const nodes::MatchAs& a) {
    // Inside a sequence, mapping or class pattern a capture is printed as its name alone, as in
    // "[x, _]". A node with no parent equals none of the three kinds and takes the longer form
    // below.
    auto parent = parent_kind(ctx, m, n);
    if (parent == NodeKind::MatchSequence || parent == NodeKind::MatchMapping ||
        parent == NodeKind::MatchClass)
        return name_of(ctx, m, a.name, "_");
    // With no inner pattern the wildcard stands in, so a plain `case x` reads "_ as x", and `case
    // _`, which has no name either, reads "_".
    std::string pattern = name_of(ctx, m, a.pattern, "_");
    if (!a.name)
        return pattern;
    return pattern + " as " + render_node_source(ctx, m, *a.name);
}

// Positional defaults are stored as plain ids, but render_parameter_list takes optional ones,
// because a keyword-only parameter may lack a default in the middle of its list.
std::vector<OptNodeId> as_optional(std::span<const NodeId> ids) {
    return std::vector<OptNodeId>(ids.begin(), ids.end());
}

} // namespace

namespace asstr {

std::string render_joined_str(const RenderContext& ctx, ModId m, const Node& node) {
    std::string content;
    for (NodeId part : node.as<nodes::JoinedStr>().values) {
        const Node& piece = node_at(ctx, m, part);
        // Literal pieces cannot go through render_node_source like the others, since a constant
        // rendered there keeps its quotes.
        if (piece.kind == NodeKind::Const)
            append_literal_piece(piece.as<nodes::Const>().value, content);
        else
            content += render_node_source(ctx, m, part);
    }
    // The quote is chosen once the content is complete, because text from any piece can rule one
    // out.
    std::string_view quote = fstring_quote(content);
    std::string text = "f";
    text += quote;
    text += content;
    text += quote;
    return text;
}

std::string render_formatted_value(const RenderContext& ctx, ModId m, const Node& node) {
    const auto& f = node.as<nodes::FormattedValue>();
    std::string text = "{" + render_node_source(ctx, m, f.value);
    // A negative conversion means there is none. Otherwise it is the code point of the letter: 114
    // gives "!r", and a value that is no character is printed as `r` too.
    if (f.conversion >= 0) {
        text += '!';
        unicode::append_utf8(
            text, is_scalar_value(f.conversion) ? static_cast<char32_t>(f.conversion) : U'r');
    }
    if (f.format_spec) {
        // The spec is an f-string of its own and comes back as f'>10'. Dropping the f and then the
        // quotes leaves >10, so the field reads "{x:>10}". Text that does not start with f adds
        // nothing after the colon.
        std::string spec = render_node_source(ctx, m, *f.format_spec);
        text += ':';
        if (!spec.empty() && spec[0] == 'f')
            text += strip_outer_chars(std::string_view(spec).substr(1));
    }
    return text + "}";
}

std::string render_pattern(const RenderContext& ctx, ModId m, NodeId n, const Node& node) {
    using K = NodeKind;
    switch (node.kind) {
    case K::MatchValue:
        return render_node_source(ctx, m, node.as<nodes::Value>().value);
    case K::MatchSingleton:
        return const_repr(node.as<nodes::Const>().value);
    case K::MatchSequence:
        // Square brackets are used however the sequence was written, so `case (a, b)` reads "[a,
        // b]".
        return "[" + join_rendered(ctx, m, node.as<nodes::Patterns>().patterns, ", ") + "]";
    case K::MatchMapping:
        return "{" + render_mapping_pattern_items(ctx, m, n) + "}";
    case K::MatchClass:
        return render_match_class(ctx, m, node.as<nodes::MatchClass>());
    case K::MatchStar:
        return "*" + name_of(ctx, m, node.as<nodes::MatchStar>().name, "_");
    case K::MatchAs:
        return render_match_as(ctx, m, n, node.as<nodes::MatchAs>());
    case K::MatchOr:
        return join_rendered(ctx, m, node.as<nodes::Patterns>().patterns, " | ");
    default:
        return {};
    }
}

std::string render_type_param(const RenderContext& ctx, ModId m, const Node& node) {
    // All three kinds share this layout, but a bound is printed only for a plain type variable:
    // "T: int", "*Ts", "**P".
    const auto& t = node.as<nodes::TypeVar>();
    std::string name = render_node_source(ctx, m, t.name);
    switch (node.kind) {
    case NodeKind::ParamSpec:
        return "**" + name;
    case NodeKind::TypeVarTuple:
        return "*" + name;
    default:
        return t.bound ? name + ": " + render_node_source(ctx, m, *t.bound) : name;
    }
}

} // namespace asstr

std::string render_mapping_pattern_items(const RenderContext& ctx, ModId m, NodeId mapping) {
    const auto& p = node_at(ctx, m, mapping).as<nodes::MatchMapping>();
    std::vector<std::string> items;
    // Keys and patterns pair up by position as far as the shorter list goes. The rest name comes
    // last: "'a': x, **rest".
    std::size_t n = std::min(p.keys.size(), p.patterns.size());
    for (std::size_t i = 0; i < n; ++i)
        items.push_back(render_node_source(ctx, m, p.keys[i]) + ": " +
                        render_node_source(ctx, m, p.patterns[i]));
    if (p.rest)
        items.push_back("**" + render_node_source(ctx, m, *p.rest));
    return join(items, ", ");
}

std::string render_arguments(const RenderContext& ctx, ModId m, NodeId arguments) {
    const auto& a = node_at(ctx, m, arguments).as<nodes::Arguments>();
    const Tree& tree = ctx.graph.tree(m);
    // Defaults align with the end of the positional parameters: those beyond the
    // regular parameters belong to the positional-only ones.
    std::size_t p = a.args.size(), d = a.defaults.size();
    std::span<const NodeId> defaults(a.defaults);
    // For `def f(a, b=1, /, c=2)` p is 1 and d is 2, so the first default goes to the
    // positional-only list and the last one to c. When d is not above p, the positional-only list
    // gets none.
    std::vector<OptNodeId> posonly_defaults = as_optional(defaults.first(d > p ? d - p : 0));
    std::vector<OptNodeId> arg_defaults = as_optional(defaults.last(std::min(d, p)));
    std::vector<std::string> parts;
    // The parts follow the order Python's grammar demands. The "/" closes the positional-only
    // group and is written only when there is one.
    if (!a.posonlyargs.empty()) {
        parts.push_back(
            render_parameter_list(ctx, m, a.posonlyargs, posonly_defaults, a.posonly_annotations));
        parts.push_back("/");
    }
    if (!a.args.empty())
        parts.push_back(render_parameter_list(ctx, m, a.args, arg_defaults, a.arg_annotations));
    if (a.vararg)
        parts.push_back("*" + atom_text(tree, *a.vararg));
    if (!a.kwonlyargs.empty()) {
        // Keyword-only parameters need a star before them. `*args` already is one, so the bare "*"
        // appears only without it: "a, *, b" but "a, *args, b".
        if (!a.vararg)
            parts.push_back("*");
        parts.push_back(
            render_parameter_list(ctx, m, a.kwonlyargs, a.kw_defaults, a.kwonly_annotations));
    }
    if (a.kwarg)
        parts.push_back("**" + atom_text(tree, *a.kwarg));
    return join(parts, ", ");
}

std::string render_parameter_list(const RenderContext& ctx, ModId m, std::span<const NodeId> params,
                                  std::span<const OptNodeId> defaults,
                                  std::span<const OptNodeId> annotations) {
    const Tree& tree = ctx.graph.tree(m);
    // Defaults line up with the end of the parameters: three parameters and one default give
    // offset 2, so only the last parameter gets it. With one entry per parameter the offset is 0,
    // and an empty entry means no default.
    std::size_t offset = params.size() > defaults.size() ? params.size() - defaults.size() : 0;
    std::vector<std::string> texts;
    texts.reserve(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        const Node& param = tree.node(params[i]);
        std::string text;
        if (param.kind == NodeKind::AssignName)
            text = atom_view(tree, param.as<nodes::Name>().name);
        std::string_view sep = "=";
        // The annotation list may be shorter than the parameters, and an empty entry means none.
        // An annotation also changes the spacing of the default: "x=1" but "x: int = 1".
        if (i < annotations.size() && annotations[i]) {
            text += ": " + render_node_source(ctx, m, *annotations[i]);
            sep = " = ";
        }
        if (i >= offset && i - offset < defaults.size() && defaults[i - offset]) {
            text += sep;
            text += render_node_source(ctx, m, *defaults[i - offset]);
        }
        texts.push_back(std::move(text));
    }
    return join(texts, ", ");
}

std::string render_type_params(const RenderContext& ctx, ModId m, std::span<const NodeId> params) {
    // Empty brackets after a name are a syntax error in Python, so no parameters must give no
    // brackets.
    if (params.empty())
        return {};
    return "[" + join_rendered(ctx, m, params, ", ") + "]";
}

} // namespace vexorin
