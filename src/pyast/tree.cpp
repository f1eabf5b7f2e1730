/*
 * Holds the working parts of the syntax tree's storage: packed node positions, the table that
 * numbers identifiers, the flattened table of scope bindings, and walks from a node to its
 * statement or scope. An atom is a text's number in order of arrival; an open-addressing index
 * over the numbers finds a text again, so equal texts interned one by one share one atom. Short
 * texts are copied into one character buffer, while long ones with an owner stay where they are
 * and are listed apart. The walks climb parent links and stop at a node that is its own parent.
 */
#include "pyast/tree.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "pyast/children.h"

namespace vexorin {

namespace {

// Indexed by the numeric value of NodeKind, so the names must stand in the enumerators' order. A
// name left out would shift those after it and leave an empty one at the end, without a compile
// error.
constexpr std::array<std::string_view, kNodeKindCount> kKindNames = {
    "Module",
    "FunctionDef",
    "AsyncFunctionDef",
    "ClassDef",
    "Return",
    "Delete",
    "Assign",
    "AugAssign",
    "AnnAssign",
    "TypeAlias",
    "For",
    "AsyncFor",
    "While",
    "If",
    "With",
    "AsyncWith",
    "Match",
    "Raise",
    "Try",
    "TryStar",
    "Assert",
    "Import",
    "ImportFrom",
    "Global",
    "Nonlocal",
    "Expr",
    "Pass",
    "Break",
    "Continue",
    "MatchCase",
    "MatchValue",
    "MatchSingleton",
    "MatchSequence",
    "MatchMapping",
    "MatchClass",
    "MatchStar",
    "MatchAs",
    "MatchOr",
    "BoolOp",
    "NamedExpr",
    "BinOp",
    "UnaryOp",
    "Lambda",
    "IfExp",
    "Dict",
    "Set",
    "ListComp",
    "SetComp",
    "DictComp",
    "GeneratorExp",
    "Await",
    "Yield",
    "YieldFrom",
    "Compare",
    "Call",
    "FormattedValue",
    "JoinedStr",
    "Const",
    "Starred",
    "Attribute",
    "Subscript",
    "Name",
    "AssignName",
    "DelName",
    "List",
    "Tuple",
    "Slice",
    "Comprehension",
    "ExceptHandler",
    "Arguments",
    "Keyword",
    "Decorators",
    "AssignAttr",
    "DelAttr",
    "DictUnpack",
    "TypeVar",
    "ParamSpec",
    "TypeVarTuple",
    "EmptyNode",
    "Unknown",
};

} // namespace

// A position kept outside the slot: line_col then holds the wide mark and ends the index into
// wide_. A slot that is already wide overwrites its entry, so setting it again does not grow the
// list.
void NodeTable::set_wide(PackedPosition& slot, const NodePosition& position) {
    if (slot.wide()) {
        wide_[slot.ends] = position;
        return;
    }
    slot.line_col = PackedPosition::kWide;
    slot.ends = static_cast<std::uint32_t>(wide_.size());
    wide_.push_back(position);
}

std::string_view node_kind_name(NodeKind kind) {
    // The checked access throws for a value beyond the table instead of reading past it.
    return kKindNames.at(static_cast<std::size_t>(kind));
}

namespace {

// Identifiers are short: a word at a time, inline, costs a fraction of a general byte
// hash. Only the index's slots depend on it, never an atom's number.  Fed a text's
// whole words (in pieces if need be), then its last bytes.
class AtomHasher {
  public:
    // The size is mixed in because the tail is padded with zeros: "a" and "a" followed by a zero
    // byte would otherwise hash alike.
    explicit AtomHasher(std::size_t size) : h_(0x9E3779B97F4A7C15ull ^ size) {}
    // The length must be a multiple of eight, as each step reads a full word.
    [[gnu::always_inline]] void add_words(std::string_view whole_words) {
        for (std::size_t i = 0; i < whole_words.size(); i += 8) {
            std::uint64_t word;
            std::memcpy(&word, whole_words.data() + i, 8);
            h_ = (h_ ^ word) * 0xBF58476D1CE4E5B9ull;
            h_ ^= h_ >> 31;
        }
    }
    [[gnu::always_inline]] std::size_t finish(std::string_view rest) {
        std::uint64_t tail = 0;
        // Packs the leftover bytes, lowest first: "ab" gives 0x6261. More than eight would shift
        // beyond the word.
        for (std::size_t i = 0; i < rest.size(); ++i)
            tail |= std::uint64_t{static_cast<unsigned char>(rest[i])} << (8 * i);
        const std::uint64_t h = (h_ ^ tail) * 0x94D049BB133111EBull;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }

  private:
    std::uint64_t h_;
};

[[gnu::always_inline]] inline std::size_t atom_hash(std::string_view text) {
    AtomHasher h(text.size());
    // Rounds down to a multiple of eight: of 11 bytes, 8 go in as a word and 3 are left for the
    // tail.
    const std::size_t whole = text.size() & ~std::size_t{7};
    h.add_words(text.substr(0, whole));
    return h.finish(text.substr(whole));
}

// Must give the same hash as the plain overload for the same characters, because both forms of a
// text are looked up in one index.
std::size_t atom_hash(const ConstText& text) {
    AtomHasher h(text.size());
    std::size_t out = 0;
    text.each_word_piece([&](std::string_view words) { h.add_words(words); },
                         [&](std::string_view rest) { out = h.finish(rest); });
    return out;
}

} // namespace

// Linear probing that ends at the text's own slot or at the free one where it belongs; the caller
// tells them apart by kFreeSlot. The index must not be empty, its size must be a power of two for
// the mask, and one slot must be free or an absent text would loop forever.
template <class Text> std::size_t AtomTable::slot_of(const Text& text, std::size_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Atom a = slots_[i];
        if (a == kFreeSlot || holds(a, text))
            return i;
    }
}

bool AtomTable::holds(Atom atom, std::string_view text) const {
    const std::uint32_t end = ends_[atom];
    const std::uint32_t begin = atom == 0 ? 0 : ends_[atom - 1];
    // An empty range means either the empty identifier or a text kept in shared_. The search there
    // is skipped while nothing is shared.
    if (end == begin && !shared_.empty()) [[unlikely]] {
        const SharedText* shared = shared_of(atom);
        if (!shared)
            return text.empty();
        return shared->repeated ? *shared->repeated == text : shared->text == text;
    }
    return std::string_view(chars_).substr(begin, end - begin) == text;
}

bool AtomTable::holds(Atom atom, const ConstText& text) const {
    if (!text.is_repetition())
        return holds(atom, text.view());
    // Two repetitions are compared in their repeated form; otherwise the repetition is compared
    // with the atom's plain text.
    const ConstText* repeated = repeated_text(atom);
    return repeated ? *repeated == text : text == this->text(atom);
}

// Sizes the index for `count` atoms and files every text in it again, in atom order.
void AtomTable::rebuild_slots(std::size_t count) {
    // A power of two at least twice the count, so at most half the slots are taken: 8 texts fit in
    // 16 slots, 9 need 32.
    std::size_t size = 16;
    while (size < 2 * count)
        size *= 2;
    slots_.assign(size, kFreeSlot);
    for (Atom a = 0; a < ends_.size(); ++a) {
        // A repeated text is hashed and compared in its repeated form.
        if (const ConstText* repeated = repeated_text(a)) {
            slots_[slot_of(*repeated, atom_hash(*repeated))] = a;
            continue;
        }
        const std::string_view t = text(a);
        slots_[slot_of(t, atom_hash(t))] = a;
    }
}

void AtomTable::append(std::string_view text) {
    // The ends are 32-bit: a tree's identifiers never come near 4 GiB, as no source
    // file the reader accepts does.
    if (chars_.size() + text.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("identifier table over 4 GiB");
    const bool inside = !chars_.empty() && text.data() >= chars_.data() &&
                        text.data() < chars_.data() + chars_.size();
    if (inside) // a view of an atom of this table: growth may move it
        chars_.append(std::string(text));
    else
        chars_.append(text);
    // Only ends are stored, as an atom begins where the one before it ends: "ab" then "c" gives
    // ends 2 and 3.
    ends_.push_back(static_cast<std::uint32_t>(chars_.size()));
}

void AtomTable::shrink_to_fit() {
    chars_.shrink_to_fit();
    ends_.shrink_to_fit();
}

template <class Text> std::size_t AtomTable::slot_with_room(const Text& text) {
    // Growth comes before the lookup, so the slot returned stays valid for the caller to fill. An
    // empty table gets its first 16 slots here.
    if (2 * (size() + 1) > slots_.size())
        rebuild_slots(size() + 1);
    return slot_of(text, atom_hash(text));
}

Atom intern_atom(AtomTable& table, std::string_view text) {
    const std::size_t slot = table.slot_with_room(text);
    if (table.slots_[slot] != AtomTable::kFreeSlot)
        return table.slots_[slot];
    const auto atom = static_cast<Atom>(table.size());
    // The slot is filled only after the text is in: if append throws, the index does not point to
    // an atom that does not exist.
    table.append(text);
    table.slots_[slot] = atom;
    return atom;
}

const SharedText* AtomTable::shared_of(Atom atom) const {
    // Binary search works because shared atoms are added with rising numbers, which keeps the list
    // sorted.
    const auto it = std::lower_bound(shared_.begin(), shared_.end(), atom,
                                     [](const SharedAtom& s, Atom a) { return s.atom < a; });
    return it == shared_.end() || it->atom != atom ? nullptr : &it->text;
}

std::string_view AtomTable::shared_text(Atom atom) const {
    const SharedText* shared = shared_of(atom);
    return shared ? shared->view() : std::string_view(); // none: an empty identifier
}

const ConstText* AtomTable::repeated_text(Atom atom) const {
    if (shared_.empty())
        return nullptr;
    const SharedText* shared = shared_of(atom);
    return shared ? shared->repeated : nullptr;
}

Atom intern_shared_atom(AtomTable& table, const SharedText& text) {
    // Below this a copy costs less than the owner's handle it would save.
    constexpr std::size_t kShareFrom = 4096;
    // Without an owner to hold on to, the text is copied into the table whatever its length.
    if (!text.owner || text.size() < kShareFrom)
        return intern_atom(table, text.view());
    const std::size_t slot =
        text.repeated ? table.slot_with_room(*text.repeated) : table.slot_with_room(text.text);
    if (table.slots_[slot] != AtomTable::kFreeSlot)
        return table.slots_[slot];
    const auto atom = static_cast<Atom>(table.size());
    // Repeating the current end gives the atom an empty range, the sign by which holds() knows to
    // look in shared_.
    table.ends_.push_back(static_cast<std::uint32_t>(table.chars_.size()));
    table.shared_.push_back({atom, text});
    table.slots_[slot] = atom;
    return atom;
}

OptAtom find_atom(const AtomTable& table, std::string_view text) {
    // With no slots the mask in slot_of would wrap around, so an empty index is answered here.
    if (table.slots_.empty())
        return std::nullopt;
    const Atom a = table.slots_[table.slot_of(text, atom_hash(text))];
    if (a == AtomTable::kFreeSlot)
        return std::nullopt;
    return a;
}

// Text i gets atom i, with no check for duplicates: a repeated text keeps its own number, and the
// index ends up pointing to the last one.
AtomTable atom_table_from_strings(const std::vector<std::string_view>& texts) {
    AtomTable table;
    std::size_t chars = 0;
    for (std::string_view t : texts)
        chars += t.size();
    table.chars_.reserve(chars);
    table.ends_.reserve(texts.size());
    for (std::string_view t : texts)
        table.append(t);
    table.rebuild_slots(table.size());
    return table;
}

// Flattens the nested maps into three arrays, where a scope row points to its first name and a
// name row to its first definition. Scope 0 with x:[5], y:[6,7] and scope 3 with z:[9] give
// definitions 5, 6, 7, 9, names starting at 0, 1, 3 and scopes starting at 0, 2. Scopes are sorted
// by id for the binary search in find.
ScopeLocals::ScopeLocals(const ScopeMaps& maps) {
    std::vector<NodeId> ids;
    ids.reserve(maps.size());
    std::size_t names = 0, defs = 0;
    for (const auto& [scope, map] : maps) {
        ids.push_back(scope);
        names += map.size();
        for (const auto& [name, list] : map)
            defs += list.size();
    }
    std::sort(ids.begin(), ids.end());
    scopes_.reserve(ids.size() + 1);
    names_.reserve(names + 1);
    defs_.reserve(defs);
    for (NodeId scope : ids) {
        const ScopeMap& map = maps.find(scope)->second;
        scopes_.push_back({scope, static_cast<std::uint32_t>(names_.size())});
        for (const auto& [name, list] : map) {
            names_.push_back({name, static_cast<std::uint32_t>(defs_.size())});
            defs_.insert(defs_.end(), list.begin(), list.end());
        }
    }
    // Closing rows, so that the last real row's end can be read from the row after it. In the
    // example above they hold 4 for the names and 3 for the scopes; the subtraction leaves out the
    // closing name row.
    names_.push_back({0, static_cast<std::uint32_t>(defs_.size())});
    scopes_.push_back({0, static_cast<std::uint32_t>(names_.size() - 1)});
}

std::optional<ScopeLocals::Names> ScopeLocals::find(NodeId scope) const {
    // The closing row carries scope 0, which would break the sorted order, so the search ends
    // before it.
    const auto last = scopes_.begin() + static_cast<std::ptrdiff_t>(size());
    auto it = std::lower_bound(scopes_.begin(), last, scope,
                               [](const ScopeRow& row, NodeId id) { return row.scope < id; });
    if (it == last || it->scope != scope)
        return std::nullopt;
    return scope_entry(*it).names;
}

// Scopes bind a handful of names but for the module's: a scan beats a second index.
std::optional<ScopeBinding> ScopeLocals::Names::find(Atom name) const {
    for (const NameRow* row = first_; row != first_ + count_; ++row)
        if (row->name == name)
            return table_->binding(*row);
    return std::nullopt;
}

// Returns a copy, which stays valid when later interning moves the table's characters.
std::string atom_text(const Tree& tree, Atom atom) {
    return std::string(tree.atoms.text(atom));
}

std::string_view tree_node_kind_name(const Tree& tree, NodeId id) {
    return node_kind_name(tree.node(id).kind);
}

// The node itself counts, so a statement gives itself. Exception handlers also end the climb, and
// a root reached without a statement is returned as it is.
NodeId statement_of(const Tree& tree, NodeId id) {
    for (;;) {
        const Node& n = tree.node(id);
        if (is_statement_kind(n.kind) || n.kind == NodeKind::ExceptHandler || n.parent == id)
            return id;
        id = n.parent;
    }
}

NodeId scope_of(const Tree& tree, NodeId id) {
    for (;;) {
        const Node& n = tree.node(id);
        // Comprehension scopes are passed over even when they have locals, so a name inside one
        // leads to the scope around it. The test starts with the node itself: a function with
        // locals gives itself, not its enclosing scope.
        if (!is_comprehension_scope_kind(n.kind) && tree.scope_locals.contains(id))
            return id;
        if (n.parent == id)
            return id;
        id = n.parent;
    }
}

// Appends to the vector without clearing it, so a caller can gather the children of several nodes.
void node_children(const Tree& tree, NodeId id, std::vector<NodeId>& out) {
    for_each_child(tree, id, [&](NodeId child) { out.push_back(child); });
}
} // namespace vexorin
