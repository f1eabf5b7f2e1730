// The checker entry the driver calls: the end-of-run messages and their gates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pyast/build.h"
#include "pycheckers/messages/msgstore.h"
#include "pycheckers/walk/entry.h"

namespace vexorin {
namespace {

// The worker's end-of-run messages come in report order: duplicate code (made as the
// report prints it), then the import cycles, each behind its gate and its run state.
TEST(CheckerEntry, EndOfRunMessagesInReportOrder) {
    const std::string source = "def f(a):\n    x = a + 1\n    y = x * 2\n    z = y - 3\n"
                               "    w = z / 4\n    v = w % 5\n    return v\n";
    BuildOutcome built = parse_and_build(source, ModuleFacts{"a", "a.py", false});
    ASSERT_TRUE(built.tree) << built.error_message;
    const Tree& tree = *built.tree;
    const FileMessageState file(tree);

    CheckerGates all_open;
    all_open.open.fill(1);
    const RunStates states;
    // The end-of-run messages take the checkers' lines: each case has checkers of its own.
    auto ids = [&](const CheckerGates& gates, const RunStates& run) {
        CheckerSet checkers;
        for (const char* name : {"a", "b"})
            collect_file_lines(checkers, all_open, name, source, tree, states, file);
        checkers.imports.graph.edges["a"] = {"b"};
        checkers.imports.graph.edges["b"] = {"a"};
        EndOfRunMessages messages = end_of_run_messages(checkers, gates, run);
        std::vector<RawMessage> all;
        if (messages.late)
            messages.late->each([&](const RawMessage& m) { all.push_back(m); });
        all.insert(all.end(), messages.held.begin(), messages.held.end());
        std::vector<std::string> out;
        for (const RawMessage& m : all) {
            out.push_back(std::string(message_def(m.msg).msgid));
            EXPECT_EQ(m.line, 1u);
        }
        return out;
    };
    auto closed = [&](Gate gate) {
        CheckerGates g = all_open;
        g.open[static_cast<std::size_t>(gate)] = 0;
        return g;
    };
    auto disabled = [](MsgIndex msg) {
        RunStates s;
        s.set(msg, false);
        return s;
    };
    struct Case {
        const char* what;
        CheckerGates gates;
        RunStates run;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"both", all_open, states, {"R0801", "R0401"}},
        {"duplicate code gate closed", closed(Gate::DuplicateCode), states, {"R0401"}},
        {"errors only", closed(Gate::NotErrorsOnly), states, {"R0801"}},
        {"duplicate code disabled", all_open, disabled(msg::duplicate_code), {"R0401"}},
        {"cyclic imports disabled", all_open, disabled(msg::cyclic_import), {"R0801"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(c.gates, c.run), c.expected) << c.what;
}

} // namespace
} // namespace vexorin
