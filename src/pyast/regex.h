// A compiled regular expression (PCRE2, UTF and Unicode-property mode).
// Compiled once, then matched from any number of threads.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vexorin {

class Regex {
  public:
    struct Match {
        std::size_t begin = 0, end = 0; // byte offsets of the whole match
    };

    // An invalid pattern gives a Regex whose valid() is false and that never matches.
    explicit Regex(std::string_view pattern, bool ignore_case = false);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    bool valid() const { return code_ != nullptr; }
    const std::string& error() const { return error_; }

    // The first match at or after `start` (Python's re.search), if any.
    bool search(std::string_view subject, Match* match = nullptr, std::size_t start = 0) const;
    // A match that begins exactly at `start` (Python's re.match).
    bool match_at(std::string_view subject, std::size_t start, Match* match = nullptr) const;

  private:
    bool run(std::string_view subject, std::size_t start, unsigned options, Match* match) const;
    void* code_ = nullptr; // pcre2_code_8*
    std::string error_;
};

} // namespace vexorin
