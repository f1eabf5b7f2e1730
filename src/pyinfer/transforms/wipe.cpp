/*
 * Empties the inference caches when a transform has fired, and keeps the counts that tell where
 * wipes and text builds come from. The transform pass stores its position first, and a wipe then
 * reads it to name the module. The wipe count is atomic because all threads add to it; the
 * position and the two tables are thread-local, so they need no lock. The tables are sorted only
 * when a listing is asked for.
 */
#include "pyinfer/transforms/wipe.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include <tsl/ordered_map.h>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/loading/settings.h"

namespace vexorin {
namespace {

std::atomic<std::uint64_t> g_wipe_count{0};

// Insertion-ordered, so the listings of equal counts come out in first-seen order.
using CountTable = tsl::ordered_map<std::string, std::uint64_t>;

thread_local TransformPosition t_position;
thread_local CountTable t_wipe_labels;
thread_local CountTable t_text_excerpts;

constexpr std::size_t kExcerptChars = 50;
constexpr std::string_view kTextBuildLabel = "<?>";

void bump(CountTable& table, std::string key) {
    // A new key starts at 1 and an old one is left as it was, then raised: three bumps of one key
    // give 3.
    auto [it, inserted] = table.try_emplace(std::move(key), 1);
    if (!inserted)
        ++it.value();
}

CountedTexts sorted_counts(const CountTable& table) {
    CountedTexts out(table.begin(), table.end());
    // The sort has to be stable to keep ties in table order: a=1, b=3, c=1 comes out as b, a, c.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

void write_wipe_line(const GraphModule& mod, TransformPosition at) {
    // The group is a uint8_t, which std::to_string widens to an integer, so it prints as digits
    // and not as a character.
    std::string line = "WIPE " + mod.name + " line=" + std::to_string(at.line) +
                       " kind=" + std::to_string(at.group) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr); // a failed write is ignored
}

std::string wipe_label(const GraphModule& mod) {
    return (mod.path == kTextBuildLabel ? "tmpl:" : "mod:") + mod.name;
}

// The byte length of the UTF-8 sequence starting at `i`, 1 for a byte that starts
// none (so undecodable text is still cut by characters as far as it can be).
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    // The high bits of the first byte give the length: 0xC3 >> 5 is 0x6, so 2, and 0xE2 >> 4 is
    // 0xE, so 3. A continuation byte such as 0xA9 matches no pattern and gives 1.
    const std::size_t len = lead < 0x80         ? 1
                            : lead >> 5 == 0x6  ? 2
                            : lead >> 4 == 0xE  ? 3
                            : lead >> 3 == 0x1E ? 4
                                                : 1;
    // A sequence cut off by the end of the text counts byte by byte, which also keeps the loop
    // below inside the string.
    if (len == 1 || i + len > s.size())
        return 1;
    for (std::size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 1;
    return len;
}

} // namespace

void set_transform_position(TransformPosition position) {
    t_position = position;
}

TransformPosition transform_position() {
    return t_position;
}

std::uint64_t wipe_count() {
    return g_wipe_count.load();
}

void wipe_inference_caches(ModuleGraph& graph) {
    // Counted whether or not a switch is on.
    g_wipe_count.fetch_add(1);
    if (trace_infer_enabled()) {
        const TransformPosition at = t_position;
        write_wipe_line(*module_by_id(graph, at.module), at);
    }
    if (wipe_source_enabled())
        bump(t_wipe_labels, wipe_label(*module_by_id(graph, t_position.module)));
    // The kept answers stand on the stored results, so they go after them.
    graph.infer.clear_on_wipe();
    graph.kept.clear_on_wipe();
}

std::string text_build_excerpt(std::string_view source) {
    std::string out;
    std::size_t i = 0;
    // The limit counts characters and not bytes, so 50 three-byte characters give 150 bytes, and
    // 50 line feeds give 100.
    for (std::size_t chars = 0; chars < kExcerptChars && i < source.size(); ++chars) {
        const std::size_t len = utf8_sequence_length(source, i);
        if (source[i] == '\n')
            out += "\\n";
        else
            out.append(source.substr(i, len));
        i += len;
    }
    return out;
}

void count_text_build(std::string_view source) {
    if (wipe_source_enabled())
        bump(t_text_excerpts, text_build_excerpt(source));
}

CountedTexts wipe_counts_by_source() {
    return sorted_counts(t_wipe_labels);
}

CountedTexts text_build_counts() {
    return sorted_counts(t_text_excerpts);
}

} // namespace vexorin
