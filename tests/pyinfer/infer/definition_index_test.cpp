// The definition index gives every use what the full walk over the definitions gives,
// and is rebuilt once a table it was built from changes.
#include "pyinfer/infer/definition_index.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pyinfer/base/intern.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/lookup.h"
#include "support/engine.h"

namespace vexorin::testing {
namespace {

// `count` lines of `line` at the indent: enough bindings for the scope to be indexed.
std::string repeated(const char* indent, const char* line, int count = 9) {
    // A line may contain a newline of its own, as the except rows do; the indent is then put
    // before its first part only.
    std::string out;
    for (int i = 0; i < count; ++i)
        out += std::string(indent) + line + "\n";
    return out;
}

// source owns its text because the table joins it from temporary strings, to which a plain pointer
// would be left dangling.
struct Case {
    const char* what;
    std::string source;
};

// Each source binds `x` at least eight times in some scope.
std::vector<Case> cases() {
    // What counts is the number of bindings within one scope, not in the module. In the chain
    // inside f, x is bound 1 + 9 = 10 times in the function but once at module level, so f is the
    // scope that reaches the threshold. The rows combine such runs with branches, loops, handlers,
    // deletions and nested scopes, where the reaching definitions of a use depend on its position.
    return {
        {"a chain rebound from itself", "x = 'a'\n" + repeated("", "x += 'b'") + "x\n"},
        {"a chain through a binary operation",
         "x = 0\n" + repeated("", "x = x + 1") + "print(x)\n"},
        {"a chain in a function",
         "def f():\n    x = 0\n" + repeated("    ", "x = x + 1") + "    return x\nx = f()\n"},
        {"rebinding in both branches", repeated("", "x = 1") + "if c:\n" +
                                           repeated("    ", "x += 1") + "    x\nelse:\n" +
                                           repeated("    ", "x = x * 2") + "    x\nx\n"},
        {"rebinding in a nested if", repeated("", "x = 1") + "if a:\n    if b:\n" +
                                         repeated("        ", "x = x + 1") + "    x\nx\n"},
        {"try, handlers, else and finally",
         repeated("", "x = 1") + "try:\n" + repeated("    ", "x += 1") +
             "except E as x:\n    x\nexcept F:\n    x = x - 1\n    x\nelse:\n    x = x * 2\n"
             "finally:\n    x\nx\n"},
        {"every binding a handler name",
         "try:\n    pass\n" + repeated("", "except E as x:\n    x") + "x\n"},
        {"a class body", repeated("", "x = 1") + "class C:\n" + repeated("    ", "x = x + 1") +
                             "    def m(self):\n        return x\n    y = [x for _ in x]\nx\n"},
        {"class bases naming the class", repeated("", "class x(x): pass") + "x\n"},
        {"defaults and decorators",
         repeated("", "def x(a=x): pass") + "@x\ndef x(): pass\n" + repeated("", "x = x") + "x\n"},
        {"del in the chain",
         repeated("", "x = x + 1") + "del x\nx\n" + repeated("", "x = 1") + "del x\nx = x\nx\n"},
        {"global and nonlocal",
         repeated("", "x = 1") + "def f():\n    global x\n" + repeated("    ", "x = x + 1") +
             "    def g():\n        x = 1\n        def h():\n            nonlocal x\n" +
             repeated("            ", "x = x + 1") + "            return x\n        return x\n"},
        {"rebinding in loops", repeated("", "x = 1") + "for x in x:\n" +
                                   repeated("    ", "x = x + 1") + "    x\nwhile x:\n" +
                                   repeated("    ", "x -= 1") + "    x\nelse:\n    x\nx\n"},
        {"a loop target under an earlier loop", "for x in y:\n    for x in x:\n" +
                                                    repeated("        ", "x = x") +
                                                    "        x\n    x\nx\n"},
        {"comprehension scopes", repeated("", "x = [x for x in x]") +
                                     "y = {x: x for x in x if x}\nz = [x for y in x for x in y]\n"},
        {"walrus in comprehensions and ifs", repeated("", "x = 1") + "if (x := x + 1):\n    x\n" +
                                                 repeated("", "y = [(x := x + i) for i in x]") +
                                                 "if a:\n    if (x := 2):\n        x\nx\n"},
        // The loop's target encloses the walrus, which the walk then skips.
        {"a walrus under two ifs in a loop header",
         repeated("", "x = 1") + "if a:\n    if b:\n        for x in (x := y):\n            pass\n"
                                 "        x\n"},
        {"uses above later bindings", "x\ndef f():\n    return x\n" + repeated("", "x = x + 1") +
                                          "def g():\n    return x\n" + repeated("", "x = 2")},
        {"imports and with", repeated("", "import x") + "with x as x:\n" +
                                 repeated("    ", "x = x.y") + "    x\n" +
                                 repeated("", "from m import x") + "x\n"},
        {"parameters rebound",
         "def f(x, *a, **k):\n" + repeated("    ", "x = x + 1") + "    return x\nlambda x: x\n"},
        {"annotations and augmented targets",
         repeated("", "x: int = x") + repeated("", "x[0] += x") + "x: int\nx\n"},
        {"statements on one line", "x = 1; " + std::string(repeated("", "x += 1; x")) + "x\n"},
    };
}

// Gathers bindings and deletions as well as reads, in pre-order, because the filters accept such a
// node as the use too: an x that is being rebound or deleted also has definitions that reach it.
std::vector<GNode> uses_and_bindings(const ModuleGraph& g, ModId m, std::string_view name) {
    std::vector<GNode> out;
    for (NodeId n : module_nodes_preorder(g, m)) {
        const GNode at{m, n};
        const NodeKind k = node_kind(g, at);
        if ((k == NodeKind::Name || k == NodeKind::AssignName || k == NodeKind::DelName) &&
            node_name_string(g, at) == name)
            out.push_back(at);
    }
    return out;
}

// Asks for an index on each scope node and keeps the scopes that have one; a null result means the
// scope binds the name too few times. g is not const because asking may build the index.
std::vector<GNode> indexed_scopes(ModuleGraph& g, ModId m, SymId name) {
    std::vector<GNode> out;
    for (NodeId n : module_nodes_preorder(g, m))
        if (node_is_scope(g, {m, n}) && definition_index(g, {m, n}, name))
            out.push_back({m, n});
    return out;
}

// Copies into a plain vector, so that both results compare element by element, order included, and
// print on failure.
std::vector<GNode> as_vector(const ReachingDefinitions& defs) {
    return {defs.begin(), defs.end()};
}

// filter_definitions over the complete candidate list serves as the reference, and
// filter_indexed_definitions must return the same nodes in the same order.
TEST(DefinitionIndex, GivesTheFullWalksAnswer) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const SymId x = intern_name(*g, "x");
        int index = 0;
        for (const Case& c : cases()) {
            // All cases share one engine, so the running number keeps their module names apart:
            // case0, case1 and so on.
            const ModId m = register_source(*g, "case" + std::to_string(index++), c.source);
            const std::vector<GNode> scopes = indexed_scopes(*g, m, x);
            // Without this check a source that stays below the threshold would pass with nothing
            // compared.
            EXPECT_FALSE(scopes.empty()) << c.what << ": no scope indexed";
            // Each occurrence of x in the module is tried against each indexed scope, including
            // scopes it does not lie in, so uses in nested functions are compared against the
            // outer scope as well.
            for (GNode scope : scopes) {
                DefinitionIndexRef idx = definition_index(*g, scope, x);
                // The candidates depend on the scope and the name but not on the use, so one list
                // serves the whole inner loop.
                const std::vector<GNode> candidates = scope_definitions(*g, scope, x);
                // Offsets 0 and -1 are both compared for each node, for bindings as well as reads.
                for (GNode use : uses_and_bindings(*g, m, "x"))
                    for (std::int32_t offset : {0, -1})
                        EXPECT_EQ(
                            as_vector(filter_indexed_definitions(*g, use, *idx, scope, offset)),
                            as_vector(filter_definitions(*g, use, candidates, scope, offset)))
                            << c.what << ": use at line " << node_lineno(*g, use) << ", scope "
                            << node_lineno(*g, scope) << ", offset " << offset;
            }
        }
    });
}

// Each table an index reads: writing it makes the next request build a new index.
TEST(DefinitionIndex, RebuiltWhenAnInputTableIsWritten) {
    // The lambdas capture nothing, so they convert to plain function pointers. Each one takes
    // write access to a single table and changes no content: asking for the access is already
    // enough to make the index stale.
    struct Row {
        const char* table;
        void (*write)(ModuleGraph&, ModId);
    } rows[] = {
        {"scope locals", [](ModuleGraph& g, ModId m) { module_by_id(g, m)->scope_locals.write(); }},
        {"bound values", [](ModuleGraph& g, ModId) { g.overlays.bound_values.write(); }},
        {"bound value marks", [](ModuleGraph& g, ModId) { g.overlays.bound_value_marks.write(); }},
        {"parent overrides", [](ModuleGraph& g, ModId) { g.overlays.parent_overrides.write(); }},
    };
    // Each row gets a new engine, so a write made by an earlier row cannot cause the rebuild seen
    // in this one.
    for (const Row& row : rows) {
        on_engine_thread([&] {
            auto g = boot_fixture_engine();
            // Nine bindings of x at module level, enough for node 0, the module's own scope, to be
            // indexed.
            const ModId m = register_source(*g, "m", repeated("", "x = x + 1"));
            const GNode scope{m, 0};
            const SymId x = intern_name(*g, "x");
            DefinitionIndexRef first = definition_index(*g, scope, x);
            // A failed ASSERT returns from the lambda alone, so it ends this row and the remaining
            // rows still run.
            ASSERT_TRUE(first);
            // This compares the references, not the contents: with no write in between, the very
            // same index must come back.
            EXPECT_EQ(definition_index(*g, scope, x), first) << "unchanged: kept";
            row.write(*g, m);
            DefinitionIndexRef again = definition_index(*g, scope, x);
            ASSERT_TRUE(again);
            // A different object proves the rebuild, and the equal entry count shows that it came
            // from the same bindings. first is still read here, so its reference has to be kept
            // past the second request.
            EXPECT_NE(again, first) << row.table;
            EXPECT_EQ(again->entries().size(), first->entries().size()) << row.table;
        });
    }
}

TEST(DefinitionIndex, NoneBelowTheThreshold) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        // One binding short of the threshold. The y line makes the module longer but does not bind
        // x, so it must not tip the count.
        const int below = static_cast<int>(kIndexedDefinitionCount) - 1;
        const ModId m = register_source(*g, "m", repeated("", "x = x + 1", below) + "y = 1\n");
        EXPECT_FALSE(definition_index(*g, {m, 0}, intern_name(*g, "x")));
        // A name with no binding at all also gives no index, rather than an empty one.
        EXPECT_FALSE(definition_index(*g, {m, 0}, intern_name(*g, "nowhere")));
    });
}

} // namespace
} // namespace vexorin::testing
