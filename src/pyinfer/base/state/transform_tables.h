// What the tree transforms record for the inference tips and attribute lookup:
// the tip placeholders, the calls and subscripts the tips answer, the functions
// wrapped by `lru_cache`, the dataclass and enum facts, the written metaclasses and
// the owners of synthetic nodes.  Entries only grow and no cache wipe touches them.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pyinfer/core/cell.h"
#include "pyinfer/core/fxhash.h"

namespace vexorin {

// One parameter of a synthesized dataclass `__init__`: its name and, as Python
// source, its annotation and default.
struct InitParam {
    std::string name;
    std::optional<std::string> annotation;
    std::optional<std::string> default_text;
    friend bool operator==(const InitParam&, const InitParam&) = default;
};
// The complete parameter lists of one synthesized `__init__`; `positional` begins
// with `self`.
struct DataclassInitParams {
    std::vector<InitParam> positional;
    std::vector<InitParam> keyword_only;
};

struct TransformTables {
    // The tips name these four `brain_tip_map`, `format_call_nodes`,
    // `defaultdict_call_nodes` and `pathlib_subscript_nodes`.
    BorrowCell<std::unordered_map<GNode, GNode, FxHash>> tip_placeholders{"tip_placeholders"};
    BorrowCell<std::unordered_set<GNode, FxHash>> format_calls{"format_calls"};
    BorrowCell<std::unordered_set<GNode, FxHash>> dataclass_field_calls{"dataclass_field_calls"};
    BorrowCell<std::unordered_set<GNode, FxHash>> pathlib_parents_subscripts{
        "pathlib_parents_subscripts"};
    // Functions the transforms found wrapped by `lru_cache` (their one synthetic
    // `cache_clear` method is the object model's).
    BorrowCell<std::unordered_set<GNode, FxHash>> lru_cache_functions{"lru_cache_functions"};
    // Classes with a dataclass decorator, and the parameters of every `__init__`
    // the dataclass transform synthesized, by its FunctionDef.
    BorrowCell<std::unordered_set<GNode, FxHash>> dataclass_classes{"dataclass_classes"};
    BorrowCell<std::unordered_map<GNode, DataclassInitParams, FxHash>> dataclass_init_params{
        "dataclass_init_params"};
    // Enum class -> the names of its members, as the enum transform made them.
    BorrowCell<std::unordered_map<GNode, std::vector<std::string>, FxHash>> enum_member_names{
        "enum_member_names"};
    // Class -> the expression a class decorator names as its metaclass.
    BorrowCell<std::unordered_map<GNode, GNode, FxHash>> written_metaclasses{"written_metaclasses"};
    // Synthetic node -> the class it was made for.
    BorrowCell<std::unordered_map<GNode, GNode, FxHash>> synthetic_owners{"synthetic_owners"};
};

} // namespace vexorin
