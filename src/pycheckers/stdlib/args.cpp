/*
 * Finds a call's arguments by position or by keyword and writes constants out as message text. The
 * lookups work on the tree as written and infer nothing: a positional candidate wins, and the
 * keywords are walked only without one. The str rendering deals with both string forms itself and
 * hands every other constant to the repr rendering.
 */
#include "pycheckers/stdlib/args.h"

#include <cstdio>
#include <variant>

#include "pyast/utf8.h"
#include "pycheckers/common/source_text.h"
#include "pycheckers/common/tree_queries.h"
#include "pyinfer/base/treeutil.h"

namespace vexorin {

std::optional<GNode> positional_candidate(const CallNodeParts& parts, std::size_t index) {
    if (parts.args.size() > index)
        return parts.args[index];
    return std::nullopt;
}

std::optional<std::string_view> keyword_name(const ModuleGraph& graph, GNode keyword) {
    const Node& node = graph_node(graph, keyword);
    if (node.kind != NodeKind::Keyword || !node.as<nodes::Keyword>().arg)
        return std::nullopt;
    // The view owns no text, so a caller that keeps the name must copy it.
    return std::string_view(
        atom_view(module_tree(graph, keyword.m), *node.as<nodes::Keyword>().arg));
}

std::optional<GNode> keyword_argument_value(const ModuleGraph& graph,
                                            std::span<const GNode> keywords,
                                            std::string_view name) {
    // A `**` argument yields no name, and an empty optional equals no string, so it can never
    // match. The value node takes the keyword's own module.
    for (GNode k : keywords)
        if (keyword_name(graph, k) == name)
            return GNode{k.m, graph_node(graph, k).as<nodes::Keyword>().value};
    return std::nullopt;
}

std::optional<GNode> argument_from_call(const ModuleGraph& graph, std::optional<GNode> positional,
                                        std::span<const GNode> keywords, std::string_view name) {
    if (positional)
        return positional;
    return keyword_argument_value(graph, keywords, name);
}

namespace {

// A str that may hold lone surrogates: UTF-8, with each surrogate written as the
// escape \udXXX, since it has no UTF-8 form.
std::string code_points_text(std::span<const std::uint32_t> code_points) {
    std::string out;
    for (std::uint32_t cp : code_points) {
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(cp));
            out += escape;
        } else {
            append_utf8(out, static_cast<char32_t>(cp));
        }
    }
    return out;
}

} // namespace

std::string const_value_repr_text(const ConstValue& value) {
    // Complex and bytes constants get a fixed text whatever they hold, so b'a' and b'xyz' both
    // come out as b'...'.
    switch (value.tag()) {
    case ConstTag::Complex:
        return "complex";
    case ConstTag::Bytes:
        return "b'...'";
    default:
        return const_source_text(value);
    }
}

std::string const_value_str_text(const ConstValue& value) {
    if (const auto* text = std::get_if<ConstValue::Str>(&value.data))
        return text->utf8.str();
    if (const auto* text = std::get_if<ConstValue::StrCodePoints>(&value.data))
        return code_points_text(text->code_points);
    return const_value_repr_text(value);
}

} // namespace vexorin
