/*
 * Starts interpreter children, talks to them over pipes and keeps their scripts on disk. A
 * script's file name comes from a hash of its text, and a file that already holds that text is
 * reused. Coprocess::start leaves the child running and hands its output to a LineReader, which
 * cuts it into lines; run_to_completion collects the output and reaps the child before it returns.
 * Both ignore SIGPIPE before they spawn, and report a failed start as a value.
 */
#include "platform/childproc.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/env.h"
#include "platform/spawn.h"

namespace vexorin {

namespace {

constexpr std::size_t kReadChunk = 8192;

// Needs b from 1 to 63: with 0 the right shift would be by 64, which is undefined.
std::uint64_t rotl(std::uint64_t x, int b) {
    return (x << b) | (x >> (64 - b));
}

struct SipState {
    std::uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL,
                  v2 = 0x6c7967656e657261ULL, v3 = 0x7465646279746573ULL;
    void round() {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }
    // One round per 8-byte word is the "1" in SipHash-1-3; the word goes into v3 before the round
    // and into v0 after it.
    void absorb(std::uint64_t m) {
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

// SipHash-1-3 with both keys 0.
std::uint64_t siphash13(std::string_view data) {
    SipState s;
    // The bytes that fill whole words: 21 bytes give 16, which leaves 5 for the last word.
    std::size_t full = data.size() / 8 * 8;
    for (std::size_t i = 0; i < full; i += 8) {
        std::uint64_t m = 0;
        // Going from byte 7 down puts data[i] in the lowest byte, so the hash does not depend on
        // the host's byte order.
        for (int k = 7; k >= 0; --k)
            m = (m << 8) | static_cast<unsigned char>(data[i + k]);
        s.absorb(m);
    }
    // The last word holds the length modulo 256 in its top byte and the 0 to 7 left-over bytes
    // below it. For 21 bytes the top byte is 21 and bytes 16 to 20 go in at shifts 0 to 32. It is
    // absorbed even when nothing is left over.
    std::uint64_t last = static_cast<std::uint64_t>(data.size() & 0xFF) << 56;
    for (std::size_t k = 0; full + k < data.size(); ++k)
        last |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[full + k])) << (8 * k);
    s.absorb(last);
    s.v2 ^= 0xFF;
    s.round();
    s.round();
    s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::string errno_text(int err) {
    return std::strerror(err);
}

std::string error_at(std::string_view what, const std::string& path, int err) {
    return std::string(what) + " " + path + ": " + errno_text(err);
}

// Resetting the descriptor to -1 makes a second call harmless; otherwise it could close an
// unrelated file that had since been given the same number.
void close_fd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// The program's private directory for script files: created 0700, and used only
// when it is a real directory owned by this user that nobody else can write to.
std::variant<int, std::string> open_private_dir(std::string& dir_path) {
    std::error_code ec;
    auto tmp = std::filesystem::temp_directory_path(ec);
    if (ec)
        tmp = "/tmp";
    dir_path = (tmp / ("vexorin-" + std::to_string(getuid()))).string();
    // EEXIST is accepted because an earlier run may have left the directory; its owner and mode
    // are checked below.
    if (mkdir(dir_path.c_str(), 0700) != 0 && errno != EEXIST)
        return error_at("cannot create", dir_path, errno);
    // O_NOFOLLOW refuses a symbolic link as the last path component. The checks below, and the
    // callers' file operations, use this descriptor, so they stay with one directory even if the
    // path is changed meanwhile.
    int fd = open(dir_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return error_at("cannot open", dir_path, errno);
    struct stat st {};
    // The mask refuses every group and other permission, reading included: 0700 passes, while 0750
    // leaves 050 and fails.
    if (fstat(fd, &st) != 0 || st.st_uid != getuid() || (st.st_mode & 077) != 0) {
        ::close(fd);
        return dir_path + " is not a private directory of this user";
    }
    return fd;
}

// Whether `name` in the directory is a regular file of this user holding `text`.
bool holds_exactly(int dir_fd, const std::string& name, std::string_view text) {
    int fd = openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // Comparing the size first rejects most differing files unread and bounds the buffer by the
    // script's length.
    bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid() &&
                static_cast<std::size_t>(st.st_size) == text.size();
    std::string content;
    if (same) {
        content.resize(text.size());
        std::size_t got = 0;
        while (got < content.size()) {
            ssize_t r = read(fd, content.data() + got, content.size() - got);
            if (r < 0 && errno == EINTR)
                continue;
            // An early end, as when the file shrinks meanwhile, leaves got short, and the
            // comparison below then fails.
            if (r <= 0)
                break;
            got += static_cast<std::size_t>(r);
        }
        same = got == text.size() && content == text;
    }
    ::close(fd);
    return same;
}

// A write may take fewer bytes than offered, so the rest is offered again. On false, part of the
// bytes may already have been written.
bool write_fd_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t w = ::write(fd, bytes.data(), bytes.size());
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(w));
    }
    return true;
}

// Writes the text under a temporary name no other thread or process uses, then
// renames it onto `name`.
std::optional<std::string> replace_file(int dir_fd, const std::string& dir_path,
                                        const std::string& name, std::string_view stem,
                                        std::string_view text) {
    // The process id separates processes and the counter separates threads: the second call in
    // process 812 uses stem.812.1.tmp. O_EXCL makes the open fail if a file of that name was left
    // behind, rather than write into it.
    static std::atomic<std::uint64_t> counter{0};
    std::string tmp = std::string(stem) + "." + std::to_string(getpid()) + "." +
                      std::to_string(counter.fetch_add(1)) + ".tmp";
    int fd =
        openat(dir_fd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return error_at("cannot create", dir_path + "/" + tmp, errno);
    bool ok = write_fd_all(fd, text);
    // Saved at once, since the calls below may overwrite errno.
    int err = errno;
    // Closing can report a write error that came late; it counts only if no earlier write failed,
    // so the first cause is the one told.
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    // The rename is atomic: another process opening the name gets the old file or the complete new
    // one, never a half-written script.
    if (ok && renameat(dir_fd, tmp.c_str(), dir_fd, name.c_str()) == 0)
        return std::nullopt;
    if (ok)
        err = errno;
    unlinkat(dir_fd, tmp.c_str(), 0);
    return error_at("cannot write", dir_path + "/" + name, err);
}

// Moves a new descriptor above the standard ones: with standard input or output
// closed, a pipe would land there and the program's own output would go into it.
bool lift_above_standard(int& fd) {
    constexpr int kFirstFree = 4; // 3 is where a child may be given its requests
    if (fd >= kFirstFree)
        return true;
    // Takes the lowest free descriptor from 4 up. On failure fd becomes -1, and errno is restored
    // after the close so that open_pipe can report the cause.
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, kFirstFree);
    int err = errno;
    ::close(fd);
    fd = moved;
    errno = err;
    return moved >= 0;
}

// pipe2 with close-on-exec, both ends above the standard descriptors.
int open_pipe(int fds[2]) {
    if (pipe2(fds, O_CLOEXEC) != 0)
        return errno;
    if (lift_above_standard(fds[0]) && lift_above_standard(fds[1]))
        return 0;
    // Either lift may have failed; close_fd skips an end that is already -1.
    int err = errno;
    close_fd(fds[0]);
    close_fd(fds[1]);
    return err;
}

// Waits until `fd` is readable, saying `note` once (then clearing it) when that
// takes over kSilenceNoteMs.
void wait_readable(int fd, std::string& note) {
    // An empty note means that none was given or that it has been said; the caller's read then
    // simply blocks.
    if (note.empty())
        return;
    pollfd p{fd, POLLIN, 0};
    int r = 0;
    do
        r = poll(&p, 1, kSilenceNoteMs);
    while (r < 0 && errno == EINTR);
    // After the note the function returns with nothing to read yet, and the caller's blocking read
    // goes on waiting. A poll error is left for that read to report.
    if (r == 0) {
        std::fputs(note.c_str(), stderr);
        std::fflush(stderr);
        note.clear();
    }
}

char hex_digit(unsigned v) {
    return "0123456789abcdef"[v & 15];
}

} // namespace

std::string silence_note(std::string_view command) {
    return "vexorin: waiting for the Python interpreter (" + std::string(command) + ") to answer\n";
}

const std::string& default_python() {
    // A name that is on PATH may still not run (a version manager's stand-in for an
    // interpreter it does not have selected): the candidate must answer, as 3.12.
    static const std::string chosen = [] {
        // sys.exit turns False into status 0 and True into 1, so status 0 means CPython 3.12. -I
        // and -S keep the user's Python environment settings and site packages out of the check.
        auto run = run_to_completion(
            "python3.12", {"-I", "-S", "-c",
                           "import sys; sys.exit(sys.implementation.name != 'cpython' or "
                           "sys.version_info[:2] != (3, 12))"});
        // A candidate that could not be started gives a null pointer here and so also leads to
        // "python3", which is not tried out.
        auto* done = std::get_if<CapturedRun>(&run);
        return std::string(done && done->status == 0 ? "python3.12" : "python3");
    }();
    return chosen;
}

// The default is worked out only when the variable gives no value, so naming an interpreter saves
// starting the test child.
std::string python_command() {
    if (auto named = utf8_env("VEXORIN_PYTHON"))
        return *named;
    return default_python();
}

std::uint64_t script_content_hash(std::string_view text) {
    std::string bytes(text);
    // The extra byte is part of the hashed data; leaving it out would change the script file
    // names.
    bytes.push_back('\xFF');
    return siphash13(bytes);
}

std::string script_file_name(const EmbeddedScript& script) {
    std::uint64_t h = script_content_hash(script.text);
    std::string name(script.prefix);
    // Sixteen steps from the highest four bits down keep leading zeros, so the name's length is
    // fixed. hex_digit masks its argument, so the bits above each group do no harm.
    for (int shift = 60; shift >= 0; shift -= 4)
        name.push_back(hex_digit(static_cast<unsigned>(h >> shift)));
    return name + ".py";
}

// Both alternatives are strings, so the index tells them apart: 0 is the path, 1 the error text.
// Callers cannot select by type.
std::variant<std::string, std::string> materialise_script(const EmbeddedScript& script) {
    std::string dir_path;
    auto dir = open_private_dir(dir_path);
    if (auto* err = std::get_if<std::string>(&dir))
        return std::variant<std::string, std::string>(std::in_place_index<1>, *err);
    int dir_fd = std::get<int>(dir);
    std::string name = script_file_name(script);
    std::optional<std::string> err;
    if (!holds_exactly(dir_fd, name, script.text))
        err = replace_file(dir_fd, dir_path, name, name.substr(0, name.size() - 3), script.text);
    ::close(dir_fd);
    if (err)
        return std::variant<std::string, std::string>(std::in_place_index<1>, *err);
    return std::variant<std::string, std::string>(std::in_place_index<0>, dir_path + "/" + name);
}

void ignore_sigpipe() {
    static std::once_flag once;
    std::call_once(once, [] { signal(SIGPIPE, SIG_IGN); });
}

// The result points into the caller's text and must not outlive it. For " ok\r" the bounds are 1
// and 2, which gives a length of 2.
std::string_view trim_space(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\f\v";
    auto b = text.find_first_not_of(kSpace);
    if (b == std::string_view::npos)
        return {};
    auto e = text.find_last_not_of(kSpace);
    return text.substr(b, e - b + 1);
}

// Serves lines from the buffer before reading more. After a chunk "a\nb\nc" two calls return "a"
// and "b"; the third moves "c" to the front, marks it as searched and reads on.
std::optional<std::string> LineReader::read_line() {
    while (!done_) {
        // Only the bytes that came in since the last look can hold the "\n".
        auto nl = buffer_.find('\n', std::max(pos_, scanned_));
        if (nl != std::string::npos && nl - pos_ > kMaxLineBytes)
            break; // the cap holds however the line arrived
        if (nl != std::string::npos) {
            // The test against pos_ keeps the look-back inside this line; for an empty line at the
            // buffer's start it would otherwise read before the buffer.
            std::size_t end = nl > pos_ && buffer_[nl - 1] == '\r' ? nl - 1 : nl;
            std::string line = buffer_.substr(pos_, end - pos_);
            pos_ = nl + 1;
            return line;
        }
        // Used bytes are dropped only once no complete line is left, so a chunk of many short
        // lines is not shifted for each one.
        buffer_.erase(0, pos_);
        pos_ = 0;
        scanned_ = buffer_.size();
        if (buffer_.size() > kMaxLineBytes)
            break;
        char chunk[kReadChunk];
        if (fd_ >= 0)
            wait_readable(fd_, note_);
        // A reader without a descriptor behaves as if at the end of its input.
        ssize_t r = fd_ < 0 ? 0 : ::read(fd_, chunk, sizeof chunk);
        if (r < 0 && errno == EINTR)
            continue;
        if (r > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(r));
            continue;
        }
        done_ = true;
        // At a normal end an unfinished last line is still returned, and the next call gives none.
        // After a read error the partial line is dropped.
        if (r == 0 && !buffer_.empty()) {
            std::string line = std::move(buffer_);
            buffer_.clear();
            return line;
        }
    }
    // The end of the output, a read error, or a line over the cap: no child of ours
    // writes one, so such a child is broken and its output ends here.
    done_ = true;
    buffer_.clear();
    pos_ = scanned_ = 0;
    return std::nullopt;
}

std::optional<std::string> LineReader::read_reply_line() {
    while (auto line = read_line()) {
        auto t = trim_space(*line);
        // Copied, because the trimmed view points into a line that dies with this iteration.
        if (!t.empty())
            return std::string(t);
    }
    return std::nullopt;
}

// Closes its own child first, which waits for that child to end. The source is then emptied, so
// that its destructor neither closes the moved pipes nor reaps the moved child. The reader moves
// along with its buffered bytes.
Coprocess& Coprocess::operator=(Coprocess&& other) noexcept {
    if (this != &other) {
        close();
        pid_ = other.pid_;
        in_fd_ = other.in_fd_;
        out_fd_ = other.out_fd_;
        reader_ = std::move(other.reader_);
        other.pid_ = -1;
        other.in_fd_ = other.out_fd_ = -1;
        other.reader_ = LineReader();
    }
    return *this;
}

namespace {

StartFailure start_failure(const SpawnFailure& f) {
    return StartFailure{errno_text(f.error), f.program_missing()};
}

} // namespace

std::variant<Coprocess, StartFailure>
Coprocess::start(const std::string& command, const std::vector<std::string>& args, int input_fd) {
    ignore_sigpipe();
    if (input_fd != 0 && input_fd != 3)
        return StartFailure{"a child reads its input on descriptor 0 or 3"};
    // Close-on-exec everywhere: a child started by another thread at the same
    // moment must not inherit these pipes, or this child would never see its
    // input end.
    int in_pipe[2], out_pipe[2];
    if (int err = open_pipe(in_pipe))
        return StartFailure{errno_text(err)};
    if (int err = open_pipe(out_pipe)) {
        ::close(in_pipe[0]);
        ::close(in_pipe[1]);
        return StartFailure{errno_text(err)};
    }
    pid_t pid = -1;
    // The parent closes the child's two ends whether or not this succeeds. Keeping the output's
    // write end would hide the end of output from the reader; keeping the input's read end would
    // stop writes from failing once the child is gone.
    auto failed = spawn_child(pid, command, args, {in_pipe[0], input_fd, out_pipe[1], false});
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    if (failed) {
        ::close(in_pipe[1]);
        ::close(out_pipe[0]);
        return start_failure(*failed);
    }
    Coprocess p;
    p.pid_ = pid;
    p.in_fd_ = in_pipe[1];
    p.out_fd_ = out_pipe[0];
    // The reader borrows the descriptor; the Coprocess remains the one that closes it.
    p.reader_ = LineReader(p.out_fd_, silence_note(command));
    return p;
}

// Drains the output before reaping: a child blocked on a full pipe would never end, and waiting
// for it first would hang.
std::variant<CapturedRun, StartFailure> run_to_completion(const std::string& command,
                                                          const std::vector<std::string>& args) {
    ignore_sigpipe();
    int out_pipe[2];
    if (int err = open_pipe(out_pipe))
        return StartFailure{errno_text(err)};
    pid_t pid = -1;
    auto failed = spawn_child(pid, command, args, {-1, 0, out_pipe[1], true});
    ::close(out_pipe[1]);
    if (failed) {
        ::close(out_pipe[0]);
        return start_failure(*failed);
    }
    CapturedRun run;
    std::string note = silence_note(command);
    char chunk[kReadChunk];
    bool over_cap = false;
    for (;;) {
        wait_readable(out_pipe[0], note);
        ssize_t r = ::read(out_pipe[0], chunk, sizeof chunk);
        if (r < 0 && errno == EINTR)
            continue;
        // End of output and a read error both stop here, and what was read so far is kept.
        if (r <= 0)
            break;
        run.out.append(chunk, static_cast<std::size_t>(r));
        if (run.out.size() > kMaxLineBytes) {
            over_cap = true;
            break;
        }
    }
    ::close(out_pipe[0]);
    if (over_cap) {
        // It may ignore the broken pipe and go on without end.
        kill(pid, SIGKILL);
        run.out.clear();
        run.over_cap = true;
    }
    // Still needed after the kill, so that no zombie remains; a child ended by that signal gives
    // 128 + 9 = 137.
    run.status = reap_child(pid);
    return run;
}

bool Coprocess::write_all(std::string_view bytes) {
    return in_fd_ >= 0 && write_fd_all(in_fd_, bytes);
}

// The output stays open, so replies still on their way can be read; later calls of write_all
// return false.
void Coprocess::close_input() {
    close_fd(in_fd_);
}

bool Coprocess::exited() {
    if (pid_ <= 0)
        return true;
    if (!child_has_ended(pid_))
        return false;
    // Forgetting the id stops close() from waiting on a number the system may have given to
    // another process. The pipes stay open, so remaining output can still be read.
    pid_ = -1;
    return true;
}

void Coprocess::close_output() {
    close_fd(out_fd_);
    // The old reader would keep a descriptor number that may soon belong to another file.
    reader_ = LineReader();
}

// The pipes are closed before the wait: a child waiting for requests then sees their end, and one
// blocked on output gets a broken pipe. With the opposite order both could wait forever. A second
// call does nothing.
void Coprocess::close() {
    close_fd(in_fd_);
    close_fd(out_fd_);
    reader_ = LineReader();
    if (pid_ > 0)
        reap_child(pid_);
    pid_ = -1;
}

} // namespace vexorin
