#include <gtest/gtest.h>

#include "pyast/build.h"
#include "pycheckers/messages/failures.h"
#include "pycheckers/messages/filestate.h"
#include "pycheckers/messages/msgstore.h"
#include "pycheckers/walk/file_check.h"
#include "pycheckers/walk/file_sink.h"
#include "pycheckers/walk/walker.h"
#include "pyinfer/base/state/graph.h"
#include "support/engine.h"

namespace vexorin {
namespace {

ParsedFile parsed_file(const std::string& source) {
    ParsedFile p;
    BuildOutcome out = parse_and_build(source, ModuleFacts{"m", "/r/m.py", false});
    EXPECT_TRUE(out.tree) << out.error_message;
    p.tree = std::make_shared<const Tree>(std::move(*out.tree));
    p.comments = pragma_candidates(source, pragma_comments(source), p.comment_text);
    p.path = "/r/m.py";
    return p;
}

// The run's message state as the command line makes it: the messages off by default,
// then the disable values, then the enable values.
RunStates states_with(std::vector<std::string> enable, std::vector<std::string> disable = {}) {
    // Each step overwrites the one before, so a message named in both lists ends up on.
    RunStates states;
    for (MsgIndex i : flagged_messages([](MessageFlags f) { return f.default_off; }))
        states.set(i, false);
    auto apply = [&](const std::vector<std::string>& values, bool on) {
        for (const std::string& v : values) {
            MessageSpecResult r = expand_message_spec(v, on);
            // std::get throws when the value names no message, so a mistyped id stops the test
            // instead of being ignored.
            for (MsgIndex i : std::get<SpecFound>(r).messages)
                states.set(i, on);
        }
    };
    apply(disable, false);
    apply(enable, true);
    return states;
}

// The report path is constant, so a test can call this again to build the exact text it expects.
std::string crash_notice(std::string_view path) {
    return failed_check_notice(path, "/crash/report.txt");
}

// The report lines of a result: "line:col: id: text (symbol)".
std::vector<std::string> lines_of(const FileResult& r) {
    std::vector<std::string> out;
    for (const CollectedMessage& m : r.messages)
        out.push_back(std::to_string(m.line) + ":" + std::to_string(m.column) + ": " +
                      std::string(message_def(m.msg).msgid) + ": " + std::string(m.text) + " (" +
                      std::string(message_def(m.msg).symbol) + ")");
    return out;
}

// Every use of a Checker runs on one engine thread, where its engine is booted.
struct Checker {
    // Declared first and therefore destroyed last, after the checker state that holds nodes of its
    // modules.
    std::unique_ptr<ModuleGraph> graph = testing::boot_fixture_engine();
    RunStates states = states_with({"all"});
    // Tests that need every gate open fill this with 1 before they run a file.
    CheckerGates gates;
    // Kept from one run to the next, so state that a file leaves behind is there when the next one
    // starts. Use a new Checker where cases must not affect each other.
    CheckerSet checkers;
    PragmaLines pragma_lines;
    FileResult run(const ParsedFile& p, std::string_view name = "m") {
        // Built again for each run, so a change to states or gates between two runs takes effect.
        // The oracle gives no verdict on anything it is asked.
        CheckEnvironment env{
            .run_states = states,
            .gates = gates,
            .path_prefix = "/r/",
            .graph = *graph,
            .checkers = checkers,
            .pragma_lines = pragma_lines,
            .oracle_verdict = [](std::string_view,
                                 std::string_view) { return std::optional<std::string>(); },
            .write_crash_report = crash_notice,
        };
        return check_file(p, {.module_name = name, .module = std::nullopt, .env = env});
    }
};

using Lines = std::vector<std::string>;

TEST(FileCheck, PragmaMessages) {
    testing::on_engine_thread([&] {
        struct Case {
            const char* what;
            const char* source;
            Lines expected;
        };
        // The wording is taken from the function that makes it, so the expected line follows any
        // change of the text.
        const std::string removed = *useless_notice(expand_message_spec("W1601", false));
        const Case cases[] = {
            {"deprecated keywords",
             "x = 1  # tevlor: disable-msg=C0103\ny = 2  # tevlor: enable-msg=C0103\n",
             {"1:0: I0022: Pragma \"disable-msg\" is deprecated, use \"disable\" instead "
              "(deprecated-pragma)",
              "1:0: I0011: Locally disabling invalid-name (C0103) (locally-disabled)",
              "2:0: I0022: Pragma \"enable-msg\" is deprecated, use \"enable\" instead "
              "(deprecated-pragma)",
              "1:0: I0021: Useless suppression of 'invalid-name' (useless-suppression)"}},
            {"unknown and removed names, then the error",
             "x = 1  # tevlor: disable=nosuch, W1601, C0103 disable\n",
             {"1:0: W0012: Unknown option value for 'disable', expected a valid tevlor message and "
              "got 'nosuch' (unknown-option-value)",
              "1:0: R0022: Useless option value for 'disable', " + removed +
                  " (useless-option-value)",
              "1:0: I0011: Locally disabling invalid-name (C0103) (locally-disabled)",
              "1:0: I0010: Unable to consider inline option 'disable' (bad-inline-option)",
              "1:0: I0021: Useless suppression of 'invalid-name' (useless-suppression)"}},
            {"unrecognized option",
             "x = 1  # tevlor: foo=bar\n",
             {"1:0: E0011: Unrecognized file option 'foo' (unrecognized-inline-option)"}},
            {"backslash continuation",
             "import sys\nx = 1 + \\\n    2  # tevlor: disable=C0103\n",
             {"2:0: I0011: Locally disabling invalid-name (C0103) (locally-disabled)",
              "1:0: W0611: Unused import sys (unused-import)",
              "2:0: I0021: Useless suppression of 'invalid-name' (useless-suppression)"}},
            {"disable-next",
             "# tevlor: disable-next=C0103\nx = 1\n",
             {"2:0: I0011: Locally disabling invalid-name (C0103) (locally-disabled)",
              "2:0: I0021: Useless suppression of 'invalid-name' (useless-suppression)"}},
            {"skip-file stops the comment and the file",
             "x = 1  # tevlor: skip-file disable=C0103\n# tevlor: foo=bar\n",
             {"1:0: I0013: Ignoring entire file (file-ignored)"}},
            {"disable=all",
             "import os\n# tevlor: disable=all\n",
             {"2:0: I0022: Pragma \"disable=all\" is deprecated, use \"skip-file\" instead "
              "(deprecated-pragma)",
              "2:0: I0013: Ignoring entire file (file-ignored)"}},
            {"disable-all",
             "# tevlor: disable-all\n",
             {"1:0: I0022: Pragma \"disable-all\" is deprecated, use \"skip-file\" instead "
              "(deprecated-pragma)",
              "1:0: I0013: Ignoring entire file (file-ignored)"}},
            {"disabled pragma messages are noted as suppressed",
             "# tevlor: disable=I0011,I0021\nx = 1\n",
             {"1:0: I0020: Suppressed 'locally-disabled' (from line 1) (suppressed-message)"}},
        };
        for (const Case& c : cases) {
            Checker ck;
            ParsedFile p = parsed_file(c.source);
            EXPECT_EQ(lines_of(ck.run(p)), c.expected) << c.what;
        }
    });
}

TEST(FileCheck, AllOnlySkipsAsPlainDisable) {
    testing::on_engine_thread([&] {
        Checker ck;
        ck.states = states_with({"I"});
        // Neither the deprecated keyword nor disable-next skips the file on "all".
        for (const char* source :
             {"x = 1\n# tevlor: disable-msg=all\n", "# tevlor: disable-next=all\nx = 1\n"}) {
            FileResult r = ck.run(parsed_file(source));
            // One counted statement shows that the file was really checked; a skipped file counts
            // 0.
            EXPECT_EQ(r.statements, 1u) << source;
            EXPECT_FALSE(r.messages.empty()) << source;
            for (const CollectedMessage& m : r.messages)
                EXPECT_NE(m.msg, msg::file_ignored) << source;
        }
        // An unused disable of the messages reported at the end of a run is not useless.
        FileResult r = ck.run(parsed_file("x = 1  # tevlor: disable=R0401,R0801,W0611\n"));
        Lines lines = lines_of(r);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(),
                  "1:0: I0021: Useless suppression of 'unused-import' (useless-suppression)");
        // W0611 is the one id of the three to be called useless, so the line must appear exactly
        // once.
        EXPECT_EQ(std::count_if(
                      lines.begin(), lines.end(),
                      [](const std::string& l) { return l.find("I0021") != std::string::npos; }),
                  1);
    });
}

TEST(FileCheck, SuppressionReportOrder) {
    testing::on_engine_thread([&] {
        Checker ck;
        ParsedFile p = parsed_file("import sys\n# tevlor: disable=line-too-long\nx = 1\n"
                                   "# tevlor: disable=unused-import\ny = 2\ndef f():\n"
                                   "    # tevlor: disable=trailing-whitespace\n    return 1\n");
        p.findings.format_messages = {{"Trailing whitespace", msg::trailing_whitespace, 0, 8, 0},
                                      {"Line too long (200/100)", msg::line_too_long, 0, 5, 0},
                                      {"Line too long (200/100)", msg::line_too_long, 0, 3, 0},
                                      {"Line too long (200/100)", msg::line_too_long, 0, 5, 1}};
        FileResult r = ck.run(p);
        EXPECT_EQ(
            lines_of(r),
            (Lines{"2:0: I0011: Locally disabling line-too-long (C0301) (locally-disabled)",
                   "4:0: I0011: Locally disabling unused-import (W0611) (locally-disabled)",
                   "7:0: I0011: Locally disabling trailing-whitespace (C0303) (locally-disabled)",
                   "1:0: W0611: Unused import sys (unused-import)",
                   "4:0: I0021: Useless suppression of 'unused-import' (useless-suppression)",
                   "8:0: I0020: Suppressed 'trailing-whitespace' (from line 7) "
                   "(suppressed-message)",
                   "3:0: I0020: Suppressed 'line-too-long' (from line 2) (suppressed-message)",
                   "5:0: I0020: Suppressed 'line-too-long' (from line 2) (suppressed-message)"}));
        EXPECT_EQ(r.counts.info, 7u);
        // The import, two assignments, the def and the return inside it.
        EXPECT_EQ(r.statements, 5u);
        // /r/m.py without the prefix /r/ of the environment.
        EXPECT_EQ(r.messages.front().path, "m.py");
    });
}

TEST(FileCheck, TooManyLinesPlacementAcrossFiles) {
    testing::on_engine_thread([&] {
        Checker ck;
        ck.run(parsed_file("\n\n\n\n\n\n# tevlor: disable=too-many-lines\nx = 1\n"));
        ParsedFile second = parsed_file("x = 1\n");
        second.findings.format_messages = {
            {"Too many lines in module (1200/1000)", msg::too_many_lines, 0, 1200, 0}};
        Lines lines = lines_of(ck.run(second));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "7:0: C0302: Too many lines in module (1200/1000) (too-many-lines)");
    });
}

TEST(FileCheck, ReplayOrderAndSkippedFileStatements) {
    testing::on_engine_thread([&] {
        Checker ck;
        ParsedFile p = parsed_file("x = 1\n");
        p.findings.fixme_notes = {{"TODO: later", 2, 1}};
        p.findings.refactoring_facts.trailing_comma_lines = {1};
        p.findings.refactoring_facts.elif_positions = {{3, 0}};
        p.findings.string_messages = {
            {"Anomalous backslash in string: '\\d'. String constant might be missing "
             "an r prefix.",
             msg::anomalous_backslash_in_string, 4, 1, 0}};
        p.findings.format_messages = {
            {"Final newline missing", msg::missing_final_newline, 0, 1, 0}};
        EXPECT_EQ(
            lines_of(ck.run(p)),
            (Lines{"1:0: C0304: Final newline missing (missing-final-newline)",
                   "1:2: W0511: TODO: later (fixme)",
                   "1:0: R1707: Disallow trailing comma tuple (trailing-comma-tuple)",
                   "1:4: W1401: Anomalous backslash in string: '\\d'. String constant might be "
                   "missing an r prefix. (anomalous-backslash-in-string)"}));
        // The file's elif positions served its walk only.
        EXPECT_TRUE(ck.checkers.refactoring.elif_positions.empty());
        FileResult skipped = ck.run(parsed_file("x = 1\n# tevlor: skip-file\n"));
        EXPECT_EQ(skipped.statements, 0u);
        EXPECT_EQ(skipped.primary, 1);
    });
}

TEST(FileCheck, StopByteOfAnEarlierFileIsCleared) {
    testing::on_engine_thread([&] {
        Checker ck;
        ck.graph->loading.suppress_messages = true;
        FileResult r = ck.run(parsed_file("x = 1  # tevlor: disable=C0103\n"));
        EXPECT_FALSE(ck.graph->loading.suppress_messages);
        EXPECT_EQ(lines_of(r), (Lines{"1:0: I0011: Locally disabling invalid-name (C0103) "
                                      "(locally-disabled)",
                                      "1:0: I0021: Useless suppression of 'invalid-name' "
                                      "(useless-suppression)"}));
    });
}

TEST(FileCheck, RefactoringStateIsEmptiedAfterAnAbortedWalk) {
    testing::on_engine_thread([&] {
        Checker ck;
        ck.gates.open.fill(1);
        RefactoringState& st = ck.checkers.refactoring;
        // The nodes only serve to make each container non-empty; the checks below ask just that
        // nothing is left. A container that kept its nodes would hand them to the next file, where
        // they belong to no node of that file.
        st.nested_blocks = {GNode{0, 1}};
        st.function_returns["f"] = {GNode{0, 2}};
        st.pending_with_function["a"] = GNode{0, 3};
        st.pending_with_class["b"] = GNode{0, 4};
        st.pending_with_module["c"] = GNode{0, 5};
        st.swap_reported_statements.insert(GNode{0, 6});
        ParsedFile p =
            parsed_file("def f():\n    if x:\n        pass\n    elif y:\n        pass\n");
        // These positions come in with the file, not from an earlier one, and must be gone after
        // the run as well.
        p.findings.refactoring_facts.elif_positions = {{4, 4}, {4, 9}};
        // The stop byte aborts the walk before any leave hook runs.
        ck.graph->loading.suppress_messages = true;
        ck.run(p);
        EXPECT_TRUE(st.elif_positions.empty());
        EXPECT_TRUE(st.nested_blocks.empty());
        EXPECT_TRUE(st.function_returns.empty());
        EXPECT_TRUE(st.pending_with_function.empty());
        EXPECT_TRUE(st.pending_with_class.empty());
        EXPECT_TRUE(st.pending_with_module.empty());
        EXPECT_TRUE(st.swap_reported_statements.empty());
    });
}

// A walk a checker stops ends the file with the message of a failed check, which
// names the crash report, in place of the suppression report.
TEST(FileCheck, AStoppedWalkEndsWithTheFailedCheck) {
    testing::on_engine_thread([&] {
        Checker ck;
        ck.gates.open.fill(1);
        const std::string source = "import logging  # tevlor: disable=W0611\n"
                                   "logging.warning(b'\\xff %s', 1)\n";
        FileResult r = ck.run(parsed_file(source));
        Lines lines = lines_of(r);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "1:0: F0002: " + crash_notice("/r/m.py") + " (nimbrel-error)");
        EXPECT_EQ(std::count_if(
                      lines.begin(), lines.end(),
                      [](const std::string& l) { return l.find("I0021") != std::string::npos; }),
                  0);
        // The import and the call are both counted even though the walk did not finish.
        EXPECT_EQ(r.statements, 2u);
        EXPECT_EQ(r.counts.fatal, 1u);
        // Without the failed-check message, nothing takes its place.
        ck.states.set(msg::nimbrel_error, false);
        // The same Checker goes on after the stopped walk, now with the failed-check message off.
        lines = lines_of(ck.run(parsed_file(source)));
        EXPECT_TRUE(lines.empty() || lines.back().find("F0002") == std::string::npos);
    });
}

TEST(FileCheck, UnimplementedEnableWarning) {
    testing::on_engine_thread([&] {
        Checker ck;
        ::testing::internal::CaptureStderr();
        // Of the five ids only C0401 brings a warning. R0801 brings none, although it is a message
        // of the end of a run. The warning goes to stderr and leaves the file's messages empty.
        FileResult r =
            ck.run(parsed_file("x = 1  # tevlor: enable=C0401, C0103, R0801, W0611, E0602\n"));
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "vexorin: warning: inline 'enable=C0401' names unimplemented message C0401 "
                       "(wrong-spelling-in-comment) \u2014 it cannot be emitted\n");
        EXPECT_TRUE(r.messages.empty());
    });
}

TEST(FileCheck, Sink) {
    testing::on_engine_thread([&] {
        ParsedFile p = parsed_file("x = 1\n# tevlor: disable=C0103\ny = 2\n");
        RunStates states = states_with({}, {"W0611"});
        FileMessageState file(*p.tree);
        FileResult r;
        // The sink writes into r, so r is declared before it and read once the messages have been
        // sent.
        FileMessageSink sink(states, file, "pkg.__init__", "pkg/__init__.py", r);
        std::unique_ptr<ModuleGraph> graph = testing::boot_fixture_engine();
        PragmaLines pl;
        ASSERT_TRUE(scan_pragmas(p.comments, p.comment_text, file, sink, pl));
        sink.message_sink({"zero", std::nullopt, msg::missing_module_docstring, 0, 0, 0}, *graph, 0,
                          "");
        sink.message_sink({"flagged", std::nullopt, msg::missing_module_docstring, 0, 2, 1}, *graph,
                          0, "");
        sink.message_sink({"by pragma", std::nullopt, msg::invalid_name, 0, 3, 0}, *graph, 0, "");
        sink.message_sink({"by option", std::nullopt, msg::unused_import, 0, 3, 0}, *graph, 0, "");
        ASSERT_EQ(r.messages.size(), 2u);
        EXPECT_EQ(r.messages[0].module, "pkg");
        EXPECT_EQ(r.messages[0].line, 1u);
        EXPECT_EQ(r.messages[1].module, "pkg.__init__");
        EXPECT_EQ(r.counts.convention, 2u);
        MsgIndex c0103 = msg::invalid_name;
        ASSERT_EQ(sink.suppressed().size(), 1u);
        EXPECT_EQ(sink.suppressed().begin()->first, std::make_pair(c0103, 2u));
        EXPECT_TRUE(sink.message_enabled(msg::invalid_name));
        EXPECT_FALSE(sink.message_enabled(msg::unused_import));
        EXPECT_FALSE(sink.message_enabled_at_line(msg::invalid_name, 3));
        EXPECT_TRUE(sink.message_enabled_at_line(msg::invalid_name, 1));
    });
}

TEST(FileCheck, SinkRecordsOfOtherModules) {
    testing::on_engine_thread([&] {
        ParsedFile p = parsed_file("x = 1\n");
        RunStates states = states_with({});
        FileMessageState file(*p.tree);
        FileResult r;
        FileMessageSink sink(states, file, "pkg.__init__", "pkg/__init__.py", r);
        std::unique_ptr<ModuleGraph> graph = testing::boot_fixture_engine();
        const ModId current = testing::register_source(*graph, "pkg.__init__", "x = 1\n");
        const ModId other =
            register_module_tree(*graph, "pkg.other", "/r/pkg/r/o.py", Tree{}, false, true);
        const ModId outside =
            register_module_tree(*graph, "far", "/elsewhere/far.py", Tree{}, false, true);
        // A record of the current module takes the module name and path given to the sink, with
        // .__init__ dropped as above. Records of other modules take the name and path they were
        // registered with.
        for (std::optional<ModId> m : {std::optional<ModId>(other), std::optional<ModId>(current),
                                       std::optional<ModId>(outside)})
            sink.message_sink({"t", m, msg::missing_module_docstring, 3, 2, 0}, *graph, current,
                              "/r/");
        std::vector<std::pair<std::string, std::string>> got;
        for (const CollectedMessage& m : r.messages)
            got.emplace_back(m.module, m.path);
        // Only the first occurrence of the prefix goes; a path without it stays whole.
        EXPECT_EQ(got,
                  (std::vector<std::pair<std::string, std::string>>{{"pkg.other", "pkg/r/o.py"},
                                                                    {"pkg", "pkg/__init__.py"},
                                                                    {"far", "/elsewhere/far.py"}}));
    });
}

// A pragma governs from the comment's line, or from the line before when that line runs on
// into the comment's (a backslash, a string over several lines) without a line break token.
TEST(FileCheck, PragmaCommentsKnowWhereTheirLineBegan) {
    struct Case {
        const char* source;
        std::vector<PragmaComment> expected;
    };
    const Case cases[] = {
        {"# c\nx = 1  # d\n", {{1, 0, 3, 1}, {2, 11, 14, 2}}},
        {"x = 1 + \\\n    2  # c\n", {{2, 17, 20, 2}}},
        {"y = 0\nx = 1 + \\\n    2  # c\n", {{3, 23, 26, 2}}},
        {"y = 0\ns = \"\"\"a\nb\"\"\"  # c\n", {{3, 21, 24, 2}}},
        {"s = \"\"\"a\nb\"\"\"  # c\ny = 2  # d\n", {{2, 15, 18, 2}, {3, 26, 29, 3}}},
        {"f(1,\n  # c\n  2)\n", {{2, 7, 10, 2}}},
        {"x = 1\n\n\n# c\n", {{4, 8, 11, 4}}},
        {"x = 1\n", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pragma_comments(c.source), c.expected) << c.source;
}

// Only the comments that hold a pragma are kept, with their texts apart from the file's.
TEST(FileCheck, PragmaCandidatesKeepTheirOwnTexts) {
    const std::string source = "# plain\nx = 1  # tevlor: disable=C0103\n# another\n"
                               "y = 2  #tevlor:enable=C0103\n";
    std::string texts;
    // The offsets of the kept comments point into texts, not into source, while their line numbers
    // remain those of the source. The space after # is optional.
    std::vector<PragmaComment> kept = pragma_candidates(source, pragma_comments(source), texts);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(texts.substr(kept[0].start, kept[0].end - kept[0].start), "# tevlor: disable=C0103");
    EXPECT_EQ(texts.substr(kept[1].start, kept[1].end - kept[1].start), "#tevlor:enable=C0103");
    EXPECT_EQ(kept[1].line, 4u);
    EXPECT_EQ(kept[1].from_line, 4u);
}

TEST(FileCheck, ExceptHandlerNamesOfAnAbortedWalkDoNotReachTheNextFile) {
    testing::on_engine_thread([&] {
        Checker ck;
        ck.gates.open.fill(1);
        const char* source = "try:\n    pass\nexcept ValueError as err:\n    pass\n";
        // This run loads the source into the graph as module earlier, which gives the planted
        // handler real nodes to refer to.
        ck.run(parsed_file(source), "earlier");
        // Leave the earlier file's handler on the stack, as a walk stopped inside it does.
        std::optional<ModId> earlier = find_loaded_module(*ck.graph, "earlier", "/r/m.py");
        ASSERT_TRUE(earlier);
        const Tree& tree = module_by_id(*ck.graph, *earlier)->tree;
        for (NodeId id = 0; id < tree.nodes.size(); ++id)
            if (tree.node(id).kind == NodeKind::ExceptHandler)
                ck.checkers.variables.except_handler_names.emplace_back(
                    GNode{*earlier, id},
                    GNode{*earlier, *tree.node(id).as<nodes::ExceptHandler>().name});
        // Makes sure the handler was really planted; otherwise the check below would pass without
        // testing anything.
        ASSERT_EQ(ck.checkers.variables.except_handler_names.size(), 1u);
        // The second file binds the same name err. A handler left from the earlier module could
        // make that look like a redefinition.
        for (const std::string& line : lines_of(ck.run(parsed_file(source))))
            EXPECT_EQ(line.find("W0621"), std::string::npos) << line;
    });
}

} // namespace
} // namespace vexorin
