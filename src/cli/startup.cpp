#include "cli/startup.h"

#include <nlohmann/json.hpp>

namespace vexorin {

std::optional<nlohmann::ordered_json> startup_request(nlohmann::ordered_json) {
    return std::nullopt;
}

} // namespace vexorin
