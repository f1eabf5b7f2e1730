#include "pyinfer/core/rc.h"

#include <string>

#include <gtest/gtest.h>

#include "pyinfer/core/cell.h"

namespace vexorin {
namespace {

struct Tracked {
    explicit Tracked(int& alive) : alive_(alive) { ++alive_; }
    ~Tracked() { --alive_; }
    int& alive_;
    Weak<Tracked> self; // a weak handle back to its own allocation
};

TEST(Rc, CloneDropAndExpiry) {
    int alive = 0;
    Weak<Tracked> weak;
    std::uint64_t serial = 0;
    {
        Rc<Tracked> a = make_rc<Tracked>(alive);
        a->self = Weak<Tracked>(a);
        serial = a.serial();
        Rc<Tracked> b = a;
        EXPECT_TRUE(a.same(b));
        EXPECT_EQ(a.strong_count(), 2u);
        EXPECT_EQ(b.serial(), serial);
        weak = Weak<Tracked>(a);
        EXPECT_EQ(a.weak_count(), 2u);
        a.reset();
        EXPECT_EQ(alive, 1);
        Rc<Tracked> c = weak.upgrade();
        ASSERT_TRUE(c);
        EXPECT_EQ(c.strong_count(), 2u);
    }
    EXPECT_EQ(alive, 0);
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(weak.upgrade());
    // The expired handle keeps its allocation's serial taken.
    EXPECT_EQ(weak.serial(), serial);
}

TEST(Rc, SerialsAreNeverReusedAfterAFree) {
    std::uint64_t first = make_rc<std::string>("x").serial();
    std::uint64_t second = make_rc<std::string>("x").serial();
    EXPECT_NE(first, 0u);
    EXPECT_GT(second, first);
    EXPECT_EQ(Rc<std::string>().serial(), 0u);
}

// A pooled value: counts itself and holds its pool like an engine's context does.
struct PooledProbe {
    PooledProbe(int& alive, Rc<BlockPool> pool) : alive_(alive), pool_(std::move(pool)) {
        ++alive_;
    }
    ~PooledProbe() { --alive_; }
    Rc<BlockPool> take_block_pool() { return std::move(pool_); }
    int& alive_;
    Rc<BlockPool> pool_;
};

TEST(BlockPool, ReusesBlocksWithFreshSerials) {
    int alive = 0;
    Rc<BlockPool> pool = make_block_pool<PooledProbe>();
    Rc<PooledProbe> a = make_rc_in<PooledProbe>(*pool, alive, pool);
    const PooledProbe* first_block = a.get();
    const std::uint64_t first_serial = a.serial();
    Rc<PooledProbe> copy = a;
    a.reset();
    EXPECT_EQ(alive, 1) << "dropped with a strong handle left";
    copy.reset();
    EXPECT_EQ(alive, 0);
    // The freed block is the one handed out next, under a new serial.
    Rc<PooledProbe> b = make_rc_in<PooledProbe>(*pool, alive, pool);
    EXPECT_EQ(b.get(), first_block);
    EXPECT_GT(b.serial(), first_serial);
    // A value made without a pool goes back to the heap.
    Rc<PooledProbe> heap = make_rc<PooledProbe>(alive, Rc<BlockPool>());
    heap.reset();
    EXPECT_EQ(alive, 1);
}

TEST(BlockPool, OutlivesItsOwnerWhileValuesRemain) {
    // The owner lets go of the pool first; the values still give their blocks back
    // into it (checked under the sanitiser builds), and the last one frees it.
    int alive = 0;
    Rc<BlockPool> pool = make_block_pool<PooledProbe>();
    Rc<PooledProbe> a = make_rc_in<PooledProbe>(*pool, alive, pool);
    Rc<PooledProbe> b = make_rc_in<PooledProbe>(*pool, alive, pool);
    EXPECT_EQ(pool.strong_count(), 3u);
    pool.reset();
    a.reset();
    b.reset();
    EXPECT_EQ(alive, 0);
}

TEST(BorrowCellDeathTest, AConflictNamesTheTable) {
    BorrowCell<int> cell("lookup_cache", 0);
    {
        auto r1 = cell.read();
        auto r2 = cell.read(); // shared readers are fine
        EXPECT_EQ(*r1 + *r2, 0);
    }
    *cell.write() = 3;
    EXPECT_EQ(*cell.read(), 3);
    EXPECT_EXIT(
        {
            auto r = cell.read();
            auto w = cell.write();
        },
        ::testing::ExitedWithCode(70), "internal error: engine table `lookup_cache`");
    EXPECT_EXIT(
        {
            auto w = cell.write();
            auto r = cell.read();
        },
        ::testing::ExitedWithCode(70), "`lookup_cache` read while it is being written");
}

} // namespace
} // namespace vexorin
