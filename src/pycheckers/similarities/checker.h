// Duplicate code across the modules one worker checks: each module's lines with
// comments, docstrings, imports and signatures stripped, the runs of at least 5 equal
// content lines that two modules share (compared in windows of 4 lines), and the
// report text of each run.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "pycheckers/messages/raw_message.h"

namespace vexorin {

struct Tree;

// A kept line: its normalised text (never empty) is bytes [begin, begin + size) of
// the file's text.
struct StrippedLine {
    std::uint32_t line_index; // 0-based index of its line in the file's source lines
    std::uint32_t begin;
    std::uint32_t size;
};

// One module's lines for duplicate-code detection.
// The text is kept to the end of the run and its lines are only read again for the
// report, so their bounds are found again then rather than held.
struct LineSet {
    std::string name;                   // the module's dotted name
    std::string source;                 // the file's text, line breaks as written
    std::vector<StrippedLine> stripped; // ascending line_index

    std::string_view text(const StrippedLine& line) const {
        return std::string_view(source).substr(line.begin, line.size);
    }
};

// Where matching and the report read the text of each LineSet: its own `source`, or
// a store that keeps the texts elsewhere and hands out few at a time.
class LineSetTexts {
  public:
    virtual ~LineSetTexts() = default;
    // The text of set k, valid until texts of two other sets are asked.
    virtual std::string_view source(std::size_t k) const = 0;
};

// The texts the sets hold themselves.
class OwnTexts final : public LineSetTexts {
  public:
    explicit OwnTexts(const std::vector<LineSet>& sets) : sets_(sets) {}
    std::string_view source(std::size_t k) const override { return sets_[k].source; }

  private:
    const std::vector<LineSet>& sets_;
};

// 1-based line numbers; only membership is asked.  One bit per line up to the
// highest held: a file's import and signature lines are few, and read once each.
class LineNumberSet {
  public:
    LineNumberSet() = default;
    LineNumberSet(std::initializer_list<std::uint32_t> lines) {
        for (std::uint32_t line : lines)
            insert(line);
    }
    void insert(std::uint32_t line) {
        const std::size_t word = line / kBits;
        if (word >= words_.size())
            words_.resize(word + 1);
        words_[word] |= std::uint64_t{1} << (line % kBits);
    }
    bool contains(std::uint32_t line) const {
        const std::size_t word = line / kBits;
        return word < words_.size() && ((words_[word] >> (line % kBits)) & 1) != 0;
    }
    // The lines held, in increasing order.
    std::vector<std::uint32_t> sorted() const;

  private:
    static constexpr std::uint32_t kBits = 64;
    std::vector<std::uint64_t> words_;
};

// Every line of every import statement of the tree, at any depth.
LineNumberSet import_line_ranges(const Tree& tree);
// The lines of function signatures (decorators to the line before the first body
// statement) of the functions reached through module, class and function bodies.
LineNumberSet signature_line_set(const Tree& tree);

// The lines of `source` that a module's LineSet keeps: those at which R0801 is
// enabled, trimmed, out of docstrings, cut at their first "#", neither import nor
// signature lines, not empty.
std::vector<StrippedLine>
stripped_lines_of(std::string_view source, const LineNumberSet& import_lines,
                  const LineNumberSet& signature_lines,
                  const std::function<bool(std::uint32_t)>& enabled_at_line);

// Appends the module's LineSet, of the lines `stripped_lines_of` keeps.
void build_stripped_lines(std::vector<LineSet>& linesets, std::string_view name, std::string source,
                          const LineNumberSet& import_lines, const LineNumberSet& signature_lines,
                          const std::function<bool(std::uint32_t)>& enabled_at_line);

// Whether the text holds a word character: "_", a letter or digit, an Alphabetic
// character, or a number of category Nd, Nl or No.
bool line_has_content(std::string_view text);

// Unicode White_Space trimmed from both ends, or from the end only.
std::string_view strip_white_space(std::string_view text);
std::string_view rstrip_white_space(std::string_view text);

struct DuplicateLocation {
    std::uint64_t lineset;
    std::uint64_t start; // 0-based first source line
    std::uint64_t end;   // exclusive
    bool operator==(const DuplicateLocation&) const = default;
};

struct DuplicateGroup {
    std::uint64_t common_lines;
    std::vector<DuplicateLocation> locations;
    bool operator==(const DuplicateGroup&) const = default;
};

// The runs shared by two different LineSets, by pair (i < j), deduplicated per run
// length and sorted by run length, longest first (stable).
std::vector<DuplicateGroup> find_similar_windows(const std::vector<LineSet>& linesets,
                                                 const LineSetTexts& texts);
inline std::vector<DuplicateGroup> find_similar_windows(const std::vector<LineSet>& linesets) {
    return find_similar_windows(linesets, OwnTexts(linesets));
}

// A maximal run of equal windows of two files: it starts at window `first` of the
// first file and `second` of the second and is `windows` windows long.
struct WindowChain {
    std::uint64_t first;
    std::uint64_t second;
    std::uint64_t windows;
    bool operator==(const WindowChain&) const = default;
};

// The chains of two window-hash sequences, in the order in which duplicate groups are
// made: by the rank (first position) of their first hash in the file with fewer
// distinct hashes (the second on a tie), then by position in the first file, then in
// the second.
std::vector<WindowChain> window_chains(std::span<const std::uint64_t> first,
                                       std::span<const std::uint64_t> second);

struct DuplicateReport {
    std::uint64_t files;
    std::string text; // sorted location headers, then the duplicated lines
};

// The report of one duplicate group of the LineSets.
DuplicateReport duplicate_report(const std::vector<LineSet>& linesets, const LineSetTexts& texts,
                                 const DuplicateGroup& group);

// Reports every duplicate group of the LineSets, in group order.
void close_similarities(const std::vector<LineSet>& linesets,
                        const std::function<void(DuplicateReport)>& report_sink);

} // namespace vexorin
