/*
 * Fills a MessageList, moves it, and checks through describe() that iteration, indexing and
 * front() give back the same messages in the order of adding.
 */
#include <gtest/gtest.h>

#include "cli/message_list.h"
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
    const MsgIndex w0611 = msgid_index_or_die("W0611"), c0301 = msgid_index_or_die("C0301");
    MessageList list;
    list.add("pkg", "pkg/__init__.py", "Unused import os", w0611, 3, 0);
    list.add("pkg", "pkg/__init__.py", "", c0301, 0, 7);
    list.add("pkg.other", "pkg/other.py", "Line too long (120/100)", c0301, 9, 2);
    list.add("pkg", "pkg/__init__.py", "two\nlines", w0611, 4, 1);
    // Only the path differs from the earlier pkg messages, so an origin must be matched on module
    // and path together.
    list.add("pkg", "pkg/other.py", "x", w0611, 5, 0);
    list.shrink_to_fit();
    // The move follows shrink_to_fit(), so what is read below comes from a list that was both
    // trimmed and handed over.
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

} // namespace
} // namespace vexorin
