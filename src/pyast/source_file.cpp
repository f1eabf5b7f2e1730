#include "pyast/source_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pyast/pyrepr.h"

namespace vexorin {
namespace {

std::string errno_text(int err) {
    return "[Errno " + std::to_string(err) + "] " + std::strerror(err);
}

FileReadError named_error(std::string reason, const std::string& path) {
    return FileReadError{std::move(reason) + ": " + python_str_repr(path)};
}

// Closes the descriptor on every path out of the reader.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

std::variant<std::string, FileReadError> read_source_file(const std::string& path) {
    // O_NONBLOCK: opening a FIFO without a writer must not wait for one.
    Fd file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0)
        return named_error(errno_text(errno), path);
    struct stat st;
    if (::fstat(file.fd, &st) != 0)
        return FileReadError{errno_text(errno)};
    if (S_ISDIR(st.st_mode))
        return named_error(errno_text(EISDIR), path);
    if (!S_ISREG(st.st_mode))
        return named_error("not a regular file", path);
    if (static_cast<std::uint64_t>(st.st_size) > kMaxSourceFileBytes)
        return named_error("file too large (" + std::to_string(st.st_size) +
                               " bytes; the limit is " + std::to_string(kMaxSourceFileBytes) + ")",
                           path);
    std::string bytes;
    // One byte more than the size, so that the read that finds the end needs no growth.
    bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t have = 0;
    for (;;) {
        if (have == bytes.size()) {
            // The file may have grown since fstat; never past the limit.
            if (bytes.size() > kMaxSourceFileBytes)
                return named_error("file too large (the limit is " +
                                       std::to_string(kMaxSourceFileBytes) + " bytes)",
                                   path);
            bytes.resize(bytes.size() + 65536);
        }
        ssize_t n = ::read(file.fd, bytes.data() + have, bytes.size() - have);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return FileReadError{errno_text(errno)};
        }
        if (n == 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    bytes.resize(have);
    return bytes;
}

} // namespace vexorin
