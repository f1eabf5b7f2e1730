// The run's message state: which messages the command line and the
// configuration file switch on or off, the --fail-on symbols, and the
// messages about bad option values (module "Command line").
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pycheckers/messages/filestate.h"
#include "pycheckers/messages/msgids.h"

namespace vexorin {

class TextReporter;

// The messages --fail-on names, by index.
using FailOnMessages = std::bitset<kMessageCount>;

struct CommandLineMessage {
    MsgIndex msg; // W0012 or R0022
    std::string text;
};

// The message options of one run, each list in the order given.
struct MessageOptions {
    bool errors_only = false;
    std::vector<std::string> config_enable; // the configuration file's enable values
    std::vector<std::string> disable;       // configuration values, then command-line values
    std::vector<std::string> cli_enable;    // the command line's enable values
    std::vector<std::string> fail_on;
};

struct CommandLineState {
    RunStates run_states;
    FailOnMessages fail_on;
    std::vector<CommandLineMessage> messages;
};

CommandLineState build_command_line_state(const MessageOptions& options);

// Applies one enable value; may append a message about it.
void check_option_message_value(RunStates& states, std::string_view value,
                                std::vector<CommandLineMessage>& messages);

// Whether the message is enabled in the run.
bool lookup_message_id(const RunStates& states, MsgIndex msg);

// Prints the command-line messages that no disable value names, then clears
// the reporter's counts of printed messages (they keep their exit bits).
void print_command_line_messages(TextReporter& reporter,
                                 const std::vector<CommandLineMessage>& messages,
                                 const std::vector<std::string>& disable);

} // namespace vexorin
