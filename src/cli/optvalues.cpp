#include "cli/optvalues.h"

#include <cstdio>

#include <nlohmann/json.hpp>
#include <utf8proc.h>

#include "pyast/unicode.h"

namespace vexorin {

namespace {

// Unicode White_Space: str.isspace() without the separators U+001C to U+001F.
bool is_white_space(char32_t cp) {
    return unicode::is_space(cp) && (cp < 0x1C || cp > 0x1F);
}

// `text` without Unicode white space at either end.
std::string_view trim_space(std::string_view text) {
    auto is_space_at = [&](std::size_t at, utf8proc_ssize_t* len) {
        utf8proc_int32_t cp = 0;
        *len = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                                static_cast<utf8proc_ssize_t>(text.size() - at), &cp);
        return *len > 0 && is_white_space(static_cast<char32_t>(cp));
    };
    utf8proc_ssize_t len = 0;
    while (!text.empty() && is_space_at(0, &len))
        text.remove_prefix(static_cast<std::size_t>(len));
    // Scan from the front to find the end of the last non-space character.
    std::size_t end = 0, at = 0;
    while (at < text.size()) {
        bool space = is_space_at(at, &len);
        std::size_t step = len > 0 ? static_cast<std::size_t>(len) : 1;
        at += step;
        if (!space)
            end = at;
    }
    return text.substr(0, end);
}

} // namespace

std::vector<std::string> config_list_option(const nlohmann::ordered_json& options,
                                            std::string_view key) {
    std::vector<std::string> out;
    if (!options.is_object())
        return out;
    auto it = options.find(std::string(key));
    if (it == options.end() || !it->is_array())
        return out;
    for (const auto& element : *it) {
        if (!element.is_string())
            continue;
        const std::string& text = element.get_ref<const std::string&>();
        std::size_t start = 0;
        while (true) {
            std::size_t comma = text.find(',', start);
            std::string_view piece = trim_space(std::string_view(text).substr(
                start, comma == std::string::npos ? std::string::npos : comma - start));
            if (!piece.empty())
                out.emplace_back(piece);
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    return out;
}

YesNo parse_yn(std::string_view text) {
    std::string folded(text);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (folded == "y" || folded == "yes" || folded == "true")
        return YesNo::Yes;
    if (folded == "n" || folded == "no" || folded == "false")
        return YesNo::No;
    return YesNo::Invalid;
}

std::string usage_error_text(std::string_view argument) {
    std::string_view option = argument.substr(0, argument.find('='));
    return "usage: tevlor [options]\ntevlor: error: argument " + std::string(option) +
           ": invalid yn value\n";
}

void usage_error(std::string_view argument) {
    std::string text = usage_error_text(argument);
    std::fwrite(text.data(), 1, text.size(), stderr);
}

} // namespace vexorin
