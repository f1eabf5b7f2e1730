/*
 * Lower-cases UTF-8 text and tests it for upper case by decoding it whole into code points and
 * searching sorted generated tables. Decoding up front lets the capital sigma rule look at
 * neighbours on both sides. Lowering sends each code point down one of three paths: a raw byte
 * copied back, a sigma form chosen by context, or a mapping from the table. The upper-case test
 * checks the same decoded points against the range tables.
 */
#include "pyast/unicode_case.h"

#include <algorithm>
#include <vector>

#include "pyast/unicode.h"
#include "pyast/unicode_tables.h"

namespace vexorin {
namespace {

namespace t = unicode::tables;

constexpr char32_t kCapitalSigma = 0x3A3;
constexpr char32_t kSmallSigma = 0x3C3;
constexpr char32_t kFinalSigma = 0x3C2;

// Finds the first range that starts above `cp`, so the range just before it is the one that can
// hold `cp`. The ranges must be sorted and must not overlap. With 65-90 and 97-122, 95 lands
// before the second range and fails against 90.
bool in_ranges(const t::CodeRange* ranges, std::size_t count, char32_t cp) {
    const t::CodeRange* end = ranges + count;
    const t::CodeRange* it = std::upper_bound(
        ranges, end, cp, [](char32_t c, const t::CodeRange& r) { return c < r.first; });
    return it != ranges && cp <= (it - 1)->last;
}

bool is_upper(char32_t cp) {
    return in_ranges(t::kUpperRanges, t::kUpperRangeCount, cp);
}
bool is_lower(char32_t cp) {
    return in_ranges(t::kLowerRanges, t::kLowerRangeCount, cp);
}
bool is_title(char32_t cp) {
    return in_ranges(t::kTitleRanges, t::kTitleRangeCount, cp);
}
bool is_cased(char32_t cp) {
    return is_upper(cp) || is_lower(cp) || is_title(cp);
}
bool is_case_ignorable(char32_t cp) {
    return in_ranges(t::kCaseIgnorableRanges, t::kCaseIgnorableRangeCount, cp);
}

// The code points of the text; an invalid byte stands as itself, marked by `raw`.
struct Decoded {
    std::vector<char32_t> cps;
    // Runs parallel to `cps`: a raw byte 0xFF and a decoded U+00FF have the same value there, and
    // this flag tells them apart.
    std::vector<bool> raw;
};

Decoded decode(std::string_view text) {
    Decoded out;
    for (std::size_t pos = 0; pos < text.size();) {
        unicode::Utf8Char c = unicode::decode_utf8(text, pos);
        if (c.valid && c.len > 0) {
            out.cps.push_back(c.cp);
            out.raw.push_back(false);
            pos += c.len;
        } else {
            out.cps.push_back(static_cast<unsigned char>(text[pos]));
            out.raw.push_back(true);
            ++pos;
        }
    }
    return out;
}

// A capital sigma after a cased character (case-ignorable ones skipped) and not
// before one becomes the final form.
bool final_sigma(const std::vector<char32_t>& cps, std::size_t i) {
    std::size_t j = i;
    while (j > 0 && is_case_ignorable(cps[j - 1]))
        --j;
    // A sigma with no cased character before it, such as a lone one, takes the ordinary small
    // form.
    if (j == 0 || !is_cased(cps[j - 1]))
        return false;
    std::size_t k = i + 1;
    while (k < cps.size() && is_case_ignorable(cps[k]))
        ++k;
    return k == cps.size() || !is_cased(cps[k]);
}

void append_lower(std::string& out, char32_t cp) {
    const std::uint32_t* end = t::kLowerFrom + t::kLowerMapCount;
    const std::uint32_t* it = std::lower_bound(t::kLowerFrom, end, cp);
    if (it == end || *it != cp) {
        unicode::append_utf8(out, cp);
        return;
    }
    const std::size_t k = static_cast<std::size_t>(it - t::kLowerFrom);
    // The last mapping also reads `kLowerStart[k + 1]`, so that table needs one closing offset
    // beyond the mappings.
    for (std::size_t p = t::kLowerStart[k]; p < t::kLowerStart[k + 1]; ++p)
        unicode::append_utf8(out, t::kLowerPool[p]);
}

} // namespace

std::string python_str_lower(std::string_view utf8) {
    Decoded d = decode(utf8);
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < d.cps.size(); ++i) {
        if (d.raw[i])
            out.push_back(static_cast<char>(d.cps[i]));
        else if (d.cps[i] == kCapitalSigma)
            unicode::append_utf8(out, final_sigma(d.cps, i) ? kFinalSigma : kSmallSigma);
        else
            append_lower(out, d.cps[i]);
    }
    return out;
}

bool python_str_isupper(std::string_view utf8) {
    Decoded d = decode(utf8);
    if (d.cps.size() == 1)
        return is_upper(d.cps[0]);
    bool cased = false;
    for (char32_t cp : d.cps) {
        if (is_lower(cp) || is_title(cp))
            return false;
        cased = cased || is_upper(cp);
    }
    // Empty text and text such as "12" end here with false.
    return cased;
}

} // namespace vexorin
