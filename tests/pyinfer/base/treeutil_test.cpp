/*
 * Checks the queries that answer questions about a node of a parsed Python tree by climbing its
 * parent links: scope, frame, enclosing statement and class, containment, exclusive branches and
 * qualified name. Tests that need a graph boot a fixture engine, register a module from source
 * text or from a hand-built Tree, pick nodes by kind and name or by id, and compare the answers
 * with expected ones. A node is addressed by a GNode, which pairs a module id with a node id
 * inside that module. Entries in overlays.parent_overrides replace a node's parent, so they can
 * join modules or form loops, and they must be written before the queries meant to see them. The
 * ClimbPaths tests compare two ways of climbing on the same tree, and the last tests check kind
 * predicates against a table.
 */
#include "pyinfer/base/treeutil.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "pyinfer/base/state/node_lookup.h"
#include "support/engine.h"

namespace vexorin::testing {
namespace {

// The n-th node (from 0, in pre-order) of the kind, with the name when one is given.
GNode find_node(const ModuleGraph& g, ModId m, NodeKind kind, std::string_view name = {},
                int nth = 0) {
    for (NodeId n : module_nodes_preorder(g, m)) {
        GNode at{m, n};
        if (node_kind(g, at) != kind)
            continue;
        if (!name.empty() && node_name_string(g, at) != name)
            continue;
        // The counter goes down only for a node that has passed both filters, so nth counts
        // matches and not visited nodes. With nth = 1 the first match lowers it to 0 and the
        // second is returned.
        if (nth-- == 0)
            return at;
    }
    // The failure is non-fatal, so the caller goes on with the module's root as a stand-by node
    // and its later expectations may fail as well.
    ADD_FAILURE() << "no such node";
    return {m, 0};
}

// Gives the kind as text, so a failed comparison prints a kind name that can be read.
std::string kind_of(const ModuleGraph& g, GNode n) {
    return std::string(node_kind_name(node_kind(g, n)));
}

// A synthetic module whose only node below the root is a lambda.
ModId register_lambda_module(ModuleGraph& g, std::string_view name = "") {
    // Builds the tree by hand, without the parser. Node 0 has to be the root, since the tests
    // address a module's root as {m, 0}. No parent is set for node 1; the qualified names expected
    // below show that its default leads to node 0.
    Tree t;
    t.nodes.append(Node{});
    t.nodes.append(Node{});
    t.nodes[0].kind = NodeKind::Module;
    t.nodes[0].payload = Box<nodes::Module>();
    t.nodes[1].kind = NodeKind::Lambda;
    t.nodes[1].payload = nodes::Lambda{};
    return register_module_tree(g, name, "<synthetic>", std::move(t), false, true);
}

// Scope is not simply the nearest scope node above: walruses, defaults, decorators and base lists
// each have their own expected answer. Walruses are told apart by pre-order position: 0 is w in
// the default, 1 is z in the comprehension's condition, 2 is e in the last list.
TEST(NodeQueries, ScopeOfWalrusDecoratorsAndDefaults) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const ModId m = register_source(*g, "a.b",
                                        "def top(x=(w := 1), y=v):\n"
                                        "    return [q for q in x if (z := q)]\n"
                                        "class C(Base):\n"
                                        "    @deco(arg)\n"
                                        "    def m(self):\n"
                                        "        return lambda: 0\n"
                                        "@other\n"
                                        "def f(): pass\n"
                                        "r = [(e := 1) for _ in ()]\n");
        const GNode top = find_node(*g, m, NodeKind::FunctionDef, "top");
        const GNode cls = find_node(*g, m, NodeKind::ClassDef, "C");
        const GNode listcomp = find_node(*g, m, NodeKind::ListComp);
        // Two pairs of rows are easy to confuse. The default's walrus belongs to the Module, while
        // the plain name v beside it reports the FunctionDef. A walrus in a comprehension's
        // condition skips out to the function, while one that is the comprehension's element stays
        // in the ListComp.
        struct Row {
            const char* what;
            GNode node;
            std::string scope_kind;
        } rows[] = {
            {"walrus in a default", find_node(*g, m, NodeKind::NamedExpr, {}, 0), "Module"},
            {"plain name in a default", find_node(*g, m, NodeKind::Name, "v"), "FunctionDef"},
            {"walrus in a comprehension condition", find_node(*g, m, NodeKind::NamedExpr, {}, 1),
             "FunctionDef"},
            {"name inside that walrus", find_node(*g, m, NodeKind::Name, "q", 1), "FunctionDef"},
            {"comprehension loop variable", find_node(*g, m, NodeKind::AssignName, "q"),
             "ListComp"},
            {"name in a method decorator", find_node(*g, m, NodeKind::Name, "arg"), "ClassDef"},
            {"name in a function decorator", find_node(*g, m, NodeKind::Name, "other"), "Module"},
            {"name in a base list", find_node(*g, m, NodeKind::Name, "Base"), "ClassDef"},
            {"a FunctionDef", top, "FunctionDef"},
            {"walrus as a comprehension element", find_node(*g, m, NodeKind::NamedExpr, {}, 2),
             "ListComp"},
        };
        for (const Row& r : rows)
            EXPECT_EQ(kind_of(*g, node_scope(*g, r.node)), r.scope_kind) << r.what;
        // A comprehension is itself a scope, so the query gives back the node it was asked about.
        EXPECT_EQ(node_scope(*g, listcomp), listcomp);
        // Qualified names: comprehensions add nothing, lambdas add "<lambda>".
        EXPECT_EQ(node_qualified_name(*g, find_node(*g, m, NodeKind::Lambda)), "a.b.C.m.<lambda>");
        // Match 1 for the name q is the one inside the walrus, because the element q comes before
        // it in pre-order. It lies in the ListComp in top, and the name ends at top.
        EXPECT_EQ(node_qualified_name(*g, find_node(*g, m, NodeKind::Name, "q", 1)), "a.b.top");
        EXPECT_EQ(node_qualified_name(*g, cls), "a.b.C");
        EXPECT_EQ(node_qualified_name(*g, {m, 0}), "a.b");
    });
}

// Covers the single-step queries and the results they give where nothing is found: a root has no
// parent and no enclosing statement, while binding_statement answers with the node itself when the
// node binds nothing.
TEST(NodeQueries, ParentsStatementsBindingsAndNames) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const ModId m = register_source(*g, "m",
                                        "a, *b = t\n"
                                        "for i in x: pass\n"
                                        "try:\n    pass\nexcept E:\n    pass\n"
                                        "del o.attr\n"
                                        "u\n");
        EXPECT_EQ(node_parent(*g, {m, 0}), std::nullopt);
        const GNode assign_b = find_node(*g, m, NodeKind::AssignName, "b");
        const GNode assign_a = find_node(*g, m, NodeKind::AssignName, "a");
        // The targets sit at different depths, as b is also wrapped in a star, and yet both must
        // reach the same Assign.
        EXPECT_EQ(kind_of(*g, binding_statement(*g, assign_a)), "Assign");
        EXPECT_EQ(kind_of(*g, binding_statement(*g, assign_b)), "Assign");
        EXPECT_EQ(kind_of(*g, binding_statement(*g, find_node(*g, m, NodeKind::AssignName, "i"))),
                  "For");
        const GNode load = find_node(*g, m, NodeKind::Name, "u");
        // u is only read, so no binding statement exists. The expected result is the node itself
        // and not its Expr statement, which enclosing_statement gives below.
        EXPECT_EQ(binding_statement(*g, load), load);
        EXPECT_EQ(enclosing_statement(*g, {m, 0}), std::nullopt);
        const GNode handler = find_node(*g, m, NodeKind::ExceptHandler);
        // An except handler counts as a statement here, so the search stops at once on the node it
        // starts from and does not go up to the Try.
        EXPECT_EQ(enclosing_statement(*g, handler), handler);
        EXPECT_EQ(kind_of(*g, *enclosing_statement(*g, load)), "Expr");
        // The container comes first and the node asked about second. Containment is strict, so a
        // node is not within itself.
        EXPECT_TRUE(node_within(*g, {m, 0}, load));
        EXPECT_FALSE(node_within(*g, load, load));
        // A deleted attribute gives no name string, although the source names attr. Absence is
        // nullopt and not an empty text.
        EXPECT_EQ(node_name_string(*g, find_node(*g, m, NodeKind::DelAttr)), std::nullopt);

        // A synthetic module's root hangs under a real node through an override.
        const ModId s = register_lambda_module(*g);
        EXPECT_EQ(node_qualified_name(*g, {s, 1}), ".<lambda>");
        // Keyed by the synthetic root, this entry makes climbs out of module s go on into module m
        // at load.
        g->overlays.parent_overrides.write()->emplace(GNode{s, 0}, load);
        EXPECT_EQ(node_parent(*g, {s, 0}), load);
        // The climb passes the synthetic root and reaches m's root, so m is put in front of the
        // name read before the override. The Name and Expr nodes on the way add no segment.
        EXPECT_EQ(node_qualified_name(*g, {s, 1}), "m..<lambda>");
        // A lambda is its own scope, so the new parent above the module changes nothing here.
        EXPECT_EQ(node_scope(*g, {s, 1}), (GNode{s, 1}));
    });
}

// Two nodes are exclusive when they lie in branches of one statement of which a run takes only
// one. The source sets if/else, try with two handlers and a finally, except*, and a conditional
// expression side by side, to show which of them count.
TEST(NodeQueries, ExclusiveBranches) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const ModId m = register_source(*g, "m",
                                        "if c:\n    b1\nelse:\n    e1\n    e2\n"
                                        "try:\n    t1\nexcept A:\n    h1\n    h1b\nexcept B:\n"
                                        "    h2\nfinally:\n    f1\n"
                                        "try:\n    s1\nexcept* C:\n    s2\n"
                                        "x = y1 if z else y2\n");
        auto n = [&](const char* name) { return find_node(*g, m, NodeKind::Name, name); };
        // Cases that are easy to get wrong: t1 and f1 are not exclusive because a finally block
        // runs after the body too, s1 and s2 are not because except* is treated differently from
        // except, and the two arms of a conditional expression are not counted either. The
        // condition c is evaluated before b1, so that pair is not exclusive.
        struct Row {
            const char *a, *b;
            bool exclusive;
        } rows[] = {
            {"b1", "e1", true},   {"e1", "e2", false}, {"c", "b1", false},  {"h1", "h2", true},
            {"h1", "h1b", false}, {"t1", "h1", true},  {"t1", "f1", false}, {"s1", "s2", false},
            {"y1", "y2", false},  {"b1", "t1", false},
        };
        for (const Row& r : rows) {
            // Asked in both orders, because the relation must be symmetric whichever node's climb
            // comes first.
            EXPECT_EQ(in_exclusive_branches(*g, n(r.a), n(r.b)), r.exclusive) << r.a << " " << r.b;
            EXPECT_EQ(in_exclusive_branches(*g, n(r.b), n(r.a)), r.exclusive) << r.b << " " << r.a;
        }
        const GNode ifnode = find_node(*g, m, NodeKind::If);
        // The name e1 is wrapped in an Expr statement, and it is that statement which stands in
        // the else list. The query therefore gets the statement's id and not the name's. The
        // condition c hangs directly under the If and needs no such step.
        EXPECT_EQ(child_field_name(*g, ifnode, enclosing_statement(*g, n("e1"))->n), "orelse");
        EXPECT_EQ(child_field_name(*g, ifnode, n("c").n), "test");
        // t1 lies in the try statement, so the If has no field for it and the answer is nullopt.
        EXPECT_EQ(child_field_name(*g, ifnode, n("t1").n), std::nullopt);
    });
}

// Runs without an engine, since these functions take a kind or a constant and no graph.
TEST(NodeQueries, KindNamesAndConstantElements) {
    // Return and TypeVarTuple share the generic text "Node", while Const keeps its own name. A
    // kind made by a cast from 200 must get the generic text as well, so the lookup has to cope
    // with values that no caller would write by name.
    EXPECT_EQ(node_kind_short_name(NodeKind::Return), "Node");
    EXPECT_EQ(node_kind_short_name(NodeKind::Const), "Const");
    EXPECT_EQ(node_kind_short_name(NodeKind::TypeVarTuple), "Node");
    EXPECT_EQ(node_kind_short_name(static_cast<NodeKind>(200)), "Node");
    auto bytes = const_element_values(ConstValue::bytes("ab"));
    ASSERT_TRUE(bytes && bytes->size() == 2);
    // Elements of bytes are integers, as in Python: 'a' gives 97 and 'b' gives 98, not one-byte
    // strings.
    EXPECT_EQ((*bytes)[0].constant()->data, ConstValue::integer(97).data);
    EXPECT_EQ((*bytes)[1].constant()->data, ConstValue::integer(98).data);
    auto chars = const_element_values(ConstValue::str("aé€"));
    // Strings are split by code point and not by byte. In UTF-8 the three characters take 1, 2 and
    // 3 bytes, so a split by byte would give 6 elements.
    ASSERT_TRUE(chars && chars->size() == 3);
    EXPECT_EQ((*chars)[2].constant()->data, ConstValue::str("€").data);
    EXPECT_EQ(const_element_values(ConstValue::str(""))->size(), 0u);
    // An integer cannot be iterated, so the result is nullopt, which is different from a list with
    // no elements.
    EXPECT_EQ(const_element_values(ConstValue::integer(1)), std::nullopt);
    // A lone surrogate has no valid UTF-8 form. Such a string gives no element list at all, even
    // though it can be iterated in Python.
    EXPECT_EQ(const_element_values(ConstValue::str_code_points({0xD800})), std::nullopt);
}

// GoogleTest runs suites whose names end in DeathTest before the others, so the suffix matters and
// must stay. A bad id is a broken precondition that ends the process with exit code 70, not an
// error the caller can handle.
TEST(NodeQueriesDeathTest, ABadNodeEndsTheProgram) {
    // The engine and its thread are started inside the statement because it runs in a child
    // process. A forked child has only the thread that called fork, so an engine thread started
    // outside would not exist there.
    EXPECT_EXIT(on_engine_thread([] {
                    auto g = boot_fixture_engine();
                    node_parent(*g, {9999, 0});
                }),
                ::testing::ExitedWithCode(70), "internal error: no module of GNode");
    EXPECT_EXIT(on_engine_thread([] {
                    auto g = boot_fixture_engine();
                    // Here the node id is bad and not the module id, so the message differs from
                    // the one above. The u suffix keeps the literal unsigned, as 4000000000 is too
                    // large for a signed 32-bit int.
                    node_kind(*g, {0, 4000000000u});
                }),
                ::testing::ExitedWithCode(70), "internal error: no node GNode");
}

// Parent overrides that loop end each climb where it would come back, as at a root.
TEST(NodeQueries, OverrideCyclesEndClimbsAsAtARoot) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const ModId m = register_source(*g, "m", "x\n");
        const ModId other = register_source(*g, "o", "y\n");
        {
            // The handle lives only in this block, so it is gone before the queries below read the
            // overrides.
            auto overrides = g->overlays.parent_overrides.write();
            // Nodes 1 and 2 are the Expr and the Name it holds. With each as the other's parent, a
            // climb from either one never reaches m's root.
            overrides->emplace(GNode{m, 1}, GNode{m, 2});
            overrides->emplace(GNode{m, 2}, GNode{m, 1});
            // Two roots hung under each other's statements, across modules.
            overrides->emplace(GNode{m, 0}, GNode{other, 1});
            // This parent is m's root itself, which closes the loop o.1, o.0, m.0 and back to o.1.
            overrides->emplace(GNode{other, 0}, GNode{m, 0});
        }
        // 2 -> 1 -> (2 again): the climb ends at 1, which is no scope.
        EXPECT_EQ(node_scope(*g, {m, 2}), (GNode{m, 1}));
        EXPECT_EQ(enclosing_statement(*g, {m, 2}), (GNode{m, 1}));
        // The loop leads from 2 back to 2, and still a node must not count as its own ancestor.
        EXPECT_FALSE(node_within(*g, {m, 2}, {m, 2}));
        EXPECT_TRUE(node_within(*g, {m, 1}, {m, 2}));
        // No frame is met before the climb ends, so the last node reached stands in for it, as a
        // root would.
        EXPECT_EQ(node_frame(*g, {m, 2}), (GNode{m, 1}));
        // o.1 -> o.0 -> m.0 -> (o.1 again): m's root is the last scope reached.
        EXPECT_EQ(node_scope(*g, {other, 1}), (GNode{other, 0}));
        // Each root passed adds its name in front: first o, then m. The climb stops before o.1
        // comes round again, so neither name is repeated.
        EXPECT_EQ(node_qualified_name(*g, {other, 1}), "m.o");
        // One climb meets m.2 and m.1, the other o.1, o.0 and m.0. They share no node, so there is
        // no statement whose branches could be compared.
        EXPECT_FALSE(in_exclusive_branches(*g, {m, 2}, {other, 1}));
    });
}

// A climb whose ids only go down cannot loop. One override that leads to a higher id ends that
// guarantee, also for the steps after it, and this test pins the answers for such a climb.
TEST(NodeQueries, ClimbsCheckEveryStepOnceAnOverrideLeadsBackUp) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        // 0 Module, 1 Expr, 2 Name a, 3 Expr, 4 Name b.
        const ModId m = register_source(*g, "m", "a\nb\n");
        // Stops the test if the parser numbers nodes differently, because the ids written below
        // would then mean other nodes.
        ASSERT_EQ(kind_of(*g, {m, 4}), "Name");
        // The root hangs under a later-numbered node of its own tree: a climb from
        // 4 goes down the ids to 0, up to 2, and down again through 1 to 0.
        g->overlays.parent_overrides.write()->emplace(GNode{m, 0}, GNode{m, 2});
        // The full climb from 4 is 3, 0, 2, 1, and then 0 again, where it ends. It does not come
        // back to 4, so 4 is not inside itself.
        EXPECT_FALSE(node_within(*g, {m, 4}, {m, 4}));
        // Node 1 belongs to the other statement and is an ancestor of 4 only because the root now
        // hangs under 2.
        EXPECT_TRUE(node_within(*g, {m, 1}, {m, 4}));
        // From 1 the climb goes 0, 2 and back to 1, so it never meets 4. Containment stays one-way
        // in spite of the loop.
        EXPECT_FALSE(node_within(*g, {m, 4}, {m, 1}));
        // The root is passed once and adds m once, though the climb would come to it a second
        // time.
        EXPECT_EQ(node_qualified_name(*g, {m, 4}), "m");

        // Asked again for a node met before the last one, the climb answers as at
        // a root, as when it meets a node twice.
        ParentClimb up(*g, {m, 4});
        EXPECT_EQ(up.parent({m, 4}), (GNode{m, 3}));
        EXPECT_EQ(up.parent({m, 3}), (GNode{m, 0}));
        EXPECT_EQ(up.parent({m, 4}), std::nullopt);
        // The refused question about 4 does no harm to the climb: it carries on from the last node
        // it gave out.
        EXPECT_EQ(up.parent({m, 0}), (GNode{m, 2}));
        EXPECT_EQ(up.parent({m, 2}), (GNode{m, 1}));
        // The parent of 1 is 0, which has already been given out, so the answer is nullopt.
        EXPECT_EQ(up.parent({m, 1}), std::nullopt);
    });
}

// A climb deeper than the nodes a climb keeps in place goes on to the root, and one
// that an override sends back up ends where it would meet a node again, whether
// that node was met among the first few or far along.
TEST(NodeQueries, DeepClimbsEndOnceAtTheRootOrWhereTheyComeBack) {
    on_engine_thread([] {
        // Must be larger than the number of nodes a climb keeps in place, or the deep case is not
        // reached.
        constexpr int kDepth = 60;
        const std::string source =
            "x = " + std::string(kDepth, '[') + std::string(kDepth, ']') + "\n";
        // Depth counts from 1 at the outermost list, while the climb starts at depth 60. Depth 58
        // is therefore the 3rd node met, and depth 3 is the 58th.
        struct Row {
            const char* what;
            std::optional<int> root_under; // the list depth the root hangs under
        } rows[] = {
            {"no override", std::nullopt},
            {"back to a node met first", kDepth - 2},
            {"back to a node met far along", 3},
        };
        for (const Row& row : rows) {
            // A new engine for each row keeps one row's override from reaching the next.
            auto g = boot_fixture_engine();
            const ModId m = register_source(*g, "m", source);
            // The lists from the outermost (depth 1) in.
            std::vector<GNode> lists;
            for (NodeId n : module_nodes_preorder(*g, m))
                if (node_kind(*g, {m, n}) == NodeKind::List)
                    lists.push_back({m, n});
            ASSERT_EQ(lists.size(), static_cast<std::size_t>(kDepth)) << row.what;
            const GNode innermost = lists.back();
            const GNode statement = *node_parent(*g, lists.front());
            // Depths start at 1 and the vector at 0, hence the minus one. Both override depths are
            // less than kDepth, so the innermost list is never made an ancestor of the others.
            if (row.root_under)
                g->overlays.parent_overrides.write()->emplace(
                    GNode{m, 0}, lists[static_cast<std::size_t>(*row.root_under - 1)]);
            // innermost, the other lists, the statement, the root: then the end.
            ParentClimb up(*g, innermost);
            std::vector<GNode> met{innermost};
            while (std::optional<GNode> p = up.parent(met.back()))
                met.push_back(*p);
            // 60 lists, the Assign and the root make 62 nodes. The count is the same in every row,
            // since an override on the root only leads to lists already met. This has to be fatal
            // because met[kDepth] is read next.
            ASSERT_EQ(met.size(), static_cast<std::size_t>(kDepth + 2)) << row.what;
            EXPECT_EQ(met[kDepth], statement) << row.what;
            EXPECT_EQ(met.back(), (GNode{m, 0})) << row.what;
            EXPECT_EQ(enclosing_statement(*g, innermost), statement) << row.what;
            EXPECT_EQ(node_frame(*g, innermost), (GNode{m, 0})) << row.what;
            EXPECT_TRUE(node_within(*g, lists.front(), innermost)) << row.what;
            // With an override, the climb from the outermost list goes through the root to depth
            // 58 or 3 and back out to depth 1. It does not reach depth 60, so the answer stays
            // false.
            EXPECT_FALSE(node_within(*g, innermost, lists.front())) << row.what;
        }
    });
}

// Several functions compare a node's qualified name without the caller building it first. Each is
// held to the answer that comparing the full text gives, so a shortcut that skips a segment or
// stops too early shows up.
TEST(NodeQueries, QualifiedNameTestsAgreeWithTheText) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const ModId m = register_source(*g, "a.b",
                                        "class C:\n"
                                        "    def m(self):\n"
                                        "        return lambda: 0\n");
        const GNode lambda = find_node(*g, m, NodeKind::Lambda);
        const GNode object = (*well_known_builtins(*g))[WellKnown::Object];
        // A module with an empty name under a real node: its segment is empty.
        const ModId s = register_lambda_module(*g);
        g->overlays.parent_overrides.write()->emplace(GNode{s, 0}, lambda);
        // The false rows aim at partial matches. "a.bC.m..<lambda>" has the same 16 characters in
        // length as the real name with one dot moved, so a check of length and last segment is not
        // enough. The prefix and the longer names check that both sides must end together.
        struct Row {
            const char* what;
            GNode node;
            std::string_view want;
            bool same;
        } rows[] = {
            {"the whole name", lambda, "a.b.C.m.<lambda>", true},
            {"a prefix of it", lambda, "a.b.C.m", false},
            {"the name and more", lambda, "a.b.C.m.<lambda>.x", false},
            {"a dot where none is", lambda, "a.b.C.m.<lambda>.", false},
            {"another last segment", lambda, "a.b.C.m.<lambdb>", false},
            {"segments split elsewhere", lambda, "a.bC.m..<lambda>", false},
            {"nothing", lambda, "", false},
            {"a module root", {m, 0}, "a.b", true},
            {"an empty segment", {s, 1}, "a.b.C.m.<lambda>..<lambda>", true},
            {"an empty segment left out", {s, 1}, "a.b.C.m.<lambda>.<lambda>", false},
            {"a stored name", object, "builtins.object", true},
            {"a stored name and more", object, "builtins.object.x", false},
        };
        for (const Row& r : rows) {
            EXPECT_EQ(node_qualified_name_is(*g, r.node, r.want), r.same) << r.what;
            // Among several names: the index of the one that matches.
            const std::array<std::string_view, 2> among = {"x.y", r.want};
            EXPECT_EQ(node_qualified_name_among(*g, r.node, among),
                      r.same ? std::optional<std::size_t>(1) : std::nullopt)
                << r.what;
            // Ties the table itself to the built name, so a wrong expectation in a row cannot pass
            // unnoticed.
            EXPECT_EQ(node_qualified_name(*g, r.node) == r.want, r.same) << r.what;
            // Read in place: three-way as the built text compares, and as a held name.
            const std::string text = node_qualified_name(*g, r.node);
            const QualifiedNameText read(*g, r.node);
            // The standard promises only the sign of std::string::compare, not its size, so both
            // results are reduced to -1, 0 or 1 before they are compared.
            const auto sign = [](int c) { return (c > 0) - (c < 0); };
            EXPECT_EQ(sign(read.compare(r.want)), sign(text.compare(r.want))) << r.what;
            // The same type can also hold a plain text, which lets a node's name and a given one
            // be compared directly.
            EXPECT_EQ(read.same_text(QualifiedNameText(r.want)), r.same) << r.what;
            EXPECT_EQ(read.str(), text) << r.what;
            EXPECT_EQ(QualifiedNameRef::of_node(r.node).is(*g, r.want), r.same) << r.what;
            // The reverse of the line above: the reference holds the fixed text, and the node's
            // built name is what it is compared with.
            EXPECT_EQ(QualifiedNameRef::fixed(r.want).is(*g, text), r.same) << r.what;
        }
    });
}

// Equality must follow the characters and not the segments. The method's name is made of a.b, C
// and m, the function's of a.b.C and m, and both read a.b.C.m.
TEST(NodeQueries, QualifiedNamesSplitDifferentlyAreTheSameText) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        // "a.b.C.m" twice: a method of class C in a.b, and a function of module a.b.C.
        const ModId ab = register_source(*g, "a.b",
                                         "class C:\n"
                                         "    def m(self): pass\n"
                                         "def n(): pass\n");
        const ModId abc = register_source(*g, "a.b.C", "def m(): pass\n");
        const GNode method = find_node(*g, ab, NodeKind::FunctionDef, "m");
        const GNode function = find_node(*g, abc, NodeKind::FunctionDef, "m");
        const GNode other = find_node(*g, ab, NodeKind::FunctionDef, "n");
        // A reference comes from a node, a fixed text or a module's name, and the rows mix these
        // sources. The unequal ones include a trailing dot and a module name that is a prefix of
        // the other side, where a comparison that stops at the shorter end would wrongly agree.
        struct Row {
            const char* what;
            QualifiedNameRef a, b;
            bool same;
        } rows[] = {
            {"pieces split elsewhere", QualifiedNameRef::of_node(method),
             QualifiedNameRef::of_node(function), true},
            {"one node", QualifiedNameRef::of_node(method), QualifiedNameRef::of_node(method),
             true},
            {"another name", QualifiedNameRef::of_node(method), QualifiedNameRef::of_node(other),
             false},
            {"a fixed text", QualifiedNameRef::fixed("a.b.C.m"), QualifiedNameRef::of_node(method),
             true},
            {"a longer fixed text", QualifiedNameRef::of_node(function),
             QualifiedNameRef::fixed("a.b.C.m."), false},
            {"a module's name", QualifiedNameRef::module_name({abc, 0}),
             QualifiedNameRef::fixed("a.b.C"), true},
            {"a module's name and a node in it", QualifiedNameRef::module_name({abc, 0}),
             QualifiedNameRef::of_node(function), false},
        };
        for (const Row& r : rows) {
            // Both orders are checked, since the two sides may be cut into pieces at different
            // places and either may run out first.
            EXPECT_EQ(r.a.same_as(*g, r.b), r.same) << r.what;
            EXPECT_EQ(r.b.same_as(*g, r.a), r.same) << r.what;
            EXPECT_EQ(r.a.text(*g) == r.b.text(*g), r.same) << r.what;
        }
    });
}

// The node queries take a shortcut up modules no parent override touches; these
// tests hold its answers to those of the general climb.  Each fixture is built
// twice: as it is, and with an override that names a node's own parent, which
// changes no parent but keeps every climb of that twin on the general path.
constexpr const char* kClimbSource = "import os\n"
                                     "@deco(arg)\n"
                                     "class C(Base):\n"
                                     "    x = [q for q in range(3) if (z := q)]\n"
                                     "    def m(self, d=(w := 1)):\n"
                                     "        if self:\n"
                                     "            return lambda: 0\n"
                                     "        else:\n"
                                     "            y = 2\n"
                                     "    try:\n"
                                     "        pass\n"
                                     "    except E as e:\n"
                                     "        h = 1\n"
                                     "    except F:\n"
                                     "        h = 2\n"
                                     "    finally:\n"
                                     "        f = 1\n"
                                     "def top():\n"
                                     "    for i in x:\n"
                                     "        k = {a: b for a, b in i}\n";

// The first node of the kind, by id.
NodeId first_of(const Tree& tree, NodeKind kind) {
    // Works on a bare Tree, so it can be used both before the module is registered and on a
    // registered tree.
    for (NodeId n = 0; n < tree.nodes.size(); ++n)
        if (tree.nodes[n].kind == kind)
            return n;
    ADD_FAILURE() << "no " << node_kind_name(kind);
    return 0;
}

// Parses the fixture anew on each call, so each twin owns its tree. The prepare step edits the
// tree before registration, which makes its changes the tree's own parents and not overrides; the
// module therefore stays on the shortcut.
Tree parsed_climb_source(const std::function<void(Tree&)>& prepare) {
    ModuleFacts facts;
    facts.name = "m";
    facts.path = "/t/m.py";
    BuildOutcome built = parse_and_build(kClimbSource, facts);
    // Not an ASSERT, because those need a function that returns void. On a parse error an empty
    // tree is used after the failure is recorded.
    EXPECT_TRUE(built.tree) << built.error_message;
    Tree tree = built.tree ? std::move(*built.tree) : Tree{};
    // A row without edits passes nullptr, which gives an empty std::function, and calling that
    // would throw.
    if (prepare)
        prepare(tree);
    return tree;
}

// One copy of a fixture: its module, and the lambda module hung under it if any.
struct Twin {
    ModId m;
    std::optional<ModId> hung;
};

// Every node of the twin's modules.
std::vector<GNode> all_nodes(const ModuleGraph& g, const Twin& twin) {
    // Collected by id and not by walking from the root, so nodes that an edited parent has cut off
    // from the root are covered too.
    std::vector<GNode> out;
    for (std::optional<ModId> mod : {std::optional<ModId>(twin.m), twin.hung})
        if (mod)
            for (NodeId n = 0; n < registered_tree(g, *mod).nodes.size(); ++n)
                out.push_back({*mod, n});
    return out;
}

// What a climb from the node answers at each step.
std::vector<GNode> general_climb(const ModuleGraph& g, GNode from) {
    ParentClimb up(g, from);
    // The start node is included, to match what local_climb returns.
    std::vector<GNode> met{from};
    while (std::optional<GNode> p = up.parent(met.back()))
        met.push_back(*p);
    return met;
}

// The same list as general_climb, taken from the shortcut. step_up moves the position to the
// parent and returns false when there is no further step, so the start node is recorded before the
// first step.
std::vector<GNode> local_climb(const ModuleGraph& g, GNode from) {
    node_lookup::LocalClimb up(g, from);
    std::vector<GNode> met;
    GNode at = from;
    do {
        // Compares addresses: the climb must give the graph's own node and not a copy or a
        // neighbour.
        EXPECT_EQ(&up.node(at), &graph_node(g, at));
        met.push_back(at);
    } while (up.step_up(at));
    return met;
}

// For each row two twins are built from the same tree, and only the second is forced off the
// shortcut. The same questions are put to both, for every node and every pair of nodes.
TEST(ClimbPaths, TheShortcutAnswersAsTheGeneralClimb) {
    struct Row {
        const char* what;
        std::function<void(Tree&)> prepare; // parents the tree itself gives
        bool hang_lambda_module;            // another module's root under a node of this one
    } rows[] = {
        {"the parser's parents", nullptr, false},
        {"a parent with a higher id",
         [](Tree& t) {
             // The Return is in method m and the For in the later function top, so this parent
             // goes up in id, against the usual direction.
             t.nodes[first_of(t, NodeKind::Return)].parent = first_of(t, NodeKind::For);
         },
         false},
        {"a parent below its child, which loops",
         [](Tree& t) {
             // The Return lies inside this function, so the climb loops. From the lambda it goes
             // Return, If, FunctionDef and ends there, because the next parent is the Return
             // again; the class is never reached.
             t.nodes[first_of(t, NodeKind::FunctionDef)].parent = first_of(t, NodeKind::Return);
         },
         false},
        {"another module's root hung under a node", nullptr, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        on_engine_thread([&] {
            auto g = boot_fixture_engine();
            Twin twins[2];
            for (int i = 0; i < 2; ++i) {
                Twin& t = twins[i];
                // The twins have different module names, so their qualified names differ and are
                // not among the answers compared below.
                t.m = register_module_tree(*g, i ? "m2" : "m", "/t/m.py",
                                           parsed_climb_source(row.prepare), false, true);
                if (row.hang_lambda_module) {
                    t.hung = register_lambda_module(*g, i ? "s2" : "s");
                    // The override is keyed by the hung module's root, so the main module has none
                    // of its own and can stay on the shortcut. Climbs from the hung lambda still
                    // pass into it at the Return.
                    g->overlays.parent_overrides.write()->emplace(
                        GNode{*t.hung, 0},
                        GNode{t.m, first_of(registered_tree(*g, t.m), NodeKind::Return)});
                }
            }
            const Twin& plain = twins[0];
            const Twin& general = twins[1];
            const GNode lambda{general.m,
                               first_of(registered_tree(*g, general.m), NodeKind::Lambda)};
            // Read before the override is written, so that the override repeats the parent the
            // lambda already has.
            const GNode lambda_parent = *node_parent(*g, lambda);
            g->overlays.parent_overrides.write()->emplace(lambda, lambda_parent);
            // Without these two checks both twins could be on the same path, and the comparison
            // below would pass without testing anything.
            ASSERT_FALSE(node_lookup::override_free_nodes(*g, plain.m).empty());
            ASSERT_TRUE(node_lookup::override_free_nodes(*g, general.m).empty());

            // The same node of the general twin.
            const auto twin = [&](GNode n) {
                // Node ids carry over unchanged because both trees come from the same source and
                // the same edits. A node outside plain.m can only be from the hung module, so
                // general.hung has a value when it is read.
                return GNode{n.m == plain.m ? general.m : *general.hung, n.n};
            };
            const auto twin_opt = [&](std::optional<GNode> n) {
                return n ? std::optional<GNode>(twin(*n)) : std::nullopt;
            };
            const std::vector<GNode> nodes = all_nodes(*g, plain);
            for (GNode n : nodes) {
                SCOPED_TRACE(gnode_trace_text(n));
                const GNode t = twin(n);
                const std::vector<GNode> climbed = local_climb(*g, n);
                // Both ways of climbing are first compared on the same plain nodes, and only then
                // against the twin.
                EXPECT_EQ(climbed, general_climb(*g, n));
                std::vector<GNode> twin_climbed;
                for (GNode c : climbed)
                    twin_climbed.push_back(twin(c));
                EXPECT_EQ(twin_climbed, general_climb(*g, t));
                EXPECT_EQ(twin(node_frame(*g, n)), node_frame(*g, t));
                EXPECT_EQ(twin(node_scope(*g, n)), node_scope(*g, t));
                EXPECT_EQ(twin_opt(enclosing_statement(*g, n)), enclosing_statement(*g, t));
                EXPECT_EQ(twin_opt(enclosing_class(*g, n)), enclosing_class(*g, t));
                // Runs over the full list, so each pair is asked in both orders and each node is
                // also paired with itself.
                for (GNode o : nodes) {
                    EXPECT_EQ(node_within(*g, o, n), node_within(*g, twin(o), t))
                        << gnode_trace_text(o);
                    EXPECT_EQ(in_exclusive_branches(*g, o, n),
                              in_exclusive_branches(*g, twin(o), t))
                        << gnode_trace_text(o);
                }
            }
        });
    }
}

// An override added to a module after climbs took the shortcut there is honoured
// by every climb that follows.
TEST(ClimbPaths, AnOverrideAddedLaterTakesTheModuleOffTheShortcut) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const ModId m = register_source(*g, "m", kClimbSource);
        const Tree& tree = registered_tree(*g, m);
        const GNode lambda{m, first_of(tree, NodeKind::Lambda)};
        const GNode ret{m, first_of(tree, NodeKind::Return)};
        const GNode cls{m, first_of(tree, NodeKind::ClassDef)};
        const GNode method{m, first_of(tree, NodeKind::FunctionDef)};
        // These three queries run before the override exists, so anything remembered from them
        // would be out of date afterwards.
        EXPECT_EQ(enclosing_statement(*g, lambda), ret);
        EXPECT_EQ(node_frame(*g, ret), method);
        EXPECT_TRUE(node_within(*g, method, lambda));
        // Moves the lambda from the Return to directly under the class, past the method.
        g->overlays.parent_overrides.write()->emplace(lambda, cls);
        EXPECT_TRUE(node_lookup::override_free_nodes(*g, m).empty());
        // A ClassDef is itself a statement, so it is now the nearest one above the lambda.
        EXPECT_EQ(enclosing_statement(*g, lambda), cls);
        EXPECT_EQ(node_scope(*g, lambda), lambda);
        EXPECT_EQ(enclosing_class(*g, lambda), cls);
        // Only the lambda has moved. The Return still climbs to its method, though the whole
        // module has left the shortcut.
        EXPECT_EQ(node_frame(*g, ret), method);
        EXPECT_FALSE(node_within(*g, method, lambda));
        EXPECT_TRUE(node_within(*g, cls, lambda));
    });
}

// Each predicate's kinds, by name, as the kind groups are defined.
const std::map<KindGroup, std::vector<std::string>> kGroupKinds = {
    {KindGroup::Module, {"Module"}},
    {KindGroup::ClassDef, {"ClassDef"}},
    {KindGroup::FunctionDef, {"FunctionDef", "AsyncFunctionDef"}},
    {KindGroup::AsyncFunctionDef, {"AsyncFunctionDef"}},
    {KindGroup::Return, {"Return"}},
    {KindGroup::Delete, {"Delete"}},
    {KindGroup::AnnAssign, {"AnnAssign"}},
    {KindGroup::TypeAlias, {"TypeAlias"}},
    {KindGroup::For, {"For"}},
    {KindGroup::NamedExpr, {"NamedExpr"}},
    {KindGroup::IfExp, {"IfExp"}},
    {KindGroup::Call, {"Call"}},
    {KindGroup::Attribute, {"Attribute"}},
    {KindGroup::Subscript, {"Subscript"}},
    {KindGroup::Name, {"Name"}},
    {KindGroup::AssignNameOrDelName, {"AssignName", "DelName"}},
    {KindGroup::Dict, {"Dict"}},
    {KindGroup::Set, {"Set"}},
    {KindGroup::List, {"List"}},
    {KindGroup::Tuple, {"Tuple"}},
    {KindGroup::Slice, {"Slice"}},
    {KindGroup::ListComp, {"ListComp"}},
    {KindGroup::SetComp, {"SetComp"}},
    {KindGroup::DictComp, {"DictComp"}},
    {KindGroup::ComprehensionExpr, {"ListComp", "SetComp", "DictComp", "GeneratorExp"}},
    {KindGroup::Arguments, {"Arguments"}},
    {KindGroup::EmptyNode, {"EmptyNode"}},
    {KindGroup::StrConst, {"Const"}},
    {KindGroup::LiteralDisplay, {"Dict", "Set", "Const", "List"}},
    {KindGroup::LiteralValueNode, {"Dict", "Set", "Const", "List", "Tuple"}},
    {KindGroup::AnnotationOwner, {"FunctionDef", "AsyncFunctionDef", "AnnAssign", "Arguments"}},
    {KindGroup::DefOrLambda, {"FunctionDef", "AsyncFunctionDef", "ClassDef", "Lambda"}},
    {KindGroup::FunctionLike, {"FunctionDef", "AsyncFunctionDef", "Lambda"}},
    {KindGroup::LambdaOrUnknown, {"Lambda", "Unknown"}},
    {KindGroup::HasName,
     {"Module", "FunctionDef", "AsyncFunctionDef", "ClassDef", "Lambda", "Name", "AssignName",
      "DelName"}},
    {KindGroup::Frame, {"Module", "FunctionDef", "AsyncFunctionDef", "ClassDef", "Lambda"}},
    {KindGroup::Scope,
     {"Module", "FunctionDef", "AsyncFunctionDef", "ClassDef", "Lambda", "ListComp", "SetComp",
      "DictComp", "GeneratorExp"}},
    {KindGroup::Statement, {"FunctionDef",  "AsyncFunctionDef",
                            "ClassDef",     "Return",
                            "Delete",       "Assign",
                            "AugAssign",    "AnnAssign",
                            "TypeAlias",    "For",
                            "AsyncFor",     "While",
                            "If",           "With",
                            "AsyncWith",    "Match",
                            "Raise",        "Try",
                            "TryStar",      "Assert",
                            "Import",       "ImportFrom",
                            "Global",       "Nonlocal",
                            "Expr",         "Pass",
                            "Break",        "Continue",
                            "ExceptHandler"}},
    {KindGroup::BindsByLoopOrWalrus, {"For", "AsyncFor", "NamedExpr", "Comprehension"}},
};

// Tries each kind against each group, so a kind wrongly let into a group fails just as one wrongly
// left out does.
TEST(NodeKindPredicates, EveryKindAgainstEveryGroup) {
    // The table's keys are unique, so equal counts mean a newly added group cannot be left out of
    // the table.
    ASSERT_EQ(kGroupKinds.size(), kKindGroupCount);
    std::set<std::string> known;
    for (std::size_t k = 0; k < kNodeKindCount; ++k)
        known.insert(std::string(node_kind_name(static_cast<NodeKind>(k))));
    for (const auto& [group, names] : kGroupKinds) {
        std::set<std::string> want(names.begin(), names.end());
        // A misspelt name would match no kind, and this reports it as a table mistake instead of
        // leaving only a confusing mismatch.
        for (const std::string& n : want)
            EXPECT_TRUE(known.contains(n)) << n;
        for (std::size_t k = 0; k < kNodeKindCount; ++k) {
            const auto kind = static_cast<NodeKind>(k);
            EXPECT_EQ(kind_in_group(group, kind), want.contains(std::string(node_kind_name(kind))))
                << "group " << static_cast<int>(group) << " kind " << node_kind_name(kind);
        }
    }
}

// By kind alone the StrConst group accepts any Const; is_str_const also looks at the value. Of the
// constants, taken in source order, the string passes while the bytes and the integer do not.
TEST(NodeKindPredicates, StrConstReadsTheValue) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const ModId m = register_source(*g, "m", "x = 's'\ny = b'b'\nz = 1\nw\n");
        EXPECT_TRUE(is_str_const(*g, find_node(*g, m, NodeKind::Const, {}, 0)));
        EXPECT_FALSE(is_str_const(*g, find_node(*g, m, NodeKind::Const, {}, 1)));
        EXPECT_FALSE(is_str_const(*g, find_node(*g, m, NodeKind::Const, {}, 2)));
        EXPECT_TRUE(node_is_statement(*g, find_node(*g, m, NodeKind::Expr)));
        // The root is a Module, which is not in the Statement group. This fits enclosing_statement
        // giving nullopt for a root.
        EXPECT_FALSE(node_is_statement(*g, {m, 0}));
    });
}

} // namespace
} // namespace vexorin::testing
