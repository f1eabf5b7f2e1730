#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pycheckers/messages/message_list.h"
#include "pycheckers/messages/msgstore.h"

namespace vexorin {
namespace {

std::string describe(const CollectedMessage& m) {
    return std::string(m.module) + "|" + std::string(m.path) + "|" + std::to_string(m.line) + ":" +
           std::to_string(m.column) + "|" + std::string(message_def(m.msg).msgid) + "|" +
           std::string(message_def(m.msg).symbol) + "|" + std::string(m.text);
}

// Texts side by side in one buffer and origins shared between messages must still give
// every message back whole, also after the list has moved.
TEST(MessageList, GivesBackEveryMessageAsAdded) {
    const MsgIndex w0611 = msg::unused_import, c0301 = msg::line_too_long;
    MessageList list;
    list.add(w0611, {"pkg", "pkg/__init__.py"}, 3, 0, "Unused import os");
    list.add(c0301, {"pkg", "pkg/__init__.py"}, 0, 7, "");
    list.add(c0301, {"pkg.other", "pkg/other.py"}, 9, 2, "Line too long (120/100)");
    list.add(w0611, {"pkg", "pkg/__init__.py"}, 4, 1, "two\nlines");
    list.add(w0611, {"pkg", "pkg/other.py"}, 5, 0, "x");
    list.shrink_to_fit();
    const MessageList moved = std::move(list);
    std::vector<std::string> got;
    for (const CollectedMessage& m : moved)
        got.push_back(describe(m));
    EXPECT_EQ(got, (std::vector<std::string>{
                       "pkg|pkg/__init__.py|3:0|W0611|unused-import|Unused import os",
                       "pkg|pkg/__init__.py|1:7|C0301|line-too-long|",
                       "pkg.other|pkg/other.py|9:2|C0301|line-too-long|Line too long (120/100)",
                       "pkg|pkg/__init__.py|4:1|W0611|unused-import|two\nlines",
                       "pkg|pkg/other.py|5:0|W0611|unused-import|x",
                   }));
    ASSERT_EQ(moved.size(), 5u);
    EXPECT_EQ(describe(moved[2]), got[2]);
    EXPECT_EQ(describe(moved.front()), got[0]);
}

// Numbers past 32 bits and a negative column are held as given, beside messages that
// fit the narrow record.
TEST(MessageList, KeepsNumbersThatDoNotFitANarrowRecord) {
    const MsgIndex m = msg::unused_import;
    MessageList list;
    list.add(m, {"a", "a.py"}, 5, 1, "narrow");
    list.add(m, {"a", "a.py"}, std::uint64_t{1} << 40, 2, "long line number");
    list.add(m, {"a", "a.py"}, 6, std::int64_t{1} << 33, "wide column");
    list.add(m, {"a", "a.py"}, 7, -1, "negative column");
    list.add(m, {"b", "b.py"}, 8, 3, "narrow again");
    list.shrink_to_fit();
    std::vector<std::string> got;
    for (const CollectedMessage& message : list)
        got.push_back(describe(message));
    EXPECT_EQ(got, (std::vector<std::string>{
                       "a|a.py|5:1|W0611|unused-import|narrow",
                       "a|a.py|1099511627776:2|W0611|unused-import|long line number",
                       "a|a.py|6:8589934592|W0611|unused-import|wide column",
                       "a|a.py|7:-1|W0611|unused-import|negative column",
                       "b|b.py|8:3|W0611|unused-import|narrow again",
                   }));
}

// A kept message is counted under its category, as the table gives it.
TEST(FileResult, CountsEveryKeptMessageByItsCategory) {
    FileResult r;
    for (MsgIndex i : {msg::nimbrel_error, msg::undefined_variable, msg::undefined_variable,
                       msg::unused_import, msg::duplicate_code, msg::missing_module_docstring,
                       msg::locally_disabled, msg::locally_disabled, msg::locally_disabled})
        r.accept(i, {"m", "m.py"}, 1, 0, "text");
    EXPECT_EQ(r.messages.size(), 9u);
    const MessageCounts& c = r.counts;
    EXPECT_EQ(
        (std::vector<std::uint64_t>{c.fatal, c.error, c.warning, c.refactor, c.convention, c.info}),
        (std::vector<std::uint64_t>{1, 2, 1, 1, 1, 3}));
    MessageCounts total;
    total.add(c);
    total.add(c);
    EXPECT_EQ(total.info, 6u);
    EXPECT_EQ(total.fatal, 2u);
}

// Messages made as the report prints them: a list made up front stands in for them.
class ListedLateMessages final : public LateMessages {
  public:
    explicit ListedLateMessages(std::vector<RawMessage> messages)
        : messages_(std::move(messages)) {}
    MessageCounts counts() const override {
        MessageCounts c;
        for (const RawMessage& m : messages_)
            c.add(message_def(m.msg).category);
        return c;
    }
    void each(const std::function<void(const RawMessage&)>& handle) const override {
        for (const RawMessage& m : messages_)
            handle(m);
    }

  private:
    std::vector<RawMessage> messages_;
};

// Late messages come after the kept ones, under their own origin (kept past the view it
// was given in), with a line of 0 shown as 1; they are counted when they are taken.
TEST(FileResult, HandsOnLateMessagesAfterTheKeptOnes) {
    FileResult r;
    r.accept(msg::unused_import, {"m", "m.py"}, 2, 0, "Unused import os");
    {
        const std::string module = "last", path = "last.py";
        r.accept_late({module, path},
                      std::make_unique<ListedLateMessages>(std::vector<RawMessage>{
                          {"Similar lines in 2 files\n==a:[0:5]", msg::duplicate_code, 0, 1, 0},
                          {"second", msg::duplicate_code, 3, 0, 0}}));
    }
    EXPECT_EQ(r.counts.refactor, 2u);
    EXPECT_EQ(r.counts.warning, 1u);
    std::vector<std::string> got;
    r.each_message([&](const CollectedMessage& m) { got.push_back(describe(m)); });
    EXPECT_EQ(got, (std::vector<std::string>{
                       "m|m.py|2:0|W0611|unused-import|Unused import os",
                       "last|last.py|1:0|R0801|duplicate-code|Similar lines in 2 files\n==a:[0:5]",
                       "last|last.py|1:3|R0801|duplicate-code|second",
                   }));
}

} // namespace
} // namespace vexorin
