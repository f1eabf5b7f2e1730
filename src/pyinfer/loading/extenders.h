// Modules built from source text the program carries, and the module extenders:
// for some library modules, what static reading cannot see (names made at import
// time, C-level classes) comes from a stub text whose module-level names are
// merged into the module built from the real file.
//
// Text builds are labelled "<?>" and are never extended themselves.  Every build
// registers one more module for the engine's life; memoising is the callers'.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "pyinfer/core/fxhash.h"

namespace vexorin {

class ModuleGraph;

// A module name and the embedded stub text merged into it.
struct ModuleExtender {
    std::string_view module;
    std::string_view stub_file; // under data/
};

// The extenders selected from a table, in table order; "typing", "datetime",
// "collections" and "multiprocessing" are selected in code.
inline constexpr std::array<ModuleExtender, 21> MODULE_EXTENDERS = {{
    {"hashlib", "stubs/hashlib.py"},
    {"crypt", "stubs/crypt.py"},
    {"ctypes", "stubs/ctypes.py"},
    {"curses", "stubs/curses.py"},
    {"subprocess", "stubs/subprocess.py"},
    {"threading", "stubs/threading.py"},
    {"signal", "stubs/signal.py"},
    {"ssl", "stubs/ssl.py"},
    {"re", "stubs/re.py"},
    {"http", "stubs/http.py"},
    {"http.client", "stubs/http.client.py"},
    {"multiprocessing.managers", "stubs/multiprocessing.managers.py"},
    {"numpy.core.umath", "stubs/numpy.core.umath.py"},
    {"numpy.core.fromnumeric", "stubs/numpy.core.fromnumeric.py"},
    {"numpy.core.multiarray", "stubs/numpy.core.multiarray.py"},
    {"numpy.core.numeric", "stubs/numpy.core.numeric.py"},
    {"numpy.core.numerictypes", "stubs/numpy.core.numerictypes.py"},
    {"numpy.core.einsumfunc", "stubs/numpy.core.einsumfunc.py"},
    {"numpy.ma", "stubs/numpy.ma.py"},
    {"numpy.random.mtrand", "stubs/numpy.random.mtrand.py"},
    {"unittest", "stubs/unittest.py"},
}};

// The embedded text of a stub file (empty when it is not embedded, which a build
// then turns into an empty module).
std::string_view stub_source_text(std::string_view stub_file);

// Decodes and parses `source` as module `name` ("<?>"), registers it, runs the
// post-build steps, marks it finished and runs the transforms.  None when the text
// cannot be decoded or parsed; nothing is reported.
std::optional<ModId> build_module_from_source(ModuleGraph& graph, std::string_view source,
                                              std::string_view name);

// As build_module_from_source up to the post-build steps: the module stays
// unfinished and untransformed, for brains and transforms to copy nodes from.
std::optional<ModId> build_template_module(ModuleGraph& graph, std::string_view source,
                                           std::string_view name);

// The extender of the module's exact dotted name, if any, merged into it; text
// builds are skipped.  A stub that fails to build leaves the module as it was.
void apply_module_extender(ModuleGraph& graph, ModId id);

// Builds `stub` as a module named "" and puts each name it binds at module level
// into the target's module scope: a name already there keeps its position and gets
// the stub's bindings, a new one is appended.  The stub's top-level statements then
// hang under the target's root.  Gives the stub module.
std::optional<ModId> merge_stub_source(ModuleGraph& graph, ModId target, std::string_view stub);

} // namespace vexorin
