#include "pycheckers/messages/filestate.h"

#include "pyast/children.h"
#include "pycheckers/messages/msgstore.h"

namespace vexorin {

void RunStates::set(MsgIndex i, bool enabled) {
    // Counts distinct messages, not calls: setting one again leaves the size alone.
    if (flags_[i] == kAbsent)
        ++size_;
    flags_[i] = enabled ? kEnabled : kDisabled;
}

// Node 0 is the module, so its block end is the last line of the tree. An empty tree gives 0,
// which switches off the lookup past the end.
FileMessageState::FileMessageState(const Tree& t)
    : post_order_nodes(post_order(t)), tree(&t),
      max_line(t.nodes.empty() ? 0 : t.position(0).block_end_line) {}

std::optional<bool> FileMessageState::line_state(MsgIndex i, std::uint32_t line) const {
    auto m = line_states.find(i);
    if (m == line_states.end())
        return std::nullopt;
    auto v = m->second.find(line);
    if (v == m->second.end())
        return std::nullopt;
    return v->second;
}

std::optional<std::uint32_t> FileMessageState::suppression_origin(MsgIndex i,
                                                                  std::uint32_t line) const {
    auto it = suppression_origins.find({i, line});
    if (it == suppression_origins.end())
        return std::nullopt;
    return it->second;
}

void set_line_message_state(FileMessageState& file, MsgIndex i, std::uint32_t line, bool enabled,
                            std::uint32_t origin) {
    if (enabled)
        file.suppression_origins.erase({i, line});
    else
        file.suppression_origins[{i, line}] = origin;
    file.line_states[i][line] = enabled;
}

namespace {

using Range = std::pair<std::uint32_t, std::uint32_t>;

std::optional<NodeId> innermost_node(FileMessageState& file, std::uint32_t line) {
    if (auto it = file.scope_cache.find(line); it != file.scope_cache.end())
        return it->second;
    std::optional<NodeId> found;
    // Children come before their parent in post order, so the first node that spans the line is
    // the innermost.
    for (NodeId id : file.post_order_nodes) {
        const NodePosition at = file.tree->position(id);
        if (at.lineno <= line && line <= at.block_end_line) {
            found = id;
            break;
        }
    }
    file.scope_cache.emplace(line, found);
    return found;
}

const IdList* definition_body(const Node& n) {
    switch (n.kind) {
    case NodeKind::Module:
        return &n.as<nodes::Module>().body;
    case NodeKind::FunctionDef:
    case NodeKind::AsyncFunctionDef:
        return &n.as<nodes::FunctionDef>().body;
    case NodeKind::ClassDef:
        return &n.as<nodes::ClassDef>().body;
    default:
        return nullptr;
    }
}

// Line bounds of a statement list. first and last need a list that is not empty; holds checks that
// itself.
struct BlockLines {
    const Tree& tree;
    std::uint32_t first(std::span<const NodeId> body) const {
        return tree.position(body.front()).lineno;
    }
    std::uint32_t last(std::span<const NodeId> body) const {
        return tree.position(body.back()).block_end_line;
    }
    bool holds(std::span<const NodeId> body, std::uint32_t l) const {
        return !body.empty() && first(body) <= l && l <= last(body);
    }
};

Range while_range(const BlockLines& b, const Node& n, const NodePosition& at, std::uint32_t l) {
    const auto& w = n.as<nodes::Branch>();
    if (l == at.lineno)
        return {l, l};
    if (w.orelse.empty())
        return {l, at.block_end_line};
    if (l < b.first(w.orelse))
        return {l, b.first(w.orelse) - 1};
    return {l, b.last(w.orelse)};
}

Range if_range(const BlockLines& b, const Node& n, const NodePosition& at, std::uint32_t l) {
    const auto& f = n.as<nodes::Branch>();
    if (f.body.empty())
        return {l, at.block_end_line};
    if (l == b.first(f.body))
        return {l, l};
    if (l <= b.last(f.body))
        return {l, b.last(f.body)};
    if (l == at.lineno)
        return {l, l};
    if (f.orelse.empty()) {
        std::int64_t above = std::int64_t(b.first(f.body)) - 1;
        return above > 0 ? Range{l, std::uint32_t(above)} : Range{l, at.block_end_line};
    }
    if (l < b.first(f.orelse))
        return {l, b.first(f.orelse) - 1};
    return {l, b.last(f.orelse)};
}

// The two tests of an `else` or `finally` block of a try statement.
std::optional<Range> try_tail_range(const BlockLines& b, std::span<const NodeId> block,
                                    std::uint32_t l) {
    if (block.empty())
        return std::nullopt;
    std::uint32_t first = b.first(block);
    if (l == (first == 0 ? 0 : first - 1))
        return Range{l, l};
    if (b.holds(block, l))
        return Range{l, b.last(block)};
    return std::nullopt;
}

Range try_range(const BlockLines& b, const Node& n, const NodePosition& at, std::uint32_t l) {
    const auto& t = n.as<nodes::Try>();
    if (l == at.lineno)
        return {l, l};
    if (b.holds(t.body, l))
        return {l, b.last(t.body)};
    for (NodeId h : t.handlers) {
        const Node& hn = b.tree.node(h);
        if (hn.kind != NodeKind::ExceptHandler)
            continue;
        const auto& eh = hn.as<nodes::ExceptHandler>();
        // The line of the exception type counts alone. A handler without a type skips this test,
        // and its header line falls through to the later ones.
        if (eh.type && l == b.tree.position(*eh.type).lineno)
            return {l, l};
        if (b.holds(eh.body, l))
            return {l, b.last(eh.body)};
    }
    if (auto r = try_tail_range(b, t.orelse, l))
        return *r;
    if (auto r = try_tail_range(b, t.finalbody, l))
        return *r;
    return {l, at.block_end_line};
}

Range node_scope_range(const BlockLines& b, const Node& n, const NodePosition& at,
                       std::uint32_t l) {
    switch (n.kind) {
    case NodeKind::Module:
    case NodeKind::FunctionDef:
    case NodeKind::AsyncFunctionDef:
    case NodeKind::ClassDef:
        return {at.lineno, at.block_end_line};
    case NodeKind::While:
        return while_range(b, n, at, l);
    case NodeKind::If:
        return if_range(b, n, at, l);
    case NodeKind::Try:
    case NodeKind::TryStar:
        return try_range(b, n, at, l);
    default:
        return {l, at.block_end_line};
    }
}

void record_raw_state(FileMessageState& file, MsgIndex i, std::uint32_t line, bool enabled) {
    auto& list = file.raw_states[i];
    // A repeated line is updated in place, so each line has one entry and keeps its position in
    // the order.
    for (auto& [l, e] : list)
        if (l == line) {
            e = enabled;
            return;
        }
    list.emplace_back(line, enabled);
}

void spread_block_state(FileMessageState& file, MsgIndex i, std::uint32_t l, bool e, NodeId id) {
    const Node& n = file.tree->node(id);
    const NodePosition at = file.tree->position(id);
    const std::uint32_t s = at.lineno, t = at.block_end_line;
    Range range{l, t};
    bool before = e;
    if (message_def(i).scope == MessageScope::Node) {
        BlockLines b{*file.tree};
        const IdList* body = definition_body(n);
        std::uint32_t first_child = body && !body->empty() ? b.first(*body) : t;
        range = node_scope_range(b, n, at, l);
        before = l > first_child ? true : e;
        if (range.first == s && range.first >= first_child && file.line_state(i, s))
            range.first = l;
    }
    const bool module = n.kind == NodeKind::Module;
    // The 64-bit counter lets the loop end even if the last line is the largest 32-bit value.
    for (std::uint64_t k = range.first; k <= range.second; ++k) {
        bool protected_zone = module ? (s <= k && k < l) : (s < k && k < l);
        if (protected_zone && file.line_state(i, std::uint32_t(k)))
            continue;
        set_line_message_state(file, i, std::uint32_t(k), k < l ? before : e, l);
    }
}

} // namespace

void apply_pragma_state(FileMessageState& file, MsgIndex i, std::uint32_t line, bool enabled,
                        bool line_scoped) {
    if (line_scoped) {
        set_line_message_state(file, i, line, enabled, line);
    } else if (auto node = innermost_node(file, line)) {
        spread_block_state(file, i, line, enabled, *node);
    }
    record_raw_state(file, i, line, enabled);
}

bool is_message_enabled_at(const RunStates& states, const FileMessageState& file, MsgIndex i,
                           std::uint32_t line) {
    if (auto v = file.line_state(i, line))
        return *v;
    bool fallback = true;
    if (file.max_line != 0 && line > file.max_line) {
        if (auto it = file.raw_states.find(i); it != file.raw_states.end()) {
            for (auto r = it->second.rbegin(); r != it->second.rend(); ++r)
                if (r->first <= line) {
                    fallback = r->second;
                    break;
                }
        }
    }
    // A setting of the run beats this fallback, though not a line state, which has already
    // returned.
    return states.holds(i) ? states.is_enabled(i) : fallback;
}

} // namespace vexorin
