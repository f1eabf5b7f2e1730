// The facts about each string literal token of a file that the tree checkers read,
// found by the token's position: the token pass records them, the walk asks.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

namespace vexorin {

struct StringTokenFacts {
    std::string value;                  // without prefix and quotes, escapes as written
    std::uint32_t next_string_line = 0; // line of the next significant token if a String
    bool next_is_string = false;
    bool operator==(const StringTokenFacts&) const = default;
};

// Keyed by (line, byte column of the token's start).
class StringTokenMap {
  public:
    void insert(std::uint32_t line, std::uint32_t column, StringTokenFacts facts) {
        map_[key(line, column)] = std::move(facts);
    }
    const StringTokenFacts* find(std::uint32_t line, std::uint32_t column) const {
        auto it = map_.find(key(line, column));
        return it == map_.end() ? nullptr : &it->second;
    }
    std::size_t size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }

  private:
    static std::uint64_t key(std::uint32_t line, std::uint32_t column) {
        return (std::uint64_t{line} << 32) | column;
    }
    std::unordered_map<std::uint64_t, StringTokenFacts> map_;
};

} // namespace vexorin
