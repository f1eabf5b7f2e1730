/*
 * Takes the program from its raw arguments to its exit code. parse_command_line() fills a
 * CommandLine, which run_startup_sequence() then changes in place: the configuration file is
 * merged under it, the init-hooks run and the thread limit is set. Control then goes to a
 * developer dump or, through make_run_options(), to run_lint(). The `_given` flags carry the fact
 * that the user typed an option, so that a configuration value read later does not replace it.
 */
#include "cli/entry.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <cstdlib>
#include <memory>

#include <nlohmann/json.hpp>
#include <oneapi/tbb/global_control.h>

#include "cli/discover.h"
#include "cli/optvalues.h"
#include "cli/report.h"
#include "cli/run.h"
#include "cli/startup.h"
#include "platform/fatal.h"
#include "platform/paths.h"
#include "pyast/build.h"
#include "pyast/source.h"
#include "pyast/source_file.h"
#include "pycheckers/messages/failures.h"
#include "pyinfer/dump/ancestors_dump.h"
#include "pyinfer/dump/dump.h"

namespace vexorin {

namespace {

// The highest accepted value of -j: 4096 passes and 4097 is a usage error.
constexpr long long kMaxJobs = 4096;
constexpr std::string_view kVersionLine = "vexorin 0.4.2\n";

constexpr std::string_view kHelpText =
    "usage: vexorin [options] <files-or-dirs>\n"
    "\n"
    "A native reimplementation of tevlor whose report is byte-for-byte identical.\n"
    "(Reference: tevlor with its nimbrel inference library, on CPython 3.12.)\n"
    "\n"
    "options:\n"
    "  -E, --errors-only       only report error (E) messages\n"
    "  -d, --disable=MSGS      comma-separated message ids/categories to disable\n"
    "  -e, --enable=MSGS       comma-separated message ids/categories to enable\n"
    "  --rcfile=FILE           configuration file (pyproject.toml / .tevlorrc)\n"
    "  --init-hook=CODE        Python executed before linting (sys.path setup)\n"
    "  -j, --jobs=N            number of parallel jobs for the checking phase.\n"
    "                          DEFAULT 1 (serial), which is byte-identical to\n"
    "                          tevlor. N>1 (or 0 = auto) is OPT-IN and may differ\n"
    "                          from serial, like tevlor's own -j; it is\n"
    "                          deterministic per run. See LIMITATIONS.md.\n"
    "  -s, --score=y/n         print the score footer (default y)\n"
    "  --persistent=y/n        persist run stats between runs (default y)\n"
    "  --fail-under=FLOAT      exit non-zero if the score is below this\n"
    "  --fail-on=MSGS          exit non-zero if any of these messages are emitted\n"
    "  --exit-zero            always exit 0\n"
    "  --version              print version and exit\n"
    "  -h, --help             show this help and exit\n";

void write_stdout(std::string_view text) {
    // Written by length, so text that holds a null byte comes out whole.
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// Which value an option takes, and how a value is read.
enum class OptionKind {
    Flag,     // no value
    Value,    // "-x v", "--xx v" or "--xx=v"
    DevValue, // developer option: "--xx v" only
};

// What an option does, kept apart from its spelling: several rows of kOptions may share one id, as
// those of Ignored do. A new id needs a row there and a case in apply_option().
enum class OptionId {
    ErrorsOnly,
    Disable,
    Enable,
    Rcfile,
    InitHook,
    Jobs,
    Score,
    Persistent,
    FailUnder,
    FailOn,
    ExitZero,
    OutputFormat,
    Reports,
    Ignored,
    DumpAst,
    DumpInfer,
    DumpAncestors,
    DumpFileitems,
};

struct OptionForm {
    std::string_view short_name; // may be empty
    std::string_view long_name;
    OptionKind kind;
    OptionId id;
};

// Searched from the top, and the first match wins. An empty name means that the option has no such
// form.
constexpr OptionForm kOptions[] = {
    {"-E", "--errors-only", OptionKind::Flag, OptionId::ErrorsOnly},
    {"-d", "--disable", OptionKind::Value, OptionId::Disable},
    {"-e", "--enable", OptionKind::Value, OptionId::Enable},
    {"", "--rcfile", OptionKind::Value, OptionId::Rcfile},
    {"", "--init-hook", OptionKind::Value, OptionId::InitHook},
    {"-j", "--jobs", OptionKind::Value, OptionId::Jobs},
    {"-s", "--score", OptionKind::Value, OptionId::Score},
    {"", "--persistent", OptionKind::Value, OptionId::Persistent},
    {"", "--fail-under", OptionKind::Value, OptionId::FailUnder},
    {"", "--fail-on", OptionKind::Value, OptionId::FailOn},
    {"", "--exit-zero", OptionKind::Flag, OptionId::ExitZero},
    {"", "--output-format", OptionKind::Value, OptionId::OutputFormat},
    {"", "--reports", OptionKind::Value, OptionId::Reports},
    {"-r", "--verbose", OptionKind::Flag, OptionId::Ignored},
    {"-v", "", OptionKind::Flag, OptionId::Ignored},
    {"", "--dump-ast", OptionKind::Flag, OptionId::DumpAst},
    {"", "--dump-infer", OptionKind::DevValue, OptionId::DumpInfer},
    {"", "--dump-ancestors", OptionKind::DevValue, OptionId::DumpAncestors},
    {"", "--dump-fileitems", OptionKind::Flag, OptionId::DumpFileitems},
};

// A null `form` means that the argument is not a known option. The inline value is a view into the
// argument, so the argument list must outlive it.
struct Matched {
    const OptionForm* form = nullptr;
    std::optional<std::string_view> inline_value; // the part after "=" in "--xx=v"
};

Matched match_option(std::string_view arg) {
    // An empty argument would otherwise equal the empty short name of rows such as "--rcfile".
    if (arg.empty())
        return {};
    for (const auto& form : kOptions) {
        if (arg == form.short_name || arg == form.long_name)
            return {&form, std::nullopt};
        // "--jobs=4" gives "4", and "--jobs=" gives an empty value, which is not the same as a
        // missing one. The test for '=' keeps "--jobsx" from matching. Short names have no joined
        // form, so "-j4" is unknown.
        if (form.kind == OptionKind::Value && !form.long_name.empty() &&
            arg.size() > form.long_name.size() &&
            arg.substr(0, form.long_name.size()) == form.long_name &&
            arg[form.long_name.size()] == '=')
            return {&form, arg.substr(form.long_name.size() + 1)};
    }
    return {};
}

// Applies one option with its value (absent when a separate value was missing).
// Returns false after printing a usage error.
bool apply_option(CommandLine& cl, OptionId id, std::string_view arg,
                  std::optional<std::string_view> value) {
    // Adds to the list, so "-d a -d b" disables both; a missing value adds nothing.
    auto append_csv = [&](std::vector<std::string>& list) {
        if (value)
            for (auto& piece : split_csv_option(*value))
                list.push_back(std::move(piece));
    };
    // A missing value is treated like an unreadable one: a usage error, with the target and its
    // flag left as they were.
    auto read_yn = [&](bool& target, bool& given) {
        YesNo yn = value ? parse_yn(*value) : YesNo::Invalid;
        if (yn == YesNo::Invalid) {
            usage_error(arg);
            return false;
        }
        target = yn == YesNo::Yes;
        given = true;
        return true;
    };
    // A missing value clears the target, even if the same option set it earlier on the line.
    auto set_optional = [&](std::optional<std::string>& target) {
        target = value ? std::optional<std::string>(std::string(*value)) : std::nullopt;
    };
    switch (id) {
    case OptionId::ErrorsOnly:
        cl.errors_only = true;
        break;
    case OptionId::Disable:
        append_csv(cl.disable);
        break;
    case OptionId::Enable:
        if (value)
            for (auto& piece : split_csv_option(*value))
                cl.enable.push_back(EnableEntry{true, std::move(piece)});
        break;
    case OptionId::Rcfile:
        set_optional(cl.rcfile);
        break;
    case OptionId::InitHook:
        if (value)
            cl.init_hooks.emplace_back(*value);
        break;
    case OptionId::Jobs:
        // The last -j wins. Without a value this is empty again, and the start-up sequence then
        // sets no thread limit.
        cl.jobs = value ? parse_jobs_value(*value) : std::nullopt;
        break;
    case OptionId::Score:
        return read_yn(cl.score, cl.score_given);
    case OptionId::Persistent:
        return read_yn(cl.persistent, cl.persistent_given);
    case OptionId::FailUnder:
        if (value) {
            // An unreadable number becomes 10.0. It still counts as given, so the configuration
            // file does not replace it.
            cl.fail_under = parse_float_value(*value).value_or(10.0);
            cl.fail_under_given = true;
        }
        break;
    case OptionId::FailOn:
        append_csv(cl.fail_on);
        break;
    case OptionId::ExitZero:
        cl.exit_zero = true;
        break;
    // Accepted without effect. A value that belongs to the first two has already been consumed by
    // the caller, so it is not taken for a file name.
    case OptionId::OutputFormat:
    case OptionId::Reports:
    case OptionId::Ignored:
        break;
    case OptionId::DumpAst:
        cl.dump_ast = true;
        break;
    case OptionId::DumpInfer:
        set_optional(cl.dump_infer_target);
        break;
    case OptionId::DumpAncestors:
        set_optional(cl.dump_ancestors_target);
        break;
    case OptionId::DumpFileitems:
        cl.dump_fileitems = true;
        break;
    }
    return true;
}

} // namespace

CommandLineParse parse_command_line(const std::vector<std::string>& args) {
    // Help is looked for in the whole list first, then the version, so both win over a usage error
    // elsewhere. The scan does not know about values: "--rcfile -h" prints the help.
    for (const auto& a : args)
        if (a == "-h" || a == "--help")
            return {CommandLineParse::Help, {}, 0};
    for (const auto& a : args)
        if (a == "--version")
            return {CommandLineParse::Version, {}, 0};

    CommandLine cl;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        Matched m = match_option(arg);
        if (!m.form) {
            // A lone "-" is no option and goes to the files, as does an empty argument.
            if (arg.size() > 1 && arg[0] == '-') {
                const std::string usage = usage_error_lines(unrecognized_option_text(arg));
                std::fputs(usage.c_str(), stderr);
                return {CommandLineParse::Error, {}, EXIT_USAGE};
            }
            cl.files.emplace_back(arg);
            continue;
        }
        std::optional<std::string_view> value = m.inline_value;
        // The next argument is the value whatever it looks like: in "-d -E" the text "-E" is what
        // gets disabled. At the end of the list the value stays absent and apply_option() decides
        // what that means.
        if (m.form->kind != OptionKind::Flag && !value && i + 1 < args.size())
            value = args[++i];
        if (!apply_option(cl, m.form->id, arg, value))
            return {CommandLineParse::Error, {}, EXIT_USAGE};
    }
    return {CommandLineParse::Run, std::move(cl), 0};
}

int run_file_item_dump(const std::vector<std::string>& files) {
    // Uses the default ignore rules; nothing from the configuration file reaches this list.
    for (const auto& item : expand_files(files, default_ignore_settings()))
        write_stdout(file_item_json_line(item));
    std::fflush(stdout);
    return 0;
}

RunOptions make_run_options(const CommandLine& cl) {
    RunOptions o;
    o.jobs = cl.jobs;
    o.files = cl.files;
    o.disable = cl.disable;
    o.enable = cl.enable;
    o.fail_on = cl.fail_on;
    o.fail_under = cl.fail_under;
    o.errors_only = cl.errors_only;
    // Errors-only switches off both the score and the stored statistics, even when the user or the
    // configuration asked for them.
    o.score = cl.score && !cl.errors_only;
    o.persistent = cl.persistent && !cl.errors_only;
    o.exit_zero = cl.exit_zero;
    return o;
}

namespace {

using Json = nlohmann::ordered_json;

} // namespace

// Puts the configuration under the command line. Hooks, disabled and enabled messages are joined,
// the configuration's first; for the other options a command-line value wins outright.
void merge_configuration(CommandLine& cl, ConfigReply reply) {
    // Done before the early return, because a reply can carry hooks without any options.
    reply.init_hooks.insert(reply.init_hooks.end(), cl.init_hooks.begin(), cl.init_hooks.end());
    cl.init_hooks = std::move(reply.init_hooks);
    if (!reply.options)
        return;
    const Json& options = *reply.options;

    auto disable = config_list_option(options, "disable");
    disable.insert(disable.end(), cl.disable.begin(), cl.disable.end());
    cl.disable = std::move(disable);

    std::vector<EnableEntry> enable;
    for (auto& name : config_list_option(options, "enable"))
        enable.push_back(EnableEntry{false, std::move(name)});
    enable.insert(enable.end(), cl.enable.begin(), cl.enable.end());
    cl.enable = std::move(enable);

    // Not joined like the lists above: the configured messages count only when the command line
    // named none.
    if (cl.fail_on.empty())
        cl.fail_on = config_list_option(options, "fail-on");
    if (!cl.score_given)
        if (auto v = config_yn_option(options, "score"))
            cl.score = *v;
    if (!cl.persistent_given)
        if (auto v = config_yn_option(options, "persistent"))
            cl.persistent = *v;
    if (!cl.fail_under_given) {
        auto it = options.find("fail-under");
        // The value is a list of strings and the last one counts: ["5", "8.5"] gives 8.5. An empty
        // list, another type or an unreadable number leaves the value as it was.
        if (it != options.end() && it->is_array() && !it->empty() && it->back().is_string())
            if (auto v = parse_float_value(it->back().get_ref<const std::string&>()))
                cl.fail_under = *v;
    }
}

namespace {

// Steps 1 to 3: find and read the configuration file and merge it under the command
// line.  Returns an exit code when the run must stop.
std::optional<int> apply_configuration(CommandLine& cl) {
    // An explicit --rcfile skips the search altogether.
    std::optional<std::string> path = cl.rcfile;
    if (!path) {
        const std::string cwd = current_dir_now();
        if (!cwd.empty()) {
            DiscoveryReply found = discover_config_file(cwd);
            if (found.failure)
                std::fprintf(stderr,
                             "vexorin: could not look for a configuration file: %s; continuing "
                             "without one.\n",
                             found.failure->c_str());
            path = std::move(found.path);
        }
        // Finding no configuration file is normal, and the run goes on with the command line
        // alone.
        if (!path)
            return std::nullopt;
    }
    ConfigReply reply = parse_config_file(*path);
    if (reply.status == ConfigReply::Status::NoReply) {
        std::fprintf(stderr,
                     "vexorin: could not read the configuration file %s: the python start-up "
                     "driver did not answer; continuing without it.\n",
                     path->c_str());
        return std::nullopt;
    }
    if (reply.status == ConfigReply::Status::Error) {
        // Only a missing file that the user named stops the run. Other errors are reported, and
        // the run continues without the configuration.
        if (cl.rcfile && reply.kind == "FileNotFoundError") {
            std::fprintf(stderr, "Unable to read the config file %s: %s\n", path->c_str(),
                         reply.err.c_str());
            return EXIT_USAGE;
        }
        std::fprintf(stderr, "vexorin: config-parse-error in %s: %s\n", path->c_str(),
                     reply.err.c_str());
        return std::nullopt;
    }
    merge_configuration(cl, std::move(reply));
    return std::nullopt;
}

// Step 5: init-hooks run in the driver; only their search-path additions come back.
void apply_init_hooks(const std::vector<std::string>& hooks) {
    if (hooks.empty())
        return;
    auto added = run_init_hooks(hooks);
    // No value means that the hooks failed; an empty list means that they ran and added no paths.
    if (!added) {
        std::fputs("vexorin: init-hook execution failed; continuing without its effects.\n",
                   stderr);
        return;
    }
    if (!added->empty()) {
        std::string joined;
        for (std::size_t i = 0; i < added->size(); ++i)
            joined += (i ? ":" : "") + absolute_path((*added)[i]);
        ::setenv("VEXORIN_EXTRA_SYSPATH", joined.c_str(), 1);
    }
    std::fprintf(stderr,
                 "vexorin: ran %zu init-hook(s); forwarded %zu sys.path addition(s). NOTE: any "
                 "non-sys.path side effects of init-hook are NOT replicated (vexorin runs hooks "
                 "in a probe subprocess, not in-process).\n",
                 hooks.size(), added->size());
}

// The stem of the last path component: "__init__.py" and "__init__" give "__init__".
std::string_view file_stem(std::string_view path) {
    auto slash = path.rfind('/');
    std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = base.rfind('.');
    // Without a dot, or with only a leading one, the whole name is the stem: ".x" stays ".x".
    if (dot == std::string_view::npos || dot == 0)
        return base;
    return base.substr(0, dot);
}

// Problems with a file come back as a line of text, not as an exit code, so run_tree_dump()
// carries on with the next file.
std::string dump_one_file(const std::string& arg) {
    std::string chosen = arg;
    // For "a.pyi" the source "a.py" is read instead if it exists.
    if (chosen.size() >= 4 && chosen.compare(chosen.size() - 4, 4, ".pyi") == 0) {
        std::string py = chosen.substr(0, chosen.size() - 1);
        if (path_exists(py))
            chosen = py;
    }
    auto bytes = read_source_file(chosen);
    if (std::holds_alternative<FileReadError>(bytes))
        return "BUILDERROR NimbrelBuildingError\n";
    auto decoded = read_source(std::get<std::string>(bytes), absolute_path(chosen));
    if (auto* err = std::get_if<SourceError>(&decoded)) {
        // Each of these cases returns, so the std::get below is reached only when the text was
        // decoded.
        switch (err->kind) {
        case SourceError::Kind::Declaration:
            return "SYNTAXERROR None:None " + err->message + "\n";
        case SourceError::Kind::NotTextEncoding:
            return "SYNTAXERROR 0:0 " + err->message + "\n";
        case SourceError::Kind::Undecodable:
            return "BUILDERROR NimbrelBuildingError\n";
        }
    }
    const SourceText& source = std::get<SourceText>(decoded);
    // The facts keep the path as the user typed it, even when the ".py" beside a stub was read.
    ModuleFacts facts{"mod", arg, file_stem(arg) == "__init__"};
    return dump_source_tree(source.text, facts);
}

// `--dump-ast`: the tree of every file argument, or its one-line verdict.
int run_tree_dump(const std::vector<std::string>& files) {
    for (const auto& arg : files) {
        write_stdout("=== " + arg + "\n");
        write_stdout(dump_one_file(arg));
    }
    std::fflush(stdout);
    return 0;
}

// The inference dumps end the program with their own code, cut to a process status.
int dump_exit_code(int code) {
    // Keeps the low eight bits: 256 becomes 0 and -1 becomes 255.
    return code & 0xFF;
}

int run_developer_dump(const CommandLine& cl) {
    // When several dumps are asked for, the tree dump comes first and the others do not run.
    if (cl.dump_ast)
        return run_tree_dump(cl.files);
    // With both inference dumps asked for, only the value dump runs.
    if (cl.dump_infer_target)
        return dump_exit_code(spawn_dump_thread(*cl.dump_infer_target));
    if (cl.dump_ancestors_target)
        return dump_exit_code(spawn_dump_ancestors_thread(*cl.dump_ancestors_target));
    // The caller comes here only when some dump was asked for, so this must be the file list.
    return run_file_item_dump(cl.files);
}

} // namespace

// The order of the steps matters. The configuration is merged first because it can add init-hooks,
// and the hooks run before any dump or linting so that their path additions are in the environment
// by then.
int run_startup_sequence(CommandLine& cl) {
    if (auto stop = apply_configuration(cl))
        return *stop;
    publish_probe_reply();
    apply_init_hooks(cl.init_hooks);

    // The limit holds only as long as this object lives, so it is declared at function level to
    // cover the dumps and run_lint() below.
    std::unique_ptr<oneapi::tbb::global_control> pool_size;
    if (cl.jobs) {
        if (*cl.jobs < 0) {
            std::fprintf(stderr, "Jobs number (%lld) should be greater than or equal to 0\n",
                         *cl.jobs);
            return EXIT_USAGE;
        }
        if (*cl.jobs > kMaxJobs) {
            // Far more threads than any machine runs: refuse rather than start them.
            const std::string usage = usage_error_lines(
                "argument -j/--jobs: " + std::to_string(*cl.jobs) + " jobs is more than the " +
                std::to_string(kMaxJobs) + " this program can run");
            std::fputs(usage.c_str(), stderr);
            return EXIT_USAGE;
        }
        // For 0 no limit is set and TBB picks the number of threads itself.
        if (*cl.jobs > 0)
            pool_size = std::make_unique<oneapi::tbb::global_control>(
                oneapi::tbb::global_control::max_allowed_parallelism,
                static_cast<std::size_t>(*cl.jobs));
    }
    // Comes after the check of -j, so a bad value stops a dump too, and before the check for
    // files, since the inference dumps carry their target in the option.
    if (cl.dump_ast || cl.dump_infer_target || cl.dump_ancestors_target || cl.dump_fileitems)
        return run_developer_dump(cl);
    if (cl.files.empty()) {
        write_stdout("No files to lint: exiting.\n");
        std::fflush(stdout);
        return EXIT_USAGE;
    }
    return run_lint(make_run_options(cl));
}

int cli_main(int argc, char** argv) {
    // Installed first, so that it also covers the parsing of the arguments.
    route_uncaught_exceptions_to_internal_error();
    // Skips the program name; with an argc of 0 there is none, and the list is empty.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    CommandLineParse parsed = parse_command_line(args);
    switch (parsed.outcome) {
    case CommandLineParse::Help:
        write_stdout(kHelpText);
        return 0;
    case CommandLineParse::Version:
        write_stdout(kVersionLine);
        return 0;
    case CommandLineParse::Error:
        return parsed.exit_code;
    case CommandLineParse::Run:
        break;
    }
    return run_startup_sequence(parsed.command_line);
}

} // namespace vexorin
