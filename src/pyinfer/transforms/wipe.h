// Inference-cache wipes after tree transforms, and the developer statistics of
// wipes and of module builds from source text.
#pragma once

#include <string_view>

namespace vexorin {

// Counts one module build from `source` (the text exactly as handed to the
// builder, counted before it is decoded, so a failed build counts too).  Nothing is
// counted yet: the statistics come with the cache wipe.
inline void count_text_build(std::string_view /*source*/) {}

} // namespace vexorin
