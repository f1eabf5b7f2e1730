// Files of the data/ directory, compiled into the program at build time.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace vexorin {

struct EmbeddedFile {
    std::string_view path;  // relative to data/, with '/' separators
    std::string_view bytes; // the file's exact contents
};

// Every embedded file, sorted by path.
std::span<const EmbeddedFile> embedded_files();

// The contents of one embedded file, or nothing when no such file was embedded.
std::optional<std::string_view> embedded_file(std::string_view path);

} // namespace vexorin
