// `CompactOrderedMap`: the insertion-ordered map the engine keeps per scope and per
// class, in its smallest form.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <tsl/ordered_map.h>

namespace vexorin {

// An insertion-ordered map whose entries live in one vector: an empty one allocates
// nothing, where the default deque allocates over 500 bytes.  The engine keeps hundreds
// of thousands of these (a few names each).  Inserting may move the entries: hold no
// reference to an entry across an insert.
template <class K, class V>
using CompactOrderedMap =
    tsl::ordered_map<K, V, std::hash<K>, std::equal_to<K>, std::allocator<std::pair<K, V>>,
                     std::vector<std::pair<K, V>>>;

} // namespace vexorin
