// Build-time generator of the message table.
//
//   msggen <data file> <out header> <out source> <out gate header> <out gate source>
//
// Reads the tab-separated message definitions (see the comment at the top of
// data/gen/messages.txt), checks them, and writes the header of message-index
// constants and template names, the source that defines MESSAGE_TABLE and its companion tables,
// the header that names the checker walk's gates and the source of their
// table.  Any inconsistency in the data stops the build with a message.  An
// output is rewritten only when its text changes.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Old {
    std::string msgid, symbol;
};

struct Msg {
    std::string msgid, symbol, text;
    bool keep = false, node = true;
    std::vector<Old> old;
    std::set<std::string> flags;
};

// The flags of a message row, in the order of MessageFlags' fields: a flag's C++
// field is its name with '_' for '-'.
const std::vector<std::string> kFlagNames = {"default-off",   "spared-by-all", "unicode",
                                             "string-tokens", "module-end",    "end-of-run"};

// The category that an id's first letter names, as MessageCategory spells it.
std::string category_name(char letter) {
    switch (letter) {
    case 'I':
        return "Info";
    case 'C':
        return "Convention";
    case 'R':
        return "Refactor";
    case 'W':
        return "Warning";
    case 'E':
        return "Error";
    default:
        return "Fatal";
    }
}

struct Checker {
    std::string name;
    std::vector<std::string> ids;
};

struct Gate {
    std::string name;
    bool closed_in_errors_only = false;
    std::vector<std::string> ids;
};

// A named template that a message shows in place of its own.
struct NamedText {
    std::string name, text;
};

struct Removed {
    std::string msgid, symbol;
    int group = 0;
};

struct Data {
    std::vector<Msg> msgs;
    std::map<std::string, std::size_t> index;
    std::vector<Checker> checkers;
    std::vector<Gate> gates;
    std::vector<NamedText> texts;
    std::map<int, std::string> refs;
    std::vector<Removed> removed;
    std::vector<std::string> moved; // id, symbol, reference
};

[[noreturn]] void fail(int line, const std::string& why) {
    std::cerr << "msggen: line " << line << ": " << why << "\n";
    std::exit(1);
}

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
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}

void expect_fields(const std::vector<std::string>& f, std::size_t n, int line) {
    if (f.size() != n)
        fail(line, "expected " + std::to_string(n) + " tab-separated fields");
}

std::size_t known(const Data& d, const std::string& id, int line) {
    auto it = d.index.find(id);
    if (it == d.index.end())
        fail(line, "unknown message id " + id);
    return it->second;
}

void read_flags(Msg& m, const std::string& field, int line) {
    if (field == "-")
        return;
    for (const auto& flag : words(field)) {
        if (std::find(kFlagNames.begin(), kFlagNames.end(), flag) == kFlagNames.end())
            fail(line, "unknown flag " + flag);
        if (!m.flags.insert(flag).second)
            fail(line, "flag " + flag + " is twice in " + m.msgid);
    }
    if (m.flags.empty())
        fail(line, "empty flags field (\"-\" stands for none)");
}

// The row's flags as a designated initializer of MessageFlags, fields in order.
std::string flags_initializer(const Msg& m) {
    std::string out = "{";
    for (const auto& flag : kFlagNames) {
        if (!m.flags.count(flag))
            continue;
        std::string field = flag;
        std::replace(field.begin(), field.end(), '-', '_');
        out += (out.size() > 1 ? ", ." : ".") + field + " = true";
    }
    return out + "}";
}

void read_gate(Data& d, const std::vector<std::string>& f, int line) {
    Gate g{f[1], f[2] == "drop", words(f[3])};
    if (!is_enumerator_name(g.name))
        fail(line, "bad gate name " + g.name);
    for (const auto& other : d.gates)
        if (other.name == g.name)
            fail(line, "repeated gate name " + g.name);
    if (f[2] != "keep" && f[2] != "drop")
        fail(line, "errors-only field of a gate must be keep or drop");
    if (!g.closed_in_errors_only && g.ids.empty())
        fail(line, "gate " + g.name + " lists no message and would always be open");
    std::set<std::string> seen;
    for (const auto& id : g.ids) {
        known(d, id, line);
        if (!seen.insert(id).second)
            fail(line, "message " + id + " is twice in gate " + g.name);
    }
    if (d.gates.size() == 256)
        fail(line, "more gates than one byte can number");
    d.gates.push_back(std::move(g));
}

void read_text(Data& d, const std::vector<std::string>& f, int line) {
    NamedText t{f[1], unescape(f[2], line)};
    if (!is_enumerator_name(t.name))
        fail(line, "bad text name " + t.name);
    for (const auto& other : d.texts)
        if (other.name == t.name)
            fail(line, "repeated text name " + t.name);
    if (d.texts.size() == 256)
        fail(line, "more texts than one byte can number");
    d.texts.push_back(std::move(t));
}

Data read_data(const char* path) {
    std::ifstream in(path);
    if (!in)
        fail(0, std::string("cannot read ") + path);
    Data d;
    std::set<std::string> symbols;
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        if (raw.empty() || raw[0] == '#')
            continue;
        auto f = split(raw, '\t');
        const std::string& kind = f[0];
        if (kind == "msg") {
            expect_fields(f, 7, line);
            Msg m{f[1], f[2], f[6] == "?" ? "" : unescape(f[6], line), false, true, {}, {}};
            if (!is_msgid(m.msgid))
                fail(line, "bad message id " + m.msgid);
            if (!d.msgs.empty() && d.msgs.back().msgid >= m.msgid)
                fail(line, "message ids are not in ascending order at " + m.msgid);
            if (!symbols.insert(m.symbol).second)
                fail(line, "repeated symbol " + m.symbol);
            if (f[3] != "keep" && f[3] != "drop")
                fail(line, "errors-only field must be keep or drop");
            if (f[4] != "node" && f[4] != "line")
                fail(line, "scope field must be node or line");
            m.keep = f[3] == "keep";
            m.node = f[4] == "node";
            read_flags(m, f[5], line);
            d.index[m.msgid] = d.msgs.size();
            d.msgs.push_back(std::move(m));
        } else if (kind == "old") {
            expect_fields(f, 4, line);
            if (d.index.count(f[2]) || symbols.count(f[3]))
                fail(line, "old name " + f[2] + " " + f[3] + " is a current name");
            d.msgs[known(d, f[1], line)].old.push_back({f[2], f[3]});
        } else if (kind == "checker") {
            expect_fields(f, 3, line);
            Checker c{f[1], words(f[2])};
            for (const auto& id : c.ids)
                known(d, id, line);
            d.checkers.push_back(std::move(c));
        } else if (kind == "gate") {
            expect_fields(f, 4, line);
            read_gate(d, f, line);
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
    std::set<std::string> in_checker;
    for (const auto& c : d.checkers)
        for (const auto& id : c.ids)
            if (!in_checker.insert(id).second)
                fail(line, "message " + id + " is in two checker rows");
    if (in_checker.size() != d.msgs.size())
        fail(line, "some message is in no checker row");
    if (d.moved.size() != 3)
        fail(line, "no moved message");
    if (std::none_of(d.gates.begin(), d.gates.end(), [](const Gate& g) { return !g.ids.empty(); }))
        fail(line, "no gate lists a message");
    return d;
}

// Leaves a file that already holds the text untouched, so that what includes it is
// not rebuilt.
void write_if_changed(const char* path, const std::string& text) {
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream old;
        old << in.rdbuf();
        if (in && old.str() == text)
            return;
    }
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out)
        fail(0, std::string("cannot write ") + path);
}

constexpr const char* kGeneratedNote =
    "// Generated from data/gen/messages.txt by tools/msggen: do not edit.\n";

// A C++ string literal holding `s` byte for byte.
std::string literal(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c >= 0x7f || c == '?') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// An enumeration of the rows' names, each valued by its row, and the row count.
template <class Row>
void write_enum(std::ostream& out, const char* name, const std::vector<Row>& rows,
                const char* count) {
    out << "enum class " << name << " : std::uint8_t {\n";
    for (std::size_t i = 0; i < rows.size(); ++i)
        out << "    " << rows[i].name << " = " << i << ",\n";
    out << "};\n\ninline constexpr std::size_t " << count << " = " << rows.size() << ";\n\n";
}

void write_header(const Data& d, const char* path) {
    std::ostringstream out;
    out << kGeneratedNote
        << "#pragma once\n\n#include <array>\n#include <cstddef>\n#include <cstdint>\n"
           "#include <string_view>\n\n"
           "namespace vexorin {\n\n"
           "// The position of a message in MESSAGE_TABLE.\n"
           "using MsgIndex = std::uint16_t;\n\n"
        << "inline constexpr std::size_t kMessageCount = " << d.msgs.size() << ";\n"
        << "inline constexpr std::size_t kCheckerCount = " << d.checkers.size() << ";\n"
        << "inline constexpr std::size_t kRemovedCount = " << d.removed.size()
        << ";\n\n"
           "// One constant per message id: msg::W0611 is the row of unused-import.\n"
           "namespace msg {\n";
    for (std::size_t i = 0; i < d.msgs.size(); ++i)
        out << "inline constexpr MsgIndex " << d.msgs[i].msgid << " = " << i << ";\n";
    out << "} // namespace msg\n\n"
           "// The named templates that messages show in place of their own; a name's\n"
           "// value is its row in MESSAGE_TEXT_TABLE.\n";
    write_enum(out, "MsgText", d.texts, "kMsgTextCount");
    out << "extern const std::array<std::string_view, kMsgTextCount> MESSAGE_TEXT_TABLE;\n\n"
           "} // namespace vexorin\n";
    write_if_changed(path, out.str());
}

void write_source(const Data& d, const char* path) {
    std::ostringstream out;
    out << kGeneratedNote
        << "#include \"pycheckers/messages/msgstore.h\"\n\nnamespace vexorin {\nnamespace {\n\n";
    out << "constexpr OldName kOldNames[] = {\n";
    for (const auto& m : d.msgs)
        for (const auto& o : m.old)
            out << "    {" << literal(o.msgid) << ", " << literal(o.symbol) << "},\n";
    out << "};\n\nconstexpr MsgIndex kCheckerIds[] = {\n";
    for (const auto& c : d.checkers) {
        out << "   ";
        for (const auto& id : c.ids)
            out << " msg::" << id << ",";
        out << "\n";
    }
    out << "};\n\n} // namespace\n\n";
    out << "const MessageDef MESSAGE_TABLE[kMessageCount] = {\n";
    std::size_t old_at = 0;
    for (const auto& m : d.msgs) {
        out << "    {" << literal(m.msgid) << ", " << literal(m.symbol) << ", " << literal(m.text)
            << ", {kOldNames + " << old_at << ", " << m.old.size() << "}, " << (m.keep ? 1 : 0)
            << ", MessageScope::" << (m.node ? "Node" : "Line")
            << ", MessageCategory::" << category_name(m.msgid[0]) << ", " << flags_initializer(m)
            << "},\n";
        old_at += m.old.size();
    }
    out << "};\n\nconst CheckerMessages CHECKER_MESSAGE_TABLE[kCheckerCount] = {\n";
    std::size_t id_at = 0;
    for (const auto& c : d.checkers) {
        out << "    {" << literal(c.name) << ", {kCheckerIds + " << id_at << ", " << c.ids.size()
            << "}},\n";
        id_at += c.ids.size();
    }
    out << "};\n\nconst RemovedMessage REMOVED_MESSAGE_TABLE[kRemovedCount] = {\n";
    for (const auto& r : d.removed)
        out << "    {" << literal(r.msgid) << ", " << literal(r.symbol) << ", "
            << literal(d.refs.at(r.group)) << "},\n";
    out << "};\n\nconst std::array<std::string_view, kMsgTextCount> MESSAGE_TEXT_TABLE = {\n";
    for (const auto& t : d.texts)
        out << "    " << literal(t.text) << ",\n";
    out << "};\n\nconst RemovedMessage MOVED_MESSAGE = {" << literal(d.moved[0]) << ", "
        << literal(d.moved[1]) << ", " << literal(d.moved[2]) << "};\n\n";
    out << "} // namespace vexorin\n";
    write_if_changed(path, out.str());
}

void write_gate_header(const Data& d, const char* path) {
    std::ostringstream out;
    out << kGeneratedNote
        << "#pragma once\n\n#include <cstddef>\n#include <cstdint>\n#include <span>\n"
           "#include <string_view>\n\n#include \"pycheckers/messages/msgids.h\"\n\n"
           "namespace vexorin {\n\n"
           "// The gates of the checker walk; a gate's value is its row in GATE_TABLE and its\n"
           "// byte in CheckerGates.\n";
    write_enum(out, "Gate", d.gates, "kGateCount");
    out << "// A gate opens when one of its messages is enabled.  A gate closed in\n"
           "// errors-only runs stays shut there without asking about its messages; such a\n"
           "// gate without messages opens exactly when the run is not errors-only.\n"
           "struct GateDef {\n"
           "    std::string_view name;\n"
           "    std::span<const MsgIndex> messages;\n"
           "    bool closed_in_errors_only;\n"
           "};\n\n"
           "extern const GateDef GATE_TABLE[kGateCount];\n\n"
           "} // namespace vexorin\n";
    write_if_changed(path, out.str());
}

void write_gate_source(const Data& d, const char* path) {
    std::ostringstream out;
    out << kGeneratedNote
        << "#include \"pycheckers/context/gateids.h\"\n\n"
           "namespace vexorin {\nnamespace {\n\nconstexpr MsgIndex kGateIds[] = {\n";
    for (const auto& g : d.gates) {
        if (g.ids.empty())
            continue;
        out << "   ";
        for (const auto& id : g.ids)
            out << " msg::" << id << ",";
        out << "\n";
    }
    out << "};\n\n} // namespace\n\nconst GateDef GATE_TABLE[kGateCount] = {\n";
    std::size_t id_at = 0;
    for (const auto& g : d.gates) {
        out << "    {" << literal(g.name) << ", {kGateIds + " << id_at << ", " << g.ids.size()
            << "}, " << (g.closed_in_errors_only ? "true" : "false") << "},\n";
        id_at += g.ids.size();
    }
    out << "};\n\n} // namespace vexorin\n";
    write_if_changed(path, out.str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: msggen <data file> <out header> <out source> <out gate header> "
                     "<out gate source>\n";
        return 2;
    }
    Data d = read_data(argv[1]);
    write_header(d, argv[2]);
    write_source(d, argv[3]);
    write_gate_header(d, argv[4]);
    write_gate_source(d, argv[5]);
    return 0;
}
