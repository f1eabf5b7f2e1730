// Test helpers for engine tests: engines run on threads with the engine stack, and
// boot with a fixture probe instead of the interpreter's.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/thread.h"
#include "pyast/build.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/loading/boot.h"
#include "support/fake_python.h"

namespace vexorin::testing {

// Runs the body to completion on a thread with the engine stack.
template <class F> void on_engine_thread(F&& body) {
    run_on_big_stack(kEngineStackBytes, std::forward<F>(body));
}

// A probe reply with this search path and nothing else.
inline std::string fixture_probe(const std::string& sys_path_json = "[\"/probe/lib\"]") {
    return R"({"sys_path": )" + sys_path_json +
           R"(, "builtin": ["sys", "builtins"], "stdlib": ["os"], "ext_suffixes": [".so"]})";
}

// An engine booted for `root` with the fixture probe (the caller sets any other
// variable first).
inline std::unique_ptr<ModuleGraph>
boot_fixture_engine(std::string_view root = "/nonexistent/root") {
    ScopedEnv probe("VEXORIN_PYENV_JSON", fixture_probe());
    return new_module_graph(root);
}

// Parses and registers source as module `name` (a test failure when it does not parse).
inline ModId register_source(ModuleGraph& graph, std::string_view name, std::string_view source) {
    ModuleFacts facts;
    facts.name = std::string(name);
    facts.path = "/t/" + std::string(name) + ".py";
    BuildOutcome built = parse_and_build(source, facts);
    EXPECT_TRUE(built.tree) << built.error_message;
    Tree tree = built.tree ? std::move(*built.tree) : Tree{};
    return register_module_tree(graph, name, facts.path, std::move(tree), false, true);
}

} // namespace vexorin::testing
