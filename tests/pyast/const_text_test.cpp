/*
 * Checks that a repeated text can stand as a unit and a count until something reads it whole.
 * Expected texts come from plain appending in `repeated` and are compared with what ConstText
 * gives. Order matters in these tests: comparisons, copies and piecewise reads come first, then
 * view() or the table's text() builds the text and turns is_repetition() false. The last test
 * carries the same rule through an AtomTable that refers to a text with a shared owner.
 */
#include "pyast/const_text.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pyast/tree.h"

namespace vexorin {
namespace {

std::string repeated(std::string_view unit, std::uint64_t count) {
    std::string out;
    for (std::uint64_t k = 0; k < count; ++k)
        out += unit;
    return out;
}

struct Repetition {
    std::string unit;
    std::uint64_t count;
};

// Units whose size divides a word, and units that do not, one longer than a chunk.
const std::vector<Repetition> kRepetitions = {
    {"x", 70000},        {"abc", 30000},         {"1234567", 10000},
    {"123456789", 8000}, {"caf\xc3\xa9", 20000}, {std::string(64 * 1024 + 1, 'q') + "z", 3},
};

TEST(ConstText, RepetitionReadsAsItsTextWithoutBeingBuilt) {
    for (const Repetition& r : kRepetitions) {
        SCOPED_TRACE(r.unit.substr(0, 10));
        const std::string want = repeated(r.unit, r.count);
        const ConstText text = ConstText::repetition(r.unit, r.count);
        ASSERT_TRUE(text.is_repetition());
        EXPECT_EQ(text.size(), want.size());
        EXPECT_EQ(text.unit(), r.unit);
        EXPECT_EQ(text.count(), r.count);

        // Compared, copied, hashed and read in pieces, it stays unbuilt.
        EXPECT_TRUE(text == want);
        // Flipping one bit keeps the length, so only the bytes at the very end or the very start
        // can tell these from the text.
        std::string last_differs = want, first_differs = want;
        last_differs.back() ^= 1;
        first_differs.front() ^= 1;
        EXPECT_FALSE(text == last_differs);
        EXPECT_FALSE(text == first_differs);
        // One byte shorter. For the unit "x" every remaining byte still matches, so the length has
        // to decide.
        EXPECT_FALSE(text == want.substr(1));
        EXPECT_TRUE(text == ConstText(want));
        EXPECT_TRUE(ConstText(want) == text);
        const ConstText copy = text;
        EXPECT_TRUE(copy.is_repetition());
        EXPECT_TRUE(copy == text);
        std::string pieces;
        text.each_chunk([&](std::string_view chunk) { pieces += chunk; });
        EXPECT_EQ(pieces, want);
        std::string words, rest;
        // The tail is assigned, not appended, so it must arrive in one piece. 65538 * 3 = 196614
        // bytes leave 6 for it; the other rows' sizes are multiples of 8 and leave none.
        text.each_word_piece(
            [&](std::string_view w) {
                EXPECT_EQ(w.size() % 8, 0u);
                words += w;
            },
            [&](std::string_view t) { rest = t; });
        EXPECT_EQ(words + rest, want);
        EXPECT_EQ(rest.size(), want.size() % 8);
        std::string part(100, '\0');
        // For "x" the last 100 bytes span 100 units; for the longest unit they lie inside its
        // third copy.
        text.copy_out(want.size() - 100, part.data(), 100);
        EXPECT_EQ(part, want.substr(want.size() - 100));
        EXPECT_TRUE(text.is_repetition());

        // Read as a text, it is built, once, and stays equal.
        EXPECT_EQ(text.view(), want);
        EXPECT_FALSE(text.is_repetition());
        EXPECT_EQ(text.str(), want);
        EXPECT_TRUE(text == copy);
        EXPECT_TRUE(copy == text);
    }
}

TEST(ConstText, RepetitionsOfDifferentUnitsCompareByText) {
    const ConstText ab = ConstText::repetition("ab", 40000);
    const ConstText abab = ConstText::repetition("abab", 20000);
    const ConstText ba = ConstText::repetition("ba", 40000);
    // Both are 80000 bytes of the same text, so comparing units and counts would wrongly tell them
    // apart.
    EXPECT_TRUE(ab == abab);
    EXPECT_FALSE(ab == ba);
    EXPECT_FALSE(ab == ConstText::repetition("ab", 40001));
    EXPECT_TRUE(ab.is_repetition() && abab.is_repetition() && ba.is_repetition());
}

TEST(ConstText, ShortResultsAreBuiltAtOnce) {
    struct Case {
        std::string unit;
        std::uint64_t count;
    };
    // These come to 6, 0, 0, 9 and 65535 bytes, the last one short of 64 * 1024. An empty unit
    // gives an empty text whatever its count.
    const Case cases[] = {{"ab", 3}, {"", 1000000}, {"x", 0}, {"long unit", 1}, {"x", 65535}};
    for (const Case& c : cases) {
        const ConstText text = ConstText::repetition(c.unit, c.count);
        EXPECT_FALSE(text.is_repetition()) << c.unit << " * " << c.count;
        EXPECT_EQ(text.view(), repeated(c.unit, c.count));
    }
}

TEST(ConstText, InPlaceAndBlockTextsCopyMoveAndJoin) {
    for (const std::string& s : {std::string(), std::string("short"), std::string(23, 'i'),
                                 std::string(24, 'h'), std::string(1000, 'l')}) {
        ConstText text(s);
        EXPECT_EQ(text.view(), s);
        ConstText copy = text;
        ConstText moved = std::move(copy);
        EXPECT_EQ(moved.view(), s);
        EXPECT_TRUE(moved == s);
        // Assigns to an object that was moved from, which must still be able to take a new value.
        copy = moved;
        EXPECT_EQ(copy.view(), s);
        EXPECT_EQ(ConstText::joined(s, "+" + s).view(), s + "+" + s);
    }
    const ConstText rep = ConstText::repetition("xy", 50000);
    EXPECT_EQ(ConstText::joined(rep, "z").view(), repeated("xy", 50000) + "z");
}

// A name made from a repetition is filed in an identifier table without being built:
// it is found by its text, and built only once its own text is read.
TEST(ConstText, AtomTableFilesARepetitionUnbuilt) {
    auto owner = std::make_shared<const ConstText>(ConstText::repetition("T", 200000));
    AtomTable table;
    const Atom before = intern_atom(table, "before");
    const Atom name = intern_shared_atom(table, SharedText::of_constant(*owner, owner));
    for (int k = 0; k < 40; ++k) // grows the index, which files the repetition again
        intern_atom(table, "name" + std::to_string(k));
    const std::string text(200000, 'T');
    EXPECT_EQ(find_atom(table, text), name);
    EXPECT_EQ(intern_shared_atom(table, SharedText::of_constant(*owner, owner)), name);
    // Same length as the filed name but other characters, so a match on length alone would show
    // here.
    EXPECT_EQ(find_atom(table, std::string(200000, 'U')), std::nullopt);
    EXPECT_EQ(find_atom(table, "before"), before);
    EXPECT_EQ(table.repeated_text(name), owner.get());
    EXPECT_EQ(table.repeated_text(before), nullptr);
    EXPECT_TRUE(owner->is_repetition());
    // The read goes through the table, yet the next check sees the change on `owner`: the table
    // reads the shared object, not a copy of its own.
    EXPECT_EQ(table.text(name), text);
    EXPECT_FALSE(owner->is_repetition());
    // The name was filed while unbuilt, so its hash must not change when the text is built.
    EXPECT_EQ(find_atom(table, text), name);
}

} // namespace
} // namespace vexorin
