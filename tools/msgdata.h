// The message definitions of data/gen/messages.txt as the build tools read them:
// tools/msggen turns them into C++ sources, tools/emitscan checks the program's
// sources against them.  Both read the file through read_message_data, so both
// name a message's constant by the same rule.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vexorin::tools {

struct OldName {
    std::string msgid, symbol;
};

struct MessageRow {
    std::string msgid, symbol, text;
    std::string constant; // the name of its msg:: constant
    bool keep = false, node = true;
    std::vector<OldName> old;
    std::set<std::string> flags; // names from kMessageFlagNames
};

// The flags a message row may carry, in the order of MessageFlags' fields: a flag's
// C++ field is its name with '_' for '-'.
inline const std::vector<std::string> kMessageFlagNames = {
    "default-off", "spared-by-all", "unicode", "string-tokens", "module-end", "end-of-run"};

struct CheckerRow {
    std::string name;
    std::vector<std::string> ids;
};

struct GateRow {
    std::string name;
    bool closed_in_errors_only = false;
    std::vector<std::string> ids;
};

// Hooks called under a gate that name messages the gate does not list, and the
// data file says why that stands.
struct UnlistedRow {
    std::string gate;
    std::vector<std::string> hooks, ids;
    int line = 0;
};

// A named template that a message shows in place of its own.
struct NamedText {
    std::string name, text;
};

struct RemovedRow {
    std::string msgid, symbol;
    int group = 0;
};

struct MessageData {
    std::vector<MessageRow> msgs;
    std::map<std::string, std::size_t> index; // id -> row of msgs
    std::vector<CheckerRow> checkers;
    std::vector<GateRow> gates;
    std::vector<UnlistedRow> unlisted;
    std::vector<NamedText> texts;
    std::map<int, std::string> refs;
    std::vector<RemovedRow> removed;
    std::vector<std::string> moved; // id, symbol, reference
};

// The name of the msg:: constant of a message with this symbol: the symbol with each
// '-' replaced by '_', and a '_' appended when that is a C++ keyword.
std::string constant_name(const std::string& symbol);

// The data file read and checked, or why it cannot be: "line N: reason".
struct MessageDataRead {
    std::optional<MessageData> data;
    std::string error;
};

MessageDataRead read_message_data(const char* path);

} // namespace vexorin::tools
