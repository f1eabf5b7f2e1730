/*
 * Exercises the byte-level reader and writer under the snapshot format: variable-length integers,
 * zigzag signed numbers, flags, floats and length-prefixed texts. SnapshotWriter appends fields
 * without tags, so SnapshotCursor has to read them back in the same order. The cursor does not
 * throw on bad input; it remembers its first error, which callers check after reading.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "pyinfer/snapshot/snapshot_bytes.h"

namespace vexorin {
namespace {

// Taking ints allows values such as 0xFF without a cast at each use, and zero bytes are kept
// because the length does not depend on a terminator.
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int x : b)
        s.push_back(static_cast<char>(x));
    return s;
}

// Each byte carries seven bits, low bits first. Nine bytes cover 63 bits, so the tenth may add
// just one: 1 is accepted and 2 overflows. For 32 bits, four bytes cover 28, so the fifth may be
// at most 0x0F.
TEST(SnapshotBytes, VarintLimits) {
    {
        // Ten bytes whose last is 1: bit 63 set.
        const std::string in = bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});
        SnapshotCursor c(in);
        EXPECT_EQ(c.read_varint64(), std::numeric_limits<std::uint64_t>::max());
        EXPECT_TRUE(c.ok() && c.at_end());
    }
    {
        const std::string in = bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02});
        SnapshotCursor c(in);
        c.read_varint64();
        EXPECT_EQ(c.error(), SnapshotError::BadVarint);
    }
    {
        const std::string in = bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
        SnapshotCursor c(in);
        EXPECT_EQ(c.read_varint32(), 0xFFFFFFFFu);
        EXPECT_TRUE(c.ok());
    }
    {
        const std::string in = bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x10});
        SnapshotCursor c(in);
        c.read_varint32();
        EXPECT_EQ(c.error(), SnapshotError::BadVarint);
    }
    {
        const std::string in = bytes({0x80, 0x80, 0x00});
        SnapshotCursor c(in); // non-minimal zero is accepted
        EXPECT_EQ(c.read_varint32(), 0u);
        EXPECT_TRUE(c.ok() && c.at_end());
    }
    {
        // The high bit announces another byte, but the input stops here.
        const std::string in = bytes({0x80});
        SnapshotCursor c(in);
        c.read_varint64();
        EXPECT_EQ(c.error(), SnapshotError::EndOfInput);
        c.read_bool(); // later reads keep the first error
        EXPECT_EQ(c.error(), SnapshotError::EndOfInput);
    }
}

TEST(SnapshotBytes, ZigzagAndRoundTrips) {
    SnapshotWriter w;
    w.zigzag32(-1);
    w.zigzag32(300);
    // Zigzag maps -1 to 1 and 300 to 600. 600 is 4 * 128 + 88, so it is written as 88 with the
    // continuation bit, 0xD8, and then 4.
    EXPECT_EQ(w.bytes(), bytes({0x01, 0xD8, 0x04}));

    const std::int64_t values64[] = {0, -1, 1, std::numeric_limits<std::int64_t>::min(),
                                     std::numeric_limits<std::int64_t>::max()};
    const std::int32_t values32[] = {0, -1, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max()};
    SnapshotWriter all;
    for (auto v : values64)
        all.zigzag64(v);
    for (auto v : values32)
        all.zigzag32(v);
    all.text("h\xc3\xa9");
    all.float64(std::nan(""));
    all.boolean(true);
    SnapshotCursor c(all.bytes());
    for (auto v : values64)
        EXPECT_EQ(c.read_zigzag64(), v);
    for (auto v : values32)
        EXPECT_EQ(c.read_zigzag32(), v);
    EXPECT_EQ(c.read_text(), "h\xc3\xa9");
    double nan = c.read_float64();
    double expected = std::nan("");
    // NaN is unequal to itself, so the bit patterns are compared instead.
    EXPECT_EQ(std::memcmp(&nan, &expected, sizeof nan), 0);
    EXPECT_TRUE(c.read_bool());
    EXPECT_TRUE(c.ok() && c.at_end());
}

TEST(SnapshotBytes, FlagsTextsAndReservation) {
    {
        const std::string in = bytes({2});
        SnapshotCursor c(in);
        c.read_bool();
        EXPECT_EQ(c.error(), SnapshotError::BadBool);
    }
    {
        const std::string in = bytes({2});
        SnapshotCursor c(in);
        c.read_option();
        EXPECT_EQ(c.error(), SnapshotError::BadOption);
    }
    {
        // 0xC3 opens a two-byte sequence, but 0x28 cannot continue one. The length of 2 is right,
        // so the error concerns the content.
        const std::string in = bytes({2, 0xC3, 0x28});
        SnapshotCursor c(in);
        c.read_text();
        EXPECT_EQ(c.error(), SnapshotError::BadUtf8);
    }
    {
        const std::string in = bytes({5, 'a'});
        SnapshotCursor c(in);
        c.read_text();
        EXPECT_EQ(c.error(), SnapshotError::EndOfInput);
    }
    // Ten bytes remain. A count of 2^40 cannot fit in them and gets no reservation; 8 fits and is
    // granted, unless the second argument caps it at 4.
    const std::string in = std::string(10, 'x');
    SnapshotCursor c(in);
    EXPECT_EQ(c.reserve_hint(std::uint64_t{1} << 40, 1000), 0u);
    EXPECT_EQ(c.reserve_hint(8, 1000), 8u);
    EXPECT_EQ(c.reserve_hint(8, 4), 4u);
}

// A viewed text points into the input itself and fails as a copied one does.
TEST(SnapshotBytes, TextViewsReadTheInputInPlace) {
    struct Case {
        std::string in;
        std::string_view text;
        SnapshotError error;
    };
    const Case cases[] = {
        {bytes({3, 'a', 0xC3, 0xA9}), "a\xc3\xa9", SnapshotError::None},
        {bytes({0}), "", SnapshotError::None},
        {bytes({2, 0xC3, 0x28}), "", SnapshotError::BadUtf8},
        {bytes({5, 'a'}), "", SnapshotError::EndOfInput},
    };
    for (const Case& t : cases) {
        SnapshotCursor c(t.in);
        const std::string_view got = c.read_text_view();
        EXPECT_EQ(got, t.text);
        EXPECT_EQ(c.error(), t.error);
        if (!got.empty()) {
            // The text starts one byte in, after its length byte. Empty views are left out because
            // their address carries no meaning.
            EXPECT_EQ(got.data(), t.in.data() + 1);
        }
    }
}

} // namespace
} // namespace vexorin
