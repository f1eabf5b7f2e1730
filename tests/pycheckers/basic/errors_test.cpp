/*
 * Checks what the walk reports for short Python snippets with misplaced statements, starred
 * targets, nonlocal declarations, jumps inside finally and doubled operators. walk_records
 * registers a snippet as module m on an engine thread, finishes it, walks it and turns the wanted
 * records into text. One test sets that text against the error a real Python compile() raises for
 * the same snippet, another against fixed lists. The last test needs no engine: it parses a target
 * and calls has_multiple_starred on the tree.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "pyast/build.h"
#include "pycheckers/basic/errors.h"
#include "pycheckers/walk/walker.h"
#include "pyinfer/loading/finish.h"
#include "support/engine.h"
#include "support/python.h"
#include "support/walk.h"

namespace vexorin {
namespace {

// "msgid line:column" of every record a walk with every gate open gives, in order,
// for the listed ids only.
std::vector<std::string> walk_records(const std::string& code,
                                      const std::vector<std::string_view>& ids) {
    std::vector<std::string> records;
    testing::on_engine_thread([&] {
        std::unique_ptr<ModuleGraph> graph = testing::boot_fixture_engine();
        const ModId m = testing::register_source(*graph, "m", code);
        finish_module(*graph, m); // as every module of a run is
        CheckerSet checkers;
        bool abort = false;
        testing::walk_every_gate(checkers, *graph, m, abort, [&](MessageRecord r) {
            if (std::find(ids.begin(), ids.end(), message_def(r.msg).msgid) != ids.end())
                records.push_back(testing::record_text(r));
        });
    });
    return records;
}

// Two digits for each byte, high half first, so a newline (10) becomes 0a. A snippet with newlines
// can then travel as one plain command-line argument, which the script turns back with
// bytes.fromhex.
std::string hex_of(std::string_view text) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // unsigned matters: where char is signed, a byte above 127 would be negative and its shifted
    // value a negative index into digits.
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The statement errors that CPython's compiler raises and the checks report: each
// snippet's first error, as "msgid line:column", or "" when compile() accepts it or
// raises something no check reports.
TEST(StatementErrors, ReportedWhereCPythonCompileRaises) {
    VEXORIN_REQUIRE_PYTHON();
    struct Case {
        const char* code;
        const char* reason = nullptr; // why the checks deliberately differ
        // With a reason, this is the walk's whole expected answer, and empty means no record.
        // Without one, a filled list is for a snippet where the walk goes on after the first
        // error: nonlocal a, b gives E0117 twice while compile() stops at one.
        std::vector<std::string> ours = {};
    };
    const std::vector<Case> cases = {
        {"return 1\n"},
        {"class A:\n    return 1\n"},
        {"def f():\n    class A:\n        return 1\n"},
        {"f = lambda: (yield)\n"},
        {"def g():\n    return [(yield) for x in y]\n"},
        {"yield 1\n"},
        {"class A:\n    x = yield\n"},
        {"class A:\n    x = yield from y\n"},
        {"break\n"},
        {"while 1:\n    def f():\n        continue\n"},
        {"for x in y:\n    pass\nelse:\n    break\n"},
        {"for x in y:\n    pass\nelse:\n    if 1:\n        break\n",
         "a break nested below a loop's else counts as inside the loop"},
        {"while 1:\n    try:\n        pass\n    finally:\n        break\n"},
        {"try:\n    pass\nfinally:\n    continue\n"},
        {"*a, *b = c\n"},
        {"a, *b, *c = d\n"},
        {"(a, (*b, *c)), *d = e\n",
         "the assignment is reported, not the nested tuple",
         {"E0112 1:0"}},
        {"(*a, (x, y)), *b = c\n"},
        {"[*a, *b] = c\n", "a list target is not examined"},
        {"x = *a, *b = c\n", "only the first target is examined"},
        {"*a = b\n"},
        {"a = *b\n"},
        {"a = [*b]\n"},
        {"a = (*b,)\n"},
        {"print(*a)\n"},
        {"nonlocal x\n"},
        {"def f():\n    nonlocal x\n"},
        {"def f():\n    x = 1\n    def g():\n        nonlocal x\n"},
        {"def f():\n    def g():\n        nonlocal x\n    x = 1\n"},
        {"def f():\n    x = 1\n    class C:\n        def g(self):\n            nonlocal x\n"},
        {"def f():\n    from m import x\n    def g():\n        nonlocal x\n"},
        {"def f():\n    from m import y as x\n    class C:\n        def g(self):\n"
         "            nonlocal x\n"},
        {"class C:\n    x = 1\n    def f(self):\n        nonlocal x\n",
         "a class's own names count as a binding"},
        {"def f():\n    nonlocal a, b\n    a = 1\n", nullptr, {"E0117 2:4", "E0117 2:4"}},
    };
    // The script prints one line for each argument, blank where compile() accepts the code or its
    // message has no id here, so output line n belongs to case n. Python's offset starts at 1 and
    // the records' columns at 0, hence the minus 1: offset 5 prints column 4. The missing-binding
    // message contains the variable's name, so it is matched by its beginning.
    std::ostringstream script;
    script << "import sys\n"
              "ids = {\"'return' outside function\": 'E0104', \"'yield' outside function\": "
              "'E0105', \"'break' outside loop\": 'E0103', \"'continue' not properly in loop\": "
              "'E0103', 'multiple starred expressions in assignment': 'E0112', 'starred "
              "assignment target must be in a list or tuple': 'E0113', \"can't use starred "
              "expression here\": 'E0114', 'nonlocal declaration not allowed at module level': "
              "'E0117'}\n"
              "for h in sys.argv[1:]:\n"
              "    try:\n"
              "        compile(bytes.fromhex(h).decode(), 'f', 'exec')\n"
              "        print('')\n"
              "    except SyntaxError as e:\n"
              "        i = 'E0117' if e.msg.startswith('no binding for nonlocal') else "
              "ids.get(e.msg)\n"
              "        print(f'{i} {e.lineno}:{e.offset - 1}' if i else '')\n";
    std::vector<std::string> args;
    for (const Case& c : cases)
        args.push_back(hex_of(c.code));
    testing::RunResult r = testing::run_python(script.str(), args);
    // Stops on a failed script, as missing lines would read as blank below and pass for accepted
    // code.
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::istringstream lines(r.out);
    // These must stay the ids the script can print; one left out here would be filtered from the
    // walk's side alone.
    const std::vector<std::string_view> ids = {"E0103", "E0104", "E0105", "E0112",
                                               "E0113", "E0114", "E0117"};
    for (const Case& c : cases) {
        std::string cpython;
        std::getline(lines, cpython);
        std::vector<std::string> got = walk_records(c.code, ids);
        if (c.reason) {
            // A row with a reason must still differ from CPython, so once the two agree the row
            // fails and its reason has to go.
            EXPECT_NE(got, cpython.empty() ? std::vector<std::string>{}
                                           : std::vector<std::string>{cpython})
                << c.code << "(" << c.reason << ")";
            EXPECT_EQ(got, c.ours) << c.code;
        } else if (!c.ours.empty()) {
            EXPECT_EQ(got.front(), cpython) << c.code;
            EXPECT_EQ(got, c.ours) << c.code;
        } else {
            EXPECT_EQ(got, cpython.empty() ? std::vector<std::string>{}
                                           : std::vector<std::string>{cpython})
                << c.code;
        }
    }
}

TEST(StatementErrors, FinallyAndOperatorWarnings) {
    struct Case {
        const char* code;
        std::vector<std::string> want;
    };
    const std::vector<std::string_view> ids = {"E0103", "E0107", "W0134", "W0136", "W0137"};
    // A break below an if inside finally gives nothing, while one directly in finally gives W0137.
    // A return under two nested finally blocks is reported once for each, at the same place, and
    // one in a def inside finally still counts. Of the operator lines, just --x and ++x are
    // reported; - -x, with a space, is not.
    const Case cases[] = {
        {"while 1:\n    try:\n        pass\n    finally:\n        continue\n", {"W0136 5:8"}},
        {"try:\n    pass\nfinally:\n    continue\n", {"W0136 4:4", "E0103 4:4"}},
        {"for x in y:\n    try:\n        pass\n    finally:\n        if x:\n            break\n",
         {}},
        {"for x in y:\n    try:\n        pass\n    finally:\n        break\n", {"W0137 5:8"}},
        {"z = --x\nz = ++x\nz = -+x\nz = - -x\nz = not not x\nz = ~~x\n",
         {"E0107 1:4", "E0107 2:4"}},
        {"def f():\n    try:\n        pass\n    finally:\n        try:\n            pass\n"
         "        finally:\n            return 1\n",
         {"W0134 8:12", "W0134 8:12"}},
        {"def f():\n    try:\n        pass\n    finally:\n        def g():\n            return 1\n",
         {"W0134 6:12"}},
        {"def f():\n    try:\n        return 1\n    except E:\n        return 2\n", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(walk_records(c.code, ids), c.want) << c.code;
}

TEST(StatementErrors, HasMultipleStarred) {
    struct Case {
        const char* target;
        bool want;
    };
    // Two stars on one level are enough, even in a nested tuple such as (*b, *c); in (*a, (x, y)),
    // *b no level has more than one. The list target is true here although the walk leaves it
    // unreported, so that restriction is not in the helper.
    const Case cases[] = {
        {"*a, *b", true},
        {"*a, b", false},
        {"(a, (*b, *c)), *d", true},
        {"(*a, (x, y)), *b", false},
        {"[*a, *b]", true},
        {"a", false},
    };
    for (const Case& c : cases) {
        BuildOutcome out =
            parse_and_build(std::string(c.target) + " = z\n", ModuleFacts{"m", "m.py", false});
        ASSERT_TRUE(out.tree) << c.target;
        NodeId assign = out.tree->node(0).as<nodes::Module>().body[0];
        NodeId target = out.tree->node(assign).as<nodes::Assign>().targets[0];
        EXPECT_EQ(has_multiple_starred(*out.tree, target), c.want) << c.target;
    }
}

} // namespace
} // namespace vexorin
