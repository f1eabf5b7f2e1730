// The larger class transforms on generated modules, imported from files so that
// source segments are read back as in a real run: an enum of 1,000 members with
// non-constant values, and 200 dataclasses against the same classes without their
// decorator.  Small stub `enum` and `dataclasses` modules keep the interpreter out.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <variant>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "platform/thread.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/loading/boot.h"
#include "pyinfer/loading/loader.h"

namespace {

using namespace vexorin;

void write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A folder holding the stubs and m.py; it stays for the program's life.
std::string module_folder(const std::string& tag, const std::string& source) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("vexorin-bench-" + tag + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    write(dir / "enum.py", "class Enum:\n    pass\n");
    write(dir / "dataclasses.py", "def dataclass(cls=None, **kw): return cls\n"
                                  "def field(**kw): pass\n");
    write(dir / "m.py", source);
    return dir.string();
}

std::string enum_source(int members) {
    std::string s = "from enum import Enum\ndef f(i): return i\nclass Big(Enum):\n";
    for (int i = 0; i < members; ++i)
        s += "    M" + std::to_string(i) + " = f(" + std::to_string(i) + ")\n";
    return s;
}

std::string dataclass_source(int classes, bool decorated) {
    std::string s = "from dataclasses import dataclass, field\n";
    for (int i = 0; i < classes; ++i) {
        s += decorated ? "@dataclass\n" : "";
        s += "class C" + std::to_string(i) +
             ":\n    a: int\n    b: str = 'x'\n"
             "    c: list = field(default_factory=list)\n    d: float = 1.5\n";
    }
    return s;
}

// Imports m from `dir` on a fresh engine, the transforms running as it is built.
void import_module(const std::string& dir) {
    run_on_big_stack(kEngineStackBytes, [&] {
        const std::string probe = R"({"sys_path": [")" + dir +
                                  R"("], "builtin": ["sys", "builtins"], "stdlib": [], )"
                                  R"("ext_suffixes": []})";
        ::setenv("VEXORIN_PYENV_JSON", probe.c_str(), 1);
        auto g = new_module_graph(dir);
        const LoadOutcome loaded = import_module_by_name(*g, "m", true);
        if (!std::holds_alternative<Loaded>(loaded))
            std::abort();
        benchmark::DoNotOptimize(module_count(*g));
    });
}

void BM_EnumOfThousandComputedMembers(benchmark::State& state) {
    const std::string dir = module_folder("enum", enum_source(1000));
    for (auto _ : state)
        import_module(dir);
}
BENCHMARK(BM_EnumOfThousandComputedMembers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TwoHundredDataclasses(benchmark::State& state) {
    const bool decorated = state.range(0) != 0;
    const std::string dir =
        module_folder(decorated ? "dc" : "plain", dataclass_source(200, decorated));
    for (auto _ : state)
        import_module(dir);
    state.SetLabel(decorated ? "decorated" : "undecorated");
}
BENCHMARK(BM_TwoHundredDataclasses)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
