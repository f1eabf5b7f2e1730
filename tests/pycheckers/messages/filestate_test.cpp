#include <gtest/gtest.h>

#include "pyast/build.h"
#include "pyast/children.h"
#include "pycheckers/messages/filestate.h"
#include "pycheckers/messages/msgstore.h"

namespace vexorin {
namespace {

// The source must parse, because the tree is moved out of the result and handed to the caller.
Tree build(const std::string& source) {
    BuildOutcome out = parse_and_build(source, ModuleFacts{"m", "m.py", false});
    EXPECT_TRUE(out.tree) << out.error_message;
    return std::move(*out.tree);
}

struct Setting {
    const char* msgid;
    std::uint32_t line;
    bool enabled;
    bool line_scoped;
};

// Lines 1..n as '.' (no pragma value), '+' (enabled) or '-' (disabled).
std::string line_map(const FileMessageState& file, MsgIndex i, std::uint32_t n) {
    std::string out;
    for (std::uint32_t k = 1; k <= n; ++k) {
        // Three outcomes are kept apart: no value for the line, enabled and disabled. A line
        // without a value is not the same as an enabled one.
        auto v = file.line_state(i, k);
        out += !v ? '.' : *v ? '+' : '-';
    }
    return out;
}

TEST(FileState, RangeRules) {
    const std::string fn8 = "import os\n\n\n\n\n\n\ndef f():\n    x = 1\n    # p\n    y = 2\n"
                            "    return y\n";
    struct Case {
        const char* what;
        std::string source;
        std::vector<Setting> settings;
        std::string expected; // of the last setting's message
    };
    const Case cases[] = {
        {"function, after the first body statement",
         fn8,
         {{"C0103", 10, false, false}},
         ".......++---"},
        {"function, before the first body statement",
         "def f():\n    # p\n    x = 1\n    return x\n",
         {{"C0103", 2, false, false}},
         "----"},
        {"line-scoped message in a function", fn8, {{"C0301", 10, false, false}}, ".........---"},
        {"disable-next", fn8, {{"C0103", 8, false, true}}, ".......-...."},
        {"protected zone keeps an earlier value",
         fn8,
         {{"C0103", 9, false, true}, {"C0103", 10, false, false}},
         ".......+----"},
        {"class body",
         "class A:\n    x = 1\n    # p\n    y = 2\n",
         {{"C0103", 3, false, false}},
         "++--"},
        {"module, then enable in the same block",
         "import os\n# p\nx = 1\n# p\ny = 2\n",
         {{"C0103", 2, false, false}, {"C0103", 4, true, false}},
         "+--++"},
        {"same line as a simple statement",
         "import os\nx = f()\ny = 1\n",
         {{"C0103", 2, false, false}},
         ".-."},
        {"if body",
         "if a:\n    x = 1\n    # p\n    y = 2\nelse:\n    z = 3\nw = 4\n",
         {{"C0103", 3, false, false}},
         "..--..."},
        {"if, on the else line",
         "if a:\n    x = 1\n    # p\n    y = 2\nelse:\n    z = 3\nw = 4\n",
         {{"C0103", 5, false, false}},
         "....-.."},
        {"if body, after a nested block",
         "if a:\n    x = 1\n    if b:\n        y = 2\n    # p\n    z = 3\n",
         {{"C0103", 5, false, false}},
         "....--"},
        {"while with else",
         "while a:\n    x = 1\n    # p\n    y = 2\nelse:\n    z = 3\n",
         {{"C0103", 3, false, false}},
         "..---."},
        {"while without else",
         "while a:\n    x = 1\n    # p\n    y = 2\n",
         {{"C0103", 3, false, false}},
         "..--"},
        {"try body",
         "try:\n    x = 1\n    # p\n    y = 2\nexcept ValueError:\n    z = 3\n",
         {{"C0103", 3, false, false}},
         "..--.."},
        {"try, between body and handler",
         "try:\n    x = 1\n# p\nexcept ValueError:\n    z = 3\n",
         {{"C0103", 3, false, false}},
         "..---"},
        {"try, on the finally line",
         "try:\n    x = 1\nexcept ValueError:\n    z = 3\nfinally:\n    w = 4\n",
         {{"C0103", 5, false, false}},
         "....-."},
        {"after the last statement", "x = 1\n# p\n", {{"C0103", 2, false, false}}, ".."},
    };
    for (const Case& c : cases) {
        Tree tree = build(c.source);
        FileMessageState file(tree);
        for (const Setting& s : c.settings)
            apply_pragma_state(file, msgid_index_or_die(s.msgid), s.line, s.enabled, s.line_scoped);
        MsgIndex last = msgid_index_or_die(c.settings.back().msgid);
        // Each source ends in a newline, so this counts its lines, including a trailing comment
        // line that lies after the last statement.
        std::uint32_t lines = std::count(c.source.begin(), c.source.end(), '\n');
        EXPECT_EQ(line_map(file, last, lines), c.expected) << c.what;
    }
}

TEST(FileState, RawStatesAndOrigins) {
    Tree tree = build("def f():\n    x = 1\n    # p\n    y = 2\n");
    FileMessageState file(tree);
    MsgIndex i = msgid_index_or_die("C0103");
    apply_pragma_state(file, i, 3, false, false);
    apply_pragma_state(file, i, 2, false, true); // disable-next on line 1
    apply_pragma_state(file, i, 3, true, false);
    using Raw = std::vector<std::pair<std::uint32_t, bool>>;
    EXPECT_EQ(file.raw_states.at(i), (Raw{{3, true}, {2, false}}));
    EXPECT_EQ(file.suppression_origin(i, 2), 2u);
    EXPECT_EQ(file.suppression_origin(i, 3), std::nullopt); // enabled again
    EXPECT_EQ(file.line_state(i, 4), true);
}

TEST(FileState, Query) {
    Tree tree = build("x = 1\n# p\n\n");
    FileMessageState file(tree);
    ASSERT_EQ(file.max_line, 1u);
    MsgIndex c0103 = msgid_index_or_die("C0103"), w0611 = msgid_index_or_die("W0611");
    apply_pragma_state(file, c0103, 2, false, false);
    RunStates none, on, off;
    on.set(c0103, true);
    off.set(w0611, false);
    struct Case {
        const RunStates& states;
        MsgIndex msg;
        std::uint32_t line;
        bool expected;
    };
    const Case cases[] = {
        {none, c0103, 1, true},  // within the module, no value
        {none, c0103, 3, false}, // after the module: the last raw setting at or before
        {none, c0103, 2, false}, {on, c0103, 3, true}, // the run's state wins over the raw fallback
        {none, w0611, 3, true},                        // absent everywhere
        {off, w0611, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_message_enabled_at(c.states, file, c.msg, c.line), c.expected)
            << message_def(c.msg).msgid << " line " << c.line;
    // A pragma value on a line overrides the run's state.
    Tree t2 = build("import os\n# p\nx = 1\n");
    FileMessageState f2(t2);
    RunStates disabled;
    disabled.set(c0103, false);
    apply_pragma_state(f2, c0103, 2, true, false);
    EXPECT_TRUE(is_message_enabled_at(disabled, f2, c0103, 3));
}

TEST(FileState, PostOrder) {
    Tree tree = build("def f(a):\n    return a\nx = 1\n");
    std::vector<NodeId> order = post_order(tree);
    ASSERT_EQ(order.size(), tree.nodes.size());
    // Node 0 is the module, the root, so it must come last.
    EXPECT_EQ(order.back(), 0u);
    std::vector<bool> seen(tree.nodes.size());
    for (NodeId id : order) {
        std::vector<NodeId> kids;
        node_children(tree, id, kids);
        // Children must already have been visited when their parent's turn comes.
        for (NodeId k : kids)
            EXPECT_TRUE(seen[k]) << "child " << k << " after parent " << id;
        seen[id] = true;
    }
}

} // namespace
} // namespace vexorin
