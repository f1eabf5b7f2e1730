#include "platform/small_vec.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vexorin {
namespace {

// Appends `n` strings to the vector under test and to its model alike, each long
// enough that a bitwise move of a string would be caught.
void fill(std::size_t n, SmallVec<std::string, 4>& v, std::vector<std::string>& model) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::string s = "element number " + std::to_string(i) + " of the list";
        v.push_back(s);
        model.push_back(s);
    }
}

TEST(SmallVec, KeepsElementsInOrderAcrossGrowth) {
    // Lengths below, at and past the inline room, and several growths past it.
    for (std::size_t n : {0u, 1u, 3u, 4u, 5u, 9u, 40u}) {
        SCOPED_TRACE("length " + std::to_string(n));
        SmallVec<std::string, 4> v;
        std::vector<std::string> model;
        fill(n, v, model);
        ASSERT_EQ(v.size(), model.size());
        EXPECT_EQ(std::vector<std::string>(v.begin(), v.end()), model);
        if (n > 0) {
            EXPECT_EQ(v.back(), model.back());
            v.pop_back();
            model.pop_back();
            EXPECT_EQ(std::vector<std::string>(v.begin(), v.end()), model);
        }
    }
}

TEST(SmallVec, DestroysEveryElementOnce) {
    // A shared pointer's count shows a lost or doubled destruction.
    for (std::size_t n : {2u, 4u, 13u}) {
        SCOPED_TRACE("length " + std::to_string(n));
        auto probe = std::make_shared<int>(0);
        {
            SmallVec<std::shared_ptr<int>, 4> v;
            for (std::size_t i = 0; i < n; ++i)
                v.push_back(probe);
            EXPECT_EQ(probe.use_count(), static_cast<long>(n) + 1);
            v.pop_back();
            EXPECT_EQ(probe.use_count(), static_cast<long>(n));
            v.clear();
            EXPECT_EQ(probe.use_count(), 1);
            v.push_back(probe);
        }
        EXPECT_EQ(probe.use_count(), 1);
    }
}

TEST(SmallVec, EraseKeepsTheOthersInOrder) {
    // Inline and on the heap; the first, a middle and the last element.
    for (std::size_t n : {1u, 3u, 4u, 7u}) {
        for (std::size_t at : {std::size_t{0}, n / 2, n - 1}) {
            SCOPED_TRACE("length " + std::to_string(n) + ", at " + std::to_string(at));
            SmallVec<std::string, 4> v;
            std::vector<std::string> model;
            fill(n, v, model);
            v.erase(v.begin() + at);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
            EXPECT_EQ(std::vector<std::string>(v.begin(), v.end()), model);
        }
    }
}

TEST(SmallVec, MoveTakesEveryElementAndLeavesTheSourceEmpty) {
    // Inline (below and at the room) and on the heap: each element is owned once.
    for (std::size_t n : {0u, 1u, 4u, 5u, 13u}) {
        SCOPED_TRACE("length " + std::to_string(n));
        auto probe = std::make_shared<int>(0);
        SmallVec<std::shared_ptr<int>, 4> from;
        for (std::size_t i = 0; i < n; ++i)
            from.push_back(probe);
        {
            SmallVec<std::shared_ptr<int>, 4> to(std::move(from));
            EXPECT_EQ(to.size(), n);
            EXPECT_TRUE(from.empty());
            EXPECT_EQ(probe.use_count(), static_cast<long>(n) + 1);
            for (const auto& p : to)
                EXPECT_EQ(p, probe);
            // The source is usable again, past its inline room too.
            for (int i = 0; i < 6; ++i)
                from.push_back(probe);
            EXPECT_EQ(probe.use_count(), static_cast<long>(n) + 7);
        }
        from.clear();
        EXPECT_EQ(probe.use_count(), 1);
    }
}

// A move assignment drops what the target held and takes the source's elements, in
// every pairing of inline and heap storage.
TEST(SmallVec, MoveAssignmentReplacesTheHeldElements) {
    for (std::size_t held : {0u, 2u, 9u}) {
        for (std::size_t given : {0u, 3u, 11u}) {
            SCOPED_TRACE(std::to_string(held) + " held, " + std::to_string(given) + " given");
            auto old_probe = std::make_shared<int>(0);
            auto new_probe = std::make_shared<int>(1);
            SmallVec<std::shared_ptr<int>, 4> to, from;
            for (std::size_t i = 0; i < held; ++i)
                to.push_back(old_probe);
            for (std::size_t i = 0; i < given; ++i)
                from.push_back(new_probe);
            to = std::move(from);
            EXPECT_EQ(old_probe.use_count(), 1);
            EXPECT_EQ(new_probe.use_count(), static_cast<long>(given) + 1);
            EXPECT_EQ(to.size(), given);
            EXPECT_TRUE(from.empty());
            for (int i = 0; i < 6; ++i)
                to.push_back(new_probe);
            EXPECT_EQ(to.size(), given + 6);
        }
    }
    SmallVec<std::string, 2> listed{"a", "b", "c"};
    listed = {"d"};
    EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.end()),
              std::vector<std::string>{"d"});
}

} // namespace
} // namespace vexorin
