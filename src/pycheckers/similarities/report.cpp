/*
 * Joins the collecting of lines during checking to the printing of duplicate-code messages after
 * it. Each file's stripped lines go to the shelf; one later call takes the shelf, finds the
 * groups, and hands sets, texts and groups to an object that outlives the matching. That object
 * builds a report text only while a message is handled. Groups name their files by index, so sets
 * and texts must keep the order in which the shelf gave them.
 */
#include "pycheckers/similarities/report.h"

#include <string>
#include <utility>

#include "pycheckers/messages/msgtext.h"

namespace vexorin {

namespace {

// The groups of a run and the lines of the files they name; a generated tree's report
// can run to millions of lines, so no text is kept beyond the message being printed.
class DuplicateCodeMessages final : public LateMessages {
  public:
    DuplicateCodeMessages(std::vector<LineSet> line_sets, std::unique_ptr<const LineSetTexts> texts,
                          std::vector<DuplicateGroup> groups)
        : line_sets_(std::move(line_sets)), texts_(std::move(texts)), groups_(std::move(groups)) {
        drop_unshown_files();
    }

    MessageCounts counts() const override {
        MessageCounts counts;
        const MessageCategory category = message_def(msg::duplicate_code).category;
        for (std::size_t k = 0; k < groups_.size(); ++k)
            counts.add(category);
        return counts;
    }

    // One message object serves all groups and its text is overwritten each round, so a handler
    // must copy whatever it needs after it returns.
    void each(const std::function<void(const RawMessage&)>& handle) const override {
        RawMessage message{{}, msg::duplicate_code, 0, 1, 0};
        for (const DuplicateGroup& group : groups_) {
            const DuplicateReport r = duplicate_report(line_sets_, *texts_, group);
            message.text = message_text(msg::duplicate_code, {std::to_string(r.files), r.text});
            handle(message);
        }
    }

  private:
    // A file in no group is read no more: its lines go now.
    void drop_unshown_files() {
        std::vector<bool> named(line_sets_.size(), false);
        for (const DuplicateGroup& group : groups_)
            for (const DuplicateLocation& loc : group.locations)
                named[loc.lineset] = true;
        // Emptied in place, not erased: with sets 0, 1, 2 and groups naming only 0 and 2, erasing
        // set 1 would shift set 2 away from its index in the groups and in `texts_`.
        for (std::size_t k = 0; k < line_sets_.size(); ++k)
            if (!named[k])
                line_sets_[k] = LineSet{};
    }

    std::vector<LineSet> line_sets_;
    std::unique_ptr<const LineSetTexts> texts_;
    std::vector<DuplicateGroup> groups_;
};

} // namespace

void collect_duplicate_lines(LineSetShelf& shelf, std::string_view module_name,
                             std::string_view text, const Tree& tree, const RunStates& states,
                             const FileMessageState& file) {
    // Both arguments must come from the same `text`, since the stripped lines are byte offsets
    // into it.
    shelf.add(module_name, text,
              stripped_lines_of(text, import_line_ranges(tree), signature_line_set(tree),
                                [&](std::uint32_t line) {
                                    return is_message_enabled_at(states, file, msg::duplicate_code,
                                                                 line);
                                }));
}

std::unique_ptr<const LateMessages> duplicate_code_messages(LineSetShelf& shelf,
                                                            const RunStates& states) {
    // A message the run state does not hold still goes on to matching.
    if (states.holds(msg::duplicate_code) && !states.is_enabled(msg::duplicate_code))
        return nullptr;
    LineSetShelf::Taken taken = shelf.take();
    std::vector<DuplicateGroup> groups = find_similar_windows(taken.sets, *taken.texts);
    if (groups.empty())
        return nullptr;
    return std::make_unique<DuplicateCodeMessages>(std::move(taken.sets), std::move(taken.texts),
                                                   std::move(groups));
}

} // namespace vexorin
