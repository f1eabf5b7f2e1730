// Inference-cache wipes after tree transforms, and the developer statistics of
// wipes and of module builds from source text.
//
// A transform that fires empties the engine's result cache, its two seen sets and
// the module-attribute answers built on them, and nothing else: the lookup caches
// and tip memos stay.  The process-wide wipe count is the only state shared
// between threads; the transform position and the two statistics tables belong to
// the calling thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pyinfer/core/fxhash.h"

namespace vexorin {

class ModuleGraph;

// The node the transform pass visited last on this thread: its module, line and
// transform group number.  Written by the pass only while the wipe trace or the
// wipe-source statistics are on; all zeros until then.
struct TransformPosition {
    ModId module = 0;
    std::uint32_t line = 0;
    std::uint8_t group = 0;
};
void set_transform_position(TransformPosition position);
TransformPosition transform_position();

// Every wipe of every thread so far.
std::uint64_t wipe_count();

// Empties the result cache, the two seen sets and the module-attribute answers
// (their storage is kept), counts the wipe, and under the switches traces it and
// counts it by its module.
void wipe_inference_caches(ModuleGraph& graph);

// Counts one module build from `source` (the text exactly as handed to the
// builder, counted before it is decoded, so a failed build counts too) under the
// excerpt of its first 50 characters, while VEXORIN_WIPESRC is on.
void count_text_build(std::string_view source);
// The excerpt a text is counted under: its first 50 characters (code points; a
// byte that is not UTF-8 counts as one), each line feed written as "\n".
std::string text_build_excerpt(std::string_view source);

using CountedTexts = std::vector<std::pair<std::string, std::uint64_t>>;
// This thread's wipes by "mod:<name>" / "tmpl:<name>" label, and its text builds by
// excerpt: copies, largest count first, equal counts in first-seen order.
CountedTexts wipe_counts_by_source();
CountedTexts text_build_counts();

} // namespace vexorin
