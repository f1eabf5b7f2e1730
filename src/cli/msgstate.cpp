/*
 * Turns a run's option lists into one CommandLineState and later prints the complaints collected
 * on the way. The state starts from a default or an errors-only baseline, then takes the
 * configuration's enable values, the disable values, the command line's enable values and the
 * --fail-on values, in that order, so later lists override earlier ones. Bad enable and disable
 * values do not stop the work: they become entries in `messages`, which
 * print_command_line_messages hands to the reporter.
 */
#include "cli/msgstate.h"

#include <string_view>
#include <unordered_set>
#include <variant>

#include "cli/report.h"
#include "pycheckers/messages/msgstore.h"

namespace vexorin {

namespace {

// Applies one enable or disable value; a bad value appends its message.
void apply_option_value(RunStates& states, std::string_view value, bool enable,
                        std::vector<CommandLineMessage>& messages) {
    std::string_view option = enable ? "--enable" : "--disable";
    MessageSpecResult r = expand_message_spec(value, enable);
    if (auto* found = std::get_if<SpecFound>(&r)) {
        for (MsgIndex i : found->messages)
            states.set(i, enable);
    } else {
        MessageNameProblem problem = message_name_problem(option, value, r);
        messages.push_back({problem.msg, std::move(problem.text)});
    }
}

// A one-character value that is a category letter marks the whole category in fail_on and leaves
// run_states alone. Other values also enable the messages they expand to. A value that does not
// expand changes nothing and adds no message.
void apply_fail_on(CommandLineState& state, std::string_view value) {
    if (std::optional<MessageCategory> category =
            value.size() == 1 ? category_of_letter(value[0]) : std::nullopt) {
        for (std::size_t i = 0; i < kMessageCount; ++i)
            if (MESSAGE_TABLE[i].category == *category)
                state.fail_on.set(i);
        return;
    }
    MessageSpecResult r = expand_message_spec(value, true);
    if (auto* found = std::get_if<SpecFound>(&r)) {
        for (MsgIndex i : found->messages) {
            state.run_states.set(i, true);
            state.fail_on.set(i);
        }
    }
}

// The disable values as written, for asking whether one names a message exactly: a
// long list with many bad values must not cost the product of the two.
using DisableValues = std::unordered_set<std::string_view>;

// Compares the values as raw text, so only an exact msgid or symbol counts, not a value that
// reaches the message in another way.
bool named_by_disable(const CommandLineMessage& m, const DisableValues& disable) {
    const MessageDef& def = message_def(m.msg);
    return disable.contains(def.msgid) || disable.contains(def.symbol);
}

} // namespace

void check_option_message_value(RunStates& states, std::string_view value,
                                std::vector<CommandLineMessage>& messages) {
    apply_option_value(states, value, true, messages);
}

CommandLineState build_command_line_state(const MessageOptions& options) {
    CommandLineState state;
    if (options.errors_only) {
        // In this mode the default_off flags are not consulted; kept_in_errors_only alone decides
        // the baseline.
        for (std::size_t i = 0; i < kMessageCount; ++i)
            if (!MESSAGE_TABLE[i].kept_in_errors_only)
                state.run_states.set(static_cast<MsgIndex>(i), false);
    } else {
        for (MsgIndex i : flagged_messages([](MessageFlags f) { return f.default_off; }))
            state.run_states.set(i, false);
    }
    for (const std::string& v : options.config_enable)
        check_option_message_value(state.run_states, v, state.messages);
    for (const std::string& v : options.disable)
        apply_option_value(state.run_states, v, false, state.messages);
    for (const std::string& v : options.cli_enable)
        check_option_message_value(state.run_states, v, state.messages);
    // Runs last, so a message named here ends up enabled even if a disable value switched it off.
    for (const std::string& v : options.fail_on)
        apply_fail_on(state, v);
    return state;
}

bool lookup_message_id(const RunStates& states, MsgIndex msg) {
    return states.is_enabled(msg);
}

void print_command_line_messages(TextReporter& reporter,
                                 const std::vector<CommandLineMessage>& messages,
                                 const std::vector<std::string>& disable) {
    // The set holds views into the strings of `disable`, which must outlive it.
    const DisableValues named(disable.begin(), disable.end());
    for (const CommandLineMessage& m : messages) {
        if (named_by_disable(m, named))
            continue;
        reporter.handle_message({"Command line", "Command line", m.text, m.msg, 1, 0});
    }
    reporter.clear_printed_counts();
}

} // namespace vexorin
