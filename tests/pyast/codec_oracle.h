// CPython 3.12 as the oracle of decoding: many (codec, bytes) cases in one child.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/python.h"

namespace vexorin::testing {

inline std::string to_hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The loop variable is unsigned so that bytes from 0x80 up give an index of 8 to 15 and not a
    // negative one.
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Reads lower-case digits only, as to_hex and Python's hex() write them, and drops an odd last
// digit. "c3" gives 12 << 4 | 3, which is 0xC3.
inline std::string from_hex(std::string_view hex) {
    auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(nibble(hex[i]) << 4 | nibble(hex[i + 1]));
    return out;
}

// Text after the last newline is dropped, so whoever writes the output must end its last line too.
inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    return lines;
}

struct DecodeCase {
    std::string codec;
    std::string bytes;
};

// CPython's strict decoding of every case (UTF-8 text), or nothing where it fails.
inline std::vector<std::optional<std::string>> python_decode(const std::vector<DecodeCase>& cases) {
    std::string input;
    for (const DecodeCase& c : cases)
        input += c.codec + " " + to_hex(c.bytes) + "\n";
    // Hex keeps newlines in the data from breaking the form of one line per case. A success ends
    // in a plus sign, so an empty decoding is not a blank line: byte e9 as latin_1 comes back as
    // "c3a9+".
    static const char* script = R"(
import sys
out = []
for line in sys.stdin:
    name, _, data = line.strip().partition(" ")
    try:
        out.append(bytes.fromhex(data).decode(name).encode("utf-8", "surrogatepass").hex() + "+")
    except UnicodeDecodeError:
        out.append("-")
sys.stdout.write("\n".join(out) + "\n")
)";
    RunResult r = run_python(script, {}, input);
    std::vector<std::optional<std::string>> results;
    // The empty result no longer matches the cases in size, which is how a caller can notice the
    // failure.
    if (r.exit_code != 0) {
        ADD_FAILURE() << "python decode oracle failed: " << r.err;
        return results;
    }
    for (const std::string& line : split_lines(r.out))
        results.push_back(line == "-" ? std::nullopt
                                      : std::optional(from_hex(line.substr(0, line.size() - 1))));
    EXPECT_EQ(results.size(), cases.size());
    return results;
}

} // namespace vexorin::testing
