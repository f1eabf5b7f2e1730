// Brains for single library idioms: random.sample over a literal, typing.cast, the
// copy method of containers, the type() aliases of module re, classes with type
// parameters, and argparse.Namespace(...) with keyword attributes.
#pragma once

#include <optional>
#include <string_view>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

inline constexpr std::string_view kClassGetitemStub =
    "@classmethod\ndef __class_getitem__(cls, item):\n    return cls\n";
inline constexpr std::string_view kNamespaceStub = "class Namespace:\n    pass\n";

std::optional<InferredValues> brain_random_sample(ModuleGraph& graph, ModId m, NodeId n,
                                                  const ContextRef& ctx);
std::optional<InferredValues> brain_typing_cast(ModuleGraph& graph, ModId m, NodeId n,
                                                const ContextRef& ctx);
std::optional<InferredValues> brain_copy_call(ModuleGraph& graph, ModId m, NodeId n,
                                              const ContextRef& ctx);
std::optional<InferredValues> brain_re_type_carveout(ModuleGraph& graph, ModId m, NodeId n);
std::optional<InferredValues> brain_class_getitem(ModuleGraph& graph, ModId m, NodeId n);
std::optional<InferredValues> brain_argparse_namespace(ModuleGraph& graph, ModId m, NodeId n,
                                                       const ContextRef& ctx);

// The first module-scope binding of `name` in module `m`.
std::optional<GNode> first_module_binding(ModuleGraph& graph, ModId m, std::string_view name);

// The k picks of sample() over `count` elements, as positions into the list left
// after the earlier picks: a fixed sequence seeded by the call's node id.
std::vector<std::uint32_t> sample_picks(NodeId call, std::uint32_t count, std::uint32_t k);

} // namespace vexorin
