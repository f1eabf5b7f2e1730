// The shared queries of the transforms: dotted names, decorators and callees, the
// dataclass decorator and field() call, InitVar annotations, numpy imports and
// quantiles calls.
#include "pyinfer/transforms/class_queries.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pyinfer/loading/boot.h"
#include "pyinfer/loading/extenders.h"
#include "pyinfer/transforms/call_transforms.h"
#include "pyinfer/transforms/expr_transforms.h"
#include "pyinfer/transforms/import_predicates.h"
#include "pyinfer/transforms/transforms.h"
#include "pyinfer/transforms/wipe.h"
#include "support/engine.h"
#include "support/infer_at.h"
#include "support/python.h"

namespace vexorin {
namespace {

using testing::find_node_at;
using testing::NodeAt;

// An own `dataclasses` module on the search path, so the queries can infer its
// functions without the standard library; `source` is built as the module "m"
// (finished and transformed, as the run builds modules).
constexpr std::string_view kDataclassesStub = "def dataclass(cls=None, **kw): return cls\n"
                                              "def field(**kw): pass\n"
                                              "class InitVar:\n"
                                              "    def __class_getitem__(cls, t): return cls\n";

// Writes the stub modules into a fresh temporary directory, builds `source` as "m" in a graph
// rooted there, and runs `body` on the engine thread with that graph. The graph lives only for the
// duration of the call, so a body must not keep references or node ids for later.
template <class F> void with_built_module(std::string_view source, F&& body) {
    const std::string root = testing::make_temp_dir();
    testing::write_file(root + "/dataclasses.py", std::string(kDataclassesStub));
    // These functions share the names of the `dataclasses` ones but come from another module, so a
    // query that went by name alone would wrongly accept `own.dataclass` or `own.field`.
    testing::write_file(root + "/own.py", "def dataclass(cls): return cls\ndef field(): pass\n");
    testing::on_engine_thread([&] {
        // The variable is set before the graph is made and stays set until the lambda ends, so
        // modules imported while `body` runs are still found under the same search path.
        testing::ScopedEnv probe("VEXORIN_PYENV_JSON",
                                 testing::fixture_probe("[\"" + root + "\"]"));
        auto graph = new_module_graph(root);
        const std::optional<ModId> m = build_module_from_source(*graph, source, "m");
        // A failed build leaves the lambda here, so `body` never dereferences an empty module id.
        ASSERT_TRUE(m);
        body(*graph, *m);
    });
}

// Finds the node that starts at a line and column, with the kind as a further filter where the
// test gives one. A miss is recorded with its position and yields id 0, so the remaining rows
// still run, though the follow-up check of that row then speaks of the wrong node.
NodeId at(const ModuleGraph& graph, ModId m, NodeAt where) {
    const std::optional<NodeId> n = find_node_at(graph, m, where);
    EXPECT_TRUE(n) << where.line << ":" << where.col;
    return n.value_or(0);
}

TEST(ClassQueries, DottedNamesCalleesAndDecorators) {
    with_built_module(
        "a.b.c\nf().x\nGeneric[T]\nname\n@d\n@e.f(1)\ndef g(): pass\n"
        "def h(): pass\nlambda: 0\nk(1, *r, z=2)\n",
        [](ModuleGraph& graph, ModId m) {
            const struct {
                NodeAt where;
                std::optional<std::string> dotted;
            } rows[] = {
                {{1, 0, NodeKind::Attribute}, "a.b.c"},
                {{2, 0, NodeKind::Attribute}, std::nullopt},
                {{3, 0, NodeKind::Subscript}, std::nullopt},
                {{4, 0, NodeKind::Name}, "name"},
                {{6, 1, NodeKind::Call}, std::nullopt},
                {{6, 1, NodeKind::Attribute}, "e.f"},
            };
            for (const auto& row : rows)
                EXPECT_EQ(dotted_name_of_node(graph, m, at(graph, m, row.where)), row.dotted)
                    << row.where.line;
            const NodeId g = at(graph, m, {7, 0, NodeKind::FunctionDef});
            const std::vector<GNode> decos = node_decorators(graph, m, g);
            // Decorators come back in source order and as written: `@d` is a Name, while `@e.f(1)`
            // stays a Call and is not reduced to its callee.
            ASSERT_EQ(decos.size(), 2u);
            EXPECT_EQ(node_kind(graph, decos[0]), NodeKind::Name);
            EXPECT_EQ(node_kind(graph, decos[1]), NodeKind::Call);
            EXPECT_TRUE(
                node_decorators(graph, m, at(graph, m, {8, 0, NodeKind::FunctionDef})).empty());
            // A lambda cannot carry decorators, and the query answers with an empty list, just as
            // for the undecorated `h`.
            EXPECT_TRUE(node_decorators(graph, m, at(graph, m, {9, 0, NodeKind::Lambda})).empty());
            const NodeId call = at(graph, m, {10, 0, NodeKind::Call});
            EXPECT_EQ(call_func_node(graph, m, call),
                      (std::optional<GNode>{{m, at(graph, m, {10, 0, NodeKind::Name})}}));
            // Asked about a node that is not a call, here the function `g`, the call queries
            // answer with nullopt or an empty list, so callers need not test the kind first.
            EXPECT_EQ(call_func_node(graph, m, g), std::nullopt);
            // `k(1, *r, z=2)` has two positional arguments: the starred one counts as a single
            // entry, and the keyword `z` is left out.
            EXPECT_EQ(call_positional_args(graph, m, call).size(), 2u);
            EXPECT_TRUE(call_positional_args(graph, m, g).empty());
        });
}

TEST(ClassQueries, DataclassDecoratorByInferenceOrSpelling) {
    with_built_module(
        "import dataclasses\n"
        "from dataclasses import dataclass\n"
        "from missing import dataclass as dataclass_, dc\n"
        "import own\n"
        "dc2 = dataclasses.dataclass\n"
        "dataclass\n"
        "dataclass(frozen=True)\n"
        "dataclasses.dataclass\n"
        "missing.dataclass\n"
        "dc\n"
        "dc2\n"
        "own.dataclass\n"
        "dataclass_\n",
        [](ModuleGraph& graph, ModId m) {
            const std::pair<std::uint32_t, bool> rows[] = {{6, true},   {7, true},   {8, true},
                                                           {9, true},   {10, false}, {11, true},
                                                           {12, false}, {13, false}};
            for (auto [line, want] : rows)
                EXPECT_EQ(is_dataclass_decorator(graph, m, at(graph, m, {line, 0, std::nullopt})),
                          want)
                    << line;
        });
}

TEST(ClassQueries, FieldCallsOnlyInDataclassBodies) {
    with_built_module(
        "from dataclasses import dataclass, field, InitVar\n"
        "import own\n"
        "@dataclass\n"
        "class A:\n"
        "    a: int = field()\n"
        "    b = field()\n"
        "    c: int = own.field()\n"
        "    d: InitVar[int] = 1\n"
        "    e: int = 2\n"
        "class B:\n"
        "    a: int = field()\n"
        "x = field()\n"
        "iv = InitVar()\n"
        "iv\n",
        [](ModuleGraph& graph, ModId m) {
            const std::pair<NodeAt, bool> rows[] = {
                {{5, 13, NodeKind::Call}, true},  {{6, 8, NodeKind::Call}, false},
                {{7, 13, NodeKind::Call}, false}, {{11, 13, NodeKind::Call}, false},
                {{12, 4, NodeKind::Call}, false}, {{9, 13, NodeKind::Const}, false},
            };
            for (auto [where, want] : rows)
                EXPECT_EQ(is_dataclass_field_call(graph, m, at(graph, m, where)), want)
                    << where.line;
            // An instance of InitVar counts through its class.
            EXPECT_TRUE(is_initvar_annotation(graph, m, at(graph, m, {14, 0, NodeKind::Name})));
            // Column 7 is the name `InitVar` inside `InitVar[int]`, so it is the subscripted name
            // that is asked about here and not the whole annotation.
            EXPECT_TRUE(is_initvar_annotation(graph, m, at(graph, m, {8, 7, NodeKind::Name})));
            EXPECT_FALSE(is_initvar_annotation(graph, m, at(graph, m, {9, 7, NodeKind::Name})));
        });
}

TEST(ImportPredicates, NumpyImportsByTheBindingImport) {
    with_built_module(
        "import numpy as np\n"
        "import os, numpy\n"
        "import numpy.linalg as la\n"
        "from numpy import array\n"
        "import numpy as other, sys\n"
        "np\nos\nnumpy\nla\narray\nsys\nnp.x\n",
        [](ModuleGraph& graph, ModId m) {
            const std::pair<std::uint32_t, bool> rows[] = {
                {6, true}, {7, true}, {8, true}, {9, false}, {10, false}, {11, false},
            };
            for (auto [line, want] : rows)
                EXPECT_EQ(name_is_numpy_import(graph, m, at(graph, m, {line, 0, std::nullopt})),
                          want)
                    << line;
            EXPECT_FALSE(
                name_is_numpy_import(graph, m, at(graph, m, {12, 0, NodeKind::Attribute})));
        });
}

TEST(ImportPredicates, QuantilesCallsByFrameImports) {
    with_built_module(
        "from statistics import quantiles\n"
        "quantiles(d)\n"
        "statistics.quantiles(d)\n"
        "def f():\n"
        "    quantiles(d)\n"
        "def g():\n"
        "    from statistics import quantiles as q\n"
        "    q(d)\n"
        "    quantiles = 1\n"
        "    quantiles(d)\n"
        "def h():\n"
        "    if c:\n"
        "        from statistics import quantiles\n"
        "    quantiles(d)\n"
        "s.quantiles(d)\n",
        [](ModuleGraph& graph, ModId m) {
            const std::pair<std::pair<std::uint32_t, std::int32_t>, bool> rows[] = {
                {{2, 0}, true},  {{3, 0}, true},   {{5, 4}, false},  {{8, 4}, false},
                {{10, 4}, true}, {{14, 4}, false}, {{15, 0}, false},
            };
            for (auto [where, want] : rows)
                EXPECT_EQ(is_quantiles_call(
                              graph, m, at(graph, m, {where.first, where.second, NodeKind::Call})),
                          want)
                    << where.first;
        });
}

TEST(ExprQueries, TypingLookingSubscriptsAndPatternAssignments) {
    with_built_module("List[int]\ntyping.Dict[str, int]\nList[int][0]\ntype[int]\nf()[0]\n"
                      "Pattern = 1\nMatch = 2\nP, Match = 3, 4\nx.Pattern = 5\n",
                      [](ModuleGraph& graph, ModId m) {
                          // Names from typing count both bare and dotted, and a further index as
                          // in `List[int][0]` does not hide them. The builtin `type[int]` and a
                          // subscripted call result do not count.
                          const std::pair<std::uint32_t, bool> subs[] = {
                              {1, true}, {2, true}, {3, true}, {4, false}, {5, false}};
                          for (auto [line, want] : subs) {
                              const NodeId n = at(graph, m, {line, 0, NodeKind::Subscript});
                              EXPECT_EQ(looks_like_typing_subscript(graph, m, n), want) << line;
                          }
                          // Only the target is judged, as the assigned values are plain integers.
                          // It must be a single name, `Pattern` or `Match`; a tuple that contains
                          // `Match` and an attribute called `Pattern` are both refused.
                          const std::pair<std::uint32_t, bool> assigns[] = {
                              {6, true}, {7, true}, {8, false}, {9, false}};
                          for (auto [line, want] : assigns) {
                              const NodeId n = at(graph, m, {line, 0, NodeKind::Assign});
                              EXPECT_EQ(is_re_pattern_assignment(graph, m, n), want) << line;
                          }
                      });
}

// A module holding one placeholder (an Unknown node in its body).
GNode placeholder_module(ModuleGraph& graph) {
    // The tree is put together by hand, and ids follow the order of appending: the root gets 0 and
    // the placeholder 1. The body list `{1}` and the returned GNode both rely on this order.
    Tree tree;
    Node root;
    root.kind = NodeKind::Module;
    nodes::Module body;
    body.body = {1};
    root.payload = Box<nodes::Module>(std::move(body));
    Node unknown;
    unknown.kind = NodeKind::Unknown;
    unknown.payload = nodes::Empty{};
    tree.nodes.append(std::move(root));
    tree.nodes.append(std::move(unknown));
    return GNode{register_module_tree(graph, "", "<synthetic>", std::move(tree), false, true), 1};
}

// A placeholder hung under an annotated field of a dataclass wipes when its module
// is transformed; one under another class's field, or under no field, does not.
TEST(ExprQueries, PlaceholdersOfDataclassFields) {
    with_built_module(
        "from dataclasses import dataclass\n"
        "@dataclass\n"
        "class A:\n"
        "    x: int = 1\n"
        "class B:\n"
        "    y: int = 2\n"
        "z = 3\n",
        [](ModuleGraph& graph, ModId m) {
            // The three parents are an annotated field of the dataclass A, the same kind of field
            // in the plain class B, and an unannotated module-level assignment, matching the
            // expected wipes 1, 0 and 0.
            const GNode fields[] = {{m, at(graph, m, {4, 4, NodeKind::AnnAssign})},
                                    {m, at(graph, m, {6, 4, NodeKind::AnnAssign})},
                                    {m, at(graph, m, {7, 0, NodeKind::Assign})}};
            const int wipes[] = {1, 0, 0};
            for (int i = 0; i < 3; ++i) {
                // Each round takes a new module with a placeholder of its own, so no pass meets
                // one that was handled before.
                const GNode p = placeholder_module(graph);
                // The override makes a node of module "m" the parent of a placeholder that lives
                // in another module. It has to be in place before the pass runs, because the
                // synthetic tree itself puts the placeholder directly under its Module root.
                graph.overlays.parent_overrides.write()->insert_or_assign(p, fields[i]);
                const std::uint64_t before = wipe_count();
                run_module_transforms(graph, p.m);
                // The counter keeps running and earlier builds have already raised it, so only the
                // difference across the pass is meaningful.
                EXPECT_EQ(wipe_count() - before, static_cast<std::uint64_t>(wipes[i])) << i;
            }
        });
}

} // namespace
} // namespace vexorin
