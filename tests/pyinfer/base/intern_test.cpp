/*
 * Checks that equal texts share one id, that ids count up from 0, and that the text behind an id
 * stays readable as more are added. Texts come in as plain text, as text with a shared owner, or
 * as a constant that may be an unbuilt repetition. All of them meet in one index, so a text must
 * find its id whichever form came first.
 */
#include "pyinfer/base/intern.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace vexorin {
namespace {

TEST(Interner, IdsAreDenseInFirstInterningOrder) {
    Interner in;
    EXPECT_EQ(in.intern("a"), 0u);
    EXPECT_EQ(in.intern("b"), 1u);
    EXPECT_EQ(in.intern("a"), 0u);
    // The repeat of "a" used up no number, so the empty text, interned like any other, gets 2.
    const SymId empty = in.intern("");
    EXPECT_EQ(empty, 2u);
    EXPECT_EQ(in.view(empty), "");
    // The long texts differ only in their last character, after 40 equal ones, so a comparison
    // that stopped early would merge them.
    const std::string long_a(40, 'x'), long_b = long_a + "y", long_c = long_a + "z";
    EXPECT_NE(in.intern(long_b), in.intern(long_c));
    EXPECT_NE(in.intern("ab"), in.intern("abc"));
    EXPECT_EQ(in.find("abc"), in.intern("abc"));
    EXPECT_EQ(in.find("never"), std::nullopt);
}

TEST(Interner, ViewsStayValidAsTheInternerGrows) {
    Interner in;
    // Taken before the growth and read after it; storage that moved its texts would leave this
    // view dangling.
    std::string_view first = in.view(in.intern("first"));
    for (int i = 0; i < 100000; ++i)
        in.intern("name" + std::to_string(i));
    std::string big(200000, 'q'); // larger than a storage chunk
    EXPECT_EQ(in.view(in.intern(big)), big);
    EXPECT_EQ(first, "first");
    EXPECT_EQ(in.intern("first"), 0u);
    EXPECT_EQ(in.view(in.intern("name99999")), "name99999");
}

TEST(Interner, LongTextsOfAnOwnerAreViewedInPlace) {
    Interner in;
    auto owner = std::make_shared<const std::string>(std::string(5000, 'n'));
    const std::string short_text = "short";
    const SymId long_id = in.intern(*owner, owner);
    EXPECT_EQ(in.view(long_id).data(), owner->data()) << "viewed, not copied";
    EXPECT_NE(in.view(in.intern(short_text, owner)).data(), short_text.data()) << "short: copied";
    const std::weak_ptr<const std::string> watch = owner;
    // Drops the test's own reference, so the text can live on only through the interner.
    owner.reset();
    ASSERT_FALSE(watch.expired()) << "the interner keeps the owner alive";
    EXPECT_EQ(in.intern(std::string(5000, 'n')), long_id);
    EXPECT_EQ(in.view(long_id), std::string(5000, 'n'));
    EXPECT_EQ(in.view(in.intern(std::string(5000, 'm'), nullptr)), std::string(5000, 'm'));
}

// A repetition with an owner is interned unbuilt and found by its text either way
// round; it is built only when its text is viewed.
TEST(Interner, RepetitionsAreInternedUnbuilt) {
    Interner in;
    auto owner = std::make_shared<const ConstText>(ConstText::repetition("ab", 50000));
    const SymId before = in.intern("before");
    const SymId rep = in.intern_constant(*owner, owner);
    for (int i = 0; i < 1000; ++i) // grows the index past the repetition's slot
        in.intern("name" + std::to_string(i));
    std::string text;
    for (int i = 0; i < 50000; ++i)
        text += "ab";
    EXPECT_EQ(in.find(text), rep);
    EXPECT_EQ(in.intern(text), rep);
    EXPECT_EQ(in.intern_constant(*owner, owner), rep);
    // Moving the text by one gives "baba...": the same length and the same letters, but another
    // text.
    EXPECT_EQ(in.find(text.substr(1) + "a"), std::nullopt);
    // Must be asked before the view below, which builds the text and ends its life as a
    // repetition.
    EXPECT_TRUE(owner->is_repetition());
    EXPECT_EQ(in.view(before), "before");
    EXPECT_EQ(in.view(rep), text);
    EXPECT_FALSE(owner->is_repetition());

    // Interned first as a plain text, a repetition finds it.
    Interner other;
    const SymId plain = other.intern(std::string(70000, 'z'));
    auto zs = std::make_shared<const ConstText>(ConstText::repetition("z", 70000));
    EXPECT_EQ(other.intern_constant(*zs, zs), plain);
    // Matching against the stored plain text did not build the repetition.
    EXPECT_TRUE(zs->is_repetition());
}

} // namespace
} // namespace vexorin
