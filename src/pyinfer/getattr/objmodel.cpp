#include "pyinfer/getattr/objmodel.h"

namespace vexorin {

// Until the object model is looked up, no value has an attribute.
AttributeLookup special_attribute(ModuleGraph&, const Value&, SymId, const ContextRef&, bool) {
    return AttributeLookup{{}, InferenceErrorKind::Attribute};
}

} // namespace vexorin
