// Dataclasses: the field pass binds each field to a placeholder the inference tips
// answer, and the transform writes the `__init__` the decorator generates as source
// text, builds it as a module of its own and installs it in the class's scope.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tsl/ordered_map.h>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/transforms/transforms.h"

namespace vexorin {

// The class chain's dataclass step: marks the class, binds its fields, then
// synthesizes `__init__` unless the class has one or opts out with `init=False`
// (which end the chain).
ChainStep dataclass_class(ModuleGraph& graph, GNode cls);

bool class_has_dataclass_decorator(ModuleGraph& graph, GNode cls);

// A class the dataclass step marked: it has a dataclass decorator and its class
// chain ran.
bool marked_dataclass(const ModuleGraph& graph, GNode cls);

// One annotated field of a class's own body.
struct DataclassField {
    std::string name;
    ModId m = 0;
    NodeId annotation = 0;
    std::optional<GNode> value;
};

// Parameter name -> (annotation text, default text), in insertion order.
using ParamTexts = std::pair<std::optional<std::string>, std::optional<std::string>>;
using InitParamMap = tsl::ordered_map<std::string, ParamTexts>;

// "name: ann = default, " per entry, the last one too.
std::string param_map_text(const InitParamMap& map);
// "name: ann = default" per parameter.
std::vector<std::string> param_record_texts(const std::vector<InitParam>& params);

// Installs the synthesized `__init__` in the class (m, n), records its parameters
// and binds the factory sentinel in the class's module; nothing when the source
// does not build.
void transform_dataclass(ModuleGraph& graph, ModId m, NodeId n, bool kw_only);

// The source text of the `__init__` a dataclass gets and its parameter lists,
// from its own fields and the records of its dataclass ancestors.
struct InitSynthesis {
    std::string source;
    DataclassInitParams params;
};
InitSynthesis synthesize_dataclass_init(ModuleGraph& graph, ModId m, NodeId n, bool kw_only);

// The "default" or "default_factory" keyword of a `field()` call: the last of each
// name counts, and both together count as neither.
struct FieldDefault {
    enum class Kind : std::uint8_t { Absent, Default, Factory } kind = Kind::Absent;
    GNode value;
};
FieldDefault field_default(const ModuleGraph& graph, ModId m, NodeId n);

struct ResolvedDefault {
    std::optional<std::string> default_text;
    std::optional<std::string> body_line; // replaces the plain assignment line
};
ResolvedDefault resolve_field_default(ModuleGraph& graph, GNode cls, const DataclassField& field,
                                      bool is_field_call, std::optional<GNode> property_getter);

// The sentinel a synthesized body compares factory defaults with.
inline constexpr std::string_view kHasDefaultFactory = "_HAS_DEFAULT_FACTORY";

} // namespace vexorin
