// The builtins that inspect classes and attributes: super() as a value that later
// lookups follow along the resolution order, property(f), getattr with a constant
// name, and hasattr, isinstance and issubclass as booleans where they are decided.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"
#include "pyinfer/getattr/attribute_lookup.h"

namespace vexorin {

class ModuleGraph;

// The names every function and lambda has for hasattr.
inline constexpr std::array<std::string_view, 9> kFunctionSpecialAttributes = {
    "__doc__",      "__get__",      "__name__",       "__dict__",       "__module__",
    "__qualname__", "__defaults__", "__kwdefaults__", "__annotations__"};

// What a getattr or hasattr call names.
struct GetattrArguments {
    enum class Form : std::uint8_t { Invalid, Unresolved, Named };
    Form form = Form::Invalid;
    Value object;
    std::string name;
};

GetattrArguments getattr_arguments(ModuleGraph& graph, const std::vector<GNode>& args,
                                   const ContextRef& ctx);
AttributeLookup hasattr_lookup(ModuleGraph& graph, const Value& object, SymId name,
                               const ContextRef& ctx);

std::optional<InferredValues> brain_super(ModuleGraph& graph, const std::vector<GNode>& args,
                                          ModId m, NodeId n, const ContextRef& ctx);
std::optional<InferredValues> brain_property(ModuleGraph& graph, const std::vector<GNode>& args,
                                             const ContextRef& ctx);
std::optional<InferredValues> brain_getattr(ModuleGraph& graph, const std::vector<GNode>& args,
                                            const ContextRef& ctx);
std::optional<InferredValues> brain_hasattr(ModuleGraph& graph, const std::vector<GNode>& args,
                                            const ContextRef& ctx);
// isinstance, or issubclass under `subclass`.
std::optional<InferredValues> brain_isinstance(ModuleGraph& graph, ModId m, NodeId n,
                                               const ContextRef& ctx, bool subclass);

} // namespace vexorin
