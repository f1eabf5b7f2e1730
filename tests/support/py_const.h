// Constants handed to a CPython script one per line, and the script code that reads
// them back: the tests compare our texts with CPython's over generated grids.
#pragma once

#include <bit>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "pyast/const_value.h"

namespace vexorin::testing {

inline std::string hex_of(std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// One line naming the constant: "N", "NI", "E", "T", "F", "I <decimal>", "D <bits>",
// "C <bits> <bits>", "S <hex code points, comma-separated>", "B <hex bytes>".
inline std::string py_const_line(const ConstValue& value) {
    using C = ConstValue;
    auto bits = [](double d) {
        std::ostringstream out;
        out << std::hex << std::bit_cast<std::uint64_t>(d);
        return out.str();
    };
    return std::visit(
        [&](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, C::NoneT>)
                return "N";
            else if constexpr (std::is_same_v<T, C::NotImplementedT>)
                return "NI";
            else if constexpr (std::is_same_v<T, C::EllipsisT>)
                return "E";
            else if constexpr (std::is_same_v<T, bool>)
                return v ? "T" : "F";
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return "I " + std::to_string(v);
            else if constexpr (std::is_same_v<T, C::BigInt>)
                return "I " + v.digits;
            else if constexpr (std::is_same_v<T, double>)
                return "D " + bits(v);
            else if constexpr (std::is_same_v<T, C::Complex>)
                return "C " + bits(v.real) + " " + bits(v.imag);
            else if constexpr (std::is_same_v<T, C::Bytes>)
                return "B " + hex_of(v.bytes);
            else {
                std::ostringstream out;
                out << "S " << std::hex;
                if constexpr (std::is_same_v<T, C::Str>) {
                    // Valid UTF-8 only: decode by hand to stay free of other units.
                    for (std::size_t i = 0; i < v.utf8.size();) {
                        auto b = static_cast<unsigned char>(v.utf8[i]);
                        int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
                        std::uint32_t cp = len == 1 ? b : b & (0x7F >> len);
                        for (int k = 1; k < len; ++k)
                            cp = cp << 6 | (static_cast<unsigned char>(v.utf8[i + k]) & 0x3F);
                        out << cp << ",";
                        i += static_cast<std::size_t>(len);
                    }
                } else {
                    for (auto cp : v.code_points)
                        out << cp << ",";
                }
                return out.str();
            }
        },
        value.data);
}

// Python code defining const_of(line), the reverse of py_const_line. Ints of any
// length are read; afterwards CPython's default limit of 4300 digits is back.
inline constexpr const char* kPyConstReader = R"PY(
import struct, sys
def _dbl(h): return struct.unpack("<d", int(h, 16).to_bytes(8, "little"))[0]
def _int(text):
    sys.set_int_max_str_digits(0)
    try: return int(text)
    finally: sys.set_int_max_str_digits(4300)
def const_of(line):
    kind, _, rest = line.partition(" ")
    return {"N": lambda: None, "NI": lambda: NotImplemented, "E": lambda: ...,
            "T": lambda: True, "F": lambda: False, "I": lambda: _int(rest),
            "D": lambda: _dbl(rest), "C": lambda: complex(*map(_dbl, rest.split())),
            "S": lambda: "".join(chr(int(h, 16)) for h in rest.split(",") if h),
            "B": lambda: bytes.fromhex(rest)}[kind]()
def text_hex(s): return s.encode("utf-8", "surrogatepass").hex()
)PY";

} // namespace vexorin::testing
