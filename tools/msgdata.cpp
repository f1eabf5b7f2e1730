/*
 * Parses the tab-separated message definitions into a MessageData and refuses inconsistent input.
 * read_message_data opens the file, and read_rows walks it line by line, with the first field
 * choosing how a row is handled. Rows are resolved against the MessageData filled so far, so a row
 * must follow those it refers to: messages before checkers and gates, gates before unlisted rows,
 * references before removed messages. Conditions on the data as a whole wait until the last line
 * is read. The first failed check throws a DataFailure, which abandons the partly filled data.
 */
#include "msgdata.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>

namespace vexorin::tools {

namespace {

// Why the data file cannot be used; thrown by the readers below and returned by
// read_message_data as its error.
struct DataFailure {
    // Counts from 1. For a check on the whole file it is the number of the last line read.
    int line;
    std::string why;
};

// Being noreturn, it lets a caller go on after a failed check as if the check had held, with no
// return of its own.
[[noreturn]] void fail(int line, const std::string& why) {
    throw DataFailure{line, why};
}

// Keeps empty fields, so that a field's position stays fixed: "a", tab, tab, "b" gives three
// fields, and a trailing tab gives an empty last one. The result has at least one element even for
// an empty string, which makes f[0] valid for the callers.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

// Unlike split, runs of whitespace count as one separator and no empty word comes out; a blank
// field gives an empty vector.
std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

std::string unescape(const std::string& s, int line) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        // Steps onto the character after the backslash, so the loop's own increment then passes
        // the whole pair. For the four characters a\\n the second backslash is consumed here, and
        // the n that follows stays a plain letter.
        if (++i == s.size())
            fail(line, "text ends in a lone backslash");
        switch (s[i]) {
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            fail(line, "unknown escape in text");
        }
    }
    return out;
}

// One category letter and four digits, as in W0611. msggen's category_name relies on this check:
// it treats any letter it does not list as Fatal, which is right only while F is the one left
// over.
bool is_msgid(const std::string& s) {
    if (s.size() != 5 || std::string("CEFIRW").find(s[0]) == std::string::npos)
        return false;
    for (std::size_t i = 1; i < 5; ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

// An enumerator name: a capital letter, then letters and digits.
bool is_enumerator_name(const std::string& s) {
    if (s.empty() || s[0] < 'A' || s[0] > 'Z')
        return false;
    // The cast matters because isalnum is undefined for a negative char, which a byte above 127
    // can be.
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}

bool is_identifier(const std::string& s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0])))
        return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

// A symbol a constant can be named after: lower-case words of letters and digits,
// joined by single hyphens or underscores.  So its constant is an identifier that
// no implementation reserves, and one that ends in '_' is a keyword's.
bool is_constant_symbol(const std::string& s) {
    if (s.empty() || s[0] < 'a' || s[0] > 'z')
        return false;
    auto joiner = [](char c) { return c == '-' || c == '_'; };
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const bool word = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        // A joiner passes only when a character other than a joiner follows it; that character is
        // then tested in its own turn. So "a-b" passes, while "a--b" fails at the first hyphen and
        // "a-" fails for having nothing after it.
        if (!word && !(joiner(c) && i + 1 < s.size() && !joiner(s[i + 1])))
            return false;
    }
    return true;
}

void expect_fields(const std::vector<std::string>& f, std::size_t n, int line) {
    if (f.size() != n)
        fail(line, "expected " + std::to_string(n) + " tab-separated fields");
}

// Turns an id into its row in msgs, or fails. Some callers drop the result and use only the check,
// which lets later code look the id up in index without testing again.
std::size_t known(const MessageData& d, const std::string& id, int line) {
    auto it = d.index.find(id);
    if (it == d.index.end())
        fail(line, "unknown message id " + id);
    return it->second;
}

void read_flags(MessageRow& m, const std::string& field, int line) {
    if (field == "-")
        return;
    for (const auto& flag : words(field)) {
        if (std::find(kMessageFlagNames.begin(), kMessageFlagNames.end(), flag) ==
            kMessageFlagNames.end())
            fail(line, "unknown flag " + flag);
        if (!m.flags.insert(flag).second)
            fail(line, "flag " + flag + " is twice in " + m.msgid);
    }
    // Reached with no flags only when the field is blank, since a set without flags has to be
    // spelled "-".
    if (m.flags.empty())
        fail(line, "empty flags field (\"-\" stands for none)");
}

void read_msg(MessageData& d, std::set<std::string>& symbols,
              std::map<std::string, std::string>& constants, const std::vector<std::string>& f,
              int line) {
    // A text of "?" is stored as an empty string. The errors-only and scope values given here are
    // placeholders, replaced once their fields have been checked.
    MessageRow m{f[1], f[2], f[6] == "?" ? "" : unescape(f[6], line), "", false, true, {}, {}};
    if (!is_msgid(m.msgid))
        fail(line, "bad message id " + m.msgid);
    // The comparison is strict, so it also catches a repeated id. Ids have a fixed length, which
    // makes string order the same as order by letter and then by number.
    if (!d.msgs.empty() && d.msgs.back().msgid >= m.msgid)
        fail(line, "message ids are not in ascending order at " + m.msgid);
    if (!symbols.insert(m.symbol).second)
        fail(line, "repeated symbol " + m.symbol);
    if (!is_constant_symbol(m.symbol))
        fail(line, "symbol " + m.symbol + " cannot name a constant");
    m.constant = constant_name(m.symbol);
    // Distinct symbols can still share a constant: "a-b" and "a_b" both become a_b. The map keeps
    // the id that took the constant first, so the error can name both messages.
    if (auto [at, fresh] = constants.emplace(m.constant, m.msgid); !fresh)
        fail(line,
             "constant msg::" + m.constant + " of " + m.msgid + " is also that of " + at->second);
    if (f[3] != "keep" && f[3] != "drop")
        fail(line, "errors-only field must be keep or drop");
    if (f[4] != "node" && f[4] != "line")
        fail(line, "scope field must be node or line");
    m.keep = f[3] == "keep";
    m.node = f[4] == "node";
    read_flags(m, f[5], line);
    // Must come before the push: the current size is the row the message is about to take, and the
    // move leaves m.msgid unusable as a key.
    d.index[m.msgid] = d.msgs.size();
    d.msgs.push_back(std::move(m));
}

void read_gate(MessageData& d, const std::vector<std::string>& f, int line) {
    GateRow g{f[1], f[2] == "drop", words(f[3])};
    if (!is_enumerator_name(g.name))
        fail(line, "bad gate name " + g.name);
    for (const auto& other : d.gates)
        if (other.name == g.name)
            fail(line, "repeated gate name " + g.name);
    if (f[2] != "keep" && f[2] != "drop")
        fail(line, "errors-only field of a gate must be keep or drop");
    // A gate without messages is accepted only with "drop", where it depends on the kind of run
    // alone.
    if (!g.closed_in_errors_only && g.ids.empty())
        fail(line, "gate " + g.name + " lists no message and would always be open");
    std::set<std::string> seen;
    for (const auto& id : g.ids) {
        known(d, id, line);
        if (!seen.insert(id).second)
            fail(line, "message " + id + " is twice in gate " + g.name);
    }
    // Allows 256 gates, numbered 0 to 255, the range of the std::uint8_t enumeration that msggen
    // writes for them.
    if (d.gates.size() == 256)
        fail(line, "more gates than one byte can number");
    d.gates.push_back(std::move(g));
}

void read_unlisted(MessageData& d, const std::vector<std::string>& f, int line) {
    UnlistedRow u{f[1], words(f[2]), words(f[3]), line};
    auto gate = std::find_if(d.gates.begin(), d.gates.end(),
                             [&](const GateRow& g) { return g.name == u.gate; });
    if (gate == d.gates.end())
        fail(line, "unlisted row names no gate declared above it: " + u.gate);
    if (u.hooks.empty() || u.ids.empty())
        fail(line, "unlisted row names no hook or no message");
    for (const auto& hook : u.hooks) {
        if (!is_identifier(hook))
            fail(line, "bad hook name " + hook);
        // Looks only at rows of the same gate; a hook may appear again under another gate.
        for (const auto& other : d.unlisted)
            if (other.gate == u.gate && std::count(other.hooks.begin(), other.hooks.end(), hook))
                fail(line, "hook " + hook + " is in two unlisted rows of gate " + u.gate);
    }
    std::set<std::string> seen;
    for (const auto& id : u.ids) {
        known(d, id, line);
        if (!seen.insert(id).second)
            fail(line, "message " + id + " is twice in the unlisted row");
        // An unlisted row is for messages the gate leaves out, so an id in both places contradicts
        // itself.
        if (std::count(gate->ids.begin(), gate->ids.end(), id))
            fail(line, "gate " + u.gate + " lists " + id);
    }
    d.unlisted.push_back(std::move(u));
}

void read_text(MessageData& d, const std::vector<std::string>& f, int line) {
    NamedText t{f[1], unescape(f[2], line)};
    if (!is_enumerator_name(t.name))
        fail(line, "bad text name " + t.name);
    for (const auto& other : d.texts)
        if (other.name == t.name)
            fail(line, "repeated text name " + t.name);
    // The same limit as for gates, because msggen numbers the texts with the same kind of
    // enumeration.
    if (d.texts.size() == 256)
        fail(line, "more texts than one byte can number");
    d.texts.push_back(std::move(t));
}

MessageData read_rows(std::istream& in) {
    MessageData d;
    std::set<std::string> symbols;
    // Maps a constant to the id of the message that holds it. Like symbols, it lives only as long
    // as the reading and is not part of the result.
    std::map<std::string, std::string> constants;
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        // Counted before blank and comment lines are skipped, so that reported numbers match the
        // file.
        ++line;
        if (raw.empty() || raw[0] == '#')
            continue;
        auto f = split(raw, '\t');
        const std::string& kind = f[0];
        if (kind == "msg") {
            expect_fields(f, 7, line);
            read_msg(d, symbols, constants, f, line);
        } else if (kind == "old") {
            expect_fields(f, 4, line);
            // Both halves of an old name are tested, each against the messages read so far.
            if (d.index.count(f[2]) || symbols.count(f[3]))
                fail(line, "old name " + f[2] + " " + f[3] + " is a current name");
            d.msgs[known(d, f[1], line)].old.push_back({f[2], f[3]});
        } else if (kind == "checker") {
            expect_fields(f, 3, line);
            CheckerRow c{f[1], words(f[2])};
            for (const auto& id : c.ids)
                known(d, id, line);
            d.checkers.push_back(std::move(c));
        } else if (kind == "gate") {
            expect_fields(f, 4, line);
            read_gate(d, f, line);
        } else if (kind == "unlisted") {
            expect_fields(f, 4, line);
            read_unlisted(d, f, line);
        } else if (kind == "text") {
            expect_fields(f, 3, line);
            read_text(d, f, line);
        } else if (kind == "ref") {
            expect_fields(f, 3, line);
            d.refs[std::stoi(f[1])] = f[2];
        } else if (kind == "removed") {
            expect_fields(f, 4, line);
            if (d.index.count(f[1]) || symbols.count(f[2]))
                fail(line, "removed message " + f[1] + " is a current message");
            int group = std::stoi(f[3]);
            // msggen fetches the reference with refs.at, so the group has to exist by the time the
            // row is stored.
            if (!d.refs.count(group))
                fail(line, "removed message names an unknown reference group");
            d.removed.push_back({f[1], f[2], group});
        } else if (kind == "moved") {
            expect_fields(f, 4, line);
            d.moved = {f[1], f[2], f[3]};
        } else {
            fail(line, "unknown line kind " + kind);
        }
    }
    // One set across all checker rows, so an id repeated within a row is refused as well as one
    // shared by two rows.
    std::set<std::string> in_checker;
    for (const auto& c : d.checkers)
        for (const auto& id : c.ids)
            if (!in_checker.insert(id).second)
                fail(line, "message " + id + " is in two checker rows");
    // Comparing sizes is enough: the set holds distinct ids that are all known, so equal counts
    // mean that every message is covered.
    if (in_checker.size() != d.msgs.size())
        fail(line, "some message is in no checker row");
    // The vector is empty until a "moved" row fills its three entries, which msggen reads by
    // position.
    if (d.moved.size() != 3)
        fail(line, "no moved message");
    // msggen writes the ids of all gates into one array without a stated size, and C++ does not
    // allow such an array to have an empty initializer.
    if (std::none_of(d.gates.begin(), d.gates.end(),
                     [](const GateRow& g) { return !g.ids.empty(); }))
        fail(line, "no gate lists a message");
    return d;
}

// C++20's keywords and alternative tokens: a constant cannot take one as its name.
constexpr std::string_view kKeywords[] = {
    "alignas",       "alignof",     "and",
    "and_eq",        "asm",         "auto",
    "bitand",        "bitor",       "bool",
    "break",         "case",        "catch",
    "char",          "char8_t",     "char16_t",
    "char32_t",      "class",       "compl",
    "concept",       "const",       "consteval",
    "constexpr",     "constinit",   "const_cast",
    "continue",      "co_await",    "co_return",
    "co_yield",      "decltype",    "default",
    "delete",        "do",          "double",
    "dynamic_cast",  "else",        "enum",
    "explicit",      "export",      "extern",
    "false",         "float",       "for",
    "friend",        "goto",        "if",
    "inline",        "int",         "long",
    "mutable",       "namespace",   "new",
    "noexcept",      "not",         "not_eq",
    "nullptr",       "operator",    "or",
    "or_eq",         "private",     "protected",
    "public",        "register",    "reinterpret_cast",
    "requires",      "return",      "short",
    "signed",        "sizeof",      "static",
    "static_assert", "static_cast", "struct",
    "switch",        "template",    "this",
    "thread_local",  "throw",       "true",
    "try",           "typedef",     "typeid",
    "typename",      "union",       "unsigned",
    "using",         "virtual",     "void",
    "volatile",      "wchar_t",     "while",
    "xor",           "xor_eq",
};

} // namespace

// Hyphens are replaced before the keyword search because the replacement can itself produce a
// keyword: "not-eq" becomes not_eq and then not_eq_. A plain "class" becomes class_. The added '_'
// cannot clash with another message's constant, since is_constant_symbol refuses symbols that end
// in a joiner.
std::string constant_name(const std::string& symbol) {
    std::string name = symbol;
    std::replace(name.begin(), name.end(), '-', '_');
    if (std::find(std::begin(kKeywords), std::end(kKeywords), name) != std::end(kKeywords))
        name += '_';
    return name;
}

// Callers test data first: error has a meaning only when data is empty. A file that does not open
// is reported without a line number, a failed check with one.
MessageDataRead read_message_data(const char* path) {
    std::ifstream in(path);
    if (!in)
        return {std::nullopt, std::string("cannot read ") + path};
    try {
        return {read_rows(in), ""};
    } catch (const DataFailure& f) {
        return {std::nullopt, "line " + std::to_string(f.line) + ": " + f.why};
    }
}

} // namespace vexorin::tools
