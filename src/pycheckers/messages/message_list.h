// The messages of one file as the run keeps them until the report prints them, which
// is at the end of the run: their texts in one buffer, each module and path they are
// reported under held once, and a small fixed record per message; and the result of
// one file, where every message door ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pycheckers/messages/message_sink.h"
#include "pycheckers/messages/msgstore.h"
#include "pycheckers/messages/raw_message.h"

namespace vexorin {

// One message ready to print, viewing texts that outlive the call it is passed to.
struct CollectedMessage {
    std::string_view module;
    std::string_view path;
    std::string_view text;   // fully formatted; may hold line feeds
    MsgIndex msg;            // its id, symbol and category are the table's
    std::int64_t line = 1;   // 0 is reported as 1; only an outside oracle gives one below
    std::int64_t column = 0; // at least 0
};

// Messages counted by category.
struct MessageCounts {
    std::uint64_t fatal = 0, error = 0, warning = 0, refactor = 0, convention = 0, info = 0;
    void add(MessageCategory category);
    void add(const MessageCounts& other);
};

class MessageList {
  public:
    // A line of 0 is reported as 1.
    void add(MsgIndex msg, MessageOrigin origin, std::int64_t line, std::int64_t column,
             std::string_view text);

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
    // Sixteen bytes a message, as a run holds every message of every file to the end:
    // a message whose numbers do not fit holds the index of its wide record in `line`.
    struct Record {
        std::int32_t line;
        std::uint32_t column;
        std::uint32_t text_end; // the text starts where the previous message's ends
        std::uint16_t origin;   // index in origins_, or kWide
        MsgIndex msg;
    };
    struct WideRecord {
        std::int64_t column;
        std::int64_t line;
        std::size_t text_end;
        std::uint32_t origin;
    };
    static constexpr std::uint16_t kWide = 0xFFFF;
    static_assert(sizeof(Record) == 16);

    // The numbers of record k.
    WideRecord numbers(std::size_t k) const;
    struct Origin {
        std::string module;
        std::string path;
    };

    std::uint32_t origin_of(std::string_view module, std::string_view path);

    std::vector<Record> records_;
    std::vector<WideRecord> wide_; // nearly always empty
    std::string texts_;
    std::vector<Origin> origins_; // nearly always one or two
};

// Messages made one at a time as the report prints them, for a report too large to
// hold whole (the duplicate code of a large generated tree): what a message needs is
// kept, not its text.
class LateMessages {
  public:
    virtual ~LateMessages() = default;
    // What `each` hands on, by category.
    virtual MessageCounts counts() const = 0;
    // Hands on each message in report order; a message lives for its call only.
    virtual void each(const std::function<void(const RawMessage&)>& handle) const = 0;
};

// What the check of one file keeps, or the worker's end-of-run reports, or the run's
// messages about files it could not check: the messages, counted by category as they
// come, and the file's statements.
struct FileResult final : MessageSink {
    MessageList messages; // in the order kept
    MessageCounts counts;
    std::uint64_t statements = 0;
    std::uint8_t primary = 1; // 0: a result of the worker's own end-of-run reports

    void accept(MsgIndex msg, MessageOrigin origin, std::int64_t line, std::int64_t column,
                std::string_view text) override;
    // Takes messages that are made only as the report prints them, after those kept,
    // and counts them now.
    void accept_late(MessageOrigin origin, std::unique_ptr<const LateMessages> late);
    // Hands on every message in report order: those kept, then those made late.
    void each_message(const std::function<void(const CollectedMessage&)>& handle) const;

  private:
    struct Late {
        std::string module;
        std::string path;
        std::unique_ptr<const LateMessages> messages;
    };
    std::optional<Late> late_;
};

} // namespace vexorin
