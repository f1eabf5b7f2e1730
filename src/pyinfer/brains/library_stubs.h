// Three tips that answer from a small piece of Python source or from what the
// transforms registered: annotated class fields, `Path(...).parents[i]` and the
// numpy functions and `ndarray`, whose real definitions static reading cannot use.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

// The `Path` class of pathlib, as the value of the stub's last line.
inline constexpr std::string_view PATHLIB_STUB = "from pathlib import Path\nPath\n";

// The placeholder of an annotated class field: the assigned value's values, then
// an instance of the annotation's class (or Uninferable).
std::optional<InferredValues> brain_collections_abc_alias(ModuleGraph& graph, ModId m, NodeId n,
                                                          const ContextRef& ctx);

// A registered `parents` subscript with a constant index: an instance of `Path`.
std::optional<InferredValues> brain_pathlib_path(ModuleGraph& graph, ModId m, NodeId n);

// The function or class that a numpy stub text defines, built afresh.
std::optional<InferredValues> brain_numpy_stub(ModuleGraph& graph, std::string_view source,
                                               const ContextRef& ctx);

// The stub text of numpy function `index` (as `kNumpyFunctionNames` numbers them),
// and of the `ndarray` class.
std::string_view numpy_function_stub(std::size_t index);
std::string_view ndarray_stub();

} // namespace vexorin
