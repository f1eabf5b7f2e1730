/*
 * Recovers the source text of a node by reading its module's file again, decoding it, splitting it
 * into lines and cutting out the node's range. Every call of `node_source_lines` reads the file
 * anew; a caller with many nodes of one module can read the lines once and call
 * `node_source_segment` for each. Failure at any stage gives no text.
 */
#include "pyinfer/transforms/node_source.h"

#include <algorithm>
#include <string>
#include <variant>

#include "platform/paths.h"
#include "pyast/source.h"
#include "pyast/source_file.h"
#include "pyast/tree.h"
#include "pyast/unicode.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"

namespace vexorin {
namespace {

// Lines as the tokenizer sees them: a break is LF, CRLF or a lone CR.
std::vector<std::size_t> line_starts(std::string_view text) {
    // Offsets of line starts. For "a\r\nb\n" the CR at 1 takes the LF with it, giving starts 0 and
    // 3; nothing follows the last break, so no empty line is added.
    std::vector<std::size_t> starts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        else if (text[i] != '\r' && text[i] != '\n')
            continue;
        starts.push_back(start);
        start = i + 1;
    }
    if (start < text.size())
        starts.push_back(start);
    return starts;
}

// A negative column counts as 0, which keeps the cast from producing a huge offset.
std::size_t column(std::int32_t col) {
    return static_cast<std::size_t>(std::max(col, 0));
}

} // namespace

ModuleSourceLines split_module_source(std::string text) {
    ModuleSourceLines out{std::move(text), {}};
    out.starts = line_starts(out.text);
    return out;
}

std::optional<ModuleSourceLines> read_module_source_lines(const ModuleGraph& graph, ModId m) {
    const std::string path = module_by_id(graph, m)->path;
    // Names such as `<string>` denote no file, so nothing is read.
    if (path.empty() || path.starts_with('<'))
        return std::nullopt;
    auto bytes = read_source_file(path);
    const auto* raw = std::get_if<std::string>(&bytes);
    if (!raw)
        return std::nullopt;
    std::optional<std::string> text = decode_with_codec(*raw, path);
    if (!text)
        return std::nullopt;
    return split_module_source(std::move(*text));
}

std::optional<std::string> node_source_segment(const ModuleSourceLines& source,
                                               const NodePosition& node) {
    const std::size_t first = node.lineno, last = node.end_lineno;
    const std::size_t col = column(node.col_offset), end_col = column(node.end_col_offset);
    const std::size_t count = source.count();
    // Lines count from 1, so 0 means no position; this also guards the subtractions below.
    if (first == 0 || last == 0 || count < first || count < last || last < first)
        return std::nullopt;
    const std::string_view head = source.line(first - 1);
    const std::string_view tail = source.line(last - 1);
    std::string segment;
    if (first == last) {
        if (col > end_col || head.size() < end_col)
            return std::nullopt;
        segment = utf8_lossy(head.substr(col, end_col - col));
    } else {
        if (head.size() < col || tail.size() < end_col)
            return std::nullopt;
        segment = utf8_lossy(head.substr(col));
        for (std::size_t i = first; i + 1 < last; ++i)
            segment += source.line(i);
        segment += utf8_lossy(tail.substr(0, end_col));
    }
    const std::string_view trimmed = unicode::strip_white_space(segment);
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed);
}

std::optional<std::string> node_source_lines(const ModuleGraph& graph, ModId m, NodeId n) {
    const std::optional<ModuleSourceLines> source = read_module_source_lines(graph, m);
    if (!source)
        return std::nullopt;
    return node_source_segment(*source, graph_position(graph, GNode{m, n}));
}

} // namespace vexorin
