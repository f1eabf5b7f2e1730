// Lexical path helpers: '/'-separated text, no file-system access except the
// current directory, read once.
#pragma once

#include <string>
#include <string_view>

namespace vexorin {

// Lexical normalisation of a '/'-separated path ("" gives ".").
std::string normalize_path(std::string_view path);

// The path made absolute against the process's current directory (captured once),
// then normalised; symbolic links are not resolved.
std::string absolute_path(std::string_view path);

// The current directory as the process first read it; empty when it could not be
// read.
const std::string& captured_current_dir();

// The current directory read now; empty when it cannot be read.
std::string current_dir_now();

// The text with its first occurrence of `prefix` removed (unchanged for an empty
// prefix): how a path is shown once the run's path prefix is taken off.
std::string strip_prefix_once(std::string_view text, std::string_view prefix);

// The bytes as UTF-8 text, each maximal invalid sequence replaced by U+FFFD (how
// paths from the operating system become text).
std::string utf8_lossy(std::string_view bytes);

} // namespace vexorin
