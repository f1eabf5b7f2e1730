// Class bases and resolution orders: random hierarchies against CPython's own
// `type.mro()`, and the deliberate differences (typing.Generic, self-listing,
// cycles) in tables of their own.
#include "pyinfer/getattr/mro.h"

#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "class_model_support.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/getattr/class_getattr.h"
#include "pyinfer/getattr/metaclass.h"
#include "pyinfer/loading/finish.h"
#include "pyinfer/transforms/wipe.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

// Base lists of one hierarchy: class i lists earlier classes only.
using Hierarchy = std::vector<std::vector<int>>;

std::vector<Hierarchy> random_hierarchies(int count) {
    std::mt19937 rng(20261215);
    std::vector<Hierarchy> out;
    for (int h = 0; h < count; ++h) {
        Hierarchy hierarchy;
        const int classes = 1 + static_cast<int>(rng() % 30);
        for (int i = 0; i < classes; ++i) {
            std::vector<int> pool(i);
            for (int k = 0; k < i; ++k)
                pool[k] = k;
            for (int k = i - 1; k > 0; --k)
                std::swap(pool[k], pool[rng() % (k + 1)]);
            const int bases = std::min<int>(i, static_cast<int>(rng() % 5));
            hierarchy.emplace_back(pool.begin(), pool.begin() + bases);
        }
        out.push_back(std::move(hierarchy));
    }
    return out;
}

std::string hierarchy_source(const Hierarchy& h) {
    std::string source;
    for (std::size_t i = 0; i < h.size(); ++i) {
        source += "class K" + std::to_string(i);
        if (!h[i].empty()) {
            source += "(";
            for (std::size_t b = 0; b < h[i].size(); ++b)
                source += (b ? ", K" : "K") + std::to_string(h[i][b]);
            source += ")";
        }
        source += ":\n    pass\n";
    }
    return source;
}

// Per class: its order as qualified names, null for a TypeError, "skip" when a
// base could not be made.
constexpr const char* kOracle = R"(import json, sys
out = []
for h, spec in enumerate(json.load(sys.stdin)):
    made, res = {}, []
    for i, bases in enumerate(spec):
        if any(b not in made for b in bases):
            res.append("skip")
            continue
        try:
            c = type(f"K{i}", tuple(made[b] for b in bases), {"__module__": f"h{h}"})
        except TypeError as e:
            res.append("dup" if "duplicate" in str(e) else None)
            continue
        made[i] = c
        res.append(" ".join(k.__module__ + "." + k.__qualname__ for k in c.__mro__))
    out.append(res)
print(json.dumps(out))
)";

std::string mro_text(ModuleGraph& g, GNode cls) {
    MroResult r = compute_mro(g, cls, {}, 0);
    if (const auto* order = std::get_if<std::vector<GNode>>(&r))
        return qualified_names(g, *order);
    return std::get<MroError>(r).duplicate_bases ? "Mro(dup)" : "Mro";
}

void expect_like_cpython(const std::vector<Hierarchy>& hierarchies) {
    VEXORIN_REQUIRE_PYTHON();
    const nlohmann::json spec = hierarchies;
    RunResult py = run_python(kOracle, {}, spec.dump());
    ASSERT_EQ(py.exit_code, 0) << py.err;
    const nlohmann::json want = nlohmann::json::parse(py.out);
    on_engine_thread([&] {
        auto g = boot_fixture_engine();
        std::vector<ModId> modules;
        for (std::size_t h = 0; h < hierarchies.size(); ++h) {
            modules.push_back(
                register_source(*g, "h" + std::to_string(h), hierarchy_source(hierarchies[h])));
            finish_module(*g, modules.back());
        }
        // Asked first to last, again last to first (orders kept from the first pass
        // answer), and once more after a wipe dropped them.
        for (const char* pass : {"first", "again", "after a wipe"}) {
            if (pass == std::string_view("after a wipe"))
                wipe_inference_caches(*g);
            for (std::size_t h = 0; h < hierarchies.size(); ++h) {
                for (std::size_t k = 0; k < hierarchies[h].size(); ++k) {
                    const std::size_t i =
                        pass == std::string_view("again") ? hierarchies[h].size() - 1 - k : k;
                    const nlohmann::json& w = want[h][i];
                    if (w == "skip")
                        continue;
                    const std::string expected = w.is_null()  ? "Mro"
                                                 : w == "dup" ? "Mro(dup)"
                                                              : w.get<std::string>();
                    EXPECT_EQ(mro_text(*g, class_in(*g, modules[h], "K" + std::to_string(i))),
                              expected)
                        << pass << ": hierarchy " << h << " class K" << i << "\n"
                        << hierarchy_source(hierarchies[h]);
                }
            }
        }
        std::size_t kept_with_bases = 0;
        g->kept.class_orders.read()->for_each(
            [&](GNode, const KeptClassOrder& kept) { kept_with_bases += kept.height > 1; });
        EXPECT_GT(kept_with_bases, 0u);
    });
}

TEST(MroOracle, RandomHierarchiesMatchCPython) {
    expect_like_cpython(random_hierarchies(120));
}

// A base written twice is CPython's duplicate-base error, and the failure says so;
// the same class reached twice through different bases is no duplicate.
TEST(MroOracle, DuplicateBasesAreTheFailuresReason) {
    expect_like_cpython({
        {{}, {0, 0}},
        {{}, {}, {0, 1, 0}},
        {{}, {0}, {1, 0, 1}},
        {{}, {0}, {0}, {1, 2}, {3, 1, 3}},
    });
}

// A chain longer than the depth bound: an order kept for a class low in the chain
// answers only where the bound would not have cut its computation, so a class high
// in the chain fails as it would have with nothing kept.
TEST(Mro, KeptOrdersKeepTheDepthBound) {
    constexpr int kClasses = 130;
    std::string source = "class K0:\n    pass\n";
    for (int i = 1; i < kClasses; ++i)
        source += "class K" + std::to_string(i) + "(K" + std::to_string(i - 1) + "):\n    pass\n";
    on_engine_thread([&] {
        auto g = boot_fixture_engine();
        const ModId m = register_source(*g, "chain", source);
        finish_module(*g, m);
        // K{i} recurses down to object at depth i + 1; past 100 the order fails.
        auto expected = [](int i) {
            if (i + 1 > 100)
                return std::string("Mro");
            std::string order;
            for (int k = i; k >= 0; --k)
                order += "chain.K" + std::to_string(k) + " ";
            return order + "builtins.object";
        };
        for (int round = 0; round < 2; ++round)
            for (int k = 0; k < kClasses; ++k) {
                const int i = round == 0 ? k : kClasses - 1 - k;
                EXPECT_EQ(mro_text(*g, class_in(*g, m, "K" + std::to_string(i))), expected(i))
                    << "round " << round << " class K" << i;
            }
    });
}

TEST(Mro, BasesAsInferred) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const ModId m = add_module(*g, "m",
                                   "class A: pass\nclass B: pass\n"
                                   "if x:\n    X = A\nelse:\n    X = B\n"
                                   "class Last(X): pass\n"
                                   "def f(): pass\nclass Dropped(f, undefined_name): pass\n"
                                   "class FromList([]): pass\nclass FromConst(1): pass\n"
                                   "class Mixed(f, A): pass\n");
        auto bases = [&](std::string_view c) {
            return qualified_names(*g, infer_class_bases(*g, class_in(*g, m, c), {}));
        };
        EXPECT_EQ(bases("A"), "builtins.object");
        EXPECT_EQ(bases("Last"), "m.B");
        EXPECT_EQ(bases("Dropped"), "");
        EXPECT_EQ(bases("FromList"), "builtins.list");
        EXPECT_EQ(bases("FromConst"), "builtins.int");
        EXPECT_EQ(bases("Mixed"), "m.A");
        // Bases that all drop leave no bases at all, so the order is the class alone.
        EXPECT_EQ(mro_text(*g, class_in(*g, m, "Dropped")), "m.Dropped");
        EXPECT_EQ(mro_text(*g, class_in(*g, m, "FromList")),
                  "m.FromList builtins.list builtins.object");
        const GNode object = (*well_known_builtins(*g))[WellKnown::Object];
        EXPECT_TRUE(infer_class_bases(*g, object, {}).empty());
        EXPECT_EQ(mro_text(*g, object), "builtins.object");
    });
}

// Where this linearisation departs from CPython on purpose.
TEST(Mro, DeliberateDifferences) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        add_module(*g, "typing", "class Generic: pass\n");
        const ModId m = add_module(*g, "m",
                                   "from typing import Generic\n"
                                   "class B(Generic): pass\n"
                                   "class A(Generic, B): pass\n"
                                   "class Plain: pass\n"
                                   "class C(Plain, B): pass\n");
        // The direct Generic base and its order go; a plain C3 merge would fail.
        EXPECT_EQ(mro_text(*g, class_in(*g, m, "A")), "m.A m.B typing.Generic builtins.object");
        EXPECT_EQ(mro_text(*g, class_in(*g, m, "C")),
                  "m.C m.Plain m.B typing.Generic builtins.object");
        // A base that stands for the class itself: skipped in the recursion, it stays
        // in the bases sequence.
        const ModId s = add_module(*g, "s", "class Self(stand_in): pass\n");
        const GNode self = class_in(*g, s, "Self");
        const GNode base = class_bases(*g, self)[0];
        g->overlays.bound_values.write()->insert_or_assign(base, ValueEntry(Value::node_ref(self)));
        g->overlays.bound_value_marks.write()->insert(base);
        EXPECT_EQ(qualified_names(*g, infer_class_bases(*g, self, {})), "s.Self");
        EXPECT_EQ(mro_text(*g, self), "s.Self");

        // A cycle of bases through two modules ends.  Finishing p transforms P,
        // whose class chain infers its base while q does not exist yet: the base
        // infers to Uninferable, and that result stays cached (q's build fires no
        // transform, so nothing wipes it), so P keeps no base.  Once the caches are
        // wiped the base is Q again and the cycle ends at the depth bound.
        const ModId p = add_module(*g, "p", "from q import Q\nclass P(Q): pass\n");
        add_module(*g, "q", "from p import P\nclass Q(P): pass\n");
        EXPECT_EQ(mro_text(*g, class_in(*g, p, "P")), "p.P");
        wipe_inference_caches(*g);
        // The depth bound's failure is no duplicate base.
        EXPECT_EQ(mro_text(*g, class_in(*g, p, "P")), "Mro");
        // Lookups and the metaclass search over that cycle end too.
        EXPECT_FALSE(
            class_getattr(*g, class_in(*g, p, "P"), intern_name(*g, "x"), {}, true).found());
        EXPECT_FALSE(class_metaclass(*g, class_in(*g, p, "P"), {}));
    });
}

// The merge reads its sequences in place and writes an order that stands inline up
// to a handful of classes: longer orders and sequences must come out whole.
TEST(Mro, Merge) {
    std::vector<GNode> k; // k[0] is object, the others are classes 1..12
    for (NodeId n = 1; n <= 13; ++n)
        k.push_back({1, n});
    const GNode o = k[0], a = k[1], b = k[2], c = k[3], d = k[4], top = k[12];
    std::vector<GNode> chain; // k[11] k[10] ... k[1] object: longer than the inline room
    for (std::size_t i = 11; i >= 1; --i)
        chain.push_back(k[i]);
    chain.push_back(o);
    std::vector<GNode> top_then_chain{top};
    top_then_chain.insert(top_then_chain.end(), chain.begin(), chain.end());
    using Sequences = std::vector<std::vector<GNode>>;
    struct Case {
        const char* what;
        Sequences sequences;
        std::optional<std::vector<GNode>> want;
    };
    const Case cases[] = {
        {"diamond", {{c}, {a, o}, {b, o}, {a, b}}, std::vector<GNode>{c, a, b, o}},
        {"conflicting base orders", {{c}, {a, b, o}, {b, a, o}, {a, b}}, std::nullopt},
        {"nothing to merge", {}, std::vector<GNode>{}},
        {"one base", {{c}, {a, o}, {a}}, std::vector<GNode>{c, a, o}},
        {"a base order holding the class", {{c}, {a, c, o}, {a}}, std::vector<GNode>{a, c, o}},
        {"a head held in a later tail", {{d}, {a, o}, {b, a, o}, {a, b}}, std::nullopt},
        {"an order longer than the inline room", {{top}, chain, {chain.front()}}, top_then_chain},
    };
    for (const Case& t : cases) {
        std::vector<std::span<const GNode>> spans(t.sequences.begin(), t.sequences.end());
        const std::optional<ClassOrder> got = merge_mro(spans);
        ASSERT_EQ(got.has_value(), t.want.has_value()) << t.what;
        if (got)
            EXPECT_EQ(std::vector<GNode>(got->begin(), got->end()), *t.want) << t.what;
    }
}

TEST(Mro, DebugQuoted) {
    EXPECT_EQ(debug_quoted("a\"b\\c\n"), "\"a\\\"b\\\\c\\n\"");
}

} // namespace
} // namespace vexorin::testing
