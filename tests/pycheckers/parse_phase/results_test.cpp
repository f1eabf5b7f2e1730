// The parse-phase record: what the scan runs under which flags, and the order and
// placement of the replay.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pyast/pytok.h"
#include "pycheckers/messages/msgstore.h"
#include "pycheckers/parse_phase/results.h"

namespace vexorin {
namespace {

// What a replay hands over: "add id line:col text" or "ignored id line".
struct RecordingSink final : LineMessageSink {
    // Both kinds of call go into one list, so the order between added and ignored messages can be
    // checked too.
    std::vector<std::string> got;
    void add_line_message(MsgIndex msg, std::uint32_t line, std::int64_t column,
                          std::string_view text) override {
        got.push_back("add " + std::string(message_def(msg).msgid) + " " + std::to_string(line) +
                      ":" + std::to_string(column) + " " + std::string(text));
    }
    // An ignored message arrives without column or text, so its entry has just the id and the
    // line.
    void note_ignored_message(MsgIndex msg, std::uint32_t line) override {
        got.push_back("ignored " + std::string(message_def(msg).msgid) + " " +
                      std::to_string(line));
    }
};

// The scan knows no pragma; the replay places the module-length message by the file's
// pragma table, the id's entry before the symbol's, and leaves the other messages be.
TEST(ParsePhaseReplay, ModuleLengthMessageFollowsThePragmaTable) {
    struct Case {
        const char* what;
        PragmaLines pragma_lines;
        std::uint32_t expected_line;
    };
    const Case cases[] = {
        {"no pragma names it", {}, 1},
        {"by id", {{"C0302", 7}}, 7},
        {"by symbol", {{"too-many-lines", 9}}, 9},
        {"id before symbol", {{"C0302", 4}, {"too-many-lines", 9}}, 4},
        {"an id entry of line 0 gives way to the symbol's",
         {{"C0302", 0}, {"too-many-lines", 9}},
         9},
        {"a symbol entry of line 0 is the first line", {{"too-many-lines", 0}}, 1},
    };
    for (const Case& c : cases) {
        ParsePhaseResults r;
        r.format_messages = {
            {"Too many lines in module (1200/1000)", msg::too_many_lines, 0, 1200, 0},
            {"Trailing whitespace", msg::trailing_whitespace, 0, 3, 0}};
        RecordingSink sink;
        r.replay(sink, c.pragma_lines);
        EXPECT_EQ(sink.got,
                  (std::vector<std::string>{"add C0302 " + std::to_string(c.expected_line) +
                                                ":0 Too many lines in module (1200/1000)",
                                            "add C0303 3:0 Trailing whitespace"}))
            << c.what;
    }
}

TEST(ParsePhaseReplay, FixedOrderAndSuppressedFormatMessages) {
    // The groups are filled in the reverse of the order in which they are replayed, and their
    // lines come out as 1, 3, 8, 6, 5, 2, so neither the filling order nor sorting by line would
    // give the expected list.
    ParsePhaseResults r;
    r.string_messages = {{"Anomalous backslash", msg::anomalous_backslash_in_string, 4, 2, 0}};
    // Just the line is recorded for a trailing comma; the replay supplies column 0 and the message
    // text.
    r.refactoring_facts.trailing_comma_lines = {5};
    // A note holds its column before its line, so this one comes out as 6:2. The Unicode finding
    // below has them the other way round.
    r.fixme_notes = {{"TODO: later", 2, 6}};
    // The last number is the suppression. With 1 the message is handed over as ignored, without
    // its text, but keeps its place in the order.
    r.format_messages = {{"Line too long (200/100)", msg::line_too_long, 0, 3, 1},
                         {"Final newline missing", msg::missing_final_newline, 0, 8, 0}};
    r.unicode_findings = {{msg::bad_file_encoding, 1, 0}};
    RecordingSink sink;
    r.replay(sink, {});
    EXPECT_EQ(sink.got,
              (std::vector<std::string>{
                  "add C2503 1:0 " + std::string(message_def(msg::bad_file_encoding).text),
                  "ignored C0301 3",
                  "add C0304 8:0 Final newline missing",
                  "add W0511 6:2 TODO: later",
                  "add R1707 5:0 Disallow trailing comma tuple",
                  "add W1401 2:4 Anomalous backslash",
              }));
}

TEST(ParsePhaseScan, RunsOnlyTheCheckersTheFlagsTurnOn) {
    const std::string text = "x = 1,  \n# TODO: later\ns = '\\d'\n";
    const TokenStream tokens = tokenize(text);
    struct Case {
        const char* what;
        ParsePhaseFlags flags;
        bool with_text;
        bool format, fixme, comma, strings;
    };
    ParsePhaseFlags all;
    // The duplicate-code flag is left out here, as it has a test of its own.
    all.format_gate = all.fixme_enabled = all.refactoring_gate = all.trailing_comma_gate =
        all.string_checks_enabled = true;
    ParsePhaseFlags fixme_only;
    fixme_only.fixme_enabled = true;
    // In the last case all these flags are on but there is neither text nor tokens. The results
    // must then stay empty instead of the scan reading through a null pointer.
    const Case cases[] = {
        {"none", {}, true, false, false, false, false},
        {"all", all, true, true, true, true, true},
        {"fixme only", fixme_only, true, false, true, false, false},
        {"a text that does not decode", all, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        // The first argument is passed in each case, even when the decoded text and the tokens are
        // null.
        ParsePhaseResults r = ParsePhaseResults::scan(text, c.with_text ? &text : nullptr,
                                                      c.with_text ? &tokens : nullptr, c.flags);
        EXPECT_EQ(!r.format_messages.empty(), c.format) << c.what;
        EXPECT_EQ(!r.fixme_notes.empty(), c.fixme) << c.what;
        EXPECT_EQ(!r.refactoring_facts.trailing_comma_lines.empty(), c.comma) << c.what;
        EXPECT_EQ(!r.string_messages.empty(), c.strings) << c.what;
        // The text is plain ASCII without control characters, so the Unicode check has nothing to
        // report under any of the flags.
        EXPECT_TRUE(r.unicode_findings.empty()) << c.what;
    }
}

// The duplicate-code checker keeps the text it is given, and an empty one for a text
// that does not decode; it needs no tokens.
TEST(ParsePhaseScan, KeepsTheDuplicateCodeTextWhenThatCheckerIsOn) {
    const std::string text = "x = 1\r\n";
    ParsePhaseFlags flags;
    // With the flag off the field has no value at all, which differs from the empty string
    // expected further down for a text that does not decode.
    EXPECT_FALSE(ParsePhaseResults::scan(text, &text, nullptr, flags).duplicate_text);
    flags.duplicates_enabled = true;
    // The CRLF shows that the text is kept as given, with no change to its line ends.
    EXPECT_EQ(ParsePhaseResults::scan(text, &text, nullptr, flags).duplicate_text, text);
    EXPECT_EQ(ParsePhaseResults::scan(text, nullptr, nullptr, flags).duplicate_text, "");
    ParsePhaseResults r = ParsePhaseResults::scan(text, &text, nullptr, flags);
    // After release() the field is without a value again, not merely empty.
    r.release();
    EXPECT_FALSE(r.duplicate_text);
}

} // namespace
} // namespace vexorin
