/*
 * Checks the queries that move through a module tree: up to ancestors and enclosing nodes, down to
 * descendants, sideways to sibling statements, and from nodes to names and constants. A Fixture
 * registers a piece of source and finds nodes in it by kind or by name, and the tests compare
 * query results with nodes found that way. Where the rule is simple, the expected answer is
 * computed again by a plain walk over the tree. A node is named by a GNode, the pair of module and
 * node id.
 */
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "pyast/build.h"
#include "pycheckers/basic/warnings.h"
#include "pycheckers/common/tree_queries.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "support/engine.h"

namespace vexorin {
namespace {

// One module registered in a fresh engine (the tests run on their own thread, one
// engine each).
struct Fixture {
    // The source is always registered as module m, so a test that needs a second module must give
    // it another name.
    explicit Fixture(const std::string& code)
        : graph(testing::boot_fixture_engine()), m(testing::register_source(*graph, "m", code)),
          tree(module_tree(*graph, m)) {}
    // The first node of the kind, in node order, after `skip` others of that kind.
    GNode find(NodeKind kind, int skip = 0) const {
        // skip goes down only on nodes of the right kind, because && tests the kind first. With
        // skip 1 the first match compares 1 with 0 and is passed over, and the second is returned.
        for (NodeId i = 0; i < tree.nodes.size(); ++i)
            if (tree.nodes[i].kind == kind && skip-- == 0)
                return {m, i};
        // The failure is recorded but the test goes on with an empty GNode, so later checks may
        // fail as a consequence.
        ADD_FAILURE() << "no such node";
        return {};
    }
    // The node is read as nodes::Name whatever kind is passed, so use this only with kinds that
    // store their name that way, as the tests do with Name, AssignName and DelName.
    GNode name(std::string_view text, NodeKind kind = NodeKind::Name) const {
        for (NodeId i = 0; i < tree.nodes.size(); ++i)
            if (tree.nodes[i].kind == kind &&
                atom_view(tree, tree.nodes[i].as<nodes::Name>().name) == text)
                return {m, i};
        ADD_FAILURE() << "no name " << text;
        return {};
    }
    // Looks only at a.n, so the node must belong to this fixture's own module.
    NodeKind kind(GNode a) const { return tree.node(a.n).kind; }
    // Members are initialised in the order they are declared: m needs the graph to register in,
    // and tree refers to a tree reached through both. Moving graph down would use it before it
    // exists.
    std::unique_ptr<ModuleGraph> graph;
    ModId m;
    const Tree& tree;
};

TEST(NodeNavigation, AncestorsDescendantsAndEnclosingNodes) {
    Fixture f("for i in x:\n    def g():\n        return lambda: i\nelse:\n    y = 1\n");
    GNode i_use = f.name("i");
    // Ancestors come nearest first, leave out the node itself and end with the module.
    std::vector<NodeKind> kinds;
    for (GNode a : node_ancestors(*f.graph, i_use))
        kinds.push_back(f.kind(a));
    EXPECT_EQ(kinds,
              (std::vector<NodeKind>{NodeKind::Lambda, NodeKind::Return, NodeKind::FunctionDef,
                                     NodeKind::For, NodeKind::Module}));
    EXPECT_TRUE(node_ancestors(*f.graph, {f.m, 0}).empty());
    // Unlike the ancestors, the descendants include the starting node, so a leaf gives a list of
    // one.
    EXPECT_EQ(node_descendants(*f.graph, i_use), std::vector<GNode>{i_use});
    std::vector<GNode> all = node_descendants(*f.graph, {f.m, 0});
    EXPECT_EQ(all.size(), f.tree.nodes.size());
    EXPECT_EQ(all.front(), (GNode{f.m, 0}));
    // Pre-order with the children in field order, as a plain recursion lists them.
    std::vector<GNode> expected;
    // A lambda cannot call itself by name, so it receives itself as the first argument.
    const auto visit = [&](const auto& self, NodeId n) -> void {
        expected.push_back({f.m, n});
        for (NodeId c : node_child_ids(f.tree, n))
            self(self, c);
    };
    visit(visit, 0);
    EXPECT_EQ(all, expected);
    GNode def = f.find(NodeKind::FunctionDef);
    // The outer node comes first. A node holds itself, but the relation does not run backwards.
    EXPECT_TRUE(subtree_holds(*f.graph, def, i_use));
    EXPECT_TRUE(subtree_holds(*f.graph, i_use, i_use));
    EXPECT_FALSE(subtree_holds(*f.graph, i_use, def));
    // The lambda around the use is passed over in favour of the def, and a def does not enclose
    // itself.
    EXPECT_EQ(enclosing_function(*f.graph, i_use), def);
    EXPECT_FALSE(enclosing_function(*f.graph, def));
    // The search for a loop does not stop at function borders: i is used inside g, yet the for
    // around g is found. The else block and the iterable belong to the loop as well.
    EXPECT_EQ(enclosing_loop(*f.graph, i_use), f.find(NodeKind::For));
    EXPECT_EQ(enclosing_loop(*f.graph, f.name("y", NodeKind::AssignName)), f.find(NodeKind::For));
    EXPECT_EQ(enclosing_loop(*f.graph, f.name("x")), f.find(NodeKind::For));
    EXPECT_FALSE(enclosing_comprehension(*f.graph, i_use));
}

TEST(NodeNavigation, BlocksAndSiblings) {
    Fixture f("try:\n    pass\nfinally:\n    x = f()\n    y = 1\nif a:\n    b = 1\nelse:\n"
              "    c = 2\ndef g():\n    pass\n");
    const Node& t = f.tree.node(f.find(NodeKind::Try).n);
    auto blocks = statement_blocks(t);
    // A try always gives four blocks, with empty ones kept in place: the body comes first and the
    // finally block last, so blocks[3] holds the two assignments.
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_TRUE(blocks[1].empty() && blocks[2].empty());
    EXPECT_EQ(blocks[3].size(), 2u);
    // A node that holds no statements gives no blocks at all.
    EXPECT_TRUE(statement_blocks(f.tree.node(f.find(NodeKind::Call).n)).empty());
    EXPECT_EQ(statement_blocks(f.tree.node(f.find(NodeKind::If).n)).size(), 2u);
    // Starting from the call f(), the query answers for the statement around it, x = f(), whose
    // next sibling is y = 1.
    EXPECT_EQ(next_sibling_statement(*f.graph, f.find(NodeKind::Call)),
              f.find(NodeKind::Assign, 1));
    // y = 1 ends the finally block. The if that follows the whole try is no sibling of it.
    EXPECT_FALSE(next_sibling_statement(*f.graph, f.find(NodeKind::Assign, 1)));
    // The first statement of an else block has no previous sibling.
    EXPECT_FALSE(previous_sibling_statement(*f.graph, f.find(NodeKind::Assign, 3)));
    // The assignments count in node order: x is 0, y is 1, b is 2 and c is 3.
    EXPECT_EQ(previous_sibling_statement(*f.graph, f.find(NodeKind::Assign, 1)),
              f.find(NodeKind::Assign, 0));
    // Pass number 0 is in the try body, so number 1 is the one in g.
    GNode pass = f.find(NodeKind::Pass, 1);
    EXPECT_EQ(containing_block_len(f.tree, f.find(NodeKind::FunctionDef).n, pass.n), 1u);
}

// Every element of every block against its neighbours by index: statements sharing a
// line, decorated definitions, handlers, match cases (which carry no position) and a
// long block.
TEST(NodeNavigation, SiblingsOfEveryBlockElement) {
    std::string code = "a = 1; b = 2; c = 3\n@d\ndef g():\n    pass; pass\n"
                       "try:\n    x\nexcept A:\n    y\nexcept B:\n    z\nelse:\n    w\n"
                       "match v:\n    case 1:\n        p\n    case 2:\n        q\n"
                       "    case _:\n        r\n";
    // Two of every three rounds put a second statement on the same line, so neighbours cannot be
    // told apart by line number alone. The loop adds 300 + 200 = 500 statements to the module's
    // block.
    for (int i = 0; i < 300; ++i)
        code += "s" + std::to_string(i) + (i % 3 ? " = 0; t = 1\n" : " = 0\n");
    Fixture f(code);
    std::size_t elements = 0;
    for (NodeId p = 0; p < f.tree.nodes.size(); ++p)
        for (std::span<const NodeId> block : statement_blocks(f.tree.node(p)))
            for (std::size_t k = 0; k < block.size(); ++k) {
                const GNode at{f.m, block[k]};
                // The expected neighbours come straight from the index in the block, with none
                // before the first element and none after the last.
                std::optional<GNode> before;
                if (k > 0)
                    before = GNode{f.m, block[k - 1]};
                EXPECT_EQ(previous_sibling_statement(*f.graph, at), before) << block[k];
                EXPECT_EQ(containing_block_len(f.tree, p, block[k]), block.size());
                // Handlers and match cases are block elements without being statements. For such
                // nodes the next sibling is not compared, since that query answers for an
                // enclosing statement, as the call in the test above shows.
                if (is_statement_node(f.kind(at))) {
                    std::optional<GNode> after;
                    if (k + 1 < block.size())
                        after = GNode{f.m, block[k + 1]};
                    EXPECT_EQ(next_sibling_statement(*f.graph, at), after) << block[k];
                }
                ++elements;
            }
    // The long block alone gives 500, so passing this also needs the elements of the compound
    // statements.
    EXPECT_GT(elements, 500u);
    // The first pass lies in g and not directly in a block of the module, so the length is 0.
    EXPECT_EQ(containing_block_len(f.tree, 0, f.find(NodeKind::Pass).n), 0u);
}

TEST(NodeNavigation, TargetsBasesAndKindTests) {
    Fixture f("a, (b, c) = x\nd, *e = y\nfor k in z:\n    pass\n[p, (q, *r)] = w\n"
              "class A(B[T], metaclass=M):\n    pass\n");
    // The owner is found through any depth of nested tuples: c lies two tuples deep and still
    // leads to the assignment.
    EXPECT_EQ(assignment_target_owner(*f.graph, f.name("c", NodeKind::AssignName)),
              f.find(NodeKind::Assign));
    // A starred target ends the climb, so the owner of e is the Starred node and not the
    // assignment.
    EXPECT_EQ(f.kind(assignment_target_owner(*f.graph, f.name("e", NodeKind::AssignName))),
              NodeKind::Starred);
    EXPECT_EQ(assignment_target_owner(*f.graph, f.name("k", NodeKind::AssignName)),
              f.find(NodeKind::For));
    std::vector<NodeKind> leaves;
    // Nested sequences are opened but Starred is kept whole, so [p, (q, *r)] gives p, q and the
    // starred node rather than r.
    for (GNode a : flatten_sequence_elements(*f.graph, f.find(NodeKind::List)))
        leaves.push_back(f.kind(a));
    EXPECT_EQ(leaves, (std::vector<NodeKind>{NodeKind::AssignName, NodeKind::AssignName,
                                             NodeKind::Starred}));
    GNode cls = f.find(NodeKind::ClassDef);
    // T counts although it is deep inside the base B[T]. M is a keyword argument of the class,
    // which is not a base.
    EXPECT_TRUE(is_in_class_bases(*f.graph, cls, f.name("T")));
    EXPECT_FALSE(is_in_class_bases(*f.graph, cls, f.name("M")));
    EXPECT_TRUE(node_is_module(*f.graph, {f.m, 0}));
    EXPECT_FALSE(node_is_try(*f.graph, cls));
    EXPECT_EQ(name_node_text(*f.graph, f.m, f.name("a", NodeKind::AssignName).n), "a");
    // A class has a name but is no name node, so there is no text.
    EXPECT_FALSE(name_node_text(*f.graph, f.m, cls.n));
}

TEST(NodeNavigation, ParentOverridesLeadIntoAnotherModule) {
    Fixture f("class A:\n    pass\n");
    const ModId other = testing::register_source(*f.graph, "o", "x = y\n");
    const GNode cls = f.find(NodeKind::ClassDef);
    // Makes class A the parent of the other module's root, so an upward walk that would end at
    // that root goes on into this module.
    f.graph->overlays.parent_overrides.write()->emplace(GNode{other, 0}, cls);
    Rc<GraphModule> o = module_by_id(*f.graph, other);
    GNode y{other, 0};
    // x is an AssignName, so the only Name in this source is y.
    for (NodeId i = 0; i < o->tree.nodes.size(); ++i)
        if (o->tree.nodes[i].kind == NodeKind::Name)
            y = {other, i};
    EXPECT_EQ(node_ancestors(*f.graph, y),
              (std::vector<GNode>{{other, o->tree.node(y.n).parent}, {other, 0}, cls, {f.m, 0}}));
    // The owner is the module at the top of the chain, which is here not the module that the node
    // id belongs to.
    EXPECT_EQ(owning_module(*f.graph, y.m, y.n), f.m);
    // Downward scans stay in the node's own module.
    EXPECT_EQ(node_descendants(*f.graph, cls).size(), 2u);
}

TEST(NodeNavigation, NameIds) {
    Fixture f("a = b\ndel c\nd.e = 1\n");
    // Interning the same text again gives the same id, so the ids can be compared in place of the
    // strings.
    const SymId a = intern_name(*f.graph, "a");
    EXPECT_EQ(node_name_id(*f.graph, f.name("a", NodeKind::AssignName)), a);
    EXPECT_EQ(node_name_id(*f.graph, f.name("b")), intern_name(*f.graph, "b"));
    EXPECT_EQ(node_name_id(*f.graph, f.name("c", NodeKind::DelName)), intern_name(*f.graph, "c"));
    // The target d.e is an attribute and not a plain name, so it has no id, just like a constant.
    EXPECT_FALSE(node_name_id(*f.graph, f.find(NodeKind::AssignAttr)));
    EXPECT_FALSE(node_name_id(*f.graph, f.find(NodeKind::Const)));
}

TEST(ConstantHelpers, TextAndTruth) {
    // One tuple holds all the cases, and its elements are visited in order, so position k in the
    // results belongs to element k.
    Fixture f("v = ('a', b'a', None, True, 1.5, 123456789012345678901234567890, '', b'', 0, 0.0,"
              " 0j, False, ..., ' ', 1, 1j, n)\n");
    std::vector<std::string> texts;
    std::string truths;
    for (NodeId i = 0; i < f.tree.nodes.size(); ++i) {
        // Nodes without a constant value give nothing and are skipped, so texts holds constants
        // only.
        if (auto v = const_node_value(*f.graph, f.m, i))
            texts.push_back(const_value_text(*v));
        // Each element adds one digit: 1 for true, 0 for false and 2 where the truth is not known.
        // The target v is an AssignName and adds none, so 17 elements give 17 digits.
        if (f.tree.nodes[i].kind == NodeKind::Const || f.tree.nodes[i].kind == NodeKind::Name)
            truths += std::to_string(const_truthiness(*f.graph, f.m, i));
    }
    // Guards the range of six below. Strings appear without quotes, while bytes keep their b'a'
    // form.
    ASSERT_GE(texts.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 6),
              (std::vector<std::string>{"a", "b'a'", "None", "True", "1.5",
                                        "123456789012345678901234567890"}));
    // The six digits of the first group match the six texts above, with None as the only false
    // one. The zeros are the empty and zero values, a single space is true, and the name n ends
    // the list as unknown.
    EXPECT_EQ(truths, "110111"
                      "000000"
                      "1111"
                      "2");
}

} // namespace
} // namespace vexorin
