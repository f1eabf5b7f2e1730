// Stand-in for attribute inference on a value: raises Inference, as the Attribute
// node rule does until it stands.  It goes when its rule lands.
#include "pyinfer/getattr/getattr.h"

namespace vexorin {

InferOutcome infer_value_attribute(ModuleGraph&, const Value&, SymId, const ContextRef&,
                                   ValueConsumer) {
    return raised(InferenceErrorKind::Inference);
}

} // namespace vexorin
