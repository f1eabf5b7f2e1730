// An engine for the benchmarks, booted with a probe reply that names no library, so
// no benchmark depends on the interpreter found on the machine.
#pragma once

#include <cstdlib>
#include <memory>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/loading/boot.h"

namespace vexorin::bench {

inline std::unique_ptr<ModuleGraph> bench_engine() {
    ::setenv(
        "VEXORIN_PYENV_JSON",
        R"({"sys_path": [], "builtin": ["sys", "builtins"], "stdlib": [], "ext_suffixes": []})", 1);
    return new_module_graph("/nonexistent/root");
}

} // namespace vexorin::bench
