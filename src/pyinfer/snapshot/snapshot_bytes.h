// The primitive encodings of binary module snapshots: LEB128 varints, zigzag
// integers, texts, bools and options, read through a bounds-checked cursor and
// written by a byte writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexorin {

enum class SnapshotError : std::uint8_t {
    None,
    EndOfInput,
    BadVarint,
    BadBool,
    BadOption,
    BadUtf8,
    InvalidValue,
};

// Reads forward over a byte string.  After the first failure every read fails
// with the same error, so a decoder may read a whole record and check once.
class SnapshotCursor {
  public:
    explicit SnapshotCursor(std::string_view bytes) : data_(bytes) {}
    // The cursor only views its bytes: a temporary string would die under it.
    explicit SnapshotCursor(std::string&&) = delete;

    bool ok() const { return error_ == SnapshotError::None; }
    SnapshotError error() const { return error_; }
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return data_.size() - pos_; }
    bool at_end() const { return pos_ == data_.size(); }

    std::uint64_t read_varint64();
    std::uint32_t read_varint32();
    std::int32_t read_zigzag32();
    std::int64_t read_zigzag64();
    bool read_bool();
    bool read_option(); // true when a value follows
    std::uint8_t read_byte();
    std::string_view read_raw(std::size_t n);
    std::string read_text(); // varint64 length, then UTF-8
    // As read_text, viewing the input: for texts copied on, or dropped, at once.
    std::string_view read_text_view();
    double read_float64(); // little-endian IEEE 754 bits

    // Records a failure (the first one wins); returns false for convenience.
    bool fail(SnapshotError e);

    // How many elements of `element_size` bytes a list with `count` elements may
    // reserve up front: nothing when the count exceeds the bytes left, else at most
    // `cap` (so a corrupt count never causes a large allocation).
    std::size_t reserve_hint(std::uint64_t count, std::size_t cap) const;

  private:
    std::string_view data_;
    std::size_t pos_ = 0;
    SnapshotError error_ = SnapshotError::None;
};

// How many elements of `element_size` bytes fit in 1 MiB.
constexpr std::size_t reserve_cap_for(std::size_t element_size) {
    return (std::size_t{1} << 20) / element_size;
}

class SnapshotWriter {
  public:
    void varint(std::uint64_t v);
    void zigzag32(std::int32_t v);
    void zigzag64(std::int64_t v);
    void boolean(bool b) { bytes_.push_back(b ? '\1' : '\0'); }
    void byte(std::uint8_t b) { bytes_.push_back(static_cast<char>(b)); }
    void raw(std::string_view b) { bytes_.append(b); }
    void text(std::string_view t);
    void float64(double d);

    const std::string& bytes() const { return bytes_; }
    std::string take() { return std::move(bytes_); }

  private:
    std::string bytes_;
};

} // namespace vexorin
