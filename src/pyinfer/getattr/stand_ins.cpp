// The stand-in for call inference on a value: it raises Inference, as the Call node
// rule does until it stands.  It goes when its rule lands.
#include "pyinfer/getattr/calls.h"

namespace vexorin {

InferOutcome infer_call_of_value(ModuleGraph&, const Value&, std::optional<GNode>,
                                 const ContextRef&, ValueConsumer) {
    return raised(InferenceErrorKind::Inference);
}

} // namespace vexorin
