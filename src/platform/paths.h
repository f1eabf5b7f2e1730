// Path helpers: lexical ones on '/'-separated text, and the few reads of the file
// system every layer shares (the current directory, whether a path exists).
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

// The current directory read now, as the system's bytes (however long); empty when
// it cannot be read.
std::string current_dir_now();

// The text with its first occurrence of `prefix` removed (unchanged for an empty
// prefix): how a path is shown once the run's path prefix is taken off.
std::string strip_prefix_once(std::string_view text, std::string_view prefix);

// Whether anything is at the path, asked of the file system now (no cache); a
// symbolic link counts when its target exists.
bool path_exists(const std::string& path);

// The bytes as UTF-8 text, each maximal invalid sequence replaced by U+FFFD (how
// paths from the operating system become text).
std::string utf8_lossy(std::string_view bytes);

} // namespace vexorin
