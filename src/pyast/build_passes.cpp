#include "pyast/build.h"

namespace vexorin {

void bind_attribute_assignments(TreeBuilder&) {}
void apply_build_transforms(TreeBuilder&) {}
void attach_type_comments(Tree&, std::string_view) {}
const std::vector<std::string_view>* star_import_names(std::string_view) {
    return nullptr;
}

} // namespace vexorin
