/*
 * Checks a table that maps a scope's node id to its names and the nodes that bind them, kept in
 * first-binding order. Tables start from an ordered map or empty, change through edit(), and are
 * read through find(), whose result tells an unrecorded scope from a recorded one without names.
 * Small helpers turn iteration order and lookup results into strings, so one comparison covers
 * names, nodes and places. The last test uses a real module and watches its table's write count.
 */
#include "pyinfer/base/state/scope_table.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pyinfer/infer/lookup.h"
#include "pyinfer/loading/finish.h"
#include "support/engine.h"

namespace vexorin::testing {
namespace {

// Names are plain SymIds here and nodes node ids of module 0.
std::vector<GNode> nodes(std::initializer_list<NodeId> ids) {
    std::vector<GNode> out;
    for (NodeId n : ids)
        out.push_back(GNode{0, n});
    return out;
}

// Scope 1 binds 30 then 10, scope 2 is recorded with no names, scope 3 is not
// recorded, scope 4 binds more names than a scan covers, in falling SymId order.
ModuleScopes fixture() {
    std::map<NodeId, ScopeNames> scopes;
    scopes[1].insert_or_assign(30, nodes({1}));
    scopes[1].insert_or_assign(10, nodes({2, 3}));
    // Indexing alone creates the entry, so scope 2 reaches of_scopes() recorded but empty, while
    // scope 3 has no key at all.
    scopes[2];
    // Even names from 2 * kScanLimit + 2 down to 2 make kScanLimit + 1 entries, one more than a
    // scan covers. Each name is bound to the node of the same number, so a lookup that lands on a
    // neighbouring entry shows a wrong node.
    for (SymId s = 2 * ModuleScopes::kScanLimit + 2; s >= 2; s -= 2)
        scopes[4].insert_or_assign(s, nodes({s}));
    return ModuleScopes::of_scopes(scopes);
}

std::string defs_text(std::span<const GNode> defs) {
    std::string out = "[";
    // The text already holds the opening bracket, so a size above 1 means a node was written and a
    // space is due.
    for (GNode d : defs)
        out += (out.size() > 1 ? " " : "") + std::to_string(d.n);
    return out + "]";
}

// "30=[1] 10=[2 3]" in the view's order, or "<absent>".
std::string scope_text(const ModuleScopes& table, NodeId scope) {
    const std::optional<ModuleScopes::View> names = table.find(scope);
    if (!names)
        return "<absent>";
    std::string out;
    for (const auto& [name, defs] : *names)
        out += (out.empty() ? "" : " ") + std::to_string(name) + "=" + defs_text(defs);
    return out;
}

// What a lookup of each name finds: its nodes, or "-" for a name not bound.
std::string finds_text(const ModuleScopes& table, NodeId scope, std::vector<SymId> names) {
    std::string out;
    for (SymId name : names) {
        // The scope must be recorded, since the outer result is dereferenced unchecked. A bound
        // name without nodes gives "[]", distinct from the "-" of an unbound one.
        const auto defs = table.find(scope)->find(name);
        out += (out.empty() ? "" : " ") + (defs ? defs_text(*defs) : std::string("-"));
    }
    return out;
}

TEST(ModuleScopes, OneViewOverReadAndEditedScopes) {
    struct Case {
        const char* label;
        std::function<void(ModuleScopes&)> edit;
        NodeId scope;
        std::string names;
        std::vector<SymId> asked;
        std::string found;
    };
    const std::vector<Case> cases = {
        {"a scope as built",
         [](ModuleScopes&) {},
         1,
         "30=[1] 10=[2 3]",
         {10, 20, 30},
         "[2 3] - [1]"},
        {"recorded with no names", [](ModuleScopes&) {}, 2, "", {10}, "-"},
        {"an edit keeps each name's place and appends new names",
         [](ModuleScopes& t) {
             // Name 30 exists, so its nodes are replaced where it stands; 20 is new, so indexing
             // makes an empty list at the end and the push gives it node 8.
             t.edit(1).insert_or_assign(30, nodes({9}));
             t.edit(1)[20].push_back(GNode{0, 8});
         },
         1,
         "30=[9] 10=[2 3] 20=[8]",
         {10, 20, 30},
         "[2 3] [8] [9]"},
        {"a name edited to no node stays bound",
         [](ModuleScopes& t) { t.edit(1)[50]; },
         1,
         "30=[1] 10=[2 3] 50=[]",
         {50, 60},
         "[] -"},
        {"editing one scope leaves the others as built",
         [](ModuleScopes& t) { t.edit(2)[10] = nodes({5}); },
         1,
         "30=[1] 10=[2 3]",
         {10},
         "[2 3]"},
        {"editing a scope not recorded records it",
         [](ModuleScopes& t) { t.edit(3)[10] = nodes({4}); },
         3,
         "10=[4]",
         {10, 30},
         "[4] -"},
    };
    for (const Case& c : cases) {
        ModuleScopes table = fixture();
        c.edit(table);
        EXPECT_EQ(scope_text(table, c.scope), c.names) << c.label;
        EXPECT_EQ(finds_text(table, c.scope, c.asked), c.found) << c.label;
    }
}

TEST(ModuleScopes, AbsentIsNotEmpty) {
    const ModuleScopes table = fixture();
    EXPECT_EQ(scope_text(table, 3), "<absent>");
    ASSERT_TRUE(table.find(2));
    EXPECT_TRUE(table.find(2)->empty());
    EXPECT_TRUE(ModuleScopes().empty());
    EXPECT_FALSE(table.empty());
}

TEST(ModuleScopes, AnEmptyTableRecordsTheScopesItIsEditedIn) {
    ModuleScopes table;
    table.edit(5)[10] = nodes({1});
    // Calling edit() is enough to record scope 7, though no name is put in it.
    table.edit(7);
    table.edit(5)[20] = nodes({2});
    EXPECT_FALSE(table.empty());
    EXPECT_EQ(scope_text(table, 5), "10=[1] 20=[2]");
    EXPECT_EQ(scope_text(table, 7), "");
    EXPECT_EQ(scope_text(table, 6), "<absent>");
}

TEST(ModuleScopes, LargeScopeKeepsFirstBindingOrderAcrossAnEdit) {
    ModuleScopes table = fixture();
    const auto order = [&] {
        std::vector<SymId> out;
        const std::optional<ModuleScopes::View> names = table.find(4);
        for (const ScopeEntry& e : *names)
            out.push_back(e.name);
        return out;
    };
    const std::vector<SymId> built = order();
    ASSERT_EQ(built.size(), ModuleScopes::kScanLimit + 1);
    EXPECT_EQ(built.front(), 2 * ModuleScopes::kScanLimit + 2);
    EXPECT_EQ(built.back(), 2u);
    const SymId top = built.front();
    // Stored names are even, so 1 lies below them, 3 in a gap and top + 1 above, while 2 and top
    // are the two ends.
    const std::vector<SymId> asked = {1, 2, 3, top - 2, top, top + 1};
    const std::string high = "[" + std::to_string(top - 2) + "] [" + std::to_string(top) + "] -";
    EXPECT_EQ(finds_text(table, 4, asked), "- [2] - " + high);
    // Replacing the nodes of 2 must leave it last of the built names, and 3 must go behind it,
    // although by value it belongs near the low end.
    table.edit(4).insert_or_assign(2, nodes({1}));
    table.edit(4)[3] = nodes({7});
    std::vector<SymId> grown = built;
    grown.push_back(3);
    EXPECT_EQ(order(), grown);
    EXPECT_EQ(finds_text(table, 4, asked), "- [1] [7] " + high);
}

TEST(ModuleScopes, ManyScopesStayFoundAsScopesAreAdded) {
    // Built scopes are multiples of 7 and added ones are a multiple plus 1, so the two sets never
    // meet, and 8 falls between 7 and 14. The node of an added scope is n + 1: scope 7 reads
    // "1=[1]" and scope 8 reads "1=[2]".
    std::map<NodeId, ScopeNames> built;
    for (NodeId n = 1; n <= 3 * ModuleScopes::kScanLimit; ++n)
        built[n * 7].insert_or_assign(n, nodes({n}));
    ModuleScopes table = ModuleScopes::of_scopes(built);
    for (NodeId n = 1; n <= 4 * ModuleScopes::kScanLimit; ++n)
        table.edit(n * 7 + 1)[n] = nodes({n + 1});
    for (NodeId n = 1; n <= 3 * ModuleScopes::kScanLimit; ++n)
        EXPECT_EQ(scope_text(table, n * 7), std::to_string(n) + "=[" + std::to_string(n) + "]");
    for (NodeId n = 1; n <= 4 * ModuleScopes::kScanLimit; ++n)
        EXPECT_EQ(scope_text(table, n * 7 + 1),
                  std::to_string(n) + "=[" + std::to_string(n + 1) + "]");
    EXPECT_EQ(scope_text(table, 2), "<absent>");
}

TEST(ModuleScopes, OnlyWritesMoveTheWriteCount) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const ModId m = register_source(*g, "a", "x = 1\nx = 2\ndef f():\n    y = 3\n");
        const SymId x = intern_name(*g, "x");
        const Rc<GraphModule> mod = module_by_id(*g, m);
        const std::uint64_t before = mod->scope_locals.write_count();
        // The two assignments give x two definitions. This and the three reads after it must leave
        // the write count where it was.
        EXPECT_EQ(scope_definitions(*g, {m, 0}, x).size(), 2u);
        EXPECT_TRUE(scope_entries(*g, {m, 0}));
        EXPECT_NE(module_global_first_def(*g, m, "x"), (GNode{m, 0}));
        // The two names are x and f; y is bound in the scope of f, not in the module's.
        EXPECT_EQ(module_public_names(*g, m).size(), 2u);
        EXPECT_EQ(mod->scope_locals.write_count(), before);
        // The module node itself serves as the third definition. One addition moves the count by
        // exactly one, and reading it back moves nothing.
        add_scope_definition(*g, {m, 0}, x, GNode{m, 0});
        EXPECT_EQ(mod->scope_locals.write_count(), before + 1);
        EXPECT_EQ(scope_definitions(*g, {m, 0}, x).size(), 3u);
        EXPECT_EQ(mod->scope_locals.write_count(), before + 1);
    });
}

} // namespace
} // namespace vexorin::testing
