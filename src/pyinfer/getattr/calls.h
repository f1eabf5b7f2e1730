// Call inference.  A stand-in until calls are inferred: contexts already carry the
// call being inferred.
#pragma once

namespace vexorin {

struct CallContext {};

} // namespace vexorin
