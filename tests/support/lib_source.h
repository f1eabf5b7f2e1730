// A file of CPython's library as the tree builder reads it.  Apart from the other
// helpers because it checks the text with the parser layer's UTF-8 rules, so only
// tests of that layer and above link it.
#pragma once

#include <optional>
#include <string>

namespace vexorin::testing {

// A library file as the tree builder sees it: UTF-8 text with "\n" line breaks, its
// byte-order mark dropped; nothing for the few files in another encoding.
std::optional<std::string> lib_source_text(const std::string& path);

} // namespace vexorin::testing
