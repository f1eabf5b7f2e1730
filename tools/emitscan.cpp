// Build-time scan of the message ids the program's sources name.
//
//   emitscan <message data> <out source> <source folder>...
//
// Walks each folder's .cpp and .h files (sorted), skips comments, and collects
// every string literal that is exactly a message id ("W0611") and the id of every
// message constant (`msg::unused_import`, named by the rule of tools/msgdata).
// Writes the sorted, unique list as the source that defines EMITTED_MESSAGE_IDS,
// so the set of messages the program can emit is the set its code names and
// cannot drift from it.  The file is rewritten only when its content changes.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "msgdata.h"

namespace {

namespace fs = std::filesystem;
using namespace vexorin::tools;

bool is_msgid(std::string_view s) {
    if (s.size() != 5 || std::string_view("CEFIRW").find(s[0]) == std::string_view::npos)
        return false;
    return std::all_of(s.begin() + 1, s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool ident_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// ---- Tokens ----------------------------------------------------------------------

enum class TokenKind : std::uint8_t {
    Identifier,
    String, // a plain string literal; the text is what stands between the quotes
    Punct,  // one character, or :: -> && ||
    Other,  // a number, a character literal, a raw string literal
};

struct Token {
    TokenKind kind;
    std::string_view text;
    std::uint32_t line;
    bool directive; // on a preprocessor line
};

// The end of the quoted literal that starts at `i` (the opening quote), escapes
// honoured.
std::size_t quoted_end(std::string_view s, std::size_t i) {
    const char quote = s[i];
    std::size_t j = i + 1;
    for (; j < s.size() && s[j] != quote; ++j)
        if (s[j] == '\\' && j + 1 < s.size())
            ++j;
    return std::min(j + 1, s.size());
}

// The end of the raw string literal whose `R"` starts at `i`.
std::size_t raw_end(std::string_view s, std::size_t i) {
    const std::size_t open = s.find('(', i + 2);
    if (open == std::string_view::npos)
        return s.size();
    std::string close(1, ')');
    close += s.substr(i + 2, open - i - 2);
    close += '"';
    const std::size_t end = s.find(close, open);
    return end == std::string_view::npos ? s.size() : end + close.size();
}

// The tokens of a source text, comments left out.
std::vector<Token> lex(std::string_view s) {
    std::vector<Token> out;
    std::uint32_t line = 1;
    bool directive = false;
    bool line_start = true; // nothing but blanks so far on this line
    auto count_lines = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k)
            if (s[k] == '\n') {
                ++line;
                // A directive goes on past a line that ends in a backslash.
                if (!(k > 0 && s[k - 1] == '\\'))
                    directive = false;
                line_start = true;
            }
    };
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\n' || c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            count_lines(i, i + 1);
            ++i;
            continue;
        }
        if (s.compare(i, 2, "//") == 0) {
            i = std::min(s.find('\n', i), s.size());
            continue;
        }
        if (s.compare(i, 2, "/*") == 0) {
            const std::size_t end = s.find("*/", i + 2);
            const std::size_t next = end == std::string_view::npos ? s.size() : end + 2;
            count_lines(i, next);
            i = next;
            continue;
        }
        if (c == '#' && line_start)
            directive = true;
        line_start = false;
        std::size_t end = i + 1;
        TokenKind kind = TokenKind::Punct;
        std::string_view text;
        if (c == 'R' && i + 1 < s.size() && s[i + 1] == '"') {
            end = raw_end(s, i);
            kind = TokenKind::Other;
        } else if (c == '"' || c == '\'') {
            end = quoted_end(s, i);
            kind = c == '"' ? TokenKind::String : TokenKind::Other;
            text = s.substr(i + 1, end - i - 2);
        } else if (ident_char(c)) {
            while (end < s.size() && ident_char(s[end]))
                ++end;
            kind = c >= '0' && c <= '9' ? TokenKind::Other : TokenKind::Identifier;
        } else {
            for (std::string_view two : {"::", "->", "&&", "||"})
                if (s.compare(i, 2, two) == 0)
                    end = i + 2;
        }
        if (kind != TokenKind::String)
            text = s.substr(i, end - i);
        out.push_back({kind, text, line, directive});
        count_lines(i, end);
        i = end;
    }
    return out;
}

bool is(const Token& t, std::string_view punct) {
    return t.kind == TokenKind::Punct && t.text == punct;
}

// ---- Named messages --------------------------------------------------------------

// The message constants by name, and the ids they stand for.
using ConstantIds = std::map<std::string, std::string, std::less<>>;

ConstantIds constant_ids(const MessageData& d) {
    ConstantIds out;
    for (const MessageRow& m : d.msgs) {
        out.emplace(m.constant, m.msgid);
        out.emplace(m.msgid, m.msgid); // the constants named by id, while they last
    }
    return out;
}

// The ids tokens [from, to) name: id strings and msg:: constants.
std::set<std::string> named_ids(const std::vector<Token>& t, std::size_t from, std::size_t to,
                                const ConstantIds& constants) {
    std::set<std::string> ids;
    for (std::size_t i = from; i < to; ++i) {
        if (t[i].kind == TokenKind::String && is_msgid(t[i].text)) {
            ids.emplace(t[i].text);
        } else if (t[i].kind == TokenKind::Identifier && t[i].text == "msg" && i + 2 < to &&
                   is(t[i + 1], "::") && t[i + 2].kind == TokenKind::Identifier) {
            if (auto it = constants.find(t[i + 2].text); it != constants.end())
                ids.insert(it->second);
        }
    }
    return ids;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The .cpp and .h files below the folders, sorted; empty with a message when a
// folder cannot be read.
std::vector<fs::path> source_files(const std::vector<std::string>& folders, std::string& error) {
    std::vector<fs::path> files;
    for (const std::string& folder : folders) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec)) {
            const fs::path& p = it->path();
            if (it->is_regular_file() && (p.extension() == ".cpp" || p.extension() == ".h"))
                files.push_back(p);
        }
        if (ec) {
            error = "cannot read " + folder + ": " + ec.message();
            return {};
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string emitted_source(const std::set<std::string>& ids) {
    std::ostringstream out;
    out << "// Generated by tools/emitscan.cpp from the program's sources; do not edit.\n"
           "#include \"pycheckers/messages/msgstore.h\"\n\nnamespace vexorin {\nnamespace {\n\n"
           "constexpr std::string_view kIds[] = {";
    std::size_t n = 0;
    for (const std::string& id : ids)
        out << (n++ % 8 == 0 ? "\n   " : "") << " \"" << id << "\",";
    out << "\n};\n\n} // namespace\n\n"
           "const std::span<const std::string_view> EMITTED_MESSAGE_IDS = kIds;\n\n"
           "} // namespace vexorin\n";
    return out.str();
}

int failed(const std::string& why) {
    std::cerr << "emitscan: " << why << "\n";
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: emitscan <message data> <out source> <source folder>...\n";
        return 2;
    }
    MessageDataRead read = read_message_data(argv[1]);
    if (!read.data)
        return failed(std::string(argv[1]) + ": " + read.error);
    const ConstantIds constants = constant_ids(*read.data);
    std::string error;
    const std::vector<fs::path> files =
        source_files(std::vector<std::string>(argv + 3, argv + argc), error);
    if (!error.empty())
        return failed(error);
    std::set<std::string> ids;
    for (const fs::path& p : files) {
        const std::string text = read_file(p);
        const std::vector<Token> tokens = lex(text);
        ids.merge(named_ids(tokens, 0, tokens.size(), constants));
    }
    if (ids.empty())
        return failed("no message id found");
    const std::string source = emitted_source(ids);
    const fs::path target = argv[2];
    if (fs::exists(target) && read_file(target) == source)
        return 0;
    std::ofstream file(target, std::ios::binary);
    file << source;
    if (!file)
        return failed("cannot write " + target.string());
    return 0;
}
