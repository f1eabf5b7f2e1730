/*
 * Compiles a pattern with PCRE2 and matches it through one private routine; searching and matching
 * at a point differ only in the option passed to it. A pattern that fails to compile leaves the
 * code pointer null and its message in the error string, and matching then returns false. The
 * object owns the compiled code, so a move takes the pointer and the destructor frees it.
 */
#include "pyast/regex.h"

// Must stand before the include: pcre2.h maps the unsuffixed names to the 8-bit functions by it.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace vexorin {

Regex::Regex(std::string_view pattern, bool ignore_case) {
    int err = 0;
    PCRE2_SIZE offset = 0;
    // The last flag lets a subject with malformed UTF-8 be matched around its bad bytes instead of
    // ending in an error.
    uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
    if (ignore_case)
        options |= PCRE2_CASELESS;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     options, &err, &offset, nullptr);
    if (!code) {
        PCRE2_UCHAR buf[256];
        pcre2_get_error_message(err, buf, sizeof buf);
        error_ = reinterpret_cast<const char*>(buf);
        return;
    }
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE); // best effort; the interpreter is the fall-back
    code_ = code;
}

Regex::~Regex() {
    if (code_)
        pcre2_code_free(static_cast<pcre2_code*>(code_));
}

Regex::Regex(Regex&& other) noexcept : code_(other.code_), error_(std::move(other.error_)) {
    // Without this both destructors would free the same code.
    other.code_ = nullptr;
}

Regex& Regex::operator=(Regex&& other) noexcept {
    if (this != &other) {
        if (code_)
            pcre2_code_free(static_cast<pcre2_code*>(code_));
        code_ = other.code_;
        error_ = std::move(other.error_);
        other.code_ = nullptr;
    }
    return *this;
}

bool Regex::run(std::string_view subject, std::size_t start, unsigned options, Match* match) const {
    // A start equal to the size is allowed, since an empty match can lie there.
    if (!code_ || start > subject.size())
        return false;
    auto* code = static_cast<pcre2_code*>(code_);
    // Match data is per call, so one Regex serves many threads at once.
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
    if (!md)
        return false;
    int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start,
                         options, md, nullptr);
    if (rc >= 0 && match) {
        PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
        match->begin = ov[0];
        match->end = ov[1];
    }
    pcre2_match_data_free(md);
    return rc >= 0;
}

bool Regex::search(std::string_view subject, Match* match, std::size_t start) const {
    return run(subject, start, 0, match);
}

bool Regex::match_at(std::string_view subject, std::size_t start, Match* match) const {
    return run(subject, start, PCRE2_ANCHORED, match);
}

} // namespace vexorin
