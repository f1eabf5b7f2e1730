// Constants made by CPython 3.12 for the folding and equality grids: a script that
// prints one description line per value, and the reader of those lines.
#pragma once

#include <bit>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "pyast/const_value.h"
#include "pyinfer/protocols/bigint.h"

namespace vexorin::testing {

// Python: `describe(v)` gives the line that `described_const` reads back.
inline constexpr const char* kDescribePy = R"PY(
import struct, sys
sys.set_int_max_str_digits(0)
inf = float('inf'); nan = float('nan')
def _bits(x): return struct.pack('<d', x).hex()
def describe(v):
    if v is None: return 'N'
    if v is Ellipsis: return 'E'
    if v is NotImplemented: return 'X'
    t = type(v)
    if t is bool: return 'b %d' % v
    if t is int: return 'i %d' % v
    if t is float: return 'f ' + _bits(v)
    if t is complex: return 'c %s %s' % (_bits(v.real), _bits(v.imag))
    if t is bytes: return 'y ' + v.hex()
    if any(0xD800 <= ord(c) <= 0xDFFF for c in v):
        return 'u ' + ','.join('%x' % ord(c) for c in v)
    return 's ' + v.encode().hex()
)PY";

// The grid's values: every kind of constant, the edges of 64 and 128 bits, ints whose
// double overflows, and floats at the edges of the double range.
inline constexpr const char* kGridValuesPy = R"PY(
VALUES = [0, 1, -1, 2, -2, 3, 7, -7, 10, 100, 2**31, -2**31, 2**53 - 1, 2**53 + 1,
          -(2**53 + 1), 2**63 - 1, 2**63, -2**63, -2**63 - 1, 2**64, -2**64, 2**127 - 1,
          2**127, -2**127, -2**127 - 1, 10**40, -10**40, 2**1100, 10**400, -10**400,
          123456789012345678901234567890,
          True, False,
          0.0, -0.0, 1.0, -1.0, 0.5, -2.5, 3.0, 0.1, 0.01, 2.0**53, 1e16, 2.0**64, 1e308,
          -1e308, inf, -inf, nan, 5e-324, 2.2250738585072014e-308, 100000.0, 100000.5,
          1.5e300, -8.0,
          0j, 1j, -1j, 1+1j, -2.5+0j, complex(0, -0.0), complex(-0.0, 0), complex(nan, 0),
          complex(inf, 1), complex(1, inf), 3+4j, complex(1e308, 1e308), complex(2**53, 0),
          '', 'ab', '\xe9', b'', b'xy', None, Ellipsis, NotImplemented]
)PY";

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

inline std::string unhex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

inline double unhex_double(std::string_view hex) {
    std::uint64_t bits = 0;
    std::string bytes = unhex(hex);
    for (std::size_t i = 0; i < 8; ++i)
        bits |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
    return std::bit_cast<double>(bits);
}

// The constant of a `describe` line; ints in their canonical form.
inline ConstValue described_const(std::string_view line) {
    std::string_view body = line.size() > 2 ? line.substr(2) : std::string_view{};
    switch (line[0]) {
    case 'N':
        return ConstValue::none();
    case 'E':
        return ConstValue::ellipsis();
    case 'X':
        return ConstValue::not_implemented();
    case 'b':
        return ConstValue::boolean(body == "1");
    case 'i':
        return int_const_from_text(std::string(body));
    case 'f':
        return ConstValue::floating(unhex_double(body));
    case 'c':
        return ConstValue::complex(unhex_double(body.substr(0, 16)), unhex_double(body.substr(17)));
    case 'y':
        return ConstValue::bytes(unhex(body));
    case 'u': {
        std::vector<std::uint32_t> cps;
        std::istringstream in{std::string(body)};
        for (std::string h; std::getline(in, h, ',');)
            cps.push_back(static_cast<std::uint32_t>(std::stoul(h, nullptr, 16)));
        return ConstValue::str_code_points(std::move(cps));
    }
    default:
        return ConstValue::str(unhex(body));
    }
}

} // namespace vexorin::testing
