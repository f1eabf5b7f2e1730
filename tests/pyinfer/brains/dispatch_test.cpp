/*
 * Follows a syntax node from classification to a brain's answer. classify_brain_node picks a
 * handler from the node's shape, its module's name and the transform tables, and sieved_brain_node
 * must agree with it while remembering shapes. dispatch_brain_tip then consults the module gate,
 * the memo, the in-progress guard and the result cache, whose state lives in the graph, so the
 * later tests set that state by hand and read it back. The last test covers the parent link given
 * to a module root that a builtin call answers with.
 */
#include "pyinfer/brains/dispatch.h"

#include <gtest/gtest.h>

#include <string>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/loading/finish.h"
#include "support/infer_at.h"

namespace vexorin::testing {
namespace {

// One row of the table. `at` holds the line, the column and the node kind to look for. `index` is
// compared in every row, so a row that leaves it out demands 0, those without a brain included.
struct ClassifyCase {
    std::string_view module;
    std::string_view source;
    NodeAt at;
    BrainKind kind;
    std::uint8_t index = 0;
};

// The first node of `kind` in pre-order; the test fails when there is none.
BrainClass classify_at(ModuleGraph& g, ModId m, NodeAt at) {
    std::optional<NodeId> n = find_node_at(g, m, at);
    EXPECT_TRUE(n.has_value());
    // A missing node is recorded as a failure without ending the test, and the default result
    // keeps the empty optional from being dereferenced.
    return n ? classify_brain_node(g, m, *n) : BrainClass{};
}

// The call rows show how much of the callee counts. Builtins match a bare name only, so
// `builtins.len` has no brain. `sample`, `Enum`, `cast` and `copy` match the last name whatever
// the receiver, while `partial`, `fromkeys` and `Namespace` look at the receiver's written name,
// so an alias such as `ft` or `ap` fails. The alias helpers check their arguments too: `_alias`
// wants exactly two with a name or attribute first, `_TupleType` wants `tuple`, and
// `_CallableType` wants an attribute.
TEST(BrainDispatch, ClassificationTable) {
    constexpr auto kCall = NodeKind::Call;
    // Columns count from 0: in `Pattern = type(x)` the call starts at 10, and in `A = Pattern =
    // type(x)` at 14. The index tells apart the entries that share one kind, such as 15 for `len`
    // and 11 for `type`. That is how a refused carve-out shows up, as an ordinary builtin call
    // with index 11.
    const ClassifyCase cases[] = {
        {"m", "len(x)\n", {1, 0, kCall}, BrainKind::BuiltinCall, 15},
        {"m", "bool(x)\n", {1, 0, kCall}, BrainKind::BuiltinCall, 0},
        {"m", "int(x)\n", {1, 0, kCall}, BrainKind::BuiltinCall, 17},
        {"m", "builtins.len(x)\n", {1, 0, kCall}, BrainKind::NoBrain},
        {"m", "lenx(x)\n", {1, 0, kCall}, BrainKind::NoBrain},
        {"m", "f()(x)\n", {1, 0, kCall}, BrainKind::NoBrain},
        {"m", "sample()\n", {1, 0, kCall}, BrainKind::RandomSample},
        {"m", "a.b.sample(1, k=2)\n", {1, 0, kCall}, BrainKind::RandomSample},
        {"m", "functools.partial(f)\n", {1, 0, kCall}, BrainKind::FunctoolsPartial},
        {"m", "ft.partial(f)\n", {1, 0, kCall}, BrainKind::NoBrain},
        {"m", "partial(f)\n", {1, 0, kCall}, BrainKind::FunctoolsPartial},
        {"m", "x.Enum('A', 'b')\n", {1, 0, kCall}, BrainKind::EnumCall},
        {"m", "f().cast(int, 1)\n", {1, 0, kCall}, BrainKind::TypingCast},
        {"m", "x.copy()\n", {1, 0, kCall}, BrainKind::CopyCall},
        {"m", "'{}'.format(1)\n", {1, 0, kCall}, BrainKind::NoBrain},
        {"m", "t.TypeVar('T')\n", {1, 0, kCall}, BrainKind::TypeVarCall},
        {"m", "NewType('T', int)\n", {1, 0, kCall}, BrainKind::TypeVarCall},
        {"m", "dict.fromkeys(a)\n", {1, 0, kCall}, BrainKind::DictFromkeys},
        {"m", "d.fromkeys(a)\n", {1, 0, kCall}, BrainKind::NoBrain},
        {"m", "argparse.Namespace(a=1)\n", {1, 0, kCall}, BrainKind::ArgparseNamespace},
        {"m", "ap.Namespace(a=1)\n", {1, 0, kCall}, BrainKind::NoBrain},
        {"m", "c.namedtuple('P', 'x')\n", {1, 0, kCall}, BrainKind::NamedtupleCall},
        {"m", "NamedTuple('P', [])\n", {1, 0, kCall}, BrainKind::TypingNamedTupleCall},
        {"m", "_alias(a.b, 1)\n", {1, 0, kCall}, BrainKind::TypingSpecialAlias},
        {"m", "_alias(1, 2)\n", {1, 0, kCall}, BrainKind::NoBrain},
        {"m", "_alias(a, 1, 2)\n", {1, 0, kCall}, BrainKind::NoBrain},
        {"m", "_TupleType(tuple, -1)\n", {1, 0, kCall}, BrainKind::TypingSpecialAlias},
        {"m", "_TupleType(list, -1)\n", {1, 0, kCall}, BrainKind::NoBrain},
        {"m", "_CallableType(a.b, 2)\n", {1, 0, kCall}, BrainKind::TypingSpecialAlias},
        {"m", "_CallableType(b, 2)\n", {1, 0, kCall}, BrainKind::NoBrain},
        // The re carve-out: one plain target named Pattern or Match, in module re.
        {"re", "Pattern = type(x)\n", {1, 10, kCall}, BrainKind::ReTypeCarveout},
        {"re", "Match = type(x)\n", {1, 8, kCall}, BrainKind::ReTypeCarveout},
        {"re", "P = type(x)\n", {1, 4, kCall}, BrainKind::BuiltinCall, 11},
        {"re", "Pattern: T = type(x)\n", {1, 13, kCall}, BrainKind::BuiltinCall, 11},
        {"re", "A = Pattern = type(x)\n", {1, 14, kCall}, BrainKind::BuiltinCall, 11},
        {"m", "Pattern = type(x)\n", {1, 10, kCall}, BrainKind::BuiltinCall, 11},
        // Attributes: numpy functions need a receiver bound by an import of numpy.
        {"m",
         "import numpy\nnumpy.zeros\n",
         {2, 0, NodeKind::Attribute},
         BrainKind::NumpyFunction,
         22},
        {"m",
         "import numpy\nnumpy.linspace\n",
         {2, 0, NodeKind::Attribute},
         BrainKind::NumpyFunction,
         0},
        {"m", "x.zeros\n", {2 - 1, 0, NodeKind::Attribute}, BrainKind::NoBrain},
        {"m", "f().ndarray\n", {1, 0, NodeKind::Attribute}, BrainKind::NumpyNdarray},
        // Names: the numpy prefix reaches entries 3 to 22 only.
        {"numpy.core.numeric", "zeros\n", {1, 0, NodeKind::Name}, BrainKind::NumpyFunction, 22},
        {"numpy.core.numeric", "array\n", {1, 0, NodeKind::Name}, BrainKind::NumpyFunction, 3},
        {"numpy.core.numeric", "ones\n", {1, 0, NodeKind::Name}, BrainKind::NoBrain},
        {"numpy.core.numeric", "linspace\n", {1, 0, NodeKind::Name}, BrainKind::NoBrain},
        {"numpyx", "zeros\n", {1, 0, NodeKind::Name}, BrainKind::NumpyFunction, 22},
        {"numpy", "zeros\n", {1, 0, NodeKind::Name}, BrainKind::NumpyFunction, 22},
        {"nump", "zeros\n", {1, 0, NodeKind::Name}, BrainKind::NoBrain},
        {"m", "type[int]\n", {1, 0, NodeKind::Name}, BrainKind::TypeClassGetitem},
        {"m", "type\n", {1, 0, NodeKind::Name}, BrainKind::NoBrain},
        {"m", "len\n", {1, 0, NodeKind::Name}, BrainKind::NoBrain},
        // Subscripts of typing names, also through nested subscripts.
        {"m", "List[int]\n", {1, 0, NodeKind::Subscript}, BrainKind::TypingAlias},
        {"m", "t.Optional[int]\n", {1, 0, NodeKind::Subscript}, BrainKind::TypingAlias},
        {"m", "Dict[str][int]\n", {1, 0, NodeKind::Subscript}, BrainKind::TypingAlias},
        {"m", "x[int]\n", {1, 0, NodeKind::Subscript}, BrainKind::NoBrain},
        // Classes: type parameters come before a NamedTuple base.
        {"m",
         "class C[T](NamedTuple): pass\n",
         {1, 0, NodeKind::ClassDef},
         BrainKind::ClassGetitemInjection},
        {"m",
         "class C(object, typing.NamedTuple): pass\n",
         {1, 0, NodeKind::ClassDef},
         BrainKind::NamedTupleClass},
        {"m",
         "class C(typing_extensions.NamedTuple): pass\n",
         {1, 0, NodeKind::ClassDef},
         BrainKind::NamedTupleClass},
        {"m", "class C(t.NamedTuple): pass\n", {1, 0, NodeKind::ClassDef}, BrainKind::NoBrain},
        // Functions by qualified name.
        {"typing",
         "def TypedDict(): pass\n",
         {1, 0, NodeKind::FunctionDef},
         BrainKind::TypedDictFunction},
        {"typing",
         "async def TypedDict(): pass\n",
         {1, 0, NodeKind::AsyncFunctionDef},
         BrainKind::NoBrain},
        {"typing",
         "def NamedTuple(): pass\n",
         {1, 0, NodeKind::FunctionDef},
         BrainKind::TypingNamedTupleFunction},
        {"m", "def f(): pass\n", {1, 0, NodeKind::FunctionDef}, BrainKind::NoBrain},
        {"m", "x = 1\n", {1, 0, NodeKind::Assign}, BrainKind::NoBrain},
    };
    for (const ClassifyCase& c : cases) {
        // Each row gets an engine of its own, so a module name such as `m` can be registered again
        // and no remembered shape carries over to the next row.
        on_engine_thread([&] {
            auto g = boot_fixture_engine();
            const ModId m = register_source(*g, c.module, c.source);
            const BrainClass got = classify_at(*g, m, c.at);
            // Compared as integers so that a mismatch prints readable numbers.
            EXPECT_EQ(static_cast<int>(got.kind), static_cast<int>(c.kind))
                << c.module << ": " << c.source;
            EXPECT_EQ(got.index, c.index) << c.module << ": " << c.source;
            // The dispatch's sieve, when it works the node's shape out and when it
            // remembers it, gives the same handler.
            const NodeId n = *find_node_at(*g, m, c.at);
            for (int pass = 0; pass < 2; ++pass)
                EXPECT_EQ(sieved_brain_node(*g, m, n), got)
                    << c.module << ": " << c.source << " (pass " << pass << ")";
        });
    }
}

// The source alone gives these three nodes no brain. Being listed in a transform table is what
// selects the handler, and the tables are filled by hand here.
TEST(BrainDispatch, TransformTablesSelectKinds) {
    with_source_module(
        "'{}'.format(1)\nfield(default_factory=list)\nx[0]\n", [](ModuleGraph& g, ModId m) {
            // Table entries are keyed by module and node id together, so the position has to be
            // resolved to a GNode first.
            const GNode fmt{m, *find_node_at(g, m, {1, 0, NodeKind::Call})};
            const GNode field{m, *find_node_at(g, m, {2, 0, NodeKind::Call})};
            const GNode sub{m, *find_node_at(g, m, {3, 0, NodeKind::Subscript})};
            g.transforms.format_calls.write()->insert(fmt);
            g.transforms.dataclass_field_calls.write()->insert(field);
            g.transforms.pathlib_parents_subscripts.write()->insert(sub);
            EXPECT_EQ(classify_brain_node(g, m, fmt.n).kind, BrainKind::StrFormat);
            EXPECT_EQ(classify_brain_node(g, m, field.n).kind, BrainKind::DefaultdictFactory);
            EXPECT_EQ(classify_brain_node(g, m, sub.n).kind, BrainKind::PathlibPath);
        });
}

// A node whose shape no brain takes still gets what the tables give it, also when the
// table learns of it after the dispatch first ruled its shape out.
TEST(BrainDispatch, SieveLeavesTheTablesToAnswer) {
    with_source_module(
        "'{}'.format(1)\nfield(default_factory=list)\nx[0]\n", [](ModuleGraph& g, ModId m) {
            const GNode fmt{m, *find_node_at(g, m, {1, 0, NodeKind::Call})};
            const GNode field{m, *find_node_at(g, m, {2, 0, NodeKind::Call})};
            const GNode sub{m, *find_node_at(g, m, {3, 0, NodeKind::Subscript})};
            // Makes the sieve look at each node while the tables are still empty. If it remembered
            // this final answer and not just the shape, the checks after the insertions would
            // still see NoBrain.
            for (GNode n : {fmt, field, sub})
                EXPECT_EQ(sieved_brain_node(g, m, n.n).kind, BrainKind::NoBrain);
            g.transforms.format_calls.write()->insert(fmt);
            g.transforms.dataclass_field_calls.write()->insert(field);
            g.transforms.pathlib_parents_subscripts.write()->insert(sub);
            EXPECT_EQ(sieved_brain_node(g, m, fmt.n).kind, BrainKind::StrFormat);
            EXPECT_EQ(sieved_brain_node(g, m, field.n).kind, BrainKind::DefaultdictFactory);
            EXPECT_EQ(sieved_brain_node(g, m, sub.n).kind, BrainKind::PathlibPath);
        });
}

TEST(BrainDispatch, DottedNames) {
    with_source_module("a.b.c\nf().c\n", [](ModuleGraph& g, ModId m) {
        // Both `a.b.c` and the `a.b` inside it are attributes that start at column 0. The search
        // runs in pre-order, so the outer one is found.
        const NodeId abc = *find_node_at(g, m, {1, 0, NodeKind::Attribute});
        const NodeId fc = *find_node_at(g, m, {2, 0, NodeKind::Attribute});
        EXPECT_EQ(dotted_name_of_expr(g, m, abc), std::optional<std::string>("a.b.c"));
        // The chain ends in a call and not in a name, so there is no dotted name at all, not even
        // a partial one.
        EXPECT_EQ(dotted_name_of_expr(g, m, fc), std::nullopt);
    });
}

// The gate, the memo, the guard and the cache, driven by `statistics.quantiles`
// calls, whose tip answers one Uninferable without running anything else.
std::string quantiles_source(int count) {
    std::string s = "import statistics\n";
    for (int i = 0; i < count; ++i)
        s += "statistics.quantiles(x)\n";
    return s;
}

// The line must hold a call that starts at column 0, because the search result is dereferenced
// unchecked.
GNode call_on_line(const ModuleGraph& g, ModId m, std::uint32_t line) {
    return GNode{m, *find_node_at(g, m, {line, 0, NodeKind::Call})};
}

bool cached(const ModuleGraph& g, GNode call) {
    // The second part of the key is empty, so this finds only results stored for an empty context.
    // An entry made under a context with content has that context's serial there instead.
    const BrainCacheKey key{{static_cast<std::uint8_t>(BrainKind::StatisticsQuantiles), 0, call},
                            std::nullopt};
    return g.brains.result_cache.read()->contains(key);
}

TEST(BrainDispatch, ModuleGateAndMemo) {
    // The typing brains memoise calls and subscripts alone.
    with_source_module("x()\ny[0]\n", [](ModuleGraph& g, ModId m) {
        const GNode x{m, *find_node_at(g, m, {1, 0, NodeKind::Call})};
        const GNode y{m, *find_node_at(g, m, {2, 0, NodeKind::Subscript})};
        // The memo is planted directly: one uninferable value for the call and an empty list for
        // the subscript.
        g.brains.answer_map.write()->insert_or_assign(x, ValueList{Value::uninferable()});
        g.brains.answer_map.write()->insert_or_assign(y, ValueList{});
        // Unfinished: only placeholder nodes qualify.
        EXPECT_FALSE(dispatch_brain_tip(g, x, new_inference_context()));
        // Registering `x` as a placeholder lets it through while the module is unfinished. `y` has
        // a memo too but is still declined, so the gate comes before the memo.
        g.transforms.tip_placeholders.write()->emplace(x, x);
        EXPECT_TRUE(dispatch_brain_tip(g, x, new_inference_context()));
        EXPECT_FALSE(dispatch_brain_tip(g, y, new_inference_context()));
        // Finishing the module opens the gate for its other nodes.
        module_by_id(g, m)->finished = true;
        std::optional<InferredValues> memo = dispatch_brain_tip(g, y, new_inference_context());
        // An empty memo is still an answer. The optional is filled, holds no values and ends with
        // Done, whereas a declined dispatch gives no optional at all.
        ASSERT_TRUE(memo);
        EXPECT_TRUE(memo->values.empty());
        EXPECT_EQ(memo->outcome, InferOutcome::Done);
        // Ordinary inference of the call reaches the memo as well, and its single uninferable
        // value is printed as "U".
        EXPECT_EQ(infer_field(g, x), "U");
    });
}

TEST(BrainDispatch, GuardDeclinesOnceThenRuns) {
    with_source_module(quantiles_source(1), [](ModuleGraph& g, ModId m) {
        module_by_id(g, m)->finished = true;
        const GNode call = call_on_line(g, m, 2);
        // The guard uses the part of the cache key that leaves out the context, so a call in
        // progress under one context also blocks it under another.
        const BrainCacheKey::Key key{static_cast<std::uint8_t>(BrainKind::StatisticsQuantiles), 0,
                                     call};
        // Pretends that this call is already being worked out, as it would be if its inference
        // came back to itself.
        g.brains.in_progress.write()->insert(key);
        EXPECT_FALSE(dispatch_brain_tip(g, call, new_inference_context()));
        // Declining removes the key, so the guard turns away one dispatch and the next one runs.
        // If the key stayed, the call could not be answered again.
        EXPECT_FALSE(g.brains.in_progress.read()->contains(key));
        std::optional<InferredValues> again = dispatch_brain_tip(g, call, new_inference_context());
        ASSERT_TRUE(again);
        EXPECT_EQ(again->values.size(), 1u);
        // A completed run must take its own guard entry out as well, and it leaves its result in
        // the cache.
        EXPECT_TRUE(g.brains.in_progress.read()->empty());
        EXPECT_TRUE(cached(g, call));
    });
}

TEST(BrainDispatch, CacheIsFifoOfSixtyFour) {
    with_source_module(quantiles_source(66), [](ModuleGraph& g, ModId m) {
        module_by_id(g, m)->finished = true;
        // The assertion returns only from the lambda, so a failed request is reported while the
        // test goes on.
        auto ask = [&](std::uint32_t line) {
            ASSERT_TRUE(dispatch_brain_tip(g, call_on_line(g, m, line), new_inference_context()));
        };
        for (std::uint32_t line = 2; line <= 65; ++line)
            ask(line);
        EXPECT_EQ(g.brains.result_cache.read()->size(), 64u);
        ask(2); // a hit: the oldest entry keeps its place
        ask(66);
        EXPECT_EQ(g.brains.result_cache.read()->size(), 64u);
        EXPECT_FALSE(cached(g, call_on_line(g, m, 2)));
        EXPECT_TRUE(cached(g, call_on_line(g, m, 3)));
        // The order list must stay in step with the cache: a hit adds nothing to it, and an
        // eviction shortens both.
        EXPECT_EQ(g.brains.result_order.read()->size(), 64u);

        // A non-empty context keys its own entry; the record stays alive with it.
        ContextRef ctx = new_inference_context();
        // Setting a lookup name is enough to make the context count as non-empty.
        ctx->lookup_name = SymId{1};
        const GNode call = call_on_line(g, m, 3);
        ASSERT_TRUE(dispatch_brain_tip(g, call, ctx));
        const BrainCacheKey own{
            {static_cast<std::uint8_t>(BrainKind::StatisticsQuantiles), 0, call}, ctx.serial()};
        EXPECT_TRUE(g.brains.result_cache.read()->contains(own));
    });
}

TEST(BrainDispatch, ParentOverrideOnlyForEngineRoots) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const ModId m = register_source(*g, "m", "getattr(p, 's')\n");
        const ModId file_mod = register_source(*g, "p.s", "x = 1\n");
        // Copies the tree of `p.s` into a module that has no source file behind it, so the two
        // roots differ in how they were registered and not in content.
        const ModId made = register_module_tree(
            *g, "made", "<synthetic>", Tree(module_by_id(*g, file_mod)->tree), false, true);
        const GNode call{m, *find_node_at(*g, m, {1, 0, NodeKind::Call})};
        // Shapes the answer as a completed inference with a single value, a reference to the given
        // root.
        auto answer = [](GNode target) {
            return InferredValues{{Value::node_ref(target)}, InferOutcome::Done};
        };
        record_builtin_parent(*g, call, answer(GNode{file_mod, 0}));
        // A module registered from source keeps its root without a parent, even when the call
        // answers with it.
        EXPECT_FALSE(node_parent(*g, GNode{file_mod, 0}));
        record_builtin_parent(*g, call, answer(GNode{made, 0}));
        EXPECT_EQ(node_parent(*g, GNode{made, 0}), std::optional<GNode>(call));
        // A root the call climbs to is refused: the module's own root here.
        const ModId inner = register_module_tree(*g, "inner", "<synthetic>",
                                                 Tree(module_by_id(*g, m)->tree), false, true);
        // The copied tree keeps its node ids, so `call.n` names the same call inside `inner`.
        const GNode inner_call{inner, call.n};
        record_builtin_parent(*g, inner_call, answer(GNode{inner, 0}));
        // The call already climbs to this root. Making the call the root's parent would close a
        // loop in the parent links.
        EXPECT_FALSE(node_parent(*g, GNode{inner, 0}));
    });
}

} // namespace
} // namespace vexorin::testing
