// The engine's inference depth: how many inferences, calls and replays are open
// around the current step.  A step one level deeper holds a `DepthGuard` for as long
// as it runs; a step that must not pass the engine's limit asks `at_max_depth` first.
#pragma once

#include <cstdint>

#include "pyinfer/base/state/graph.h"

namespace vexorin {

// Whether the depth has reached the engine's limit: no step may go one level deeper.
inline bool at_max_depth(const ModuleGraph& graph) {
    return graph.infer.depth >= graph.env.max_depth;
}

// The current depth; 0 outside every inference.
inline std::uint32_t inference_depth(const ModuleGraph& graph) {
    return graph.infer.depth;
}

// One level deeper for the guard's life: raised when it is made, lowered when it
// goes, also when an exception leaves its scope.
class DepthGuard {
  public:
    explicit DepthGuard(ModuleGraph& graph) : graph_(graph) { ++graph_.infer.depth; }
    ~DepthGuard() { --graph_.infer.depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

  private:
    ModuleGraph& graph_;
};

} // namespace vexorin
