// Reimported and shadowed imports (W0404, W0416): an import compared with the
// imports of its frame's direct body and, below the module, of the module's body.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "pycheckers/context/checker_ctx.h"
#include "pycheckers/imports/state.h"

namespace vexorin {

// `base` and `level` are the ImportFrom's module text and level; none for Import.
// The state memoises each frame's direct-body imports for the module.
void check_reimport(ImportsState& state, CheckerCtx& ctx, ModId m, NodeId n,
                    std::optional<std::string_view> base, std::optional<std::uint32_t> level);

} // namespace vexorin
