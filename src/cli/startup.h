// Placeholder until the start-up driver lands: every request yields no reply.
#pragma once

#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace vexorin {

std::optional<nlohmann::ordered_json> startup_request(nlohmann::ordered_json request);

} // namespace vexorin
