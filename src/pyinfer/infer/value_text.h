// The text an f-string replacement field without a format spec gives a value that
// is not a constant: the way the inference library prints its own objects.  Every
// address in these texts is a fixed fake one, so the texts are the same in every run.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

// The address digits of instances and methods, written after "0x".
inline constexpr std::string_view kObjectAddressDigits = "4400000000";

// The text of a value in a replacement field; none where the library prints
// nothing usable (the caller makes that Uninferable).  Reads the graph, never infers.
std::optional<std::string> value_repr(const ModuleGraph& graph, const Value& v);

// The short text of a value as an element of a container; every value has one.
std::string simple_value_repr(const ModuleGraph& graph, const Value& v);

// A list (0), tuple (1) or set (any other kind) with its context field ("None",
// "Load", "Store", "Del"; a set has none) and its element texts.
std::string sequence_node_repr(SequenceKind kind, std::string_view context,
                               std::span<const std::string> elements);

// A dict from its (key text, value text) pairs, in entry order.
std::string dict_items_text(std::span<const std::pair<std::string, std::string>> pairs);

// A list of item texts on one line when it fits `width` bytes, else one item a line.
std::string pformat_list(std::span<const std::string> items, std::size_t width);

// Every line after the first, an empty last one included, moved right by
// `alignment` spaces.
std::string indent_continuation_lines(std::string_view text, std::size_t alignment);

} // namespace vexorin
