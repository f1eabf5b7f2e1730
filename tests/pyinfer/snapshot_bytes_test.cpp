/*
 * Checks the byte encoding shared by SnapshotWriter and SnapshotCursor, from fixed byte strings
 * and by writing values and reading them back. Malformed input is reported through the cursor's
 * error state, so the tests make a read, drop its result and then look at error(). Successful
 * reads are checked by value, and in places by ok() and at_end() together, which shows that no
 * byte was left over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "pyinfer/snapshot_bytes.h"

namespace vexorin {
namespace {

// Takes ints because 0xFF in a braced list of char would be a narrowing error where char is
// signed. Zero bytes are kept, since the string carries its own length.
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int x : b)
        s.push_back(static_cast<char>(x));
    return s;
}

// A varint byte carries seven bits of value, and its top bit says that another byte follows.
TEST(SnapshotBytes, VarintLimits) {
    {
        // Ten bytes whose last is 1: bit 63 set.
        SnapshotCursor c(bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}));
        EXPECT_EQ(c.read_varint64(), std::numeric_limits<std::uint64_t>::max());
        EXPECT_TRUE(c.ok() && c.at_end());
    }
    {
        // Nine bytes hold 63 bits, so the tenth has room for bit 63 alone; a 2 there would be bit
        // 64.
        SnapshotCursor c(bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}));
        c.read_varint64();
        EXPECT_EQ(c.error(), SnapshotError::BadVarint);
    }
    {
        // Four bytes hold 28 bits, which leaves four for the fifth: 0x0F fills them, and 0x10
        // below would be bit 32.
        SnapshotCursor c(bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F}));
        EXPECT_EQ(c.read_varint32(), 0xFFFFFFFFu);
        EXPECT_TRUE(c.ok());
    }
    {
        SnapshotCursor c(bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x10}));
        c.read_varint32();
        EXPECT_EQ(c.error(), SnapshotError::BadVarint);
    }
    {
        SnapshotCursor c(bytes({0x80, 0x80, 0x00})); // non-minimal zero is accepted
        EXPECT_EQ(c.read_varint32(), 0u);
        EXPECT_TRUE(c.ok() && c.at_end());
    }
    {
        SnapshotCursor c(bytes({0x80}));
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
    // Zigzag maps -1 to 1 and 300 to 600. 600 is 4 * 128 + 88, so the low byte is 0x58 with the
    // continuation bit, 0xD8, followed by 0x04.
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
    // The reads must repeat the order and widths of the writes, as the bytes carry no type tags:
    // -1 above took the single byte 01.
    SnapshotCursor c(all.bytes());
    for (auto v : values64)
        EXPECT_EQ(c.read_zigzag64(), v);
    for (auto v : values32)
        EXPECT_EQ(c.read_zigzag32(), v);
    EXPECT_EQ(c.read_text(), "h\xc3\xa9");
    double nan = c.read_float64();
    double expected = std::nan("");
    // NaN never equals itself, so the bit patterns are compared.
    EXPECT_EQ(std::memcmp(&nan, &expected, sizeof nan), 0);
    EXPECT_TRUE(c.read_bool());
    EXPECT_TRUE(c.ok() && c.at_end());
}

TEST(SnapshotBytes, FlagsTextsAndReservation) {
    {
        SnapshotCursor c(bytes({2}));
        c.read_bool();
        EXPECT_EQ(c.error(), SnapshotError::BadBool);
    }
    {
        // The same byte 2 gives a different error here, as the error depends on which read was
        // asked for.
        SnapshotCursor c(bytes({2}));
        c.read_option();
        EXPECT_EQ(c.error(), SnapshotError::BadOption);
    }
    {
        // The length is 2, and 0xC3 opens a two-byte sequence that 0x28 cannot continue.
        SnapshotCursor c(bytes({2, 0xC3, 0x28}));
        c.read_text();
        EXPECT_EQ(c.error(), SnapshotError::BadUtf8);
    }
    {
        SnapshotCursor c(bytes({5, 'a'}));
        c.read_text();
        EXPECT_EQ(c.error(), SnapshotError::EndOfInput);
    }
    // Ten bytes remain. A count of 2^40 cannot fit in them and gives 0, 8 passes unchanged, and
    // the second argument caps the last result at 4.
    SnapshotCursor c(std::string(10, 'x'));
    EXPECT_EQ(c.reserve_hint(std::uint64_t{1} << 40, 1000), 0u);
    EXPECT_EQ(c.reserve_hint(8, 1000), 8u);
    EXPECT_EQ(c.reserve_hint(8, 4), 4u);

}

} // namespace
} // namespace vexorin
