// Reading a source file's bytes without ever blocking or exhausting memory:
// only regular files are read, and only up to a fixed size.  A FIFO, a device
// or a directory is refused after the open, by what the opened descriptor is,
// so a name swapped between a check and the read cannot slip through.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace vexorin {

// The largest file read as a module; larger ones are refused before any read.
inline constexpr std::uint64_t kMaxSourceFileBytes = std::uint64_t{128} << 20;

// Why a file could not be read, worded as CPython words an OS error
// ("[Errno 2] No such file or directory: 'x.py'").
struct FileReadError {
    std::string description;
};

std::variant<std::string, FileReadError> read_source_file(const std::string& path);

} // namespace vexorin
