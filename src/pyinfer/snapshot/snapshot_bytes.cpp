/*
 * Converts integers, texts and floats to and from the byte layout of binary snapshots. Reads take
 * their bytes through read_byte or read_raw, which check the bytes left, and decoding steps report
 * bad input through fail, the one place that sets the error. The writer methods append to a single
 * string and mirror the reads, so values must be read back in the order and with the encodings
 * they were written in.
 */
#include "pyinfer/snapshot/snapshot_bytes.h"

#include <bit>
#include <cstring>

#include "pyast/unicode.h"

namespace vexorin {

bool SnapshotCursor::fail(SnapshotError e) {
    if (error_ == SnapshotError::None)
        error_ = e;
    // Moving to the end leaves no bytes, so a later read_byte fails too, and its EndOfInput cannot
    // replace the error already stored.
    pos_ = data_.size();
    return false;
}

std::uint8_t SnapshotCursor::read_byte() {
    if (pos_ >= data_.size()) {
        fail(SnapshotError::EndOfInput);
        return 0;
    }
    return static_cast<std::uint8_t>(data_[pos_++]);
}

std::uint64_t SnapshotCursor::read_varint64() {
    std::uint64_t value = 0;
    for (int i = 0; i < 10; ++i) {
        std::uint8_t b = read_byte();
        if (!ok())
            return 0;
        // Nine bytes fill 63 bits, so the tenth may add only bit 63; a set continuation bit is
        // refused here as well.
        if (i == 9 && b > 1) {
            fail(SnapshotError::BadVarint);
            return 0;
        }
        // Low groups come first: AC 02 gives 0x2C + (2 << 7) = 300.
        value |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
        if (!(b & 0x80))
            return value;
    }
    return value; // unreachable: the 10th byte is 0 or 1 and so ends the varint
}

std::uint32_t SnapshotCursor::read_varint32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 5; ++i) {
        std::uint8_t b = read_byte();
        if (!ok())
            return 0;
        // The fifth byte lands at bit 28, where only four bits are left.
        if (i == 4 && b > 15) {
            fail(SnapshotError::BadVarint);
            return 0;
        }
        value |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
        if (!(b & 0x80))
            return value;
    }
    return value;
}

std::int32_t SnapshotCursor::read_zigzag32() {
    std::uint32_t u = read_varint32();
    // The low bit is the sign: 3 gives 1 ^ 0xFFFFFFFF, which is -2, and 2 gives 1.
    return static_cast<std::int32_t>((u >> 1) ^ (0u - (u & 1)));
}

std::int64_t SnapshotCursor::read_zigzag64() {
    std::uint64_t u = read_varint64();
    return static_cast<std::int64_t>((u >> 1) ^ (0ull - (u & 1)));
}

bool SnapshotCursor::read_bool() {
    std::uint8_t b = read_byte();
    if (ok() && b > 1)
        fail(SnapshotError::BadBool);
    return b == 1 && ok();
}

bool SnapshotCursor::read_option() {
    std::uint8_t b = read_byte();
    if (ok() && b > 1)
        fail(SnapshotError::BadOption);
    return b == 1 && ok();
}

std::string_view SnapshotCursor::read_raw(std::size_t n) {
    if (!ok())
        return {};
    // Comparing with the bytes left, not adding n to pos_, avoids overflow for a huge n.
    if (n > remaining()) {
        fail(SnapshotError::EndOfInput);
        return {};
    }
    std::string_view out = data_.substr(pos_, n);
    pos_ += n;
    return out;
}

std::string SnapshotCursor::read_text() {
    return std::string(read_text_view());
}

std::string_view SnapshotCursor::read_text_view() {
    std::uint64_t n = read_varint64();
    if (!ok())
        return {};
    // Checked in 64 bits, before the length is narrowed to size_t.
    if (n > remaining()) {
        fail(SnapshotError::EndOfInput);
        return {};
    }
    std::string_view bytes = read_raw(static_cast<std::size_t>(n));
    if (!unicode::is_valid_utf8(bytes)) {
        fail(SnapshotError::BadUtf8);
        return {};
    }
    return bytes;
}

double SnapshotCursor::read_float64() {
    std::string_view b = read_raw(8);
    if (!ok())
        return 0;
    std::uint64_t bits = 0;
    // Starts at the last byte so that b[0] ends up lowest, whatever the byte order of the host.
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | static_cast<std::uint8_t>(b[i]);
    return std::bit_cast<double>(bits);
}

std::size_t SnapshotCursor::reserve_hint(std::uint64_t count, std::size_t cap) const {
    if (count > remaining())
        return 0;
    return count < cap ? static_cast<std::size_t>(count) : cap;
}

void SnapshotWriter::varint(std::uint64_t v) {
    while (v >= 0x80) {
        bytes_.push_back(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    bytes_.push_back(static_cast<char>(v));
}

void SnapshotWriter::zigzag32(std::int32_t v) {
    // The signed shift yields all ones for a negative v, so -2 becomes 0xFFFFFFFC ^ 0xFFFFFFFF =
    // 3; shifting left as unsigned avoids signed overflow.
    varint((static_cast<std::uint32_t>(v) << 1) ^ static_cast<std::uint32_t>(v >> 31));
}

void SnapshotWriter::zigzag64(std::int64_t v) {
    varint((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
}

void SnapshotWriter::text(std::string_view t) {
    varint(t.size());
    raw(t);
}

void SnapshotWriter::float64(double d) {
    auto bits = std::bit_cast<std::uint64_t>(d);
    for (int i = 0; i < 8; ++i)
        bytes_.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

} // namespace vexorin
