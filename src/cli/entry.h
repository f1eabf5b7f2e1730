// The program's entry and its command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/run_options.h"
#include "cli/startup.h"

namespace vexorin {

// What the option loop collects; the start-up sequence turns it into RunOptions.
struct CommandLine {
    std::optional<long long> jobs;
    std::vector<std::string> files;
    std::vector<std::string> disable;
    std::vector<EnableEntry> enable;
    std::vector<std::string> fail_on;
    double fail_under = 10.0;
    bool errors_only = false;
    bool score = true;
    bool persistent = true;
    bool exit_zero = false;

    std::optional<std::string> rcfile;
    std::vector<std::string> init_hooks; // one per occurrence, never split
    bool dump_ast = false;
    bool dump_fileitems = false;
    std::optional<std::string> dump_infer_target;
    std::optional<std::string> dump_ancestors_target;
    bool score_given = false;
    bool persistent_given = false;
    bool fail_under_given = false;
};

struct CommandLineParse {
    enum Outcome { Help, Version, Error, Run } outcome;
    CommandLine command_line; // filled for Run
    int exit_code = 0;        // for Error (after the usage lines were printed)
};

// Reads the arguments (without the program's own path).  Usage errors are printed
// to standard error here.
CommandLineParse parse_command_line(const std::vector<std::string>& args);

// Merges a parsed configuration file under the command line: its init-hooks first,
// its disable/enable lists first, fail-on only when the command line gave none, and
// score, persistent and fail-under only where the command line set nothing.
void merge_configuration(CommandLine& cl, ConfigReply reply);

// The run's options from the merged command line (errors-only forces score and
// persistent off).
RunOptions make_run_options(const CommandLine& cl);

// Configuration, probe, init-hooks, jobs, developer dumps, then the run.
int run_startup_sequence(CommandLine& cl);

// `--dump-fileitems`: one JSON line per discovered file item.
int run_file_item_dump(const std::vector<std::string>& files);

// Reads the process arguments and returns the process exit code (0 to 255).
int cli_main(int argc, char** argv);

} // namespace vexorin
