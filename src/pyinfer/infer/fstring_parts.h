// The adapters that glue the parts of an f-string: each part value as text, every
// combination of part values joined into one string constant, and the placeholder
// that stands for a part whose value is not a constant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"

namespace vexorin {

class ModuleGraph;

// The text that stands for an unknown part while parts are joined.
inline constexpr std::string_view kUninferablePlaceholder = "{Uninferable}";

// A value that carries no constant becomes the placeholder string.
struct UninferableToPlaceholder {
    ModuleGraph& graph;
    ValueConsumer inner;
    Flow operator()(Value v);
};

// The first Uninferable, or string holding the placeholder, reaches the consumer
// as Uninferable; later ones pass unchanged.
struct CollapseUninferablePlaceholder {
    ModuleGraph& graph;
    bool& produced;
    ValueConsumer inner;
    Flow operator()(Value v);
};

// Outcome slot of one level: no outcome recorded yet.
inline constexpr std::uint8_t kNoRecordedOutcome = 15;

// What every level of one f-string's combination shares: the parts, and the text
// of the values chosen so far, joined left to right in one buffer that each level
// extends and gives back.  `length` counts the joined text past the size limit of
// constant texts; no byte past that limit is stored in `text`.
struct JoinedStrRun {
    ModuleGraph& graph;
    std::span<const NodeId> parts; // every part, at least two
    ModId module;
    const ContextRef& context;
    ValueConsumer inner;
    std::string text;
    std::size_t length = 0;
    bool stopped = false; // `inner` asked to stop
};

// One level of the combination: for each value of part `index`, appends its text
// and infers the next part, or at the last part hands on the joined text (as
// Uninferable past the size limit).  Writes to `result` why it stopped (a raised
// part, or Stopped).
struct InferJoinedStrParts {
    JoinedStrRun& run;
    std::size_t index;
    std::uint8_t& result;
    Flow operator()(Value v);
};

// With `as_instance` set, a class reference is passed on as an instance of the
// class (an EmptyNode standing for values of an attribute asks for that); every
// other value, and every value with the flag clear, passes unchanged.
struct ClassesAsInstances {
    const bool& as_instance;
    ModuleGraph& graph;
    ValueConsumer inner;
    bool& stopped;
    Flow operator()(Value v);
};

// Infers one part straight through the per-kind rules into `into` (through the
// placeholder adapter), counting a part that raised Inference or NameError as one
// unknown value.  `direct` receives that extra Uninferable.  `text_only`: only the
// text of the values is read, so a field may hand a string on as it is.
InferOutcome infer_fstring_part(ModuleGraph& graph, GNode part, const ContextRef& ctx,
                                ValueConsumer into, ValueConsumer direct, bool text_only);

// The text a part value contributes: its constant's str, else the placeholder.
std::string part_value_text(const ModuleGraph& graph, const Value& v);

Value str_constant(std::string text);

} // namespace vexorin
