// The arena a builder draws a tree's lists and boxed records from: whatever leaves the tree
// by a copy must outlive it, and an edit must not free a block the arena owns.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pyast/build.h"
#include "pyast/tree.h"
#include "pyast/treedump.h"

namespace vexorin {
namespace {

// Lists, boxed records and scopes of most kinds, nested.
constexpr const char* kSources[] = {
    "import os.path as p\nfrom . import (a, b)\n",
    "def f(a, /, b=1, *c, d, e=2, **g) -> int:\n    \"doc\"\n    return [a, b, *c]\n",
    "@dec\nclass C(B, metaclass=M, k=1):\n    x: int = 1\n    def m(self): self.y = x\n",
    "try:\n    pass\nexcept (E, F) as e:\n    raise\nelse:\n    x = {1: 2, **d}\nfinally:\n    del "
    "x\n",
    "match v:\n    case [1, *r] | {'k': q, **s}:\n        pass\n    case P(a, b=c) if a < b < c:\n "
    "       pass\n",
    "with a as (b, c), d:\n    y = [i for i in b if i if not i]\n    z = lambda q=1: "
    "f'{q!r:>{w}}'\n",
    "type T[X: int, *Y, **Z] = list[X]\nasync def g[W]():\n    async for i in w: await i\n",
};

// Moves the tree out of the outcome, since a copy would no longer be pooled and the check on the
// module body below would fail. A failed build is recorded and gives an empty Tree.
Tree built(const char* source) {
    BuildOutcome out = parse_and_build(source, {"mod", "m.py", false});
    EXPECT_TRUE(out.tree) << source << out.error_message;
    return out.tree ? std::move(*out.tree) : Tree{};
}
std::string dump(const Tree& tree) {
    std::string out;
    dump_tree(tree, 0, 0, out);
    return out;
}

TEST(TreeArena, CopiesOutliveTheTreeAndMovesKeepIt) {
    for (const char* source : kSources) {
        SCOPED_TRACE(source);
        std::optional<Tree> original = built(source);
        const std::string expected = dump(*original);
        // The lists have to start out in the arena, or outliving it would prove nothing.
        ASSERT_TRUE(original->nodes[0].as<nodes::Module>().body.pooled());

        Tree copy = *original;
        Node lone = original->nodes[1];
        // The original goes away before the copies are read, so both the whole table and the
        // single node must stand on storage of their own from here on.
        original.reset();
        EXPECT_EQ(dump(copy), expected);
        EXPECT_FALSE(copy.nodes[0].as<nodes::Module>().body.pooled());

        // A table moved onto one that holds pooled records of its own.
        Tree moved = built(source);
        // The target already holds a pooled tree, so the assignment has to let go of those records
        // and take over the new ones together with their arena.
        moved = built(source);
        auto shared = std::make_shared<const Tree>(std::move(moved));
        EXPECT_EQ(dump(*shared), expected);
        EXPECT_EQ(lone.kind, copy.nodes[1].kind);
    }
}

// Applies the same edit to a pooled IdList and to a plain vector with the same ids; the vector
// says what the list must hold. The list must have left the arena after any of these edits, even
// those that shrink it.
TEST(TreeArena, EditsOfAPooledListLeaveTheArenaBlock) {
    using Edit = void (*)(IdList&, std::vector<NodeId>&);
    const struct {
        const char* name;
        Edit edit;
    } cases[] = {
        {"push", [](IdList& l, std::vector<NodeId>& v) { l.push_back(9), v.push_back(9); }},
        {"insert",
         [](IdList& l, std::vector<NodeId>& v) {
             l.insert(l.begin() + 1, 8), v.insert(v.begin() + 1, 8);
         }},
        {"erase one",
         [](IdList& l, std::vector<NodeId>& v) { l.erase(l.begin()), v.erase(v.begin()); }},
        {"erase all",
         [](IdList& l, std::vector<NodeId>& v) { l.erase(l.begin(), l.end()), v.clear(); }},
        {"clear", [](IdList& l, std::vector<NodeId>& v) { l.clear(), v.clear(); }},
        {"assign", [](IdList& l, std::vector<NodeId>& v) { l.assign(2, 5), v.assign(2, 5); }},
        {"copy over", [](IdList& l, std::vector<NodeId>& v) { l = IdList{4}, v = {4}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<NodeId> ref{1, 2, 3};
        std::optional<IdList> kept;
        {
            // The arena dies at the end of this block while kept lives on, so the last comparison
            // reads the ids after the arena's memory is gone.
            TreeArena arena;
            IdList list = IdList::in_arena(ref, arena);
            ASSERT_TRUE(list.pooled());
            c.edit(list, ref);
            EXPECT_EQ(std::vector<NodeId>(list), ref);
            EXPECT_FALSE(list.pooled());
            kept = std::move(list);
        }
        EXPECT_EQ(std::vector<NodeId>(*kept), ref);
    }
}

TEST(TreeArena, ScopeMapsInAnArenaKeepTheHeapOrder) {
    TreeArena arena;
    ScopeMaps pooled(0, std::hash<NodeId>(), std::equal_to<NodeId>(),
                     ScopeMaps::allocator_type(ScratchAllocator<int>(&arena)));
    ScopeMaps heap;
    // Both maps get identical insertions in the same order, which leaves the allocator as the
    // difference under test. For i = 10 the scope is 3 and the key 370 % 101 = 67. A scope and key
    // pair would repeat after 707 steps, so with 300 each list holds one id.
    for (ScopeMaps* maps : {&pooled, &heap})
        for (NodeId i = 0; i < 300; ++i)
            (*maps)[i % 7][(i * 37) % 101].push_back(i);
    // Shows that the pooled maps really drew on the arena; otherwise two heap maps would be
    // compared.
    EXPECT_GT(arena.held_bytes(), 0u);
    for (NodeId scope = 0; scope < 7; ++scope) {
        const ScopeMap& a = pooled.at(scope);
        const ScopeMap& b = heap.at(scope);
        ASSERT_EQ(a.size(), b.size());
        // The loop tests just ia; the size check above keeps ib from running past its end.
        for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
            EXPECT_EQ(ia->first, ib->first);
            EXPECT_EQ(std::vector<NodeId>(ia->second.begin(), ia->second.end()),
                      std::vector<NodeId>(ib->second.begin(), ib->second.end()));
        }
    }
}

} // namespace
} // namespace vexorin
