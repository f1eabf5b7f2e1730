/*
 * Checks the generated message tables and the name lookup built on them. The table tests pin row
 * counts, ordering and uniqueness, so an edit to the message data must be matched by the numbers
 * here. The lookup tests go from the maps in message_maps() up to expand_message_spec, which turns
 * a user's name into message indices, a removal or move notice, or nothing. The last test runs
 * CPython over the whole code point range and compares its case folding with the C++ side.
 */
#include <algorithm>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "pyast/unicode.h"
#include "pycheckers/messages/msgstore.h"
#include "support/python.h"

namespace vexorin {
namespace {

// Keeps the order of the input, so comparisons made through it check the order of a lookup's
// result as well as its content.
std::vector<std::string> ids_of(const std::vector<MsgIndex>& v) {
    std::vector<std::string> out;
    for (MsgIndex i : v)
        out.emplace_back(MESSAGE_TABLE[i].msgid);
    return out;
}

// States the errors-only rule apart from the table: F ids are kept, E ids are kept unless listed
// here, other categories are not. With 5 F and 130 E rows, less the 5 listed, that makes the 130
// kept rows expected below.
bool is_kept_by_rule(std::string_view id) {
    static const std::set<std::string_view> kDropped = {"E0106", "E0110", "E0401", "E0611",
                                                        "E1101"};
    return id[0] == 'F' || (id[0] == 'E' && !kDropped.count(id));
}

TEST(MessageTable, CountsOrderAndUniqueness) {
    ASSERT_EQ(kMessageCount, 389u);
    std::set<std::string_view> ids, symbols;
    std::map<char, int> per_category;
    std::size_t with_old = 0, old_pairs = 0, kept = 0, line_scoped = 0;
    for (std::size_t i = 0; i < kMessageCount; ++i) {
        const MessageDef& d = MESSAGE_TABLE[i];
        // Strictly ascending ids also rule out equal neighbours; row 0 has no predecessor to
        // compare with.
        if (i > 0) {
            EXPECT_LT(MESSAGE_TABLE[i - 1].msgid, d.msgid);
        }
        EXPECT_TRUE(ids.insert(d.msgid).second) << d.msgid;
        EXPECT_TRUE(symbols.insert(d.symbol).second) << d.symbol;
        ++per_category[d.msgid[0]];
        with_old += !d.old_names.empty();
        old_pairs += d.old_names.size();
        // Adds the flag itself, so the total equals the number of kept rows only while the flag is
        // stored as 0 or 1.
        kept += d.kept_in_errors_only;
        EXPECT_EQ(d.kept_in_errors_only != 0, is_kept_by_rule(d.msgid)) << d.msgid;
        line_scoped += d.scope == MessageScope::Line;
        // Every template is printf-style.
        EXPECT_EQ(d.text.find("{}"), std::string_view::npos) << d.msgid;
    }
    // The six category counts add up to the 389 rows asserted at the top, so a new message changes
    // both places.
    EXPECT_EQ(per_category, (std::map<char, int>{
                                {'C', 50}, {'E', 130}, {'F', 5}, {'I', 9}, {'R', 61}, {'W', 134}}));
    EXPECT_EQ(with_old, 34u);
    // Two more pairs than messages with old names, because a message may carry several of them.
    EXPECT_EQ(old_pairs, 36u);
    EXPECT_EQ(kept, 130u);
    EXPECT_EQ(line_scoped, 85u);
    // Needs a second pass: ids and symbols must hold the whole table before an old name can be
    // shown to clash with no current one.
    for (const MessageDef& d : MESSAGE_TABLE)
        for (const OldName& o : d.old_names) {
            EXPECT_FALSE(ids.count(o.msgid)) << o.msgid;
            EXPECT_FALSE(symbols.count(o.symbol)) << o.symbol;
        }
    ASSERT_EQ(kRemovedCount, 83u);
    for (const RemovedMessage& r : REMOVED_MESSAGE_TABLE) {
        EXPECT_FALSE(ids.count(r.msgid)) << r.msgid;
        EXPECT_FALSE(symbols.count(r.symbol)) << r.symbol;
    }
}

TEST(MessageTable, EmittedIdsComeFromTheCode) {
    // is_sorted accepts equal neighbours, so adjacent_find is needed as well; it catches every
    // duplicate only because the ids are sorted.
    EXPECT_TRUE(std::is_sorted(EMITTED_MESSAGE_IDS.begin(), EMITTED_MESSAGE_IDS.end()));
    EXPECT_TRUE(std::adjacent_find(EMITTED_MESSAGE_IDS.begin(), EMITTED_MESSAGE_IDS.end()) ==
                EMITTED_MESSAGE_IDS.end());
    // Named through a string and through a msg:: constant; the similarity checker's
    // only message; pragma and run messages.
    for (MsgIndex i : {msg::invalid_name, msg::arguments_differ, msg::duplicate_code,
                       msg::locally_disabled, msg::unknown_option_value, msg::fatal})
        EXPECT_TRUE(is_emitted_message(i)) << MESSAGE_TABLE[i].msgid;
    // Defined but named by no code: spelling needs a dictionary, the version
    // messages an older target.
    for (MsgIndex i : {msg::wrong_spelling_in_comment, msg::wrong_spelling_in_docstring,
                       msg::using_f_string_in_unsupported_version,
                       msg::using_positional_only_args_in_unsupported_version})
        EXPECT_FALSE(is_emitted_message(i)) << MESSAGE_TABLE[i].msgid;
}

TEST(MessageTable, CheckerRowsCoverEveryMessageOnce) {
    ASSERT_EQ(kCheckerCount, 32u);
    // One counter per message: 0 at the end means no checker owns it, 2 or more that it is listed
    // more than once.
    std::vector<int> seen(kMessageCount, 0);
    for (const CheckerMessages& c : CHECKER_MESSAGE_TABLE) {
        EXPECT_TRUE(std::is_sorted(c.messages.begin(), c.messages.end())) << c.name;
        for (MsgIndex i : c.messages)
            ++seen[i];
    }
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; }));
}

TEST(MessageTable, ConstantsAndTelltaleRows) {
    EXPECT_EQ(MESSAGE_TABLE[msg::unused_import].msgid, "W0611");
    EXPECT_EQ(MESSAGE_TABLE[msg::unused_import].symbol, "unused-import");
    EXPECT_EQ(MESSAGE_TABLE[msg::invalid_name].msgid, "C0103");
    // The table is sorted by id, so index 0 belongs to the smallest one, C0103.
    EXPECT_EQ(msg::invalid_name, 0);
    EXPECT_EQ(MESSAGE_TABLE[msg::wrong_spelling_in_comment].text,
              "Wrong spelling of a word '%s' in a comment:\n%s\n%s\nDid you mean: '%s'?");
    EXPECT_EQ(MESSAGE_TABLE[msg::deprecated_pragma].text,
              "Pragma \"%s\" is deprecated, use \"%s\" instead");
    EXPECT_EQ(MESSAGE_TABLE[msg::implicit_flag_alias].text,
              "Flag member %(overlap)s shares bit positions with %(sources)s");
    // The text holds a backslash followed by the letter b, not a backspace character, so the
    // escaping must survive into the table.
    EXPECT_EQ(MESSAGE_TABLE[msg::invalid_character_backspace].text,
              "Invalid unescaped character backspace, use \"\\b\" instead.");
}

TEST(MessageMaps, LookupsAndOldNames) {
    const MessageMaps& m = message_maps();
    EXPECT_TRUE(m.by_msgid.count("W0611"));
    // The map is keyed by the exact id; accepting w0611 is left to name resolution, tested further
    // down.
    EXPECT_FALSE(m.by_msgid.count("w0611"));
    EXPECT_EQ(ids_of(m.old_msgid_targets.at("C0111")),
              (std::vector<std::string>{"C0114", "C0115", "C0116"}));
    EXPECT_EQ(ids_of(m.old_msgid_targets.at("E0012")),
              (std::vector<std::string>{"R0022", "W0012"}));
    // An old symbol leads to its old id, not to current messages, so resolving it takes two steps:
    // missing-docstring gives C0111, which gives C0114, C0115 and C0116.
    EXPECT_EQ(m.old_symbol_msgid.at("missing-docstring"), "C0111");
    EXPECT_EQ(get_msgid_index("F0002"), msg::nimbrel_error);
    EXPECT_FALSE(get_msgid_index("X0000").has_value());
}

TEST(MessageMaps, BuiltOnceForAllThreads) {
    // Sized before any thread starts, so each thread writes its own element and the vector never
    // reallocates under them.
    std::vector<const MessageMaps*> seen(8);
    std::vector<std::thread> threads;
    // t is captured by value because the loop goes on changing it while the threads run.
    for (std::size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] { seen[t] = &message_maps(); });
    // Joining first makes the threads' writes visible to the comparison below.
    for (auto& t : threads)
        t.join();
    for (const MessageMaps* p : seen)
        EXPECT_EQ(p, &message_maps());
}

// What a spec resolves to, written as text: "found:ID ID ...", "found#N",
// "removed:<notice>", "moved:<notice>" or "unknown".
std::string describe(const MessageSpecResult& r, bool count_only) {
    if (auto* f = std::get_if<SpecFound>(&r)) {
        if (count_only)
            return "found#" + std::to_string(f->messages.size());
        std::string out = "found:";
        // The prefix "found:" is 6 characters long, so a longer string means an id is already
        // there and a space must come first.
        for (const std::string& id : ids_of(f->messages))
            out += (out.size() > 6 ? " " : "") + id;
        return out;
    }
    if (auto* x = std::get_if<SpecRemoved>(&r))
        return "removed:" + x->notice;
    if (auto* x = std::get_if<SpecMoved>(&r))
        return "moved:" + x->notice;
    return "unknown";
}

TEST(NameResolution, Table) {
    // Taken from the first removed row, so the removed names in the cases must share that row's
    // reference.
    const std::string removed_ref(REMOVED_MESSAGE_TABLE[0].reference);
    const std::string moved_ref(MOVED_MESSAGE.reference);
    struct Case {
        std::string name;
        bool enable;
        bool count_only;
        std::string expected;
    };
    // Ids match with either case of their first letter, and so do category letters and checker
    // names, but symbols and "all" must be written exactly. Notices repeat the name as typed,
    // hence 'w1601' in lower case. Report names such as RP0401 are accepted yet select no message,
    // which differs from "unknown". Only "all" depends on enable in these cases: 389 messages when
    // enabling, 378 when disabling.
    const Case cases[] = {
        {"W0611", true, false, "found:W0611"},
        {"w0611", false, false, "found:W0611"},
        {"unused-import", true, false, "found:W0611"},
        {"Unused-Import", true, false, "unknown"},
        {"C0111", true, false, "found:C0114 C0115 C0116"},
        {"missing-docstring", true, false, "found:C0114 C0115 C0116"},
        {"E0012", true, false, "found:R0022 W0012"},
        {"bad-option-value", false, false, "found:R0022 W0012"},
        {"C0102", true, false, "found:C0104"},
        {"W1601", true, false, "removed:'W1601' was removed from tevlor, see " + removed_ref + "."},
        {"w1601", true, false, "removed:'w1601' was removed from tevlor, see " + removed_ref + "."},
        {"apply-builtin", true, false,
         "removed:'apply-builtin' was removed from tevlor, see " + removed_ref + "."},
        {"R0201", true, false,
         "moved:'R0201' was moved to an optional extension, see " + moved_ref + "."},
        {"r0201", true, false,
         "moved:'r0201' was moved to an optional extension, see " + moved_ref + "."},
        {"no-self-use", true, false,
         "moved:'no-self-use' was moved to an optional extension, see " + moved_ref + "."},
        {"No-Self-Use", true, false, "unknown"},
        {"W", true, true, "found#134"},
        {"w", false, true, "found#134"},
        {"r", true, true, "found#61"},
        {"x", true, false, "unknown"},
        {"all", true, true, "found#389"},
        {"all", false, true, "found#378"},
        {"ALL", false, false, "unknown"},
        {"metrics", true, false, "found:"},
        {"RP0401", true, false, "found:"},
        {"rpanything", true, false, "found:"},
        {"IMPORTS", true, true, "found#17"},
        {"newstyle", true, false, "found:E1003"},
        {"unnecessary-dunder-call", true, false, "found:C2801"},
        {"E", true, true, "found#130"},
        {"E0", true, false, "unknown"},
        {"C\xd9\xa1\xd9\xa1", true, false, "unknown"}, // Arabic-Indic digits
        {"\xc3\xa9", true, false, "unknown"},          // one two-byte character
        {"", true, false, "unknown"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(expand_message_spec(c.name, c.enable), c.count_only), c.expected)
            << c.name << " enable=" << c.enable;
}

TEST(NameResolution, AllOrderAndItsExceptions) {
    auto all_on = std::get<SpecFound>(expand_message_spec("all", true)).messages;
    std::string letters;
    // Adds a letter only where the category changes, so "ICRWEF" also shows that each category
    // forms a single run; a split one would appear twice.
    for (MsgIndex i : all_on)
        if (letters.empty() || letters.back() != MESSAGE_TABLE[i].msgid[0])
            letters += MESSAGE_TABLE[i].msgid[0];
    EXPECT_EQ(letters, "ICRWEF");
    auto all_off = std::get<SpecFound>(expand_message_spec("all", false)).messages;
    std::vector<std::string> left_alone;
    for (MsgIndex i : all_on)
        if (std::find(all_off.begin(), all_off.end(), i) == all_off.end())
            left_alone.emplace_back(MESSAGE_TABLE[i].msgid);
    // all_on runs by category in the order above, so the ids need sorting before they are compared
    // with an alphabetical list.
    std::sort(left_alone.begin(), left_alone.end());
    // These 11 are the difference between the 389 messages enabled by "all" and the 378 disabled
    // by it.
    EXPECT_EQ(left_alone,
              (std::vector<std::string>{"E0001", "E0011", "E0013", "E0014", "E0015", "F0001",
                                        "F0002", "F0010", "F0011", "R0022", "W0012"}));
}

std::string utf8(char32_t cp) {
    std::string out;
    unicode::append_utf8(out, cp);
    return out;
}

// The condition is a Python expression over the integer c, tested for every code point in one
// interpreter run. Surrogates are left out, as in the C++ loop that uses the result. The function
// returns a value, so it cannot use ASSERT; callers check the set for a known member instead.
std::set<char32_t> python_code_points(const std::string& condition) {
    testing::RunResult r = testing::run_python(
        "import sys\nfor c in range(0x110000):\n    if not 0xD800 <= c < 0xE000 and (" + condition +
        "):\n        print(c)\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::set<char32_t> out;
    std::istringstream in(r.out);
    for (unsigned long c; in >> c;)
        out.insert(static_cast<char32_t>(c));
    return out;
}

// The first character of an id is upper-cased and checker names lower-cased
// as Python does it; compare every code point with CPython.
TEST(NameResolution, CaseFoldingMatchesPython) {
    VEXORIN_REQUIRE_PYTHON();
    // Becomes the body of a Python tuple. The comma after each id keeps it a tuple even with one
    // entry; without it, "in" would search for a substring.
    std::string ids_0001;
    for (const MessageDef& d : MESSAGE_TABLE)
        if (d.msgid.substr(1) == "0001")
            ids_0001.append("'").append(d.msgid).append("',");
    std::set<char32_t> upper_f =
        python_code_points("(chr(c) + '0001').upper() in (" + ids_0001 + ")");
    // Lower-cases the whole string, so a character that expands is rejected: U+0130 becomes an i
    // plus a combining dot, which does not spell 'imports'.
    std::set<char32_t> lower_i = python_code_points("(chr(c) + 'MPORTS').lower() == 'imports'");
    ASSERT_TRUE(upper_f.count('f'));
    ASSERT_TRUE(lower_i.count('I'));
    std::vector<std::string> wrong;
    for (char32_t cp = 0; cp < 0x110000; ++cp) {
        if (cp >= 0xD800 && cp < 0xE000)
            continue;
        std::string c = utf8(cp);
        bool id_found = std::holds_alternative<SpecFound>(resolve_message_name(c + "0001"));
        if (id_found != (upper_f.count(cp) > 0))
            wrong.push_back("id " + std::to_string(cp));
        auto r = expand_message_spec(c + "MPORTS", true);
        auto* f = std::get_if<SpecFound>(&r);
        // 17 is the size of the imports checker, so another kind of match does not count as
        // finding it.
        bool checker_found = f && f->messages.size() == 17;
        if (checker_found != (lower_i.count(cp) > 0))
            wrong.push_back("checker " + std::to_string(cp));
    }
    // wrong[0] is evaluated only when the check fails, and then the vector has an element.
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " code points differ, first " << wrong[0];
}

} // namespace
} // namespace vexorin
