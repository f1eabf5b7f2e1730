/*
 * Shows that a walk cut short inside a method does not change the results of the next module
 * walked with the same CheckerSet. walk_second walks the second module, with or without an aborted
 * walk of the first before it, and returns its W0212 records and the number of its classes still
 * held in accessed_members. The test compares the two runs.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pycheckers/walk/walker.h"
#include "pyinfer/loading/finish.h"
#include "support/engine.h"
#include "support/walk.h"

namespace vexorin {
namespace {

// The first module's walk stops inside a method (its W0212 aborts the file); the
// second module reads `self._p` outside any method and `self._q` inside one.
constexpr std::string_view kAborted = "class A:\n"
                                      "    def m(self, other):\n"
                                      "        return other._x, self._y\n";
constexpr std::string_view kNext = "self = object()\n"
                                   "print(self._p)\n"
                                   "class B:\n"
                                   "    def m(self):\n"
                                   "        return self._q\n";

struct SecondWalk {
    std::vector<std::string> records;
    std::size_t classes_with_records = 0;
};

SecondWalk walk_second(bool abort_first) {
    SecondWalk out;
    testing::on_engine_thread([&] {
        auto graph = testing::boot_fixture_engine();
        const ModId first = testing::register_source(*graph, "first", kAborted);
        const ModId second = testing::register_source(*graph, "second", kNext);
        finish_module(*graph, first);
        finish_module(*graph, second);
        // Both walks must share this set, or nothing left over from the first could reach the
        // second.
        CheckerSet checkers;
        if (abort_first) {
            bool abort = false;
            testing::walk_every_gate(checkers, *graph, first, abort, [&](MessageRecord r) {
                if (r.msg == msg::protected_access)
                    abort = true;
            });
            // Without a real abort the comparison would prove nothing.
            EXPECT_TRUE(abort);
        }
        bool abort = false;
        testing::walk_every_gate(checkers, *graph, second, abort, [&](MessageRecord r) {
            if (r.msg == msg::protected_access)
                out.records.push_back(testing::record_text(r));
        });
        // Counts classes of the second module after its walk has ended; leftovers of the first are
        // not included.
        for (const auto& [cls, members] : checkers.classes.accessed_members)
            if (cls.m == second)
                ++out.classes_with_records;
    });
    return out;
}

TEST(ClassesWalk, AnAbortedMethodLeavesNothingForTheNextModule) {
    const SecondWalk alone = walk_second(false);
    // The read in print(self._p), outside a method, is reported with self at column 6; self._q
    // inside a method is not.
    EXPECT_EQ(alone.records, std::vector<std::string>{"W0212 2:6"});
    // A class's records leave with the class.
    EXPECT_EQ(alone.classes_with_records, 0u);
    const SecondWalk after_abort = walk_second(true);
    EXPECT_EQ(after_abort.records, alone.records);
    EXPECT_EQ(after_abort.classes_with_records, alone.classes_with_records);
}

} // namespace
} // namespace vexorin
