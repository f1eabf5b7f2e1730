#include "pyinfer/getattr/mro.h"

namespace vexorin {

// Until bases are inferred no order can be computed.
MroResult compute_mro(ModuleGraph&, GNode, const ContextRef&, std::uint32_t) {
    return InferenceErrorKind::Mro;
}

} // namespace vexorin
