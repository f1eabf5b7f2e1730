// The checks of calls that open files: the built-in open and the open, read_text
// and write_text methods of pathlib paths.  A mode that open would refuse, and a
// text-mode call without an explicit encoding, are reported.
#pragma once

#include <string_view>

#include "pycheckers/common/call_values.h"
#include "pycheckers/context/checker_ctx.h"

namespace vexorin {

// Whether open() accepts the mode text (UTF-8).
bool is_valid_open_mode(std::string_view mode);

void check_open_family_call(CheckerCtx& ctx, ModId m, NodeId n, const CallNodeParts& parts,
                            std::string_view module, std::string_view written_name);

} // namespace vexorin
