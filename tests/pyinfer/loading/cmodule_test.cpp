/*
 * Checks how snapshot_scopes merges a list of scope entries into one table. A case pairs such a
 * list with the text that table_text renders from the result, so scope, name and node order are
 * compared at once. Both calls use one booted graph, through which names are turned back into
 * text.
 */
#include "pyinfer/loading/cmodule.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pyinfer/base/intern.h"
#include "support/engine.h"

namespace vexorin::testing {
namespace {

// The recorded scopes among 0..4 as "scope: name=[nodes] ..." joined by " | ".
std::string table_text(const ModuleGraph& graph, const ModuleScopes& table) {
    std::string out;
    for (NodeId scope = 0; scope < 5; ++scope) {
        const std::optional<ModuleScopes::View> names = table.find(scope);
        // An absent scope prints nothing, while a recorded one without names prints "2:", so the
        // last case can tell them apart.
        if (!names)
            continue;
        out += (out.empty() ? "" : " | ") + std::to_string(scope) + ":";
        for (const auto& [name, defs] : *names) {
            out += " " + name_text(graph, name) + "=[";
            for (std::size_t i = 0; i < defs.size(); ++i)
                out += (i ? " " : "") + std::to_string(defs[i].n);
            out += "]";
        }
    }
    return out;
}

TEST(SnapshotScopes, MergesEachScopesEntriesInTheOrderTheyCome) {
    struct Case {
        const char* label;
        SnapshotScopeTable locals;
        std::string table;
    };
    // In the repeated-scope case, the second entry's a joins the first list, giving a=[1 4], and
    // keeps its place before b; c is new and goes last.
    const std::vector<Case> cases = {
        {"entries in node order, names distinct",
         {{0, {{"a", {1}}, {"b", {2, 3}}}}, {2, {{"c", {}}}}},
         "0: a=[1] b=[2 3] | 2: c=[]"},
        {"entries out of node order",
         {{3, {{"a", {4}}}}, {1, {{"b", {5}}}}},
         "1: b=[5] | 3: a=[4]"},
        {"a scope given twice",
         {{1, {{"a", {1}}, {"b", {2}}}}, {0, {{"z", {9}}}}, {1, {{"c", {3}}, {"a", {4}}}}},
         "0: z=[9] | 1: a=[1 4] b=[2] c=[3]"},
        {"a name bound twice in one entry",
         {{0, {{"a", {1}}, {"b", {2}}, {"a", {3}}}}},
         "0: a=[1 3] b=[2]"},
        {"a scope with no names stays recorded", {{2, {}}, {0, {{"a", {1}}}}}, "0: a=[1] | 2:"},
    };
    on_engine_thread([&] {
        auto graph = boot_fixture_engine();
        for (const Case& c : cases)
            EXPECT_EQ(table_text(*graph, snapshot_scopes(*graph, c.locals, 0)), c.table) << c.label;
    });
}

} // namespace
} // namespace vexorin::testing
