// CPython's own hashes of str and of tuples, as a 64-bit CPython 3.12 computes them
// with hash randomisation off (PYTHONHASHSEED=0): outputs that follow Python's
// hashing reproduce it with these.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vexorin {

// hash(str) for the str whose UTF-8 form is `text`: SipHash-1-3 under an all-zero key
// over the string's compact layout (1, 2 or 4 bytes per code point, as wide as its
// widest character needs).
std::int64_t python_str_hash(std::string_view text);

// hash(tuple) of a tuple whose items hash to `item_hashes`, in order.
std::int64_t python_tuple_hash(std::span<const std::int64_t> item_hashes);

// The order in which CPython 3.12 iterates a set of str filled from empty by adding
// `texts` one at a time, with no deletions: the distinct texts, each given by the index
// of its first occurrence.  Only that way of filling a set is reproduced: `set(a_set)`,
// `.copy()`, unions and `set(a_dict)` presize the table and, from about five members
// on, iterate in another order; a caller that mirrors one of those must not use this.
std::vector<std::size_t> python_set_order(std::span<const std::string> texts);
std::vector<std::size_t> python_set_order(std::span<const std::string_view> texts);

} // namespace vexorin
