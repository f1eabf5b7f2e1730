// Call inference.  A stand-in until calls are inferred: contexts already carry the
// call being inferred.
#pragma once

#include <cstdint>

namespace vexorin {

struct CallContext {
    // From the engine's call counter: the identity of the call in result-cache keys.
    std::uint64_t call_id = 0;
};

} // namespace vexorin
