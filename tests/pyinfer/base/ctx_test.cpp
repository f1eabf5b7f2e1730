/*
 * Checks the inference context and three containers, PathSet, NodeContextMap and ConstraintMap,
 * mostly by asking what a copy shares with its source and what it keeps to itself. The context
 * cases are closures in a table, each making its own contexts, so no state passes from one row to
 * the next. The larger container tests feed the same operations to a standard set or map and
 * compare the answers. Random input comes from generators with fixed seeds, so a failing step
 * comes back on the next run.
 */
#include "pyinfer/base/ctx.h"

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/infer/constraint.h"

namespace vexorin {
namespace {

// The name goes only to SCOPED_TRACE, so that a failed check inside the closure is reported with
// the row it belongs to.
struct Case {
    const char* name;
    std::function<void()> check;
};

TEST(InferenceContext, EdgeCases) {
    const std::vector<Case> cases = {
        {"push_path answers false, then true; a lookup name makes a new key",
         [] {
             ContextRef c = new_inference_context();
             EXPECT_FALSE(context_push_path(*c, 1, 5));
             EXPECT_TRUE(context_push_path(*c, 1, 5));
             // The lookup name is part of the entered key. (1, 5) with no name, with 7 and with 8
             // are three keys, so each answers false once, and only the repeat under 8 answers
             // true.
             c->lookup_name = 7;
             EXPECT_FALSE(context_push_path(*c, 1, 5));
             c->lookup_name = 8;
             EXPECT_FALSE(context_push_path(*c, 1, 5));
             EXPECT_TRUE(context_push_path(*c, 1, 5));
         }},
        {"a clone has no lookup name",
         [] {
             ContextRef c = new_inference_context();
             c->lookup_name = 3;
             EXPECT_FALSE(clone_inference_context(c)->lookup_name);
         }},
        {"the counter is shared along a chain of clones",
         [] {
             ContextRef a = new_inference_context();
             ContextRef b = clone_inference_context(a);
             ContextRef c = clone_inference_context(b);
             *c->value_counter += 2;
             // The write went through the last clone and is read at the first two, so the sharing
             // has to hold over two steps of cloning.
             EXPECT_EQ(*a->value_counter, 2u);
             EXPECT_EQ(*b->value_counter, 2u);
         }},
        {"a clone of a fresh-counter context starts at 0; its clones share it",
         [] {
             ContextRef a = new_inference_context();
             *a->value_counter = 5;
             // The flag breaks the sharing for one clone only: b gets a counter of its own and
             // does not inherit the flag, so c shares b's counter again. Adding one through c
             // makes b read 1 while a stays at 5.
             a->fresh_counter = true;
             ContextRef b = clone_inference_context(a);
             EXPECT_EQ(*b->value_counter, 0u);
             EXPECT_FALSE(b->fresh_counter);
             ContextRef c = clone_inference_context(b);
             ++*c->value_counter;
             EXPECT_EQ(*b->value_counter, 1u);
             EXPECT_EQ(*a->value_counter, 5u);
         }},
        {"pooled counts: shared along clones, kept while a clone lives, blocks reused after",
         [] {
             ModuleGraph graph;
             ContextRef a = new_inference_context(graph);
             ContextRef b = clone_inference_context(a);
             EXPECT_TRUE(b->block_pool && b->block_pool.same(a->block_pool));
             // A context made without a graph has no pool, and cloning it does not create one.
             EXPECT_FALSE(clone_inference_context(new_inference_context())->block_pool);
             *a->value_counter = 3;
             // Lets go of a's record while b still needs the count of 3 they share; the count has
             // to live as long as its last holder, not as long as the context that made it.
             a.reset();
             // New records may reuse a's block, never the count b still holds.
             ContextRef c = new_inference_context(graph);
             ContextRef d = new_inference_context(graph);
             EXPECT_EQ(*b->value_counter, 3u);
             EXPECT_EQ(*c->value_counter, 0u);
             ++*d->value_counter;
             EXPECT_EQ(*c->value_counter, 0u);
             // The same break in sharing as without a pool: e starts a new count, f joins it, and
             // b's 3 is left alone.
             b->fresh_counter = true;
             ContextRef e = clone_inference_context(b);
             ContextRef f = clone_inference_context(e);
             ++*f->value_counter;
             EXPECT_EQ(*e->value_counter, 1u);
             EXPECT_EQ(*b->value_counter, 3u);
         }},
        {"a triple entered into a clone is not in the source",
         [] {
             ContextRef a = new_inference_context();
             context_push_path(*a, 0, 1);
             ContextRef b = clone_inference_context(a);
             EXPECT_FALSE(context_push_path(*b, 0, 2));
             EXPECT_TRUE(context_push_path(*b, 0, 1));
             EXPECT_FALSE(a->visited.read()->contains({0, 2, 0}));
             // The size backs up the lookup above: with one set shared by both contexts, the
             // source would count two triples here.
             EXPECT_EQ(a->visited.read()->size(), 1u);
         }},
        {"is_empty: true when new, false once the counter moved",
         [] {
             ContextRef a = new_inference_context();
             EXPECT_TRUE(context_is_empty(*a));
             // The flag alone is not content. The context stops being empty only when the counter
             // leaves 0.
             a->fresh_counter = true;
             EXPECT_TRUE(context_is_empty(*a));
             ++*a->value_counter;
             EXPECT_FALSE(context_is_empty(*a));
         }},
        {"with_bound_value: none gives a new context; a source keeps its own value",
         [] {
             ContextRef a = context_with_bound_value({}, Value::node_ref({1, 2}));
             ASSERT_TRUE(a->bound_value.read()->has_value());
             EXPECT_EQ((*a->bound_value.read())->node(), (GNode{1, 2}));
             *a->value_counter = 0;
             // With the counter at 0 and the value removed, nothing else that the call set up may
             // count as content.
             a->bound_value.write()->reset();
             EXPECT_TRUE(context_is_empty(*a));
             *a->bound_value.write() = Value::node_ref({3, 4});
             // The new value goes into a derived context and is not written through to a, which
             // other holders may still be reading.
             ContextRef b = context_with_bound_value(a, Value::union_type());
             EXPECT_EQ((*a->bound_value.read())->node(), (GNode{3, 4}));
             EXPECT_EQ((*b->bound_value.read())->kind(), ValueKind::UnionType);
         }},
        {"a clone shares the node-context map and copies the bound value",
         [] {
             ContextRef a = new_inference_context();
             *a->bound_value.write() = Value::node_ref({0, 9});
             ContextRef b = clone_inference_context(a);
             // The map is compared by identity, so an equal copy would fail here. The bound value
             // is the opposite case: emptying it in b must leave a's in place.
             EXPECT_TRUE(a->node_contexts.read()->same(*b->node_contexts.read()));
             b->bound_value.write()->reset();
             EXPECT_TRUE(a->bound_value.read()->has_value());
             // A serial tells a clone from its source. The NodeContextMap test uses serials to say
             // which context an entry holds.
             EXPECT_NE(a.serial(), b.serial());
         }},
    };
    // A failed ASSERT inside a closure leaves only that closure, so the rows after it still run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check();
    }
}

TEST(PathSet, AgreesWithAnOrderedSetAcrossClones) {
    using Key = PathSet::Key;
    std::mt19937 rng(17);
    // Starts with one empty pair; a clone step appends a copy of a randomly picked pair, so clones
    // of clones come up too.
    std::vector<std::pair<PathSet, std::set<std::tuple<ModId, NodeId, std::uint64_t>>>> sets(1);
    for (int step = 0; step < 20000; ++step) {
        auto& [set, model] = sets[rng() % sets.size()];
        if (rng() % 50 == 0) {
            // The braces build the copied pair before the vector grows. Once it has grown, set and
            // model may refer to storage that is gone, so the step must end here without touching
            // them.
            sets.push_back({set, model}); // a clone
            continue;
        }
        // Braces fix the order of the three draws, left to right; as function arguments they could
        // be drawn in another order and the seed would give other keys.
        Key k{static_cast<ModId>(rng() % 4), static_cast<NodeId>(rng() % 3000), rng() % 3};
        // PathSet's insert answers true for a new key, as std::set does. That is the reverse of
        // context_push_path, which answers true for a key already there.
        bool fresh = model.insert({k.m, k.n, k.name_plus_one}).second;
        ASSERT_EQ(set.insert(k), fresh);
        ASSERT_EQ(set.size(), model.size());
    }
    // Inserts only show the set they go to. This sweep over every seventh node asks all the sets,
    // so a key that slipped from one copy into another would show.
    for (auto& [set, model] : sets)
        for (ModId m = 0; m < 4; ++m)
            for (NodeId n = 0; n < 3000; n += 7)
                ASSERT_EQ(set.contains({m, n, 1}), model.count({m, n, 1}) == 1);
}

// A set lists its keys in one order whatever its size: the keys of a smaller set
// come in the order the larger one (same keys first, then more) lists them.  A
// reader that stops at its first match must meet the same key first either way.
TEST(PathSet, ListsKeysInOneOrderAsItGrows) {
    using Key = PathSet::Key;
    std::mt19937 rng(29);
    for (int round = 0; round < 200; ++round) {
        std::vector<Key> keys;
        // Repeats are skipped, so twelve different keys go in and the size of each set equals the
        // number of keys given to it.
        while (keys.size() < 12) {
            Key k{static_cast<ModId>(rng() % 3), static_cast<NodeId>(rng() % 500), rng() % 2};
            if (std::find(keys.begin(), keys.end(), k) == keys.end())
                keys.push_back(k);
        }
        PathSet full;
        for (const Key& k : keys)
            full.insert(k);
        const std::vector<Key> full_order = full.keys();
        ASSERT_EQ(full_order.size(), keys.size());
        for (std::size_t size = 0; size <= keys.size(); ++size) {
            PathSet part;
            for (std::size_t i = 0; i < size; ++i)
                part.insert(keys[i]);
            // The expected order is the full set's listing with the later keys struck out. If the
            // full set lists keys a, b and c as c, a, b, the set holding only a and b must list a,
            // b.
            std::vector<Key> expected;
            for (const Key& k : full_order)
                if (std::find(keys.begin(), keys.begin() + size, k) != keys.begin() + size)
                    expected.push_back(k);
            ASSERT_EQ(part.keys(), expected) << "round " << round << ", size " << size;
        }
    }
}

TEST(PathSet, ACloneAndItsSourceGrowApartAtAnySize) {
    using Key = PathSet::Key;
    // Starting sizes 0 to 9, with six keys added on each side, carry both sets through sizes up to
    // 15, so the copy is taken at many points of their growth.
    for (std::uint32_t before = 0; before < 10; ++before) {
        SCOPED_TRACE(before);
        PathSet source;
        for (std::uint32_t i = 0; i < before; ++i)
            source.insert(Key{0, i, 0});
        PathSet clone = source;
        // The module number marks where a key came from: 0 was there before the copy, 1 goes to
        // the clone only, 2 to the source only.
        for (std::uint32_t i = 0; i < 6; ++i) {
            EXPECT_TRUE(clone.insert(Key{1, i, 0}));
            EXPECT_TRUE(source.insert(Key{2, i, 0}));
        }
        for (std::uint32_t i = 0; i < before; ++i) {
            EXPECT_FALSE(clone.insert(Key{0, i, 0}));
            EXPECT_TRUE(source.contains(Key{0, i, 0}));
        }
        for (std::uint32_t i = 0; i < 6; ++i) {
            EXPECT_FALSE(source.contains(Key{1, i, 0}));
            EXPECT_FALSE(clone.contains(Key{2, i, 0}));
            EXPECT_FALSE(clone.contains(Key{1, i, 1})); // the name is part of the key
        }
        // The refused inserts of shared keys must not have raised the clone's count.
        EXPECT_EQ(source.size(), before + 6);
        EXPECT_EQ(clone.size(), before + 6);
    }
}

// Built from entries in any order, with repeats: each node must answer the context
// of its last entry, as inserting them one by one into a map would.
TEST(NodeContextMap, AgreesWithAMapFilledInOrder) {
    std::mt19937 rng(7);
    std::vector<ContextRef> contexts;
    for (int i = 0; i < 4; ++i)
        contexts.push_back(new_inference_context());
    // Size 0 covers a map built from nothing. Forty entries over 3 * 12 = 36 possible nodes must
    // contain at least one repeat.
    for (int size : {0, 1, 2, 5, 40}) {
        std::vector<NodeContextMap::Entry> entries;
        std::map<std::pair<ModId, NodeId>, std::uint64_t> model;
        for (int i = 0; i < size; ++i) {
            const GNode node{static_cast<ModId>(rng() % 3), static_cast<NodeId>(rng() % 12)};
            const ContextRef& ctx = contexts[rng() % contexts.size()];
            entries.emplace_back(node, ctx);
            // insert_or_assign lets a later entry replace an earlier one; a plain insert would
            // keep the first and model the wrong rule.
            model.insert_or_assign({node.m, node.n}, ctx.serial());
        }
        // The constructor takes the entries over, so the model has to be filled before this line.
        const NodeContextMap map(std::move(entries));
        EXPECT_EQ(map.empty(), model.empty()) << "size " << size;
        for (ModId m = 0; m < 3; ++m)
            for (NodeId n = 0; n < 12; ++n) {
                const ContextRef* got = map.find({m, n});
                auto it = model.find({m, n});
                ASSERT_EQ(got != nullptr, it != model.end()) << size << ": " << m << "," << n;
                if (got)
                    EXPECT_EQ(got->serial(), it->second) << size << ": " << m << "," << n;
            }
    }
}

// Copies share their pairs until one is changed; a change never shows in a copy.
TEST(ConstraintMap, ACopyKeepsWhatItHadWhenTheSourceChanges) {
    // Both lists are empty and so equal in content; only identity tells them apart, which is why
    // the checks use same().
    const auto a = make_rc<ConstraintList>();
    const auto b = make_rc<ConstraintList>();
    ConstraintMap first;
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(first.find(1), nullptr);
    first.set(1, a);
    ConstraintMap copy = first;
    // After the copy the source both replaces a name it had and gains a new one, since either
    // change could leak into shared pairs.
    first.set(1, b);
    first.set(2, a);
    ASSERT_NE(copy.find(1), nullptr);
    EXPECT_TRUE(copy.find(1)->same(a));
    EXPECT_EQ(copy.find(2), nullptr);
    EXPECT_TRUE(first.find(1)->same(b));
    EXPECT_TRUE(first.find(2)->same(a));
    EXPECT_FALSE(first.empty());
}

// Names set in any order, some set again: each answers its last list, and a copy
// taken on the way keeps the lists it had, whichever name changes after.
TEST(ConstraintMap, AgreesWithAMapAcrossCopies) {
    std::vector<Rc<ConstraintList>> lists;
    for (int i = 0; i < 4; ++i)
        lists.push_back(make_rc<ConstraintList>());
    // The second number is an index into lists. Name 5 goes through lists 0, 2 and 3, so the final
    // map has 5 at 3, 3 at 0, 9 at 1 and 1 at 2.
    const std::vector<std::pair<SymId, int>> sets = {{5, 0}, {3, 1}, {5, 2}, {9, 3},
                                                     {3, 0}, {1, 2}, {9, 1}, {5, 3}};
    std::vector<std::pair<ConstraintMap, std::map<SymId, int>>> copies;
    ConstraintMap map;
    std::map<SymId, int> model;
    for (const auto& [name, list] : sets) {
        // The copy is taken before the change: the first one is empty, and the state after the
        // last change is added below the loop.
        copies.emplace_back(map, model);
        map.set(name, lists[list]);
        model[name] = list;
    }
    copies.emplace_back(map, model);
    // Copies are checked only after all changes are done, so a late change that reached an early
    // copy is seen. Name 0 is never set and must be missing from each copy.
    for (const auto& [copy, expected] : copies)
        for (SymId name : {0u, 1u, 3u, 5u, 9u}) {
            const Rc<ConstraintList>* got = copy.find(name);
            auto it = expected.find(name);
            ASSERT_EQ(got != nullptr, it != expected.end()) << name;
            if (got)
                EXPECT_TRUE(got->same(lists[it->second])) << name;
            EXPECT_EQ(copy.empty(), expected.empty());
        }
}

} // namespace
} // namespace vexorin
