#include "pyinfer/getattr/classattr.h"

namespace vexorin {

// Until class attributes are looked up, none has a value.
InferOutcome infer_class_attribute(ModuleGraph&, ModId, NodeId, SymId, const ContextRef&, bool,
                                   ValueConsumer) {
    return InferOutcome::Done;
}

} // namespace vexorin
