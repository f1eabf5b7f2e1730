// Build-time generator of the message table.
//
//   msggen <data file> <out header> <out source> <out gate header> <out gate source>
//
// Reads the tab-separated message definitions (see the comment at the top of
// data/gen/messages.txt) through tools/msgdata, and writes the header of message-index
// constants and template names, the source that defines MESSAGE_TABLE and its companion tables,
// the header that names the checker walk's gates and the source of their
// table.  Any inconsistency in the data stops the build with a message.  An
// output is rewritten only when its text changes.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "msgdata.h"

namespace {

using namespace vexorin::tools;

[[noreturn]] void fail(const std::string& why) {
    std::cerr << "msggen: " << why << "\n";
    std::exit(1);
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
        fail(std::string("cannot write ") + path);
}

constexpr const char* kGeneratedNote =
    "// Generated from data/gen/messages.txt by tools/msggen: do not edit.\n";

// A C++ string literal holding `s` byte for byte.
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

// The row's flags as a designated initializer of MessageFlags, fields in order.
std::string flags_initializer(const MessageRow& m) {
    std::string out = "{";
    for (const auto& flag : kMessageFlagNames) {
        if (!m.flags.count(flag))
            continue;
        std::string field = flag;
        std::replace(field.begin(), field.end(), '-', '_');
        out += (out.size() > 1 ? ", ." : ".") + field + " = true";
    }
    return out + "}";
}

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

// One line of a table of message constants: the messages of one row.
void write_constants(std::ostream& out, const MessageData& d, const std::vector<std::string>& ids) {
    out << "   ";
    for (const auto& id : ids)
        out << " msg::" << d.msgs[d.index.at(id)].constant << ",";
    out << "\n";
}

void write_header(const MessageData& d, const char* path) {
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
           "// One constant per message, named after its symbol: msg::unused_import is\n"
           "// the row of unused-import.\n"
           "namespace msg {\n";
    for (std::size_t i = 0; i < d.msgs.size(); ++i)
        out << "inline constexpr MsgIndex " << d.msgs[i].constant << " = " << i << "; // "
            << d.msgs[i].msgid << "\n";
    out << "} // namespace msg\n\n"
           "// The named templates that messages show in place of their own; a name's\n"
           "// value is its row in MESSAGE_TEXT_TABLE.\n";
    write_enum(out, "MsgText", d.texts, "kMsgTextCount");
    out << "extern const std::array<std::string_view, kMsgTextCount> MESSAGE_TEXT_TABLE;\n\n"
           "} // namespace vexorin\n";
    write_if_changed(path, out.str());
}

void write_source(const MessageData& d, const char* path) {
    std::ostringstream out;
    out << kGeneratedNote
        << "#include \"pycheckers/messages/msgstore.h\"\n\nnamespace vexorin {\nnamespace {\n\n";
    out << "constexpr OldName kOldNames[] = {\n";
    for (const auto& m : d.msgs)
        for (const auto& o : m.old)
            out << "    {" << literal(o.msgid) << ", " << literal(o.symbol) << "},\n";
    out << "};\n\nconstexpr MsgIndex kCheckerIds[] = {\n";
    for (const auto& c : d.checkers)
        write_constants(out, d, c.ids);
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

void write_gate_header(const MessageData& d, const char* path) {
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

void write_gate_source(const MessageData& d, const char* path) {
    std::ostringstream out;
    out << kGeneratedNote
        << "#include \"pycheckers/context/gateids.h\"\n\n"
           "namespace vexorin {\nnamespace {\n\nconstexpr MsgIndex kGateIds[] = {\n";
    for (const auto& g : d.gates) {
        if (!g.ids.empty())
            write_constants(out, d, g.ids);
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
    MessageDataRead read = read_message_data(argv[1]);
    if (!read.data)
        fail(read.error);
    const MessageData& d = *read.data;
    write_header(d, argv[2]);
    write_source(d, argv[3]);
    write_gate_header(d, argv[4]);
    write_gate_source(d, argv[5]);
    return 0;
}
