#include "cli/report.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <utf8proc.h>

namespace vexorin {

namespace {

constexpr std::size_t kBufferSize = 8192;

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

std::optional<std::string> non_empty(std::optional<std::string> v) {
    if (v && v->empty())
        return std::nullopt;
    return v;
}

std::string two_decimals(double v, bool with_sign) {
    char buf[64];
    std::snprintf(buf, sizeof buf, with_sign ? "%+.2f" : "%.2f", v);
    return buf;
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
    std::ostringstream text;
    text << "vexorin could not finish checking '" << path << "'.\n\n";
    std::ifstream in{std::string(path), std::ios::binary};
    if (in) {
        text << "Content of the file:\n\n```python\n" << in.rdbuf() << "\n```\n";
    }
    return text.str();
}

} // namespace

void MessageCounts::add(const MessageCounts& o) {
    fatal += o.fatal;
    error += o.error;
    warning += o.warning;
    refactor += o.refactor;
    convention += o.convention;
    info += o.info;
}

std::uint32_t category_exit_bit(std::string_view msgid) {
    switch (msgid.empty() ? '\0' : msgid[0]) {
    case 'F':
        return 1;
    case 'E':
        return 2;
    case 'W':
        return 4;
    case 'R':
        return 8;
    case 'C':
        return 16;
    default:
        return 0;
    }
}

TextReporter::TextReporter(std::FILE* out) : out_(out) {
    flockfile(out_);
    buffer_.reserve(kBufferSize);
}

TextReporter::~TextReporter() {
    flush();
    funlockfile(out_);
}

void TextReporter::write(std::string_view text) {
    if (buffer_.size() + text.size() > kBufferSize) {
        std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
        buffer_.clear();
    }
    if (text.size() >= kBufferSize)
        std::fwrite(text.data(), 1, text.size(), out_);
    else
        buffer_.append(text);
}

void TextReporter::flush() {
    if (!buffer_.empty())
        std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
    buffer_.clear();
    std::fflush(out_);
}

void TextReporter::handle_message(const CollectedMessage& m) {
    if (printed_modules_.insert(m.module).second)
        write("************* Module " + m.module + "\n");
    std::string line = m.path + ":" + std::to_string(m.line) + ":" + std::to_string(m.column) +
                       ": " + std::string(m.msgid) + ": " + m.text + " (" + std::string(m.symbol) +
                       ")\n";
    write(line);
    exit_bits_ |= category_exit_bit(m.msgid);
    ++symbol_counts_[std::string(m.symbol)];
}

void TextReporter::write_footer(double score, std::optional<double> previous) {
    std::string rating = rating_line(score, previous);
    std::string text = "\n";
    text.append(rating.size(), '-').append("\n").append(rating).append("\n\n");
    write(text);
}

std::optional<double> compute_score(const MessageCounts& c, std::uint64_t statements,
                                    bool has_score) {
    if (!has_score)
        return std::nullopt;
    if (c.fatal != 0)
        return 0.0;
    std::uint64_t n = 5 * c.error + c.warning + c.refactor + c.convention;
    double score = 10.0 - (static_cast<double>(n) / static_cast<double>(statements)) * 10.0;
    return score < 0.0 ? 0.0 : score;
}

std::string rating_line(double score, std::optional<double> previous) {
    std::string line = "Your code has been rated at " + two_decimals(score, false) + "/10";
    if (previous)
        line += " (previous run: " + two_decimals(*previous, false) + "/10, " +
                two_decimals(score - *previous, true) + ")";
    return line;
}

int decide_exit_code(const ExitInputs& in) {
    auto bits_or_one = [&] { return in.exit_bits == 0 ? 1 : static_cast<int>(in.exit_bits); };
    if (in.exit_zero)
        return 0;
    if (in.fail_on && !in.fail_on->empty() && in.symbol_counts) {
        for (const auto& [symbol, count] : *in.symbol_counts)
            if (in.fail_on->count(symbol))
                return bits_or_one();
    }
    if (in.score)
        return *in.score >= in.fail_under ? 0 : bits_or_one();
    return static_cast<int>(in.exit_bits);
}

std::string stats_directory() {
    if (auto d = non_empty(env_text("TEVLORHOME")))
        return *d;
    if (auto d = non_empty(env_text("TEVLOR_HOME")))
        return *d;
    if (auto d = non_empty(env_text("XDG_CACHE_HOME")))
        return *d + "/tevlor";
    return env_text("HOME").value_or("") + "/.cache/tevlor";
}

std::string fatal_error_notice(std::string_view path, std::string_view crash_report_path) {
    std::string p(path);
    return p + ": Fatal error while checking '" + p +
           "'. Please open an issue in our bug tracker so we address this. There is a "
           "pre-filled template that you can use in '" +
           std::string(crash_report_path) + "'.";
}

std::string write_crash_report(std::string_view path) {
    std::string dir = stats_directory();
    std::string report_path = dir + "/tevlor-crash-" + local_timestamp() + ".txt";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::ofstream out(report_path, std::ios::binary | std::ios::trunc);
    if (out)
        out << crash_report_text(path);
    return fatal_error_notice(path, report_path);
}

} // namespace vexorin
