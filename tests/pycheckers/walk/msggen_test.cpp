// The message-table generator's gate declarations: a gate line it cannot stand
// behind stops the build with the reason, and a good one becomes an enumerator and
// a table row.
#include <gtest/gtest.h>

#include <string>

#include "support/python.h"

namespace vexorin {
namespace {

// Two messages, their checker row and the moved message the generator requires.
const std::string kMessages = "msg\tC0103\tinvalid-name\tdrop\tnode\t-\tName\n"
                              "msg\tW0611\tunused-import\tdrop\tnode\t-\tUnused\n"
                              "checker\tbasic\tC0103 W0611\n"
                              "moved\tW0699\tmoved-away\tref\n";

// One run of the generator: its exit code and error text, and the four files it wrote. The four
// strings stay empty when the run fails, so a test of a rejected input has only run to look at.
struct Generated {
    testing::RunResult run;
    std::string gate_header;
    std::string gate_source;
    std::string ids_header;
    std::string table_source;
};

// Writes the data to a fresh temporary directory and runs the built generator on it as a separate
// process. The arguments are positional: the input, then the message ids, the message table, the
// gate ids and the gate table, so the order here must match the one the program reads.
Generated generate_from(const std::string& data) {
    const std::string dir = testing::make_temp_dir();
    testing::write_file(dir + "/messages.txt", data);
    Generated g;
    g.run = testing::run_command({std::string(VEXORIN_BINARY_DIR) + "/vexorin_msggen",
                                  dir + "/messages.txt", dir + "/msgids.h", dir + "/msgtable.cpp",
                                  dir + "/gateids.h", dir + "/gatetable.cpp"});
    // Outputs are read only after a success, so a rejected input is judged by its exit code and
    // error text and not by a missing file.
    if (g.run.exit_code == 0) {
        g.gate_header = testing::read_file(dir + "/gateids.h");
        g.gate_source = testing::read_file(dir + "/gatetable.cpp");
        g.ids_header = testing::read_file(dir + "/msgids.h");
        g.table_source = testing::read_file(dir + "/msgtable.cpp");
    }
    return g;
}

// Puts the gate or text lines after the valid message rows, so C0103 and W0611 are the only ids a
// gate line can list without being rejected.
Generated generate(const std::string& gate_lines) {
    return generate_from(kMessages + gate_lines);
}

// Each case must both fail the run and give its reason. The reason is sought as a substring of the
// error output, so whatever else the generator prints around it does not matter.
TEST(MessageGenerator, RejectsInconsistentGates) {
    struct Case {
        std::string gate_lines;
        std::string reason;
    };
    // An empty last field and a missing one are different errors: "keep" followed by a tab has
    // four fields and lists no message, while "keep" at the line's end has three. The last case
    // fails for the whole file: an empty drop gate is accepted beside others, as the next test
    // shows, but some gate has to list a message.
    const Case cases[] = {
        {"gate\tNames\tkeep\tC0103 W0612\n", "unknown message id W0612"},
        {"gate\tNames\tkeep\tC0103\ngate\tNames\tkeep\tW0611\n", "repeated gate name Names"},
        {"gate\tNames\tkeep\tC0103 C0103\n", "message C0103 is twice in gate Names"},
        {"gate\tNames\tkeep\t\n", "gate Names lists no message"},
        {"gate\tNames\tsometimes\tC0103\n", "must be keep or drop"},
        {"gate\tnames\tkeep\tC0103\n", "bad gate name names"},
        {"gate\tNo-Names\tkeep\tC0103\n", "bad gate name No-Names"},
        {"gate\tNames\tkeep\n", "expected 4 tab-separated fields"},
        {"gate\tRunOnly\tdrop\t\n", "no gate lists a message"},
    };
    for (const Case& c : cases) {
        const Generated g = generate(c.gate_lines);
        EXPECT_NE(g.run.exit_code, 0) << c.gate_lines;
        EXPECT_NE(g.run.err.find(c.reason), std::string::npos) << c.gate_lines << g.run.err;
    }
}

TEST(MessageGenerator, NumbersGatesInDeclarationOrder) {
    // The empty gate sits in the middle to show that it still takes a number, and Both lists W0611
    // before C0103, the reverse of the message rows, to show that a gate's own order is kept.
    const Generated g = generate("gate\tImports\tkeep\tW0611\n"
                                 "gate\tRunOnly\tdrop\t\n"
                                 "gate\tBoth\tkeep\tW0611 C0103\n");
    ASSERT_EQ(g.run.exit_code, 0) << g.run.err;
    EXPECT_NE(g.gate_header.find("    Imports = 0,\n    RunOnly = 1,\n    Both = 2,\n"),
              std::string::npos)
        << g.gate_header;
    EXPECT_NE(g.gate_header.find("kGateCount = 3;"), std::string::npos);
    // The rows keep the declared message order; a drop gate is marked closed.
    EXPECT_NE(
        g.gate_source.find("msg::unused_import,\n    msg::unused_import, msg::invalid_name,\n"),
        std::string::npos)
        << g.gate_source;
    // All gates share one id array, and a row holds its start and its length. Imports takes one id
    // at 0, RunOnly takes none at 1, and Both takes two from 1, which makes three ids in all. An
    // empty gate therefore does not move the start of the next one.
    EXPECT_NE(g.gate_source.find("{\"Imports\", {kGateIds + 0, 1}, false},\n"
                                 "    {\"RunOnly\", {kGateIds + 1, 0}, true},\n"
                                 "    {\"Both\", {kGateIds + 1, 2}, false},\n"),
              std::string::npos)
        << g.gate_source;
}

// A message's constant is its symbol with '_' for '-', and a keyword takes a '_'
// more; a symbol that would not make a distinct, unreserved name stops the build.
TEST(MessageGenerator, NamesConstantsAfterSymbols) {
    // Builds a whole input around two symbols, since the shared rows have fixed ones. The checker
    // row lists C0103 first and the gate lists W0611 first, so the two generated tables can be
    // told apart by their order.
    auto data = [](const std::string& first, const std::string& second) {
        return "msg\tC0103\t" + first + "\tdrop\tnode\t-\tA\n" + "msg\tW0611\t" + second +
               "\tdrop\tnode\t-\tB\n" +
               "checker\tbasic\tC0103 W0611\n"
               "gate\tBoth\tkeep\tW0611 C0103\n"
               "moved\tW0699\tmoved-away\tref\n";
    };
    struct Rejected {
        std::string first, second, reason;
    };
    // The first pair differs as text but both symbols become unused_import, and the error names
    // the later row, W0611, as the offender. The others break the form of a symbol: a capital, a
    // doubled or trailing '-', a leading digit, a space.
    const Rejected rejected[] = {
        {"unused-import", "unused_import",
         "constant msg::unused_import of W0611 is also that of C0103"},
        {"Invalid-name", "unused-import", "symbol Invalid-name cannot name a constant"},
        {"invalid--name", "unused-import", "symbol invalid--name cannot name a constant"},
        {"invalid-name-", "unused-import", "symbol invalid-name- cannot name a constant"},
        {"invalid-name", "2-imports", "symbol 2-imports cannot name a constant"},
        {"invalid name", "unused-import", "symbol invalid name cannot name a constant"},
    };
    for (const Rejected& c : rejected) {
        const Generated g = generate_from(data(c.first, c.second));
        EXPECT_NE(g.run.exit_code, 0) << c.first << " " << c.second;
        EXPECT_NE(g.run.err.find(c.reason), std::string::npos) << c.reason << "\n" << g.run.err;
    }
    // "not" is a reserved word of C++, an alternative spelling of '!', so its constant becomes
    // not_. The digit in unused-import2 is accepted because it does not come first.
    const Generated g = generate_from(data("not", "unused-import2"));
    ASSERT_EQ(g.run.exit_code, 0) << g.run.err;
    EXPECT_NE(g.ids_header.find("inline constexpr MsgIndex not_ = 0; // C0103\n"
                                "inline constexpr MsgIndex unused_import2 = 1; // W0611\n"),
              std::string::npos)
        << g.ids_header;
    // The gate table follows the gate line, W0611 then C0103, and the check after it expects the
    // checker row's order, C0103 then W0611. Both must use the escaped name not_, or the generated
    // sources would not compile.
    EXPECT_NE(g.gate_source.find("    msg::unused_import2, msg::not_,\n"), std::string::npos)
        << g.gate_source;
    EXPECT_NE(g.table_source.find("    msg::not_, msg::unused_import2,\n"), std::string::npos)
        << g.table_source;
}

// A named template: a name fit for an enumerator, once, and a text with the message
// texts' escapes; the names number the rows of the text table in declaration order.
TEST(MessageGenerator, NamedTemplates) {
    // A valid gate goes with every input here, so that a rejection can only come from the text
    // lines.
    const std::string gate = "gate\tNames\tkeep\tC0103\n";
    struct Rejected {
        std::string lines;
        std::string reason;
    };
    // A text name starts with a capital and has no '-', as a gate name does. The doubled backslash
    // in the last case is one backslash in the input file, so the generator meets the unknown
    // escape \q.
    const Rejected rejected[] = {
        {"text\tcannotImport\tA %s\n", "bad text name cannotImport"},
        {"text\tCannot-Import\tA %s\n", "bad text name Cannot-Import"},
        {"text\tAgain\tA\ntext\tAgain\tB\n", "repeated text name Again"},
        {"text\tAlone\n", "expected 3 tab-separated fields"},
        {"text\tEscaped\tbad \\q\n", "unknown escape in text"},
    };
    for (const Rejected& c : rejected) {
        const Generated g = generate(gate + c.lines);
        EXPECT_NE(g.run.exit_code, 0) << c.lines;
        EXPECT_NE(g.run.err.find(c.reason), std::string::npos) << c.lines << g.run.err;
    }
    // In the input file the second text holds a backslash and an n, not a line break, and bare
    // double quotes. The generated literal must keep the escape and put a backslash before each
    // quote, so that the compiled string has a real line break and plain quotes.
    const Generated g = generate(gate + "text\tCannotImport\tCannot import %r due to '%s'\n"
                                        "text\tTwoLines\tfirst\\nsecond \"%s\"\n");
    ASSERT_EQ(g.run.exit_code, 0) << g.run.err;
    EXPECT_NE(g.ids_header.find("    CannotImport = 0,\n    TwoLines = 1,\n"), std::string::npos)
        << g.ids_header;
    EXPECT_NE(g.ids_header.find("kMsgTextCount = 2;"), std::string::npos) << g.ids_header;
    EXPECT_NE(g.table_source.find("    \"Cannot import %r due to '%s'\",\n"
                                  "    \"first\\nsecond \\\"%s\\\"\",\n"),
              std::string::npos)
        << g.table_source;
}

// A message row's flags: known names, each once, "-" for none; a row's category is
// its id's first letter.  The table row names the flags in MessageFlags' field order,
// whatever the order in the row, since a designated initializer must.
TEST(MessageGenerator, CategoriesAndFlagsOfMessageRows) {
    // The lines that stay the same in every case. The checker row lists all six ids declared by
    // the message rows.
    const std::string rest = "checker\tbasic\tC0103 E0602 F0002 I0011 R0801 W0611\n"
                             "gate\tNames\tkeep\tC0103\n"
                             "moved\tW0699\tmoved-away\tref\n";
    // Six messages, one for each category letter, of which only F0002 has its flags replaced. The
    // flags field is the sixth of seven, between the scope and the text.
    const auto rows = [](const std::string& f0002_flags) {
        return "msg\tC0103\tinvalid-name\tdrop\tnode\t-\tName\n"
               "msg\tE0602\tundefined-variable\tkeep\tnode\tmodule-end\tUndefined\n"
               "msg\tF0002\tcheck-failed\tkeep\tline\t" +
               f0002_flags +
               "\tFailed\n"
               "msg\tI0011\tlocally-disabled\tdrop\tline\tdefault-off\tLocally\n"
               "msg\tR0801\tduplicate-code\tdrop\tline\tend-of-run\tSimilar\n"
               "msg\tW0611\tunused-import\tdrop\tnode\tmodule-end\tUnused\n";
    };
    struct Rejected {
        std::string flags;
        std::string reason;
    };
    // The empty string leaves two tabs side by side, which is an error because "no flags" is
    // written "-". The tab in the last case splits the field in two and makes eight fields out of
    // seven.
    const Rejected rejected[] = {
        {"sometimes-off", "unknown flag sometimes-off"},
        {"unicode unicode", "flag unicode is twice in F0002"},
        {"", "empty flags field"},
        {"-\tmore", "expected 7 tab-separated fields"},
    };
    for (const Rejected& c : rejected) {
        const Generated g = generate_from(rows(c.flags) + rest);
        EXPECT_NE(g.run.exit_code, 0) << c.flags;
        EXPECT_NE(g.run.err.find(c.reason), std::string::npos) << c.flags << g.run.err;
    }
    // The flags are given in the reverse of the field order, so the expected Fatal row, with
    // default_off before end_of_run, proves that the generator sorts them.
    const Generated g = generate_from(rows("end-of-run default-off") + rest);
    ASSERT_EQ(g.run.exit_code, 0) << g.run.err;
    // Only the first row is matched from its start. The others are matched from the scope on,
    // which is enough to tell them apart since each has its own category. A "-" in the flags field
    // becomes empty braces.
    for (const char* row :
         {"{\"C0103\", \"invalid-name\", \"Name\", {kOldNames + 0, 0}, 0, MessageScope::Node, "
          "MessageCategory::Convention, {}},\n",
          "MessageScope::Node, MessageCategory::Error, {.module_end = true}},\n",
          "MessageScope::Line, MessageCategory::Fatal, {.default_off = true, .end_of_run = "
          "true}},\n",
          "MessageScope::Line, MessageCategory::Info, {.default_off = true}},\n",
          "MessageScope::Line, MessageCategory::Refactor, {.end_of_run = true}},\n",
          "MessageScope::Node, MessageCategory::Warning, {.module_end = true}},\n"})
        EXPECT_NE(g.table_source.find(row), std::string::npos) << row << g.table_source;
}

} // namespace
} // namespace vexorin
