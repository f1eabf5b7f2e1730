// Child processes that run a CPython interpreter: which interpreter, the script
// files it runs, and a line-oriented conversation over its standard streams.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <sys/types.h>

namespace vexorin {

// A Python script compiled into the program, and the file-name prefix under which
// it is written out for the interpreter.
struct EmbeddedScript {
    std::string_view text;
    std::string_view prefix;
};

// The interpreter when none is named: "python3.12" when a CPython 3.12 of that name is
// on PATH, else "python3".  Found out once per process.
const std::string& default_python();

// $VEXORIN_PYTHON when set and valid UTF-8 (an empty value included), else
// default_python().
std::string python_command();

// Why a child did not start: the words to tell, and whether the command names no
// program that can be run (rather than one the system could not start, or a script
// file that could not be written).
struct StartFailure {
    std::string text;
    bool program_missing = false;
};

// The 64-bit content hash that names a script file.
std::uint64_t script_content_hash(std::string_view text);

// The script file's name: prefix, 16 lower-case hexadecimal digits, ".py".
std::string script_file_name(const EmbeddedScript& script);

// The path of a file whose content is exactly the script, in a private per-user
// directory under the temporary directory; or the text of the error that stopped it.
// Safe to call from several threads and processes at once.
std::variant<std::string, std::string> materialise_script(const EmbeddedScript& script);

// Starts ignoring SIGPIPE for the process (once): a child that goes away must turn a
// write into an error value, not end the program.
void ignore_sigpipe();

// The longest line a reader takes from a child; a longer one ends its output.
inline constexpr std::size_t kMaxLineBytes = std::size_t{64} << 20;

// How long a child may stay silent before the reader says once on standard error
// that it is still waiting for it.
inline constexpr int kSilenceNoteMs = 5000;

// "vexorin: waiting for the Python interpreter (<command>) to answer" and a line feed.
std::string silence_note(std::string_view command);

// A child run to completion with no input, its standard output captured and its
// standard error discarded.  Output over kMaxLineBytes stops the child: it is
// killed and its output dropped.
struct CapturedRun {
    int status = -1; // the exit status, or 128 + the signal number
    std::string out;
    bool over_cap = false; // stopped for writing more than kMaxLineBytes
};
std::variant<CapturedRun, StartFailure> run_to_completion(const std::string& command,
                                                          const std::vector<std::string>& args);

// Reads lines from a descriptor it does not own, through an 8192-byte buffer.
class LineReader {
  public:
    LineReader() = default;
    // A non-empty `note` is written to standard error, once, when the descriptor
    // stays silent for kSilenceNoteMs; the reader keeps waiting.
    explicit LineReader(int fd, std::string note = {}) : fd_(fd), note_(std::move(note)) {}
    int fd() const { return fd_; }

    // The next line without its "\n" (or "\r\n"); none at the end of the input, on
    // a read error or a line longer than kMaxLineBytes, and from then on.
    std::optional<std::string> read_line();

    // The next line that is not empty after trimming white space, trimmed.
    std::optional<std::string> read_reply_line();

  private:
    int fd_ = -1;
    std::string note_;
    std::string buffer_;
    std::size_t pos_ = 0;
    std::size_t scanned_ = 0; // buffer_[pos_, scanned_) holds no "\n"
    bool done_ = false;
};

// A running child with piped standard input and output; standard error, the
// working directory and the environment are the program's (less the variables kept
// for the program's own engines).  Closing or destroying
// it closes both pipes and reaps the child.
class Coprocess {
  public:
    Coprocess() = default;
    Coprocess(const Coprocess&) = delete;
    Coprocess& operator=(const Coprocess&) = delete;
    Coprocess(Coprocess&& other) noexcept { *this = std::move(other); }
    Coprocess& operator=(Coprocess&& other) noexcept;
    ~Coprocess() { close(); }

    // Starts `command` (looked up on PATH) with `args`; why it did not start on failure.
    // The child reads its input on `input_fd`: 0 (its standard input), or a higher
    // descriptor, and then its standard input is the program's own.  Like every child
    // of the program, it ends when the program ends.
    static std::variant<Coprocess, StartFailure>
    start(const std::string& command, const std::vector<std::string>& args, int input_fd = 0);

    bool running() const { return pid_ > 0; }

    // Whether the child has already ended (it is then reaped).
    bool exited();

    // Writes all of `bytes` to the child's input; false when the pipe failed.
    bool write_all(std::string_view bytes);

    // The reader over the child's output; it stays valid until close().
    LineReader& output() { return reader_; }

    // Closes the child's input, so that it sees the end of its requests.
    void close_input();

    // Closes the child's output; a child still writing then gets a broken pipe.
    void close_output();

    // Closes both pipes and waits for the child to end.
    void close();

  private:
    pid_t pid_ = -1;
    int in_fd_ = -1;
    int out_fd_ = -1;
    LineReader reader_;
};

// Trims white space (space, tab, CR, LF, FF, VT) at both ends.
std::string_view trim_space(std::string_view text);

} // namespace vexorin
