// The duplicate-code lines of the modules one worker checks, from each module's check
// to the end of the run.  Matching reads texts only once every module is checked, so
// meanwhile each file's text waits in a temporary file of the process's own (unlinked
// at once, so that it goes with the process however it ends) and its kept lines stay
// in memory as a few bytes each.  Where no such file can be made or written, the text
// stays in memory: either way the sets come back as they went in.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pycheckers/similarities/checker.h"

namespace vexorin {

// Bytes appended to a private temporary file and read back by their place in it.
class SpillFile {
  public:
    // Where the file is made (the system's temporary directory when empty); `disabled`
    // makes no file at all, so every text stays with its caller.
    explicit SpillFile(std::string directory = {}, bool disabled = false)
        : directory_(std::move(directory)), failed_(disabled) {}
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;
    SpillFile(SpillFile&& o) noexcept;
    SpillFile& operator=(SpillFile&& o) noexcept;
    ~SpillFile();

    struct Extent {
        std::uint64_t offset;
        std::uint64_t size;
        bool operator==(const Extent&) const = default;
    };
    // Where the bytes went; none when the file cannot be made or written (it is then
    // not tried again).
    std::optional<Extent> append(std::string_view bytes);
    // Reads the bytes of an extent this file gave into `bytes`; the text of the error
    // that stopped the read, if one did.
    std::optional<std::string> read(Extent at, std::string& bytes) const;

  private:
    bool open();

    std::string directory_;
    int fd_ = -1;
    bool failed_ = false;
    std::uint64_t size_ = 0;
};

// The texts of the LineSets a shelf gives back: those that went to its file are read
// back as they are asked, a few kept at a time, the others were kept in memory.  A
// text that cannot be read back ends the run with an error: the duplicate-code report
// cannot be made without it.
class ShelvedTexts final : public LineSetTexts {
  public:
    ShelvedTexts(SpillFile file, std::vector<std::optional<SpillFile::Extent>> spilled,
                 std::vector<std::string> kept);
    std::string_view source(std::size_t k) const override;

  private:
    struct Cached {
        std::size_t set;
        std::uint64_t last_use;
        std::string text;
    };
    static constexpr std::size_t kCached = 8;

    SpillFile file_;
    std::vector<std::optional<SpillFile::Extent>> spilled_; // by set
    std::vector<std::string> kept_;                         // by set, when not spilled
    mutable std::vector<Cached> cache_;
    mutable std::uint64_t uses_ = 0;
};

class LineSetShelf {
  public:
    explicit LineSetShelf(SpillFile file = SpillFile()) : file_(std::move(file)) {}

    // Keeps the LineSet of the module's text and its kept lines.
    void add(std::string_view name, std::string_view source,
             const std::vector<StrippedLine>& stripped);
    bool empty() const { return shelved_.empty(); }

    // Every module's LineSet in the order added, its `source` left empty, and the
    // store of their texts.  The shelf is left empty.
    struct Taken {
        std::vector<LineSet> sets;
        std::unique_ptr<const ShelvedTexts> texts;
    };
    Taken take();

  private:
    struct Shelved {
        std::string name;
        std::optional<SpillFile::Extent> spilled;
        std::string source; // when not spilled
        // Per kept line, as unsigned LEB128 numbers: its line index less the one after
        // the line before, the bytes between the end of the line before and its begin,
        // and its size.  Lines ascend, so none is negative; most take a byte.
        std::vector<std::uint8_t> lines;
        std::size_t line_count = 0;
    };

    SpillFile file_;
    std::vector<Shelved> shelved_;
};

} // namespace vexorin
