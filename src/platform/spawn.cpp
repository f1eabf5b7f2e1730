#include "platform/spawn.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string_view>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vexorin {

namespace {

// The children that are running, for the signal handler to end them.  It can touch
// nothing but lock-free atomics, so the table is a fixed array of process ids (0: a
// free slot).  A child that finds no slot still ends with the program, through the
// kernel's parent-death signal.
constexpr std::size_t kTrackedChildren = 8192;
std::array<std::atomic<pid_t>, kTrackedChildren> g_running_children{};

static_assert(std::atomic<pid_t>::is_always_lock_free);

void track(pid_t pid) {
    for (auto& slot : g_running_children) {
        pid_t free = 0;
        if (slot.compare_exchange_strong(free, pid))
            return;
    }
}

void untrack(pid_t pid) {
    for (auto& slot : g_running_children) {
        pid_t expected = pid;
        if (slot.compare_exchange_strong(expected, 0))
            return;
    }
}

// How long the handler waits for the killed children before the program ends.
constexpr int kEndWaitRounds = 2000;
constexpr long kEndWaitStepNs = 1000000; // 1 ms

// Kills every running child, waits (a while) until they are gone, then ends the
// program with the signal it got, as if it had not been caught.
extern "C" void end_children_then_die(int sig) {
    const int saved_errno = errno;
    for (auto& slot : g_running_children)
        if (pid_t pid = slot.load(); pid > 0)
            kill(pid, SIGKILL);
    for (int round = 0; round < kEndWaitRounds; ++round) {
        bool left = false;
        for (auto& slot : g_running_children) {
            pid_t pid = slot.load();
            if (pid <= 0)
                continue;
            pid_t r = waitpid(pid, nullptr, WNOHANG);
            if (r == pid || (r < 0 && errno == ECHILD))
                slot.store(0);
            else
                left = true;
        }
        if (!left)
            break;
        timespec step{0, kEndWaitStepNs};
        nanosleep(&step, nullptr);
    }
    errno = saved_errno;
    // The handler was reset on entry, and the signal stays blocked until it returns:
    // it is then delivered with its default action.
    raise(sig);
}

// Catches an interrupt and a termination request, unless the program was started
// with them ignored (as a background job is, for the interrupt).
void end_children_on_interrupt_and_termination() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int sig : {SIGINT, SIGTERM}) {
            struct sigaction old {};
            if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL)
                continue;
            struct sigaction sa {};
            sa.sa_handler = end_children_then_die;
            sigfillset(&sa.sa_mask);
            sa.sa_flags = SA_RESETHAND;
            sigaction(sig, &sa, nullptr);
        }
    });
}

// Errors of a PATH entry that mean "not here": the search goes on.
bool try_next_entry(int err) {
    return err == ENOENT || err == ENOTDIR || err == ESTALE || err == ENODEV || err == ETIMEDOUT ||
           err == EACCES;
}

// The paths to try for `command`, as execvp tries them.
std::vector<std::string> program_candidates(const std::string& command) {
    if (command.empty())
        return {};
    if (command.find('/') != std::string::npos)
        return {command};
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/bin:/usr/bin";
    std::vector<std::string> out;
    for (;;) {
        auto colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        out.push_back((dir.empty() ? std::string(".") : std::string(dir)) + "/" + command);
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    return out;
}

bool is_in_process_variable(std::string_view entry) {
    for (std::string_view name : kInProcessVariables)
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
            return true;
    return false;
}

std::vector<char*> child_environment() {
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (!is_in_process_variable(*e))
            env.push_back(*e);
    env.push_back(nullptr);
    return env;
}

// Everything the child needs, made before it exists: between vfork and exec it may
// only make system calls.
struct ChildPlan {
    std::vector<std::string> candidates;
    std::vector<char*> argv;
    std::vector<char*> envp;
    ChildStreams streams;
    pid_t parent = 0;
    sigset_t mask{}; // the starting thread's signal mask, for the program it becomes
};

bool redirect_to_null(int target, int flags) {
    int fd = open("/dev/null", flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (fd == target)
        return fcntl(fd, F_SETFD, 0) == 0;
    bool ok = dup2(fd, target) >= 0;
    close(fd);
    return ok;
}

// Ends the child that could not become the program, saying why in `error`.
[[noreturn]] void child_fails(volatile int* error, int err) {
    *error = err ? err : EINVAL;
    _exit(127);
}

// Runs in the child, in the memory of the program (vfork): sets the child up and
// becomes the program, or writes why it could not to `error` and ends.
[[noreturn]] void become_program(const ChildPlan& plan, volatile int* error) {
    // The child ends with the thread that starts it.  Checking the parent afterwards
    // covers a program that ended before the death signal was set.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        child_fails(error, errno);
    if (getppid() != plan.parent)
        child_fails(error, ESRCH);
    // The program's handlers do not survive the exec; until then a signal must not run
    // them here.  SIGPIPE, which the program ignores, gets its default action back.
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction sa {};
        if (sigaction(sig, nullptr, &sa) != 0)
            continue;
        if (sig == SIGPIPE || (sa.sa_handler != SIG_DFL && sa.sa_handler != SIG_IGN)) {
            sa.sa_handler = SIG_DFL;
            sa.sa_flags = 0;
            sigaction(sig, &sa, nullptr);
        }
    }
    const ChildStreams& s = plan.streams;
    if (s.input >= 0 ? dup2(s.input, s.input_target) < 0 : !redirect_to_null(0, O_RDONLY))
        child_fails(error, errno);
    if (dup2(s.output, 1) < 0)
        child_fails(error, errno);
    if (s.discard_errors && !redirect_to_null(2, O_WRONLY))
        child_fails(error, errno);
    if (sigprocmask(SIG_SETMASK, &plan.mask, nullptr) != 0)
        child_fails(error, errno);
    int last = ENOENT;
    bool denied = false;
    for (const std::string& path : plan.candidates) {
        execve(path.c_str(), plan.argv.data(), plan.envp.data());
        last = errno;
        denied = denied || last == EACCES;
        if (!try_next_entry(last))
            break;
    }
    child_fails(error, try_next_entry(last) && denied ? EACCES : last);
}

} // namespace

bool SpawnFailure::program_missing() const {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case ENOEXEC:
    case EISDIR:
    case ELOOP:
    case ENAMETOOLONG:
        return true;
    default:
        return false;
    }
}

std::optional<SpawnFailure> spawn_child(pid_t& pid, const std::string& command,
                                        const std::vector<std::string>& args,
                                        const ChildStreams& streams) {
    end_children_on_interrupt_and_termination();
    ChildPlan plan;
    plan.candidates = program_candidates(command);
    if (plan.candidates.empty())
        return SpawnFailure{ENOENT};
    plan.argv.push_back(const_cast<char*>(command.c_str()));
    for (const auto& a : args)
        plan.argv.push_back(const_cast<char*>(a.c_str()));
    plan.argv.push_back(nullptr);
    plan.envp = child_environment();
    plan.streams = streams;
    plan.parent = getpid();

    // No handler may run in the child while it shares the program's memory.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &plan.mask);
    volatile int child_error = 0;
    pid_t started = vfork();
    if (started == 0)
        become_program(plan, &child_error);
    const int vfork_error = errno;
    pthread_sigmask(SIG_SETMASK, &plan.mask, nullptr);
    if (started < 0)
        return SpawnFailure{vfork_error};
    if (child_error != 0) {
        while (waitpid(started, nullptr, 0) < 0 && errno == EINTR) {
        }
        return SpawnFailure{child_error};
    }
    track(started);
    pid = started;
    return std::nullopt;
}

bool child_has_ended(pid_t pid) {
    siginfo_t info{};
    // Looked at without reaping, so that the child is forgotten before its id is free.
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno == ECHILD;
    if (info.si_pid != pid)
        return false;
    untrack(pid);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return true;
}

int reap_child(pid_t pid) {
    siginfo_t info{};
    int rc = 0;
    while ((rc = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT)) != 0 &&
           errno == EINTR) {
    }
    untrack(pid);
    int status = 0;
    pid_t r = 0;
    while ((r = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (rc != 0 || r != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace vexorin
