/*
 * Tests which definitions of a name reach a given use, and in which scope they are found. Most
 * checks go one way: a source is registered as a module, find_use picks a Name node,
 * cached_name_lookup resolves it, and the result is turned into text or compared by scope. The
 * remaining tests look at the state behind this: the lookup cache with its limit and clock, the
 * modules that synthetic lookups add, and parent overrides that form a loop.
 */
#include "pyinfer/infer/lookup.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pyinfer/base/intern.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/getattr.h"
#include "support/engine.h"

namespace vexorin::testing {
namespace {

// The nth Name node (from 0, in pre-order) reading `name`.
GNode find_use(const ModuleGraph& g, ModId m, std::string_view name, int nth) {
    for (NodeId n : module_nodes_preorder(g, m)) {
        GNode at{m, n};
        // The order of the conditions matters: `nth` is lowered only once kind and name match, so
        // other nodes don't use it up. With nth 1 the first match takes it to 0 and the second is
        // returned.
        if (node_kind(g, at) == NodeKind::Name && node_name_string(g, at) == name && nth-- == 0)
            return at;
    }
    // Records the failure without ending the test and returns the module's root, so the caller
    // goes on with a valid node.
    ADD_FAILURE() << "no use of " << name;
    return {m, 0};
}

std::string node_text(const ModuleGraph& g, GNode n) {
    // Builtins nodes are shown without a line, which keeps the expected texts independent of the
    // fixture's layout.
    if (n.m == g.builtins_mod)
        return "builtins:" + std::string(node_kind_name(node_kind(g, n)));
    return std::string(node_kind_name(node_kind(g, n))) + "@" + std::to_string(node_lineno(g, n));
}

// "scope -> def, def" with values shown as "value".
std::string result_text(const ModuleGraph& g, const LookupResult& r) {
    std::string out = node_text(g, r.scope) + " ->";
    // Keeps the stored order and prints duplicates, so a definition that was added twice shows up
    // twice in the text.
    for (const Definition& d : r.definitions)
        out += " " + (d.as_node() ? node_text(g, *d.as_node()) : std::string("value"));
    return out;
}

struct Case {
    const char* what;
    const char* source;
    const char* name;
    // Counts reads only, since targets are AssignName nodes. In `for x in y:` with `x` in the body
    // and after the loop, 0 is the body and 1 is the line after.
    int nth; // which use of the name
    const char* expected;
};

const Case kCases[] = {
    {"a later assignment in the block wins", "x = 1\nx = 2\nx\n", "x", 0,
     "Module@0 -> AssignName@2"},
    {"both branches reach", "if c:\n    x = 1\nelse:\n    x = 2\nx\n", "x", 0,
     "Module@0 -> AssignName@2 AssignName@4"},
    {"no assignment below the use in its own frame", "x = 1\nx\nx = 2\n", "x", 0,
     "Module@0 -> AssignName@1"},
    {"no line limit across frames", "def f():\n    return x\nx = 1\n", "x", 0,
     "Module@0 -> AssignName@3"},
    {"del clears the function's names", "x = 0\ndef f():\n    x = 1\n    del x\n    return x\n",
     "x", 0, "Module@0 -> AssignName@1"},
    {"inside a loop only the target", "x = 0\nfor x in y:\n    x\nx\n", "x", 0,
     "Module@0 -> AssignName@2"},
    {"after a loop the target may not bind", "x = 0\nfor x in y:\n    x\nx\n", "x", 1,
     "Module@0 -> AssignName@1 AssignName@2"},
    {"walrus under one if: added twice", "y = 0\nif (y := f()):\n    pass\ny\n", "y", 0,
     "Module@0 -> AssignName@2 AssignName@2"},
    {"walrus under two ifs: added once", "y = 0\nif a:\n    if (y := f()):\n        pass\ny\n", "y",
     0, "Module@0 -> AssignName@1 AssignName@3"},
    {"a handler name inside its handler", "try:\n    pass\nexcept E as e:\n    e\ne\n", "e", 0,
     "Module@0 -> AssignName@3"},
    {"a handler name after the try", "try:\n    pass\nexcept E as e:\n    e\ne\n", "e", 1,
     "builtins:Module ->"},
    {"methods skip the class body",
     "class C:\n    v = 1\n    def m(self):\n        return v\nv = 2\n", "v", 0,
     "Module@0 -> AssignName@5"},
    {"comprehensions skip the class body", "class C:\n    v = [1]\n    w = [a for a in v]\n", "v",
     0, "builtins:Module ->"},
    {"a default sees the line above its def", "f = 1\ndef f(x=f): pass\n", "f", 0,
     "Module@0 -> AssignName@1"},
    {"a default of a def on line 1 has no limit", "def f(x=f): pass\n", "f", 0,
     "Module@0 -> FunctionDef@1"},
    {"a base resolves outside the class", "A = 1\nclass A(A): pass\n", "A", 0,
     "Module@0 -> AssignName@1"},
    {"a base on line 1 never is the class", "class A(A): pass\n", "A", 0, "builtins:Module ->"},
    {"a decorator never sees what it decorates", "def deco(f): pass\n@deco\ndef deco(): pass\n",
     "deco", 0, "Module@0 -> FunctionDef@1"},
    {"a builtin decorator skips a method of its name",
     "class C:\n    def property(self): pass\n    @property\n    def x(self): pass\n", "property",
     0, "builtins:Module -> builtins:ClassDef"},
    {"__class__ in a method", "class C:\n    def m(self):\n        return __class__\n", "__class__",
     0, "FunctionDef@2 -> ClassDef@1"},
    {"__class__ in a function inside a method",
     "class C:\n    def m(self):\n        def g():\n            return __class__\n", "__class__", 0,
     "FunctionDef@2 -> ClassDef@1"},
    {"__name__ not assigned: the module attribute", "__name__\n", "__name__", 0,
     "Module@0 -> Unknown@0 Unknown@0"},
    {"__name__ after its assignment", "__name__ = 'x'\n__name__\n", "__name__", 0,
     "Module@0 -> AssignName@1"},
    {"__dict__ is nowhere", "__dict__\n", "__dict__", 0, "builtins:Module ->"},
};

TEST(ScopeLookup, DefinitionsReachingAUse) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        int index = 0;
        for (const Case& c : kCases) {
            // A module name per case keeps the sources apart within the one shared engine.
            const ModId m = register_source(*g, "case" + std::to_string(index++), c.source);
            const GNode use = find_use(*g, m, c.name, c.nth);
            LookupResultRef r = cached_name_lookup(*g, use.m, use.n, intern_name(*g, c.name));
            EXPECT_EQ(result_text(*g, *r), c.expected) << c.what;
        }
    });
}

TEST(ScopeLookup, NameAssignedAfterTheUseFallsToTheBuiltins) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const ModId m = register_source(*g, "late", "__name__\n__name__ = 'x'\n");
        const GNode use = find_use(*g, m, "__name__", 0);
        const SymId name = intern_name(*g, "__name__");
        LookupResultRef r = cached_name_lookup(*g, use.m, use.n, name);
        EXPECT_EQ(r->scope, (GNode{g->builtins_mod, 0}));
        EXPECT_EQ(r->definitions.size(), builtins_lookup(*g, name).definitions.size());
    });
}

TEST(ScopeLookup, SyntheticScopeLookupEntersOneEmptyResult) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const std::size_t modules = module_count(*g);
        const SymId name = intern_name(*g, "ExceptionGroup");
        synthetic_scope_lookup(*g, name);
        synthetic_scope_lookup(*g, name);
        // Neither call reuses the other's work: the same name asked twice adds two modules and two
        // cache entries.
        EXPECT_EQ(module_count(*g), modules + 2);
        EXPECT_EQ(g->infer.lookup_cache.read()->size(), 2u);
        // Module ids follow the count, so the old count is the id of the first module added; node
        // 1 in it is the scope.
        const LookupResultRef* r =
            g->infer.lookup_cache.read()->peek({static_cast<ModId>(modules), 1, name});
        ASSERT_TRUE(r);
        EXPECT_EQ((*r)->scope, (GNode{static_cast<ModId>(modules), 1}));
        EXPECT_TRUE((*r)->definitions.empty());
    });
}

// Lookups of module-level names make no nested lookups, so each is one stamp.
TEST(ScopeLookup, CacheEvictsTheLeastRecentlyUsed) {
    // For cap 2 the order k1, k2, k1, k3 makes k2 the oldest when k3 arrives, since the second use
    // renewed k1. A cache that evicted by age of entry would drop k1 instead. Cap 0 still holds
    // the newest entry and so behaves like cap 1.
    struct Row {
        std::uint64_t cap;
        std::vector<bool> held; // k1, k2, k3 after k1, k2, k1, k3
    } rows[] = {{0, {false, false, true}}, {1, {false, false, true}}, {2, {true, false, true}}};
    for (const Row& row : rows) {
        // Each cap gets its own engine, so entries and clock start afresh.
        on_engine_thread([&] {
            auto g = boot_fixture_engine();
            *g->infer.lookup_cache.write() = LookupCache(row.cap);
            const ModId m = register_source(*g, "m", "a = 1\nb = 2\nc = 3\na\nb\nc\n");
            const SymId a = intern_name(*g, "a"), b = intern_name(*g, "b"),
                        c = intern_name(*g, "c");
            const GNode ua = find_use(*g, m, "a", 0), ub = find_use(*g, m, "b", 0),
                        uc = find_use(*g, m, "c", 0);
            LookupResultRef first = cached_name_lookup(*g, m, ua.n, a);
            cached_name_lookup(*g, m, ub.n, b);
            LookupResultRef again = cached_name_lookup(*g, m, ua.n, a);
            cached_name_lookup(*g, m, uc.n, c);
            auto cache = g->infer.lookup_cache.read();
            EXPECT_EQ(cache->peek({m, ua.n, a}) != nullptr, row.held[0]) << "cap " << row.cap;
            EXPECT_EQ(cache->peek({m, ub.n, b}) != nullptr, row.held[1]) << "cap " << row.cap;
            EXPECT_EQ(cache->peek({m, uc.n, c}) != nullptr, row.held[2]) << "cap " << row.cap;
            // The entry just made is kept even with cap 0, hence the lower bound of 1.
            EXPECT_LE(cache->size(), std::max<std::uint64_t>(row.cap, 1));
            // Only here is the first result still held at the third lookup; with a smaller cap,
            // `b` has already pushed it out.
            if (row.cap == 2)
                EXPECT_TRUE(first.same(again)) << "a hit shares the cached result";
            // Four lookups give four stamps, the hit included; the peeks above add none, so they
            // don't disturb the order of eviction.
            EXPECT_EQ(g->infer.lookup_clock, 4u);
        });
    }
}

TEST(ScopeLookup, EnclosingIfAndOverrideCycles) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const ModId m = register_source(*g, "m", "if a:\n    if b:\n        x\n");
        const GNode x = find_use(*g, m, "x", 0);
        auto inner = enclosing_if(*g, x);
        ASSERT_TRUE(inner);
        EXPECT_EQ(node_lineno(*g, *inner), 2u);
        // Starting from an If gives the next one further out, not the node itself; otherwise a
        // climb in steps would never get past it.
        auto outer = enclosing_if(*g, *inner);
        ASSERT_TRUE(outer);
        EXPECT_EQ(node_lineno(*g, *outer), 1u);
        EXPECT_FALSE(enclosing_if(*g, *outer));
        // Two module roots hung under each other: the lookup ends in the builtins.
        const ModId other = register_source(*g, "o", "y\n");
        {
            // The write handle lives only in this block, so it is gone before the lookups below
            // run.
            auto overrides = g->overlays.parent_overrides.write();
            // The root of `m` now hangs under a node of `other`, whose root hangs under the root
            // of `m`, so following parents goes round without end.
            overrides->emplace(GNode{m, 0}, GNode{other, 1});
            overrides->emplace(GNode{other, 0}, GNode{m, 0});
        }
        // The outer If has no If above it even through the loop, so the climb must notice the
        // cycle and give up.
        EXPECT_FALSE(enclosing_if(*g, *outer));
        const GNode y = find_use(*g, other, "y", 0);
        LookupResultRef r = cached_name_lookup(*g, other, y.n, intern_name(*g, "y"));
        EXPECT_EQ(r->scope, (GNode{g->builtins_mod, 0}));
    });
}

} // namespace
} // namespace vexorin::testing
