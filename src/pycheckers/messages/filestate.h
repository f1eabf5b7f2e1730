// The message state of one file: what its inline pragmas switched on or off, line by
// line, and the query every message of the file goes through.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include <tsl/ordered_map.h>

#include "pyast/tree.h"
#include "pycheckers/messages/msgids.h"

namespace vexorin {

// The run's message states from the command line and the configuration file:
// MsgIndex -> enabled; a message the map does not hold is enabled.
class RunStates {
  public:
    void set(MsgIndex i, bool enabled);
    bool holds(MsgIndex i) const { return flags_[i] != kAbsent; }
    bool is_enabled(MsgIndex i) const { return flags_[i] != kDisabled; }
    bool any_enabled(std::span<const MsgIndex> ids) const {
        for (MsgIndex i : ids)
            if (is_enabled(i))
                return true;
        return false;
    }
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }

  private:
    static constexpr std::int8_t kAbsent = -1, kDisabled = 0, kEnabled = 1;
    std::array<std::int8_t, kMessageCount> flags_ = filled();
    std::size_t size_ = 0;
    static constexpr std::array<std::int8_t, kMessageCount> filled() {
        std::array<std::int8_t, kMessageCount> a{};
        a.fill(kAbsent);
        return a;
    }
};

struct MsgLineKeyHash {
    std::size_t operator()(std::pair<MsgIndex, std::uint32_t> k) const noexcept {
        return (static_cast<std::size_t>(k.first) << 32) ^ k.second;
    }
};

struct FileMessageState {
    explicit FileMessageState(const Tree& t);

    std::vector<NodeId> post_order_nodes; // children before their parent, node 0 last
    // Every pragma setting with its own line, in the order applied.
    tsl::ordered_map<MsgIndex, std::vector<std::pair<std::uint32_t, bool>>> raw_states;
    const Tree* tree;
    std::unordered_map<MsgIndex, std::unordered_map<std::uint32_t, bool>> line_states;
    // For a line where a pragma disabled a message: that pragma's line.
    std::unordered_map<std::pair<MsgIndex, std::uint32_t>, std::uint32_t, MsgLineKeyHash>
        suppression_origins;
    // Innermost node holding a pragma line (none after the last statement).
    std::unordered_map<std::uint32_t, std::optional<NodeId>> scope_cache;
    std::uint32_t max_line = 0; // block end line of the module; 0: none

    // The state a pragma gave the message on this line, if any.
    std::optional<bool> line_state(MsgIndex i, std::uint32_t line) const;
    // The line of the pragma that disabled the message on this line, if any.
    std::optional<std::uint32_t> suppression_origin(MsgIndex i, std::uint32_t line) const;
};

void set_line_message_state(FileMessageState& file, MsgIndex i, std::uint32_t line, bool enabled,
                            std::uint32_t origin);

// Spreads one pragma setting over the lines it governs; `line_scoped` sets that line only.
void apply_pragma_state(FileMessageState& file, MsgIndex i, std::uint32_t line, bool enabled,
                        bool line_scoped);

bool is_message_enabled_at(const RunStates& states, const FileMessageState& file, MsgIndex i,
                           std::uint32_t line);

} // namespace vexorin
