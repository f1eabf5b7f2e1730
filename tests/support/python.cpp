/*
 * Runs child processes and collects their output, and builds the tests' Python access and file
 * handling around that. run_command does the forking; find_python uses it to locate the
 * interpreter, run_python to start that interpreter, and cpython_lib_files to ask it for the
 * library folder. The interpreter path and the file list are function-local statics, computed on
 * first use and kept for the process, so a later change of the environment does not alter them.
 */
#include "support/python.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vexorin::testing {

namespace fs = std::filesystem;

namespace {

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

// A failed lookup becomes an empty path, which python312 then caches like a found one.
std::string find_python() {
    RunResult r = run_command({source_dir() + "/tools/find-python312"});
    return r.exit_code == 0 ? trim(r.out) : std::string();
}

} // namespace

const std::string& python312() {
    static const std::string path = find_python();
    return path;
}

std::string source_dir() {
    return VEXORIN_SOURCE_DIR;
}
std::string vexorin_binary() {
    return std::string(VEXORIN_BINARY_DIR) + "/vexorin";
}

RunResult run_command(const std::vector<std::string>& argv, const std::string& input,
                      const std::vector<std::string>& env, const std::string& cwd) {
    RunResult result;
    int in_pipe[2], out_pipe[2], err_pipe[2];
    // Close-on-exec drops the original pipe ends in the child, while the dup2 copies on 0, 1 and 2
    // stay open. Otherwise the child would hold the write end of its own stdin and never see end
    // of input.
    if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC))
        throw std::runtime_error("pipe failed");

    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        auto name = entry.substr(0, entry.find('='));
        // Drops an inherited entry that `env` sets again, so with A=1 inherited and "A=2" given
        // the child sees only A=2.
        bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& x) {
            return std::string_view(x).substr(0, x.find('=')) == name;
        });
        if (!replaced)
            env_strings.emplace_back(entry);
    }
    env_strings.insert(env_strings.end(), env.begin(), env.end());
    // Both arrays borrow pointers into argv and env_strings, so the strings must stay unchanged
    // until the exec.
    std::vector<char*> cargv, cenv;
    for (auto& a : argv)
        cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (auto& e : env_strings)
        cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // Set before execvp, which searches the PATH of this environment: a PATH given in `env`
        // also decides which program is found.
        environ = cenv.data();
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
            dprintf(2, "chdir %s: %s\n", cwd.c_str(), strerror(errno));
            // _exit skips the atexit handlers copied from the parent, which would delete the
            // directories of make_temp_dir while the parent still uses them.
            _exit(127);
        }
        execvp(cargv[0], cargv.data());
        dprintf(2, "exec %s: %s\n", cargv[0], strerror(errno));
        _exit(127);
    }
    // While the parent kept its copies of the output write ends, read would never report end of
    // file and the loop below would not finish.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);

    // Feed stdin and drain both outputs together so no pipe can fill up and block.
    signal(SIGPIPE, SIG_IGN);
    size_t written = 0;
    int in_fd = in_pipe[1];
    if (input.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    bool out_open = true, err_open = true;
    char buf[65536];
    while (out_open || err_open || in_fd >= 0) {
        pollfd fds[3];
        int n = 0;
        if (out_open)
            fds[n++] = {out_pipe[0], POLLIN, 0};
        if (err_open)
            fds[n++] = {err_pipe[0], POLLIN, 0};
        if (in_fd >= 0)
            fds[n++] = {in_fd, POLLOUT, 0};
        if (poll(fds, n, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            // Hang-ups and errors pass this test too; the read or write that follows then reports
            // them.
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == in_fd) {
                ssize_t w = write(in_fd, input.data() + written, input.size() - written);
                if (w > 0)
                    written += static_cast<size_t>(w);
                // A child that stops reading makes write fail with EPIPE; the rest of the input is
                // dropped and its output is still collected.
                if (w < 0 || written == input.size()) {
                    close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            ssize_t r = read(fds[i].fd, buf, sizeof buf);
            bool is_out = fds[i].fd == out_pipe[0];
            // End of file comes once every holder of the write end has closed it, including
            // processes the child started.
            if (r <= 0) {
                (is_out ? out_open : err_open) = false;
            } else {
                (is_out ? result.out : result.err).append(buf, static_cast<size_t>(r));
            }
        }
    }
    close(out_pipe[0]);
    close(err_pipe[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Exit status 3 gives 3; death by signal 9 gives 128 + 9 = 137.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

RunResult run_python(const std::string& code, const std::vector<std::string>& args,
                     const std::string& input) {
    // With -c, Python sees `args` from sys.argv[1] on. Without an interpreter argv[0] is empty and
    // the run ends with 127.
    std::vector<std::string> argv{python312(), "-c", code};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_command(argv, input);
}

const std::vector<std::string>& cpython_lib_files() {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> out;
        if (python312().empty())
            return out;
        RunResult r = run_python("import sysconfig; print(sysconfig.get_paths()['stdlib'])");
        if (r.exit_code != 0)
            return out;
        fs::path root = trim(r.out);
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (ec)
                break;
            if (it->is_regular_file() && it->path().extension() == ".py")
                out.push_back(it->path().string());
        }
        // Directory iteration has no set order.
        std::sort(out.begin(), out.end());
        return out;
    }();
    return files;
}

std::string lib_relative_path(const std::string& path) {
    auto at = path.find("/lib/python3.12/");
    // 16 is the length of "/lib/python3.12/", so "/usr/lib/python3.12/json/decoder.py" gives
    // "json/decoder.py"; other paths come back whole.
    return at == std::string::npos ? path : path.substr(at + 16);
}

std::set<std::string> tree_corpus_known_diffs() {
    std::set<std::string> out;
    std::ifstream in(source_dir() + "/tests/pyast/tree_corpus_known_diffs.txt");
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            out.insert(line);
    return out;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    out << bytes;
}

std::string make_temp_dir() {
    std::string tmpl = (fs::temp_directory_path() / "vexorin-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in tmpl itself.
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    static std::vector<std::string> to_remove;
    static bool registered = false;
    to_remove.push_back(tmpl);
    if (!registered) {
        registered = true;
        // Registered once, after to_remove exists: exit work runs in reverse order, so the handler
        // still finds the vector alive.
        std::atexit([] {
            std::error_code ec;
            for (auto& d : to_remove)
                fs::remove_all(d, ec);
        });
    }
    return tmpl;
}

} // namespace vexorin::testing
