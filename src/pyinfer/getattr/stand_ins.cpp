// Stand-ins for attribute and call inference on a value: each raises Inference, as
// the Attribute and Call node rules do until they stand.  Each goes when its rule
// lands.
#include "pyinfer/getattr/calls.h"
#include "pyinfer/getattr/getattr.h"

namespace vexorin {

InferOutcome infer_value_attribute(ModuleGraph&, const Value&, SymId, const ContextRef&,
                                   ValueConsumer) {
    return raised(InferenceErrorKind::Inference);
}

InferOutcome infer_call_of_value(ModuleGraph&, const Value&, std::optional<GNode>,
                                 const ContextRef&, ValueConsumer) {
    return raised(InferenceErrorKind::Inference);
}

} // namespace vexorin
