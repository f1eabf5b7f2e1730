/*
 * Checks nodes that are made without source text: placeholders, single nodes, functions, classes,
 * and nodes that stand for a value. In these tests such a node lives in a small module of its own,
 * with the root at id 0 and the made nodes from id 1, and is read back through the same graph
 * lookups as parsed code. The later tests cover the side tables that tie values to nodes: a bound
 * value per node, an origin node per container payload, and a list of retained values. Those
 * tables compare values by payload, so it matters whether two values share one or were built
 * apart.
 */
#include "pyinfer/base/synthetic.h"

#include <functional>

#include <gtest/gtest.h>

#include "pyinfer/base/treeutil.h"
#include "support/engine.h"

namespace vexorin::testing {
namespace {

// Each call allocates a payload of its own, so two values made from the same number are equal in
// content but do not share a payload.
Value int_const(std::int64_t v) {
    return Value::constant(make_rc<ConstValue>(ConstValue::integer(v)));
}

// Builds a new element list on each call; copies of the returned value share that list, which the
// origin test relies on.
Value tuple_of(std::initializer_list<std::int64_t> items) {
    auto elements = make_rc<ValueList>();
    for (auto i : items)
        elements->push_back(int_const(i));
    return Value::sequence(SequenceKind::Tuple, elements);
}

// Whether a node has the positions every synthetic node starts with.
void expect_synthetic_positions(const NodePosition& n, std::uint32_t line, std::int32_t column) {
    // A synthetic node spans a single line: both end lines repeat the start line, and the end
    // column is -1 whatever the start column is.
    EXPECT_EQ(n.lineno, line);
    EXPECT_EQ(n.col_offset, column);
    EXPECT_EQ(n.end_lineno, line);
    EXPECT_EQ(n.end_col_offset, -1);
    EXPECT_EQ(n.block_end_line, line);
}

TEST(SyntheticNodes, PlaceholdersAndTheSharedOne) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const std::size_t before = module_count(*g);
        const auto three = new_placeholder_nodes(*g, 3);
        ASSERT_EQ(three.size(), 3u);
        const ModId m = three[0].m;
        // Ids start at 1 because the module root takes 0, and all three nodes share one module.
        EXPECT_EQ(three, (std::vector<GNode>{{m, 1}, {m, 2}, {m, 3}}));
        EXPECT_EQ(module_count(*g), before + 1);
        Rc<GraphModule> mod = module_by_id(*g, m);
        EXPECT_EQ(mod->path, "<synthetic>");
        EXPECT_EQ(mod->name, "");
        EXPECT_TRUE(mod->pure_python);
        EXPECT_FALSE(mod->package);
        EXPECT_FALSE(mod->finished);
        EXPECT_TRUE(mod->scope_locals.read()->empty());
        // Tied to the root only by their parent field.
        EXPECT_TRUE(mod->tree.node(0).as<nodes::Module>().body.empty());
        EXPECT_EQ(mod->tree.node(0).as<nodes::Module>().file, "<synthetic>");
        for (GNode p : three) {
            EXPECT_EQ(node_kind(*g, p), NodeKind::Unknown);
            EXPECT_EQ(node_parent(*g, p), (GNode{m, 0}));
            expect_synthetic_positions(graph_position(*g, p), 0, 0);
        }

        // Asking for no nodes returns an empty list but still adds a module, so the count goes to
        // before + 2.
        EXPECT_TRUE(new_placeholder_nodes(*g, 0).empty());
        EXPECT_EQ(module_count(*g), before + 2);

        // The first request makes the shared node and its module, hence before + 3. The second
        // returns the same node and must leave the count alone.
        const GNode shared = shared_placeholder_node(*g);
        EXPECT_EQ(module_count(*g), before + 3);
        EXPECT_EQ(shared_placeholder_node(*g), shared);
        EXPECT_EQ(module_count(*g), before + 3);
        EXPECT_EQ(node_kind(*g, shared), NodeKind::Unknown);
    });
}

// Modules of one shape may share their nodes; each still gets its own id and the
// nodes of its own shape, whatever was made before it.
TEST(SyntheticNodes, EveryModuleHoldsItsOwnShape) {
    // Each row makes one module. Shapes are repeated and mixed on purpose, so that a module given
    // the nodes of an earlier, different shape shows up in the node count or the kind.
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        struct Made {
            const char* what;
            std::function<GNode()> make;
            NodeKind kind;
            // Counts the root as well: three placeholders make 4 nodes, a single node makes 2.
            std::size_t nodes;
        } rows[] = {
            {"three placeholders", [&] { return new_placeholder_nodes(*g, 3).front(); },
             NodeKind::Unknown, 4},
            {"two placeholders", [&] { return new_placeholder_nodes(*g, 2).front(); },
             NodeKind::Unknown, 3},
            {"three again", [&] { return new_placeholder_nodes(*g, 3).front(); }, NodeKind::Unknown,
             4},
            {"a bare unknown",
             [&] { return new_synthetic_node(*g, NodeKind::Unknown, nodes::Empty{}); },
             NodeKind::Unknown, 2},
            {"a bare empty node",
             [&] { return new_synthetic_node(*g, NodeKind::EmptyNode, nodes::Empty{}); },
             NodeKind::EmptyNode, 2},
            {"a bound value", [&] { return bind_value_node(*g, int_const(4)); }, NodeKind::Unknown,
             2},
            {"a constant",
             [&] {
                 return new_synthetic_node(*g, NodeKind::Const,
                                           nodes::Const{ConstValue::integer(1)});
             },
             NodeKind::Const, 2},
            {"another constant",
             [&] {
                 return new_synthetic_node(*g, NodeKind::Const,
                                           nodes::Const{ConstValue::integer(2)});
             },
             NodeKind::Const, 2},
            {"a bare unknown again",
             [&] { return new_synthetic_node(*g, NodeKind::Unknown, nodes::Empty{}); },
             NodeKind::Unknown, 2},
        };
        std::vector<ModId> ids;
        for (const Made& row : rows) {
            SCOPED_TRACE(row.what);
            const std::size_t before = module_count(*g);
            const GNode made = row.make();
            // A new module's id equals the number of modules before it, so the id can be foretold,
            // and it must be new even when the shape was made before.
            EXPECT_EQ(made, (GNode{static_cast<ModId>(before), 1}));
            EXPECT_EQ(module_count(*g), before + 1);
            Rc<GraphModule> mod = module_by_id(*g, made.m);
            EXPECT_EQ(mod->tree.nodes.size(), row.nodes);
            EXPECT_EQ(mod->path, "<synthetic>");
            EXPECT_EQ(mod->tree.node(0).as<nodes::Module>().name, "");
            for (NodeId n = 1; n < row.nodes; ++n) {
                EXPECT_EQ(node_kind(*g, GNode{made.m, n}), row.kind);
                EXPECT_EQ(node_parent(*g, GNode{made.m, n}), (GNode{made.m, 0}));
            }
        }
        // The loop added one module per row and nothing has been added since, so the last
        // std::size(rows) modules match the rows in order. With 9 rows and N modules, row 6 is
        // module N - 9 + 6.
        const auto constant = [&](std::size_t row) {
            const GNode at{static_cast<ModId>(module_count(*g) - std::size(rows) + row), 1};
            return graph_node(*g, at).as<nodes::Const>().value;
        };
        // Both constants are read after all rows were made. They have the same kind and node
        // count, so only the values show that the second did not replace or reuse the first.
        EXPECT_EQ(constant(6), ConstValue::integer(1));
        EXPECT_EQ(constant(7), ConstValue::integer(2));
    });
}

TEST(SyntheticNodes, OneNodeOfAGivenKind) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        // The payload passed in must fit the kind, as the node is later read back with
        // as<nodes::Const>().
        const GNode c =
            new_synthetic_node(*g, NodeKind::Const, nodes::Const{ConstValue::str("made")});
        EXPECT_EQ(c.n, 1u);
        EXPECT_EQ(node_kind(*g, c), NodeKind::Const);
        EXPECT_EQ(graph_node(*g, c).as<nodes::Const>().value, ConstValue::str("made"));
        EXPECT_EQ(node_lineno(*g, c), 0u);
        expect_synthetic_positions(graph_position(*g, c), 0, 0);
        EXPECT_EQ(node_parent(*g, c), (GNode{c.m, 0}));
        EXPECT_EQ(module_by_id(*g, c.m)->path, "<synthetic>");
    });
}

TEST(SyntheticNodes, FunctionHangsUnderTheGivenParent) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const ModId real = register_source(*g, "pkg.mod", "class C:\n    pass\n");
        // Node 0 is the module and node 1 its first statement, the class; the assertion on its
        // kind guards that numbering.
        const GNode cls{real, 1};
        ASSERT_EQ(node_kind(*g, cls), NodeKind::ClassDef);
        const GNode f = new_synthetic_function(*g, "f", cls);
        EXPECT_EQ(f.n, 1u);
        EXPECT_EQ(node_kind(*g, f), NodeKind::FunctionDef);
        // The parent lies in another module: the function is node 1 of its synthetic module, while
        // its parent is the class in the real one. That link is what lets the qualified name come
        // out as pkg.mod.C.f although the function's own module is a synthetic one.
        EXPECT_EQ(node_parent(*g, f), cls);
        EXPECT_EQ(node_scope(*g, f), f);
        EXPECT_EQ(node_qualified_name(*g, f), "pkg.mod.C.f");
        EXPECT_EQ(module_by_id(*g, f.m)->path, "<synthetic>");

        const auto& def = graph_node(*g, f).as<nodes::FunctionDef>();
        // The arguments node is always made, as node 2 right after the function, and it is empty
        // rather than absent.
        EXPECT_EQ(def.args, 2u);
        EXPECT_TRUE(def.body.empty());
        EXPECT_FALSE(def.decorators);
        EXPECT_FALSE(def.returns);
        const GNode args{f.m, 2};
        EXPECT_EQ(node_kind(*g, args), NodeKind::Arguments);
        EXPECT_EQ(node_parent(*g, args), f);
        const auto& a = graph_node(*g, args).as<nodes::Arguments>();
        EXPECT_TRUE(a.args.empty() && a.posonlyargs.empty() && a.kwonlyargs.empty());
        EXPECT_FALSE(a.vararg || a.kwarg);

        // Under a module root the name runs straight from the module.
        const GNode f2 = new_synthetic_function(*g, "g", GNode{real, 0});
        EXPECT_EQ(node_qualified_name(*g, f2), "pkg.mod.g");
    });
}

TEST(SyntheticNodes, ClassSlots) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        // Ids are handed out in a fixed order: class 1, bases 2 and 3, then the metaclass if there
        // is one, then the extras. With a metaclass at 4 the extras are 5 to 7; without one they
        // move up to 4 to 6.
        struct Row {
            bool metaclass;
            std::vector<NodeId> extra;
        } rows[] = {{true, {5, 6, 7}}, {false, {4, 5, 6}}};
        for (const Row& row : rows) {
            SCOPED_TRACE(row.metaclass);
            const SyntheticClass k = build_synthetic_class(*g, "m", "K", 7, 4, 2, row.metaclass, 3);
            const ModId m = k.class_node.m;
            EXPECT_EQ(k.class_node, (GNode{m, 1}));
            EXPECT_EQ(k.bases, (std::vector<NodeId>{2, 3}));
            EXPECT_EQ(k.has_metaclass, row.metaclass);
            // The metaclass id is checked only when has_metaclass is set; without one, id 4
            // belongs to the first extra node.
            if (row.metaclass) {
                EXPECT_EQ(k.metaclass, 4u);
            }
            EXPECT_EQ(k.extra, row.extra);
            EXPECT_EQ(node_qualified_name(*g, k.class_node), "m.K");
            Rc<GraphModule> mod = module_by_id(*g, m);
            EXPECT_EQ(mod->name, "m");
            // The root, the class, two bases and three extras make 7 nodes, and a metaclass makes
            // 8.
            EXPECT_EQ(mod->tree.nodes.size(), 5u + (row.metaclass ? 1 : 0) + 2);
            EXPECT_EQ(mod->tree.node(0).as<nodes::Module>().body, NodeList{1});
            const auto& def = mod->tree.node(1).as<nodes::ClassDef>();
            EXPECT_EQ(def.bases, (NodeList{2, 3}));
            EXPECT_EQ(def.metaclass, row.metaclass ? OptNodeId(4) : std::nullopt);
            EXPECT_TRUE(def.body.empty() && def.keywords.empty() && !def.decorators);
            expect_synthetic_positions(mod->tree.position(1), 7, 4);
            // Bases, metaclass and extras are all unknown nodes under the class at the class's
            // position. The extras hang on it by their parent field alone, since the checks above
            // found its body and keywords empty.
            for (NodeId n = 2; n < mod->tree.nodes.size(); ++n) {
                EXPECT_EQ(mod->tree.node(n).kind, NodeKind::Unknown);
                EXPECT_EQ(mod->tree.node(n).parent, 1u);
                expect_synthetic_positions(mod->tree.position(n), 7, 4);
            }
        }
        // With no bases, metaclass or extras, just the root and the class remain.
        const SyntheticClass bare = build_synthetic_class(*g, "", "Bare", 1, 0, 0, false, 0);
        EXPECT_TRUE(bare.bases.empty() && bare.extra.empty());
        EXPECT_EQ(module_by_id(*g, bare.class_node.m)->tree.nodes.size(), 2u);
    });
}

TEST(ValueBoundNodes, EachBindingIsItsOwnNode) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        // The same number is bound twice, and each binding must still get a node in a module of
        // its own.
        const GNode a = bind_value_node(*g, int_const(1));
        const GNode b = bind_value_node(*g, int_const(1));
        EXPECT_NE(a, b);
        EXPECT_NE(a.m, b.m);
        EXPECT_EQ(a.n, 1u);
        EXPECT_EQ(node_kind(*g, a), NodeKind::Unknown);
        EXPECT_EQ(node_parent(*g, a), (GNode{a.m, 0}));
        EXPECT_EQ(node_lineno(*g, a), 0u);
        // Reads the value stored for a node and returns its key. at() throws for a node without an
        // entry, so a missing binding fails the test.
        auto entry_key = [&](GNode n) {
            auto table = g->overlays.bound_values.read();
            const auto& entry = table->at(n);
            EXPECT_TRUE(std::holds_alternative<Value>(entry));
            return value_key(std::get<Value>(entry));
        };
        // The two constants hold the same number in separate payloads, so differing keys show that
        // each node kept the value it was given.
        EXPECT_FALSE(entry_key(a) == entry_key(b));
        EXPECT_TRUE(g->overlays.bound_value_marks.read()->empty());
    });
}

TEST(ValueBoundNodes, ContainerOrigins) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const GNode first{1, 1}, second{1, 2};
        const Value t = tuple_of({1, 2});
        bind_container_value_node(*g, t, first);
        // The copy shares the payload of t, which already has an origin, so this second binding
        // must change nothing: the first origin stays.
        bind_container_value_node(*g, Value(t), second);
        EXPECT_EQ(node_of_container_value(*g, t), first);
        // The frozen set is built on the tuple's own element list. It was never bound itself, yet
        // it answers with the tuple's origin because the lookup goes by payload.
        const Value fs = Value::frozen_set(t.elements());
        EXPECT_EQ(node_of_container_value(*g, fs), first) << "same payload, same origin";

        // Kinds that are not sequences or frozen sets never record or answer.
        const Value d = Value::dict(make_rc<DictEntries>());
        const Value c = int_const(3);
        for (const Value& v : {d, c}) {
            bind_container_value_node(*g, v, first);
            EXPECT_EQ(node_of_container_value(*g, v), std::nullopt);
        }
        // Five values or copies were offered or asked about so far, but the tuple's payload is the
        // single one recorded.
        EXPECT_EQ(g->overlays.container_nodes.read()->size(), 1u);

        // Held in an optional so that the test can drop its handle on the list before making new
        // ones.
        std::optional<Value> list = Value::sequence(SequenceKind::List, make_rc<ValueList>());
        bind_container_value_node(*g, *list, second);
        EXPECT_EQ(node_of_container_value(*g, *list), second);
        list.reset();
        // A new list may be given memory that an earlier one had. None of these was bound, so none
        // may answer with the origin of the dropped list.
        for (int i = 0; i < 4; ++i) {
            const Value fresh = Value::sequence(SequenceKind::List, make_rc<ValueList>());
            EXPECT_EQ(node_of_container_value(*g, fresh), std::nullopt);
        }
    });
}

TEST(ValueBoundNodes, RetainedKinds) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const GNode cls{1, 1};
        const Value c = int_const(5);
        const Value kept[] = {
            c,
            tuple_of({1}),
            Value::dict(make_rc<DictEntries>()),
            Value::slice(make_rc<SliceBounds>()),
            Value::frozen_set(make_rc<ValueList>()),
            Value::dict_view(ValueKind::DictKeys, make_rc<DictSource>()),
        };
        // These kinds are not kept, and that goes for the evaluated value too, although it wraps a
        // constant that would be kept on its own.
        const Value skipped[] = {
            Value::uninferable(),
            Value::node_ref(cls),
            Value::instance(cls, 1),
            Value::bound_method(cls, make_rc<Value>(Value::instance(cls, 2))),
            Value::evaluated(make_rc<Value>(c)),
            Value::union_type(),
        };
        // The skipped values go first, while the list is still empty, so that any one wrongly kept
        // is seen at once.
        for (const Value& v : skipped)
            retain_value(*g, v);
        EXPECT_TRUE(g->infer.retained_values.read()->empty());
        // Counted after both arrays are built, so the handles they hold on the constant are
        // already included and the later rise of 1 comes from the retained copy alone.
        const auto owners = c.constant().strong_count();
        for (const Value& v : kept)
            retain_value(*g, v);
        auto retained = g->infer.retained_values.read();
        ASSERT_EQ(retained->size(), std::size(kept));
        // The list keeps the order of the calls, and equal keys show that each entry is the value
        // passed in at that place.
        for (std::size_t i = 0; i < std::size(kept); ++i)
            EXPECT_EQ(value_key((*retained)[i]), value_key(kept[i])) << i;
        EXPECT_EQ(c.constant().strong_count(), owners + 1) << "a copy sharing the payload";
    });
}

} // namespace
} // namespace vexorin::testing
