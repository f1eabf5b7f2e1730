// Ancestor walks over class hierarchies written as source.
#include "pyinfer/getattr/ancestors.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/dump/ancestors_dump.h"
#include "pyinfer/loading/finish.h"
#include "pyinfer/loading/loader.h"
#include "pyinfer/transforms/wipe.h"
#include "support/engine.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

std::string names_of(const ModuleGraph& g, const std::vector<GNode>& classes) {
    std::string out;
    for (GNode c : classes)
        out += (out.empty() ? "" : " ") + node_name_string(g, c).value_or("?");
    return out;
}

GNode class_named(const ModuleGraph& g, ModId m, std::string_view name) {
    for (NodeId n : module_nodes_preorder(g, m))
        if (node_is_classdef(g, {m, n}) && node_name_string(g, {m, n}) == name)
            return {m, n};
    ADD_FAILURE() << "no class " << name;
    return {};
}

TEST(Ancestors, OrderOfFirstMeeting) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const ModId m = register_source(*g, "m",
                                        "class Base: pass\nclass A(Base): pass\n"
                                        "class B(Base): pass\nclass C(A, B): pass\n"
                                        "class L([]): pass\nclass P(A if x else B): pass\n");
        EXPECT_EQ(names_of(*g, collect_ancestors(*g, class_named(*g, m, "C"), true, {})),
                  "A Base object B");
        EXPECT_EQ(names_of(*g, collect_ancestors(*g, class_named(*g, m, "C"), false, {})), "A B");
        EXPECT_EQ(names_of(*g, collect_ancestors(*g, class_named(*g, m, "L"), true, {})),
                  "list object");
        EXPECT_EQ(names_of(*g, collect_ancestors(*g, class_named(*g, m, "Base"), true, {})),
                  "object");
        // A base that infers to two classes reports both, in inference order.
        EXPECT_EQ(names_of(*g, collect_ancestors(*g, class_named(*g, m, "P"), false, {})), "A B");
        const GNode object = (*well_known_builtins(*g))[WellKnown::Object];
        EXPECT_TRUE(collect_ancestors(*g, object, true, {}).empty());

        std::vector<GNode> first;
        EXPECT_EQ(walk_ancestors(*g, class_named(*g, m, "C"), true, new_inference_context(), 0,
                                 [&](ModId mm, NodeId n) {
                                     first.push_back({mm, n});
                                     return Flow::Stop;
                                 }),
                  InferOutcome::Stopped);
        EXPECT_EQ(names_of(*g, first), "A");

        const GNode c = class_named(*g, m, "C");
        EXPECT_TRUE(class_has_ancestor_named(*g, c, "m.C", {}));
        EXPECT_TRUE(class_has_ancestor_named(*g, c, "m.Base", {}));
        EXPECT_TRUE(class_has_ancestor_named(*g, c, "builtins.object", {}));
        EXPECT_FALSE(class_has_ancestor_named(*g, c, "m.L", {}));
    });
}

// A chain of diamonds: every class below the top is met through two bases.  A walk
// that walked each repeated class again would take 2^40 walks here.
TEST(Ancestors, DiamondChainsWalkEachClassOnce) {
    constexpr int kLevels = 40;
    std::string source = "class D0: pass\n";
    for (int i = 0; i < kLevels; ++i) {
        const std::string d = "D" + std::to_string(i), n = std::to_string(i);
        source += "class L" + n + "(" + d + "): pass\nclass R" + n + "(" + d + "): pass\n";
        source += "class D" + std::to_string(i + 1) + "(L" + n + ", R" + n + "): pass\n";
    }
    on_engine_thread([&] {
        auto g = boot_fixture_engine();
        const ModId m = register_source(*g, "m", source);
        // Level by level, so that each base is inferred (and counted) once, under a
        // context of its own, before the top walk replays it.
        std::vector<GNode> top;
        for (int i = 1; i <= kLevels; ++i)
            top = collect_ancestors(*g, class_named(*g, m, "D" + std::to_string(i)), true, {});
        std::string want;
        for (int i = kLevels - 1; i >= 0; --i)
            want += "L" + std::to_string(i) + " D" + std::to_string(i) + " ";
        want += "object";
        for (int i = 0; i < kLevels; ++i)
            want += " R" + std::to_string(i);
        EXPECT_EQ(names_of(*g, top), want);
    });
}

// A hierarchy written as base lists, by class name; a class with none derives from
// object.
using Hierarchy = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Writes each class into a module of its own under `dir` that imports its bases, so
// that a base may come later, or be the class itself.
void write_hierarchy(const std::string& dir, const Hierarchy& h) {
    for (const auto& [name, bases] : h) {
        std::string source, listed;
        for (const std::string& b : bases) {
            source += "from m_" + b + " import " + b + "\n";
            listed += (listed.empty() ? "" : ", ") + b;
        }
        write_file(dir + "/m_" + name + ".py",
                   source + "class " + name + "(" + listed + "): pass\n");
    }
}

GNode load_class(ModuleGraph& g, const std::string& name) {
    const LoadOutcome loaded = import_module_by_name(g, "m_" + name, true);
    if (!std::holds_alternative<Loaded>(loaded)) {
        ADD_FAILURE() << "no module for " << name;
        return {};
    }
    return class_named(g, std::get<Loaded>(loaded).id, name);
}

// The recursive walk taken literally: every nested walk reports to a relay of the
// walk above it, which cuts the branch at its own class and passes on what is new to
// it, and a class met again is walked again.  Without cycles a walk's reports depend
// on its class and depth alone, so they are worked out once per pair there; with
// them the walk runs as it stands (the cyclic hierarchies below are small).
class ModelWalk {
  public:
    explicit ModelWalk(const Hierarchy& h) {
        for (const auto& [name, bases] : h)
            bases_[name] = bases;
        acyclic_ = !has_cycle();
    }

    std::string reports(const std::string& top) {
        std::string out;
        walk(top, 0, [&](const std::string& x) {
            out += (out.empty() ? "" : " ") + x;
            return true;
        });
        return out;
    }

  private:
    static constexpr int kBound = 100;
    using Report = std::function<bool(const std::string&)>; // false: stop
    std::map<std::string, std::vector<std::string>> bases_;
    std::map<std::pair<std::string, int>, std::vector<std::string>> passed_up_;
    bool acyclic_ = false;

    bool has_cycle() const {
        std::map<std::string, int> state; // 1: on the way, 2: done
        std::function<bool(const std::string&)> visit = [&](const std::string& c) {
            if (state[c] == 1)
                return true;
            if (state[c] == 2)
                return false;
            state[c] = 1;
            for (const std::string& b : bases_.at(c))
                if (visit(b))
                    return true;
            state[c] = 2;
            return false;
        };
        for (const auto& entry : bases_)
            if (visit(entry.first))
                return true;
        return false;
    }

    // False when `report` stopped it.
    bool walk(const std::string& c, int depth, const Report& report) {
        if (!acyclic_)
            return walk_literally(c, depth, report);
        const std::pair key{c, depth};
        if (!passed_up_.contains(key)) {
            std::vector<std::string> all;
            walk_literally(c, depth, [&](const std::string& x) {
                all.push_back(x);
                return true;
            });
            passed_up_[key] = all;
        }
        for (const std::string& x : passed_up_[key])
            if (!report(x))
                return false;
        return true;
    }

    bool walk_literally(const std::string& c, int depth, const Report& report) {
        if (depth > kBound)
            return true;
        const std::vector<std::string>& bases = bases_.at(c);
        if (bases.empty())
            return report("object");
        std::set<std::string> seen{c};
        for (const std::string& b : bases) {
            if (seen.insert(b).second && !report(b))
                return false;
            bool report_stopped = false;
            walk(b, depth + 1, [&](const std::string& x) {
                if (x == c)
                    return false;
                if (!seen.insert(x).second)
                    return true;
                report_stopped = !report(x);
                return !report_stopped;
            });
            if (report_stopped)
                return false;
        }
        return true;
    }
};

Hierarchy chain_of_three_bases(int count) {
    Hierarchy h{{"C0", {}}, {"C1", {"C0"}}, {"C2", {"C1", "C0"}}};
    for (int i = 3; i < count; ++i)
        h.push_back({"C" + std::to_string(i),
                     {"C" + std::to_string(i - 1), "C" + std::to_string(i - 2),
                      "C" + std::to_string(i - 3)}});
    return h;
}

// A single line of bases deeper than the bound, with a few bases that skip ahead:
// classes far down are met first along the line, near the bound, and later again
// through a skip, from a shallower depth that reaches further.
Hierarchy line_with_skips(int count) {
    Hierarchy h{{"S0", {}}};
    for (int i = 1; i < count; ++i) {
        std::vector<std::string> bases{"S" + std::to_string(i - 1)};
        if (i % 9 == 0)
            bases.push_back("S" + std::to_string(i / 3));
        h.push_back({"S" + std::to_string(i), bases});
    }
    return h;
}

// Two classes per level, each deriving from both of the level before.
Hierarchy lattice(int levels) {
    Hierarchy h{{"A0", {}}, {"B0", {}}};
    for (int i = 1; i < levels; ++i) {
        const std::vector<std::string> bases{"A" + std::to_string(i - 1),
                                             "B" + std::to_string(i - 1)};
        h.push_back({"A" + std::to_string(i), bases});
        h.push_back({"B" + std::to_string(i), bases});
    }
    return h;
}

// A class met near the bound through a base whose walk the bound cut there, then
// again close to the top, where the walk through that base goes further.
Hierarchy met_again_above_a_cut() {
    Hierarchy h{{"J0", {}}};
    for (int i = 1; i <= 20; ++i)
        h.push_back({"J" + std::to_string(i), {"J" + std::to_string(i - 1)}});
    h.push_back({"P", {"J20"}});
    for (int i = 1; i < 94; ++i)
        h.push_back({"L" + std::to_string(i), {"L" + std::to_string(i + 1)}});
    h.push_back({"L94", {"J20", "P"}});
    h.push_back({"T", {"L1", "P"}});
    return h;
}

// A ring of classes longer than the bound, each with a base off the ring as well.
Hierarchy long_ring(int count) {
    Hierarchy h{{"X", {}}};
    for (int i = 0; i < count; ++i)
        h.push_back({"R" + std::to_string(i), {"R" + std::to_string((i + 1) % count), "X"}});
    return h;
}

// Reports in the order of first meeting, past the depth bound and around cycles of
// bases, whatever the walks before left behind: each top is walked, then again under
// a context that keeps nothing, then once more with a report that stops halfway.
TEST(Ancestors, WalksReportAsTheRulesGive) {
    struct Case {
        std::string name;
        Hierarchy hierarchy;
        std::vector<std::string> tops;
    };
    const std::vector<Case> cases = {
        {"three bases, across the bound",
         chain_of_three_bases(140),
         {"C139", "C120", "C101", "C40"}},
        {"line with skips", line_with_skips(130), {"S129", "S117", "S99"}},
        {"lattice deeper than the bound", lattice(110), {"A109", "B104"}},
        {"two-class cycle", {{"D", {}}, {"A", {"B"}}, {"B", {"A", "D"}}}, {"A", "B", "D"}},
        {"three-class cycle",
         {{"E", {}}, {"A", {"B"}}, {"B", {"C"}}, {"C", {"A", "E"}}},
         {"A", "B", "C"}},
        {"own base", {{"T", {}}, {"S", {"S", "T"}}}, {"S"}},
        {"cycle below a shared base",
         {{"W", {}}, {"Z", {"P", "W"}}, {"P", {"Z"}}, {"Q", {"Z", "P"}}, {"M", {"P", "Q", "Z"}}},
         {"M", "Q", "P"}},
        {"cycle back to the middle of the chain",
         {{"E", {}}, {"D", {"B", "E"}}, {"C", {"D"}}, {"B", {"C", "E"}}, {"A", {"B", "C"}}},
         {"A", "B", "D"}},
        {"ring longer than the bound", long_ring(120), {"R0", "R57"}},
        {"met again above a cut", met_again_above_a_cut(), {"T"}},
        // The walk of X from Y ends at Y before it reaches Z; from V it does not.
        {"cycle cut that depends on the chain",
         {{"Z", {}},
          {"T", {"Y", "W"}},
          {"Y", {"X"}},
          {"X", {"Y", "Z"}},
          {"W", {"V"}},
          {"V", {"X"}}},
         {"T"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = make_temp_dir();
        write_hierarchy(dir, c.hierarchy);
        on_engine_thread([&] {
            auto g = boot_fixture_engine(dir);
            std::map<std::string, GNode> classes;
            for (const auto& entry : c.hierarchy)
                classes[entry.first] = load_class(*g, entry.first);
            ModelWalk model(c.hierarchy);
            // Each base inferred once on its own first: a deep first walk would run
            // out of inference depth before it reached the bottom.
            for (const auto& entry : c.hierarchy)
                collect_ancestors(*g, classes.at(entry.first), false, {});
            for (const std::string& top : c.tops) {
                SCOPED_TRACE(top);
                const GNode cls = classes.at(top);
                const std::string want = model.reports(top);
                EXPECT_EQ(names_of(*g, collect_ancestors(*g, cls, true, {})), want);
                // As from inside an inference, where no walk is kept.
                ++g->infer.depth;
                const std::vector<GNode> again = collect_ancestors(*g, cls, true, {});
                --g->infer.depth;
                EXPECT_EQ(names_of(*g, again), want);

                const std::size_t half = (again.size() + 1) / 2;
                std::vector<GNode> until_half;
                walk_ancestors(*g, cls, true, new_inference_context(), 0, [&](ModId mm, NodeId n) {
                    until_half.push_back({mm, n});
                    return until_half.size() == half ? Flow::Stop : Flow::Go;
                });
                EXPECT_EQ(names_of(*g, until_half),
                          names_of(*g, {again.begin(), again.begin() + half}));
            }
        });
    }
}

// A recursive walk from the top that replayed stored results only is kept and
// replayed: the same classes in the same order, a stop honoured, the copy dropped
// by a wipe.  Under a context that takes part in the result cache's keys nothing
// is kept.
TEST(Ancestors, KeptWalksReplayTheSameReports) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const ModId m = register_source(*g, "m",
                                        "class Base: pass\nclass A(Base): pass\n"
                                        "class B(Base): pass\nclass C(A, B): pass\n"
                                        "class D(C, int): pass\n");
        finish_module(*g, m);
        const GNode d = class_named(*g, m, "D");
        const std::string fresh = names_of(*g, collect_ancestors(*g, d, true, {}));
        EXPECT_EQ(fresh, "C A Base object B int");
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(names_of(*g, collect_ancestors(*g, d, true, new_inference_context())), fresh);
        EXPECT_TRUE(g->kept.ancestor_walks.read()->contains(d));
        std::vector<GNode> until_base;
        EXPECT_EQ(walk_ancestors(*g, d, true, new_inference_context(), 0,
                                 [&](ModId mm, NodeId n) {
                                     until_base.push_back({mm, n});
                                     return until_base.size() == 3 ? Flow::Stop : Flow::Go;
                                 }),
                  InferOutcome::Stopped);
        EXPECT_EQ(names_of(*g, until_base), "C A Base");

        wipe_inference_caches(*g);
        EXPECT_TRUE(g->kept.ancestor_walks.read()->empty());
        ContextRef named = new_inference_context();
        named->lookup_name = intern_name(*g, "x");
        EXPECT_EQ(names_of(*g, collect_ancestors(*g, d, true, named)), fresh);
        EXPECT_EQ(names_of(*g, collect_ancestors(*g, d, true, named)), fresh);
        EXPECT_TRUE(g->kept.ancestor_walks.read()->empty());
        EXPECT_EQ(names_of(*g, collect_ancestors(*g, d, true, {})), fresh);
        EXPECT_EQ(names_of(*g, collect_ancestors(*g, d, true, {})), fresh);
        EXPECT_TRUE(g->kept.ancestor_walks.read()->contains(d));
    });
}

TEST(Ancestors, FilterLines) {
    const std::vector<AncestorTarget> got = parse_ancestor_targets(
        "  pkg/m.py:9  \nm.py: 5\nC:\\work\\m.py:3\r\n:1\nno colon\nm.py:+7\nm.py:-2\n"
        "m.py:4294967296\nm.py:4294967295");
    const std::vector<AncestorTarget> want = {
        {"pkg/m.py", 9}, {"C:\\work\\m.py", 3}, {"", 1}, {"m.py", 7}, {"m.py", 4294967295u}};
    EXPECT_EQ(got, want);
}

} // namespace
} // namespace vexorin::testing
