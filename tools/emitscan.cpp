// Build-time scan of the message ids the program's sources name, and check of the
// walk's gates against them.
//
//   emitscan <message data> <out source> <source folder>... [--gated <source file>...]
//
// Walks each folder's .cpp and .h files (sorted), skips comments, and collects
// every string literal that is exactly a message id ("W0611") and the id of every
// message constant (`msg::unused_import`, named by the rule of tools/msgdata), and
// adds every message that carries a flag in the data file, which its readers name.
// Writes the sorted, unique list as the source that defines EMITTED_MESSAGE_IDS,
// so the set of messages the program can emit is the set its code names and
// cannot drift from it.  The file is rewritten only when its content changes.
//
// The gate check.  In each gated file, a call stands under the gates of the `if`
// statements around it whose conditions test `<object>.is_open(Gate::<name>)`;
// such a test must be a whole term of the condition's top-level && chain, or the
// scan stops (a test it cannot read could guard anything).  A gate passed along
// as an argument guards nothing.  What a called hook can report is what it
// reaches by name: the definitions at namespace scope (functions, variables,
// types) that bear the called name, and in turn every name their text mentions
// other than after `.` or `->`; a name resolves to the definitions of the same
// file and to those not in an unnamed namespace nor static, of any file.  The
// messages those definitions name must all be in each of the gates around the
// call, else the hook's messages could be enabled with its gate closed.  Names
// are followed without types or arguments, so overloads and same-named functions
// merge, and a reporter that picks its message by an argument reaches every
// message it could pick: the data file's unlisted rows excuse such messages per
// gate and hook, and the check fails on a row that excuses nothing any more.
// Gates that list no message (those of the run) are not checked.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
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
    for (const MessageRow& m : d.msgs)
        out.emplace(m.constant, m.msgid);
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

// ---- Definitions and what they reach ----------------------------------------------

// A definition at namespace scope: a function with its body, a variable with its
// initialiser, or a type with its members.
struct Definition {
    std::string_view name;
    std::uint32_t file;
    std::uint32_t line;
    bool local;                         // in an unnamed namespace or static
    std::set<std::string> ids;          // the messages its text names
    std::vector<std::string_view> refs; // the identifiers it mentions, but members
};

bool is_ident(const Token& t, std::string_view text) {
    return t.kind == TokenKind::Identifier && t.text == text;
}

// The index of the bracket that closes the one at `i`, or the token count.
std::size_t closing(const std::vector<Token>& t, std::size_t i) {
    const std::string_view open = t[i].text;
    const std::string_view close = open == "(" ? ")" : open == "[" ? "]" : "}";
    int depth = 0;
    for (std::size_t j = i; j < t.size(); ++j) {
        if (is(t[j], open))
            ++depth;
        else if (is(t[j], close) && --depth == 0)
            return j;
    }
    return t.size();
}

// The end of the declaration that starts at `i`: past its `;`, or past the body of
// a function (a constructor's member initialisers and all).
std::size_t declaration_end(const std::vector<Token>& t, std::size_t i) {
    std::size_t j = i;
    while (j < t.size()) {
        if (is(t[j], "(") || is(t[j], "[")) {
            j = closing(t, j) + 1;
        } else if (is(t[j], "{")) {
            j = closing(t, j) + 1;
            if (j < t.size() && is(t[j], ";"))
                return j + 1;
            if (j == t.size() || !(is(t[j], ",") || is(t[j], "{")))
                return j;
        } else if (is(t[j], ";")) {
            return j + 1;
        } else {
            ++j;
        }
    }
    return j;
}

// What a declaration defines: its name, and whether it has a body or initialiser
// worth following.  A function declaration defines nothing.
struct Declared {
    std::string_view name;
    bool defines = false;
    bool is_static = false;
};

Declared declared(const std::vector<Token>& t, std::size_t from, std::size_t to) {
    std::size_t head_end = from; // the first `{`, `=` or `;` outside brackets
    while (head_end < to && !is(t[head_end], "{") && !is(t[head_end], "=") && !is(t[head_end], ";"))
        head_end =
            is(t[head_end], "(") || is(t[head_end], "[") ? closing(t, head_end) + 1 : head_end + 1;
    head_end = std::min(head_end, to);
    Declared d;
    d.is_static = is_ident(t[from], "static") || (from + 1 < to && is_ident(t[from + 1], "static"));
    if (is_ident(t[from], "using")) {
        if (from + 1 < head_end && t[from + 1].kind == TokenKind::Identifier)
            d = {t[from + 1].text, true, false};
        return d;
    }
    int angles = 0;
    for (std::size_t k = from; k < head_end; ++k) {
        const Token& tok = t[k];
        if (is(tok, "<"))
            ++angles;
        else if (is(tok, ">"))
            --angles;
        else if (angles == 0 && (is_ident(tok, "struct") || is_ident(tok, "class") ||
                                 is_ident(tok, "union") || is_ident(tok, "enum"))) {
            std::size_t n = k + 1;
            while (n < head_end && (is_ident(t[n], "class") || is_ident(t[n], "struct")))
                ++n;
            if (n < head_end && t[n].kind == TokenKind::Identifier)
                d.name = t[n].text;
            d.defines = head_end < to && is(t[head_end], "{");
            return d;
        } else if (angles == 0 && is(tok, "(") && k > from &&
                   t[k - 1].kind == TokenKind::Identifier) {
            d.name = t[k - 1].text;
            d.defines = head_end < to && is(t[head_end], "{");
            return d;
        }
    }
    // A variable: the last name before its brackets.
    for (std::size_t k = from; k < head_end && !is(t[k], "[") && !is(t[k], "("); ++k)
        if (t[k].kind == TokenKind::Identifier)
            d.name = t[k].text;
    d.defines = !d.name.empty();
    return d;
}

// The namespace-scope definitions of one file's tokens (preprocessor lines left out).
std::vector<Definition> definitions(const std::vector<Token>& t, std::uint32_t file,
                                    const ConstantIds& constants) {
    std::vector<Definition> out;
    std::vector<bool> unnamed; // the open namespaces: unnamed or not
    std::size_t i = 0;
    while (i < t.size()) {
        if (is_ident(t[i], "namespace")) {
            std::size_t j = i + 1;
            while (j < t.size() && !is(t[j], "{") && !is(t[j], ";") && !is(t[j], "="))
                ++j;
            if (j < t.size() && is(t[j], "{")) {
                unnamed.push_back(j == i + 1);
                i = j + 1;
                continue;
            }
        }
        if (is_ident(t[i], "extern") && i + 2 < t.size() && t[i + 1].kind == TokenKind::String &&
            is(t[i + 2], "{")) {
            unnamed.push_back(false);
            i += 3;
            continue;
        }
        if (is(t[i], "}") || is(t[i], ";")) {
            if (is(t[i], "}") && !unnamed.empty())
                unnamed.pop_back();
            ++i;
            continue;
        }
        const std::size_t end = declaration_end(t, i);
        const Declared d = declared(t, i, end);
        if (d.defines) {
            Definition def{d.name, file, t[i].line, d.is_static, named_ids(t, i, end, constants),
                           {}};
            def.local |= std::find(unnamed.begin(), unnamed.end(), true) != unnamed.end();
            for (std::size_t k = i; k < end; ++k)
                if (t[k].kind == TokenKind::Identifier &&
                    !(k > i && (is(t[k - 1], ".") || is(t[k - 1], "->"))))
                    def.refs.push_back(t[k].text);
            out.push_back(std::move(def));
        }
        i = end;
    }
    return out;
}

// Every definition of the scanned files, found by name.  The names and tokens are
// views of `texts`, which is filled once.
struct Program {
    std::vector<std::string> paths;
    std::vector<std::string> texts;
    std::vector<std::vector<Token>> tokens; // preprocessor lines left out
    std::vector<Definition> defs;
    std::multimap<std::string_view, std::uint32_t> by_name;
};

// The definitions a name used in `file` can stand for: those of the file itself and
// those seen from every file.
std::vector<std::uint32_t> resolve(const Program& p, std::string_view name, std::uint32_t file) {
    std::vector<std::uint32_t> out;
    auto [lo, hi] = p.by_name.equal_range(name);
    for (auto it = lo; it != hi; ++it)
        if (p.defs[it->second].file == file || !p.defs[it->second].local)
            out.push_back(it->second);
    return out;
}

// The messages a name used in `file` reaches through the definitions it can stand for
// and those they mention in turn; each id with the definition that names it first on
// the way.
std::map<std::string, std::uint32_t> reach(const Program& p, std::string_view name,
                                           std::uint32_t file) {
    std::map<std::string, std::uint32_t> ids;
    std::vector<bool> seen(p.defs.size(), false);
    std::vector<std::pair<std::string_view, std::uint32_t>> queue{{name, file}};
    for (std::size_t q = 0; q < queue.size(); ++q) {
        for (std::uint32_t d : resolve(p, queue[q].first, queue[q].second)) {
            if (seen[d])
                continue;
            seen[d] = true;
            const Definition& def = p.defs[d];
            for (const std::string& id : def.ids)
                ids.emplace(id, d);
            for (std::string_view r : def.refs)
                queue.emplace_back(r, def.file);
        }
    }
    return ids;
}

// ---- Gated calls -------------------------------------------------------------------

// A call in a gated file with the gates of the `if` statements around it.
struct GatedCall {
    std::uint32_t file;
    std::uint32_t line;
    std::string_view hook;
    std::vector<std::string_view> gates;
};

// The gates an `if` condition t[from, to) tests, or a message when it tests one in a
// way this scan does not read: every gate test must be a whole term of the
// condition's top-level `&&` chain, `<object>.is_open(Gate::<name>)`.
std::vector<std::string_view> condition_gates(const std::vector<Token>& t, std::size_t from,
                                              std::size_t to, std::string& error) {
    auto gate_test_at = [&](std::size_t k) {
        return k + 2 < to && is_ident(t[k], "is_open") && is(t[k + 1], "(") &&
               is_ident(t[k + 2], "Gate");
    };
    std::size_t tests = 0;
    for (std::size_t k = from; k < to; ++k)
        tests += gate_test_at(k);
    if (tests == 0)
        return {};
    std::vector<std::string_view> gates;
    bool other_logic = false;
    std::size_t term = from;
    for (std::size_t k = from; k <= to; ++k) {
        if (k < to && is(t[k], "(")) {
            k = closing(t, k);
            continue;
        }
        if (k < to && (is(t[k], "||") || is(t[k], "?")))
            other_logic = true;
        if (k < to && !is(t[k], "&&"))
            continue;
        if (k - term == 8 && t[term].kind == TokenKind::Identifier &&
            (is(t[term + 1], ".") || is(t[term + 1], "->")) && gate_test_at(term + 2) &&
            is(t[term + 5], "::") && t[term + 6].kind == TokenKind::Identifier &&
            is(t[term + 7], ")"))
            gates.push_back(t[term + 6].text);
        term = k + 1;
    }
    if (other_logic || gates.size() != tests) {
        error = "line " + std::to_string(t[from].line) +
                ": a gate test this scan cannot read (a gate guards a call only as a whole "
                "term of an if condition's && chain)";
        return {};
    }
    return gates;
}

// The end of the statement that starts at `i`: past its `;` or its braces.
std::size_t statement_end(const std::vector<Token>& t, std::size_t i) {
    if (i < t.size() && is(t[i], "{"))
        return closing(t, i) + 1;
    while (i < t.size() && !is(t[i], ";"))
        i = is(t[i], "(") || is(t[i], "[") || is(t[i], "{") ? closing(t, i) + 1 : i + 1;
    return std::min(i + 1, t.size());
}

// Collects the calls in t[from, to) with the gates around them.
void collect_gated_calls(const std::vector<Token>& t, std::size_t from, std::size_t to,
                         std::uint32_t file, std::vector<std::string_view>& gates,
                         std::vector<GatedCall>& out, std::string& error) {
    std::size_t k = from;
    while (k < to && error.empty()) {
        if (is_ident(t[k], "if") && k + 1 < to && is(t[k + 1], "(")) {
            const std::size_t close = closing(t, k + 1);
            const std::vector<std::string_view> tested =
                condition_gates(t, k + 2, std::min(close, to), error);
            const std::size_t body = close + 1, end = std::min(statement_end(t, body), to);
            const std::size_t outer = gates.size();
            gates.insert(gates.end(), tested.begin(), tested.end());
            collect_gated_calls(t, body, end, file, gates, out, error);
            gates.resize(outer);
            k = end;
            continue;
        }
        if (!gates.empty() && t[k].kind == TokenKind::Identifier && k + 1 < to &&
            is(t[k + 1], "(") && !(k > 0 && (is(t[k - 1], ".") || is(t[k - 1], "->"))))
            out.push_back({file, t[k].line, t[k].text, gates});
        ++k;
    }
}

// ---- The gate check ----------------------------------------------------------------

std::string describe(const MessageData& d, const std::string& id) {
    return id + " (" + d.msgs[d.index.at(id)].symbol + ")";
}

// The problems of the gated calls: messages a hook reaches that a gate around its
// call does not list, unless an unlisted row of the data names them; and an unlisted
// row that no longer stands for anything.
std::vector<std::string> gate_problems(const MessageData& d, const Program& p,
                                       const std::vector<GatedCall>& calls) {
    std::map<std::string_view, std::set<std::string_view>> listed;
    for (const GateRow& g : d.gates)
        listed[g.name].insert(g.ids.begin(), g.ids.end());
    using Key = std::pair<std::string_view, std::string_view>; // gate, hook
    std::map<Key, std::set<std::string_view>> excused;
    for (const UnlistedRow& u : d.unlisted)
        for (const std::string& hook : u.hooks)
            excused[{u.gate, hook}].insert(u.ids.begin(), u.ids.end());
    std::map<Key, std::set<std::string>> used;
    std::vector<std::string> problems;
    for (const GatedCall& c : calls) {
        const std::string at = p.paths[c.file] + ":" + std::to_string(c.line) + ": ";
        const std::map<std::string, std::uint32_t> ids = reach(p, c.hook, c.file);
        for (std::string_view gate : c.gates) {
            auto g = listed.find(gate);
            if (g == listed.end()) {
                problems.push_back(at + "no gate " + std::string(gate) + " in the data");
                continue;
            }
            if (g->second.empty())
                continue; // a gate of the run, not of messages
            const Key key{gate, c.hook};
            std::string missing;
            for (const auto& [id, def] : ids) {
                if (g->second.count(id))
                    continue;
                if (excused[key].count(id)) {
                    used[key].insert(id);
                    continue;
                }
                const Definition& named_by = p.defs[def];
                missing += "\n    " + describe(d, id) + ", named by " + std::string(named_by.name) +
                           " at " + p.paths[named_by.file] + ":" + std::to_string(named_by.line);
            }
            if (!missing.empty())
                problems.push_back(at + std::string(c.hook) + ", called under gate " +
                                   std::string(gate) +
                                   ", reaches messages the gate does not list:" + missing);
        }
    }
    for (const UnlistedRow& u : d.unlisted)
        for (const std::string& hook : u.hooks)
            for (const std::string& id : u.ids)
                if (!used[{u.gate, hook}].count(id))
                    problems.push_back("data line " + std::to_string(u.line) + ": no call of " +
                                       hook + " under gate " + u.gate + " reaches " +
                                       describe(d, id) + ": the unlisted row is out of date");
    return problems;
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

// The files to scan: those below the folders, then the gated files not among them.
std::vector<fs::path> all_files(const std::vector<std::string>& folders,
                                const std::vector<std::string>& gated, std::string& error) {
    std::vector<fs::path> files = source_files(folders, error);
    for (const std::string& g : gated) {
        const fs::path path = fs::weakly_canonical(g);
        if (std::none_of(files.begin(), files.end(),
                         [&](const fs::path& f) { return fs::weakly_canonical(f) == path; }))
            files.push_back(g);
    }
    return files;
}

std::uint32_t file_index(const Program& p, const std::string& path) {
    const fs::path want = fs::weakly_canonical(path);
    for (std::uint32_t f = 0; f < p.paths.size(); ++f)
        if (fs::weakly_canonical(p.paths[f]) == want)
            return f;
    return 0; // all_files put it there
}

struct Arguments {
    std::string data, out;
    std::vector<std::string> folders, gated;
};

std::optional<Arguments> parse_arguments(int argc, char** argv) {
    if (argc < 4)
        return std::nullopt;
    Arguments a{argv[1], argv[2], {}, {}};
    bool gated = false;
    for (int i = 3; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--gated")
            gated = true;
        else
            (gated ? a.gated : a.folders).push_back(argv[i]);
    }
    if (a.folders.empty())
        return std::nullopt;
    return a;
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<Arguments> args = parse_arguments(argc, argv);
    if (!args) {
        std::cerr << "usage: emitscan <message data> <out source> <source folder>... "
                     "[--gated <source file>...]\n";
        return 2;
    }
    MessageDataRead read = read_message_data(args->data.c_str());
    if (!read.data)
        return failed(args->data + ": " + read.error);
    const MessageData& data = *read.data;
    const ConstantIds constants = constant_ids(data);
    std::string error;
    const std::vector<fs::path> files = all_files(args->folders, args->gated, error);
    if (!error.empty())
        return failed(error);
    Program program;
    program.texts.resize(files.size());
    std::set<std::string> ids;
    for (std::uint32_t f = 0; f < files.size(); ++f) {
        program.paths.push_back(files[f].string());
        program.texts[f] = read_file(files[f]);
        std::vector<Token> tokens = lex(program.texts[f]);
        ids.merge(named_ids(tokens, 0, tokens.size(), constants));
        std::erase_if(tokens, [](const Token& t) { return t.directive; });
        for (Definition& d : definitions(tokens, f, constants)) {
            program.by_name.emplace(d.name, static_cast<std::uint32_t>(program.defs.size()));
            program.defs.push_back(std::move(d));
        }
        program.tokens.push_back(std::move(tokens));
    }
    if (ids.empty())
        return failed("no message id found");
    // A flag column names its message through the table: the code that reads the
    // flag emits it, so it is emitted as surely as one the sources name.
    for (const MessageRow& m : data.msgs)
        if (!m.flags.empty())
            ids.insert(m.msgid);
    std::vector<GatedCall> calls;
    for (const std::string& g : args->gated) {
        const std::uint32_t f = file_index(program, g);
        std::vector<std::string_view> gates;
        collect_gated_calls(program.tokens[f], 0, program.tokens[f].size(), f, gates, calls, error);
        if (!error.empty())
            return failed(g + ": " + error);
    }
    const std::vector<std::string> problems = gate_problems(data, program, calls);
    for (const std::string& p : problems)
        std::cerr << "emitscan: " << p << "\n";
    if (!problems.empty())
        return 1;
    const std::string source = emitted_source(ids);
    const fs::path target = args->out;
    if (fs::exists(target) && read_file(target) == source)
        return 0;
    std::ofstream file(target, std::ios::binary);
    file << source;
    if (!file)
        return failed("cannot write " + target.string());
    return 0;
}
