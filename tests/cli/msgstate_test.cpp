/*
 * Checks how message options become the state of a run. build_command_line_state() turns the
 * configured and command-line enables, the disables and the --fail-on values into on/off states, a
 * set of messages to fail on, and messages about values it could not use. The last test hands such
 * messages to print_command_line_messages() with a TextReporter and compares the printed text and
 * the exit bits.
 */
#include <gtest/gtest.h>

#include "capture.h"
#include "cli/msgstate.h"
#include "cli/report.h"
#include "pycheckers/messages/msgstore.h"

namespace vexorin {
namespace {

using testing::Captured;

bool enabled(const RunStates& s, std::string_view id) {
    return lookup_message_id(s, msgid_index_or_die(id));
}

TEST(CommandLineState, DefaultsAndErrorsOnly) {
    CommandLineState plain = build_command_line_state({});
    EXPECT_EQ(plain.run_states.size(), 12u);
    for (MsgIndex i : flagged_messages([](MessageFlags f) { return f.default_off; }))
        EXPECT_FALSE(plain.run_states.is_enabled(i)) << message_def(i).msgid;
    EXPECT_TRUE(enabled(plain.run_states, "W0611"));
    EXPECT_TRUE(plain.messages.empty());

    MessageOptions eo;
    eo.errors_only = true;
    CommandLineState errors = build_command_line_state(eo);
    // The expected size moves with kMessageCount, so a new message that errors-only mode leaves
    // out of the states needs the 130 adjusted.
    EXPECT_EQ(errors.run_states.size(), kMessageCount - 130);
    // Not every E message survives this mode: E0401 and E1101 end up off, while E0602 and the
    // fatal F0001 stay on.
    EXPECT_FALSE(enabled(errors.run_states, "E0401"));
    EXPECT_FALSE(enabled(errors.run_states, "E1101"));
    EXPECT_FALSE(enabled(errors.run_states, "C0114"));
    EXPECT_TRUE(enabled(errors.run_states, "F0001"));
    EXPECT_TRUE(enabled(errors.run_states, "E0602"));
}

TEST(CommandLineState, OrderOfEnablesAndDisables) {
    struct Case {
        std::vector<std::string> config_enable, disable, cli_enable, fail_on;
        std::string_view id;
        bool expected;
    };
    // Each row fills the lists in the order configured enables, disables, command-line enables,
    // --fail-on values, then names the one message looked up.
    const Case cases[] = {
        // A configuration enable loses to any disable ...
        {{"W0611"}, {"all"}, {}, {}, "W0611", false},
        // ... a command-line enable wins over every disable.
        {{}, {"all"}, {"W0611"}, {}, "W0611", true},
        {{}, {"unused-import"}, {}, {}, "W0611", false},
        {{}, {"W"}, {}, {}, "W0612", false},
        // "all" never disables the run's own messages.
        {{}, {"all"}, {}, {}, "F0002", true},
        {{}, {"all"}, {}, {}, "W0012", true},
        // Default-disabled messages come back when enabled.
        {{}, {}, {"I0011"}, {}, "I0011", true},
        // --fail-on with a message enables it even after a disable ...
        {{}, {"C0114"}, {}, {"C0114"}, "C0114", true},
        // ... a category letter does not ...
        {{}, {"C0114"}, {}, {"C"}, "C0114", false},
        // ... and a lower-case letter is no category there: it expands like any value.
        {{}, {"C0114"}, {}, {"c"}, "C0114", true},
    };
    for (const Case& c : cases) {
        // Fresh options for each row keep the values of one case from leaking into the next.
        MessageOptions o;
        o.config_enable = c.config_enable;
        o.disable = c.disable;
        o.cli_enable = c.cli_enable;
        o.fail_on = c.fail_on;
        CommandLineState s = build_command_line_state(o);
        EXPECT_EQ(enabled(s.run_states, c.id), c.expected) << c.id;
    }
}

TEST(CommandLineState, FailOnMessages) {
    MessageOptions o;
    o.fail_on = {"C", "W0611", "nonsense"};
    CommandLineState s = build_command_line_state(o);
    // 51 is the 50 messages of category C plus W0611; nonsense adds nothing.
    EXPECT_EQ(s.fail_on.count(), 51u);
    EXPECT_TRUE(s.fail_on[msg::unused_import]);
    EXPECT_TRUE(s.fail_on[msg::missing_module_docstring]);
    EXPECT_FALSE(s.fail_on[msg::unused_variable]);
    // A category letter names its messages without enabling them; a name enables its own.
    EXPECT_FALSE(s.run_states.holds(msg::missing_module_docstring));
    EXPECT_TRUE(s.run_states.holds(msg::unused_import));
    EXPECT_TRUE(s.messages.empty()); // bad --fail-on values are ignored quietly
}

TEST(CommandLineState, MessagesAboutBadValues) {
    MessageOptions o;
    o.config_enable = {"nope"};
    o.disable = {"foo", "W1601"};
    o.cli_enable = {"no-self-use"};
    CommandLineState s = build_command_line_state(o);
    // Four bad values give four messages, in the order configured enables, disables, command-line
    // enables, and by position within a list. The indexes below depend on that order.
    ASSERT_EQ(s.messages.size(), 4u);
    EXPECT_EQ(s.messages[0].msg, msg::unknown_option_value);
    EXPECT_EQ(
        s.messages[0].text,
        "Unknown option value for '--enable', expected a valid tevlor message and got 'nope'");
    EXPECT_EQ(
        s.messages[1].text,
        "Unknown option value for '--disable', expected a valid tevlor message and got 'foo'");
    EXPECT_EQ(s.messages[2].msg, msg::useless_option_value);
    // The reference is taken from row 0 of the table, so this text matches only while that row
    // carries the reference for W1601.
    EXPECT_EQ(s.messages[2].text, "Useless option value for '--disable', 'W1601' was removed from "
                                  "tevlor, see " +
                                      std::string(REMOVED_MESSAGE_TABLE[0].reference) + ".");
    // rfind() with position 0 can match only at the start, which makes this a prefix test; the
    // reference after "see" is left open.
    EXPECT_EQ(s.messages[3].text.rfind("Useless option value for '--enable', 'no-self-use' was "
                                       "moved to an optional extension, see ",
                                       0),
              0u);
}

TEST(CommandLineMessages, PrintedUnlessNamedByADisableValue) {
    const std::string w0012_line = "Command line:1:0: W0012: Unknown option value for '--disable', "
                                   "expected a valid tevlor message and got 'foo' "
                                   "(unknown-option-value)\n";
    struct Case {
        std::vector<std::string> disable;
        std::string expected;
    };
    // Only the exact id or symbol among the disable values silences the line. The lower-case w0012
    // and the category letter W do not, and w0012 brings no message of its own.
    const Case cases[] = {
        {{"foo"}, "************* Module Command line\n" + w0012_line},
        {{"foo", "W0012"}, ""},
        {{"foo", "unknown-option-value"}, ""},
        {{"foo", "w0012"}, "************* Module Command line\n" + w0012_line},
        {{"foo", "W"}, "************* Module Command line\n" + w0012_line},
    };
    for (const Case& c : cases) {
        MessageOptions o;
        o.disable = c.disable;
        CommandLineState s = build_command_line_state(o);
        Captured out;
        std::uint32_t bits = 0;
        {
            // The reporter is destroyed at the end of this block, before the captured text is
            // compared, so its exit bits have to be copied out first.
            TextReporter reporter(out.file());
            print_command_line_messages(reporter, s.messages, o.disable);
            // These lines are left out of the symbol counts but do set the exit bits: the warning
            // W0012 gives 4.
            EXPECT_TRUE(reporter.symbol_counts().empty());
            bits = reporter.exit_bits();
        }
        EXPECT_EQ(out.text(), c.expected);
        EXPECT_EQ(bits, c.expected.empty() ? 0u : 4u);
    }
}

} // namespace
} // namespace vexorin
