// The text report: module headers and message lines on standard output, the
// score and its footer, the exit code, and the fatal-error notice with its
// crash-report file.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cli/msgstate.h"
#include "pycheckers/messages/message_list.h"
#include "pycheckers/messages/msgstore.h"

namespace vexorin {

// The exit-code bit of a fatal message, also set by a run that stopped early.
inline constexpr std::uint32_t kFatalExitBit = category_exit_bit(MessageCategory::Fatal);
inline constexpr int EXIT_USAGE = 32;

// How many messages of each kind were printed, by message index.
using PrintedCounts = std::array<std::uint64_t, kMessageCount>;

class TextReporter {
  public:
    // Locks `out` until the reporter is destroyed; writes through an 8 KiB buffer.
    explicit TextReporter(std::FILE* out = stdout);
    ~TextReporter();
    TextReporter(const TextReporter&) = delete;
    TextReporter& operator=(const TextReporter&) = delete;

    void handle_message(const CollectedMessage& m);
    // The footer: only called when the run has a score and the score option is on.
    void write_footer(double score, std::optional<double> previous);
    void flush();
    void clear_printed_counts() { printed_.fill(0); }
    // The error of the first write or flush that failed (0 when none did), so that
    // a report lost on a full disk or a closed pipe is not taken for a success.
    int write_error() const { return write_error_; }

    std::uint32_t exit_bits() const { return exit_bits_; }
    const PrintedCounts& printed_counts() const { return printed_; }
    // The symbols of the printed messages with their counts, sorted by symbol.
    std::vector<std::pair<std::string_view, std::uint64_t>> symbol_counts() const;

  private:
    void write(std::string_view text);
    void put(std::string_view bytes);

    std::FILE* out_;
    int write_error_ = 0;
    std::string buffer_;
    // Looked up by view, so that a message already headed copies nothing.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept {
            return std::hash<std::string_view>()(text);
        }
    };
    std::unordered_set<std::string, TextHash, std::equal_to<>> printed_modules_;
    PrintedCounts printed_{};
    std::uint32_t exit_bits_ = 0;
};

// The score, or nothing when the run has none.
std::optional<double> compute_score(const MessageCounts& counts, std::uint64_t statements,
                                    bool has_score);

// The rating line of the footer ("Your code has been rated at ...").
std::string rating_line(double score, std::optional<double> previous);

struct ExitInputs {
    bool exit_zero = false;
    const FailOnMessages* fail_on = nullptr;
    const PrintedCounts* printed = nullptr;
    std::optional<double> score;
    double fail_under = 10.0;
    std::uint32_t exit_bits = 0;
};

int decide_exit_code(const ExitInputs& in);

// The stats directory has two readers with rules of their own, each relied on as it
// is, so neither may take the other's rules:
// - the stats file: TEVLORHOME whenever it is set (an empty value makes the stats
//   path relative); else, only when HOME is set, XDG_CACHE_HOME + "/tevlor" or
//   HOME + "/.cache/tevlor"; no directory without HOME;
// - crash reports: the first non-empty of TEVLORHOME, TEVLOR_HOME and
//   XDG_CACHE_HOME + "/tevlor", else HOME + "/.cache/tevlor", HOME read as empty
//   when it is unset.
// A variable counts only when its value is valid UTF-8.
std::optional<std::string> stats_file_directory();
std::string crash_report_directory();

// Writes a crash-report file for `path` under the stats directory and returns
// the notice of the failed check that names it.
std::string write_crash_report(std::string_view path);

} // namespace vexorin
