#include "platform/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace vexorin {

void internal_error(std::string_view text) {
    std::fflush(stdout);
    std::fprintf(stderr, "vexorin: internal error: %.*s\n", static_cast<int>(text.size()),
                 text.data());
    std::_Exit(kInternalErrorExit);
}

} // namespace vexorin
