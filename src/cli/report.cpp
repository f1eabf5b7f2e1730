/*
 * Prints collected messages as text, works out the score and the exit code, and writes crash
 * reports. The reporter locks its stream for its whole life and gathers output in a buffer, while
 * each printed message also updates the exit bits and the per-message counts. The score, rating
 * line and exit code are plain functions of their inputs. Crash reports take a separate path: a
 * directory is chosen from the environment, then a time-stamped name is claimed that no existing
 * file has.
 */
#include "cli/report.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include <utf8proc.h>

#include "platform/env.h"
#include "pyast/source_file.h"
#include "pycheckers/messages/failures.h"

namespace vexorin {

namespace {

constexpr std::size_t kBufferSize = 8192;
// Crash reports of one second with one name stem, at most.
constexpr unsigned kMaxCrashReportsPerName = 100000;

// Steps through the string one code point at a time; utf8proc_iterate returns the bytes used, or a
// negative value for a malformed sequence. An empty string is valid.
bool valid_utf8(std::string_view s) {
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
    auto left = static_cast<utf8proc_ssize_t>(s.size());
    while (left > 0) {
        utf8proc_int32_t cp = 0;
        utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

// An environment variable that is set and valid UTF-8.
std::optional<std::string> env_text(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || !valid_utf8(v))
        return std::nullopt;
    return std::string(v);
}

// Treats a variable set to nothing like an unset one, so the caller goes on to its next choice.
std::optional<std::string> non_empty(std::optional<std::string> v) {
    if (v && v->empty())
        return std::nullopt;
    return v;
}

std::string two_decimals(double v, bool with_sign) {
    // A double near its largest value has over 300 digits before the point.
    const char* format = with_sign ? "%+.2f" : "%.2f";
    // The first call only measures. For 7.5 it returns 4 ("7.50"), so 5 bytes are allocated to
    // hold the terminator, which the last resize removes.
    int size = std::snprintf(nullptr, 0, format, v);
    if (size <= 0)
        return {};
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, v);
    text.resize(static_cast<std::size_t>(size));
    return text;
}

std::string local_timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    char buf[64];
    if (localtime_r(&now, &tm) == nullptr ||
        std::strftime(buf, sizeof buf, "%Y-%m-%d-%H-%M-%S", &tm) == 0)
        return "1970-01-01-00-00-00";
    return buf;
}

std::string crash_report_text(std::string_view path) {
    std::string text = "vexorin could not finish checking '" + std::string(path) + "'.\n\n";
    // A file that cannot be read still gets a report, with the opening sentence alone.
    auto content = read_source_file(std::string(path));
    if (auto* bytes = std::get_if<std::string>(&content))
        text += "Content of the file:\n\n```python\n" + *bytes + "\n```\n";
    return text;
}

// Creates `name` only when nothing is there yet; false when the name is taken.
// Any other failure is `failed`.
bool create_new_file(const std::string& name, std::string_view content, bool& failed) {
    // O_EXCL makes the test for an existing file and its creation one step, so two processes
    // cannot both claim the same name.
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        failed = errno != EEXIST;
        return false;
    }
    for (std::size_t done = 0; done < content.size();) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        // An interrupted write is tried again from the same place; a short write moves on by the
        // bytes that were taken.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return true;
}

} // namespace

TextReporter::TextReporter(std::FILE* out) : out_(out) {
    // The lock belongs to the calling thread, so the reporter must be destroyed on the thread that
    // created it.
    flockfile(out_);
    buffer_.reserve(kBufferSize);
}

TextReporter::~TextReporter() {
    // Flushing before the unlock keeps other threads' output from landing ahead of the buffered
    // tail.
    flush();
    funlockfile(out_);
}

void TextReporter::put(std::string_view bytes) {
    // Only the first error is kept, with EIO standing in when errno is 0; later writes are still
    // attempted.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size() &&
        write_error_ == 0)
        write_error_ = errno ? errno : EIO;
}

void TextReporter::write(std::string_view text) {
    // With 8000 bytes held and 300 more to add, the 8000 go out first and the 300 are buffered. A
    // text of 8192 bytes or more bypasses the buffer, which is empty by then, so output order is
    // kept.
    if (buffer_.size() + text.size() > kBufferSize) {
        put(buffer_);
        buffer_.clear();
    }
    if (text.size() >= kBufferSize)
        put(text);
    else
        buffer_.append(text);
}

void TextReporter::flush() {
    put(buffer_);
    buffer_.clear();
    if (std::fflush(out_) != 0 && write_error_ == 0)
        write_error_ = errno ? errno : EIO;
}

void TextReporter::handle_message(const CollectedMessage& m) {
    const MessageDef& def = message_def(m.msg);
    // The header appears once per module name, before its first message, even if messages of other
    // modules come in between.
    if (!printed_modules_.contains(m.module)) {
        printed_modules_.emplace(m.module);
        write(std::string("************* Module ").append(m.module).append("\n"));
    }
    std::string line(m.path);
    line.append(":")
        .append(std::to_string(m.line))
        .append(":")
        .append(std::to_string(m.column))
        .append(": ")
        .append(def.msgid)
        .append(": ")
        .append(m.text)
        .append(" (")
        .append(def.symbol)
        .append(")\n");
    write(line);
    exit_bits_ |= category_exit_bit(def.category);
    ++printed_[m.msg];
}

std::vector<std::pair<std::string_view, std::uint64_t>> TextReporter::symbol_counts() const {
    std::vector<std::pair<std::string_view, std::uint64_t>> out;
    for (std::size_t i = 0; i < kMessageCount; ++i)
        if (printed_[i] != 0)
            out.emplace_back(MESSAGE_TABLE[i].symbol, printed_[i]);
    // Pairs compare by their first member, so the result is in symbol order, not table order.
    std::sort(out.begin(), out.end());
    return out;
}

void TextReporter::write_footer(double score, std::optional<double> previous) {
    std::string rating = rating_line(score, previous);
    std::string text = "\n";
    // The dashed rule is as long as the rating line, so it grows when the previous run is
    // mentioned.
    text.append(rating.size(), '-').append("\n").append(rating).append("\n\n");
    write(text);
}

std::optional<double> compute_score(const MessageCounts& c, std::uint64_t statements,
                                    bool has_score) {
    if (!has_score)
        return std::nullopt;
    if (c.fatal != 0)
        return 0.0;
    // An error weighs five times any other kind. Two errors, three warnings, one refactor and six
    // convention messages make 20; over 100 statements the score is 8.0. Thirty errors would give
    // -5, which is raised to 0.
    std::uint64_t n = 5 * c.error + c.warning + c.refactor + c.convention;
    double score = 10.0 - (static_cast<double>(n) / static_cast<double>(statements)) * 10.0;
    return score < 0.0 ? 0.0 : score;
}

std::string rating_line(double score, std::optional<double> previous) {
    std::string line = "Your code has been rated at " + two_decimals(score, false) + "/10";
    // A score of 8 after 7.5 adds "(previous run: 7.50/10, +0.50)"; the sign is shown for gains as
    // well as losses.
    if (previous)
        line += " (previous run: " + two_decimals(*previous, false) + "/10, " +
                two_decimals(score - *previous, true) + ")";
    return line;
}

// The order of the tests sets their priority: exit_zero beats everything, then a printed message
// selected by fail_on, then the score against its threshold, and the raw bits count only without a
// score. A score equal to fail_under passes with 0 even when bits are set. A failing run with no
// bits returns 1, so it cannot look like success.
int decide_exit_code(const ExitInputs& in) {
    auto bits_or_one = [&] { return in.exit_bits == 0 ? 1 : static_cast<int>(in.exit_bits); };
    if (in.exit_zero)
        return 0;
    if (in.fail_on && in.fail_on->any() && in.printed) {
        for (std::size_t i = 0; i < kMessageCount; ++i)
            if ((*in.fail_on)[i] && (*in.printed)[i] != 0)
                return bits_or_one();
    }
    if (in.score)
        return *in.score >= in.fail_under ? 0 : bits_or_one();
    return static_cast<int>(in.exit_bits);
}

std::optional<std::string> stats_file_directory() {
    if (auto home = utf8_env("TEVLORHOME"))
        return home;
    // HOME must be present even when XDG_CACHE_HOME would supply the directory; without it there
    // is no result.
    auto home = utf8_env("HOME");
    if (!home)
        return std::nullopt;
    if (auto xdg = utf8_env("XDG_CACHE_HOME"))
        return *xdg + "/tevlor";
    return *home + "/.cache/tevlor";
}

// Unlike the stats directory, this one always has a value, and XDG_CACHE_HOME counts without HOME.
std::string crash_report_directory() {
    if (auto d = non_empty(env_text("TEVLORHOME")))
        return *d;
    if (auto d = non_empty(env_text("TEVLOR_HOME")))
        return *d;
    if (auto d = non_empty(env_text("XDG_CACHE_HOME")))
        return *d + "/tevlor";
    return env_text("HOME").value_or("") + "/.cache/tevlor";
}

std::string write_crash_report(std::string_view path) {
    std::string dir = crash_report_directory();
    std::string stem = dir + "/tevlor-crash-" + local_timestamp();
    std::error_code ec;
    // The error code overload keeps a failure here from throwing; opening the file then decides
    // what happens.
    std::filesystem::create_directories(dir, ec);
    // Reports of one second get "-1", "-2", ... so that none replaces another.
    std::string text = crash_report_text(path);
    bool failed = false;
    // Only a taken name leads to the next number. Any other failure sets the flag and ends the
    // loop, since another number would not help with, say, a missing directory.
    for (unsigned seq = 0; seq < kMaxCrashReportsPerName && !failed; ++seq) {
        std::string name = stem + (seq ? "-" + std::to_string(seq) : "") + ".txt";
        if (create_new_file(name, text, failed))
            return failed_check_notice(path, name);
    }
    return failed_check_notice(path, stem + ".txt");
}

} // namespace vexorin
