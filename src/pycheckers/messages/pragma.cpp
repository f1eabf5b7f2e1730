#include "pycheckers/messages/pragma.h"

#include "pyast/unicode.h"

namespace vexorin {

namespace {

constexpr std::string_view kMarker = "tevlor:";

bool is_ascii_alnum(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A character of a regular-expression word: what Python's `\w` accepts.
bool is_word_char(char32_t c) {
    if (c < 0x80)
        return is_ascii_alnum(c) || c == '_';
    return unicode::is_alnum(c);
}

bool is_value_terminator(char c) {
    return c == '\n' || c == '#' || c == ';';
}

// "disable-all" and "skip-file" are left out, so parse_pragma rejects an "=" after them as an
// unrecognized option.
bool takes_names(std::string_view keyword) {
    return keyword == "enable" || keyword == "disable" || keyword == "enable-msg" ||
           keyword == "disable-msg" || keyword == "disable-next";
}

bool is_message_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

} // namespace

std::optional<PragmaMatch> match_pragma_marker(std::string_view text, std::size_t hash) {
    // The search runs past later '#' characters, so an earlier '#' can also match a marker that
    // follows a later one.
    std::size_t from = hash + 1;
    while (from <= text.size()) {
        std::size_t a = text.find(kMarker, from);
        if (a == std::string_view::npos)
            return std::nullopt;
        // Moved on before the tests below, so that each `continue` resumes behind the rejected
        // marker instead of finding it again.
        from = a + 1;
        if (a > 0 && is_word_char(unicode::decode_utf8_before(text, a).cp))
            continue;
        std::size_t b = a + kMarker.size();
        if (b == text.size() || is_value_terminator(text[b]))
            continue;
        // The character at b is known to belong to the value, so the value is never empty. In "#
        // tevlor: disable=x # y", b is 9 and e stops at 20, giving "disable=x " with its trailing
        // space.
        std::size_t e = b + 1;
        while (e < text.size() && !is_value_terminator(text[e]))
            ++e;
        std::size_t start = b;
        std::size_t last_space = b;
        while (start < e) {
            unicode::Utf8Char d = unicode::decode_utf8(text, start);
            if (!unicode::is_space(d.cp))
                break;
            last_space = start;
            start += d.len;
        }
        // A value of white space only keeps its last space character instead of becoming empty.
        std::string value(start < e ? text.substr(start, e - start)
                                    : text.substr(last_space, e - last_space));
        return PragmaMatch{std::move(value), hash, e};
    }
    return std::nullopt;
}

std::optional<PragmaMatch> find_pragma(std::string_view text) {
    std::vector<std::size_t> hashes;
    for (std::size_t i = text.find('#'); i != std::string_view::npos; i = text.find('#', i + 1))
        hashes.push_back(i);
    if (hashes.empty())
        return std::nullopt;
    bool leading_space_only = true;
    for (std::size_t i = 0; i < hashes[0];) {
        unicode::Utf8Char d = unicode::decode_utf8(text, i);
        if (!unicode::is_space(d.cp)) {
            leading_space_only = false;
            break;
        }
        i += d.len;
    }
    // When only white space precedes the first '#', the last '#' with a marker after it wins: "# a
    // # tevlor: disable=x" gives position 4, not 0. The first '#' is left to the loop below.
    if (leading_space_only) {
        for (std::size_t k = hashes.size(); k-- > 1;)
            if (auto m = match_pragma_marker(text, hashes[k]))
                return m;
    }
    for (std::size_t h : hashes)
        if (auto m = match_pragma_marker(text, h))
            return m;
    return std::nullopt;
}

std::vector<PragmaToken> tokenize_pragma(std::string_view value) {
    std::vector<PragmaToken> tokens;
    std::size_t i = 0;
    while (i < value.size()) {
        bool keyword_allowed = i == 0 || !is_word_char(unicode::decode_utf8_before(value, i).cp);
        if (keyword_allowed) {
            bool matched = false;
            // The order of the list matters: '-' is no word character, so "disable" tried first
            // would also match the start of "disable-msg".
            for (std::string_view kw : PRAGMA_KEYWORDS) {
                if (value.substr(i, kw.size()) != kw)
                    continue;
                std::size_t after = i + kw.size();
                if (after < value.size() && is_word_char(unicode::decode_utf8(value, after).cp))
                    continue;
                tokens.push_back({PragmaTokenKind::Keyword, std::string(kw)});
                i = after;
                matched = true;
                break;
            }
            if (matched)
                continue;
        }
        char c = value[i];
        if (is_message_char(c)) {
            std::size_t end = i;
            while (end < value.size() && is_message_char(value[end]))
                ++end;
            // "C0114" is taken here as a MessageString; a lone letter such as "C" falls through to
            // the MessageNumber case below.
            if (end - i >= 2) {
                tokens.push_back(
                    {PragmaTokenKind::MessageString, std::string(value.substr(i, end - i))});
                i = end;
                continue;
            }
        }
        if (c == '=') {
            tokens.push_back({PragmaTokenKind::Assign, "="});
            ++i;
            continue;
        }
        if (c == 'C' || c == 'R' || c == 'E' || c == 'I' || c == 'W' || c == 'F') {
            std::size_t end = i + 1;
            while (end < value.size() && value[end] >= '0' && value[end] <= '9')
                ++end;
            tokens.push_back(
                {PragmaTokenKind::MessageNumber, std::string(value.substr(i, end - i))});
            i = end;
            continue;
        }
        i += unicode::decode_utf8(value, i).len;
    }
    return tokens;
}

PragmaParse parse_pragma(std::string_view value) {
    PragmaParse result;
    std::optional<std::string_view> action;
    std::vector<std::string> names;
    bool assignment_required = false;
    std::string previous;

    // Closes the current action and may run only once `action` is set. An action that takes names
    // but has none, as in "disable=", is an error.
    auto emit = [&]() -> bool {
        if (names.empty() && takes_names(*action)) {
            result.error = PragmaError{PragmaError::InvalidPragma, std::string(*action)};
            return false;
        }
        result.pragmas.push_back(Pragma{std::move(names), *action});
        names.clear();
        return true;
    };

    for (auto& token : tokenize_pragma(value)) {
        if (token.kind == PragmaTokenKind::Assign) {
            if (!assignment_required) {
                if (action)
                    result.error =
                        PragmaError{PragmaError::UnrecognizedOption, std::string(*action)};
                else if (!previous.empty())
                    result.error = PragmaError{PragmaError::UnrecognizedOption, previous};
                else
                    result.error = PragmaError{PragmaError::InvalidPragma, ""};
                return result;
            }
            assignment_required = false;
        } else if (assignment_required) {
            result.error = PragmaError{PragmaError::InvalidPragma, std::string(*action)};
            return result;
        } else if (token.kind == PragmaTokenKind::Keyword) {
            if (action && !emit())
                return result;
            // The action is a view, so it has to point at the static keyword and not at the
            // token's text, which dies with the token list.
            for (std::string_view kw : PRAGMA_KEYWORDS)
                if (kw == token.text)
                    action = kw;
            // Drops names written before the first keyword, which would otherwise join its action.
            names.clear();
            assignment_required = takes_names(*action);
        } else {
            names.push_back(token.text);
        }
        previous = std::move(token.text);
    }
    if (action) {
        emit();
    } else {
        result.error = PragmaError{PragmaError::UnrecognizedOption, previous};
    }
    return result;
}

} // namespace vexorin
