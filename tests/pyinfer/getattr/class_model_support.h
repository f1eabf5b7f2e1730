// Helpers of the class-model tests: modules from source that import each other,
// classes by name, and class lists as names.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/loading/finish.h"
#include "support/engine.h"

namespace vexorin::testing {

// Registers, indexes (so that imports find it) and finishes module `name`.
inline ModId add_module(ModuleGraph& g, std::string_view name, std::string_view source) {
    const ModId m = register_source(g, name, source);
    index_module_name(g, name, m);
    finish_module(g, m);
    return m;
}

inline GNode class_in(const ModuleGraph& g, ModId m, std::string_view name) {
    for (NodeId n : module_nodes_preorder(g, m))
        if (node_is_classdef(g, {m, n}) && node_name_string(g, {m, n}) == name)
            return {m, n};
    ADD_FAILURE() << "no class " << name;
    return {};
}

inline GNode function_in(const ModuleGraph& g, ModId m, std::string_view name) {
    for (NodeId n : module_nodes_preorder(g, m))
        if (node_is_functiondef(g, {m, n}) && node_name_string(g, {m, n}) == name)
            return {m, n};
    ADD_FAILURE() << "no function " << name;
    return {};
}

// Qualified names joined by blanks.
inline std::string qualified_names(const ModuleGraph& g, std::span<const GNode> classes) {
    std::string out;
    for (GNode c : classes)
        out += (out.empty() ? "" : " ") + node_qualified_name(g, c);
    return out;
}

} // namespace vexorin::testing
