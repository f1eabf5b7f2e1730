// The messages of one file as the run keeps them until the report prints them, which
// is at the end of the run: their texts in one buffer, each module and path they are
// reported under held once, and a small fixed record per message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "cli/report.h"
#include "pycheckers/messages/msgids.h"

namespace vexorin {

class MessageList {
  public:
    // The message is reported under `module` and `path`; a line of 0 is reported as 1.
    void add(std::string_view module, std::string_view path, std::string_view text, MsgIndex msg,
             std::uint64_t line, std::int64_t column);

    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    // A view of the message, valid while the list is neither changed nor destroyed.
    CollectedMessage operator[](std::size_t k) const;
    CollectedMessage front() const { return (*this)[0]; }
    // Drops the spare capacity of a list that is complete.
    void shrink_to_fit();

    class Iterator {
      public:
        using iterator_category = std::input_iterator_tag;
        using value_type = CollectedMessage;
        using difference_type = std::ptrdiff_t;
        Iterator(const MessageList& list, std::size_t k) : list_(&list), k_(k) {}
        CollectedMessage operator*() const { return (*list_)[k_]; }
        Iterator& operator++() {
            ++k_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return k_ == other.k_; }

      private:
        const MessageList* list_;
        std::size_t k_;
    };
    Iterator begin() const { return {*this, 0}; }
    Iterator end() const { return {*this, size()}; }

  private:
    struct Record {
        std::int64_t column;
        std::uint64_t line;
        std::size_t text_end; // the text starts where the previous message's ends
        std::uint32_t origin; // index in origins_
        MsgIndex msg;
    };
    struct Origin {
        std::string module;
        std::string path;
    };

    std::uint32_t origin_of(std::string_view module, std::string_view path);

    std::vector<Record> records_;
    std::string texts_;
    std::vector<Origin> origins_; // nearly always one or two
};

} // namespace vexorin
