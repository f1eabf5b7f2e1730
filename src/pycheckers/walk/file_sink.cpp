#include "pycheckers/walk/file_sink.h"

#include <utility>

#include "platform/paths.h"
#include "pyinfer/base/state/graph.h"

namespace vexorin {
namespace {

// "pkg.__init__" becomes "pkg". A bare "__init__" stays whole, because the suffix includes the
// dot.
std::string_view strip_init_suffix(std::string_view name) {
    constexpr std::string_view suffix = ".__init__";
    return name.ends_with(suffix) ? name.substr(0, name.size() - suffix.size()) : name;
}

} // namespace

// The stripped label is built from the member, not from the parameter, which has been moved from
// by then. This relies on module_label_ being declared before init_stripped_label_.
FileMessageSink::FileMessageSink(const RunStates& run_states, const FileMessageState& file,
                                 std::string module_label, std::string display_path,
                                 MessageSink& out)
    : run_states_(run_states), file_(file), module_label_(std::move(module_label)),
      init_stripped_label_(strip_init_suffix(module_label_)),
      display_path_(std::move(display_path)), out_(out) {}

// Not a pure query: a refusal is recorded, so call it once for each message.
// message_enabled_at_line asks the same question without recording.
bool FileMessageSink::passes(MsgIndex msg, std::uint32_t line) {
    if (is_message_enabled_at(run_states_, file_, msg, line))
        return true;
    record_suppressed_message(suppressed_, file_, msg, line);
    return false;
}

void FileMessageSink::add_line_message(MsgIndex msg, std::uint32_t line, std::int64_t column,
                                       std::string_view text) {
    if (passes(msg, line))
        out_.accept(msg, own_origin(), line, column, text);
}

void FileMessageSink::keep(MsgIndex msg, std::uint32_t line, std::int64_t column,
                           std::string_view text) {
    out_.accept(msg, own_origin(), line, column, text);
}

void FileMessageSink::message_sink(MessageRecord record, const ModuleGraph& graph, ModId current,
                                   std::string_view path_prefix) {
    const MsgIndex i = record.msg;
    // The test uses the checked file's state even when the record belongs to another module.
    if (!passes(i, record.line))
        return;
    if (record.module && *record.module != current) {
        // The handle keeps the other module alive while its name and path are read.
        Rc<GraphModule> other = module_by_id(graph, *record.module);
        const std::string path = strip_prefix_once(other->path, path_prefix);
        out_.accept(i, {other->name, path}, record.line, record.column, record.text);
        return;
    }
    // A record marked 1 carries the full label; others carry the one without ".__init__". The two
    // differ only for a package's init file.
    const std::string& label = record.module_label == 1 ? module_label_ : init_stripped_label_;
    out_.accept(i, {label, display_path_}, record.line, record.column, record.text);
}

bool FileMessageSink::message_enabled(MsgIndex msg) const {
    return run_states_.is_enabled(msg);
}

bool FileMessageSink::message_enabled_at_line(MsgIndex msg, std::uint32_t line) const {
    return is_message_enabled_at(run_states_, file_, msg, line);
}

void FileMessageSink::note_ignored_message(MsgIndex msg, std::uint32_t line) {
    record_suppressed_message(suppressed_, file_, msg, line);
}

} // namespace vexorin
