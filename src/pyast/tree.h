// The program's own syntax tree: one arena of uniform node records per module, the
// module's identifier table, the names bound in each scope, and the tree queries.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <scoped_allocator>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include <tsl/ordered_map.h>

#include "platform/small_vec.h"
#include "pyast/compact_list.h"
#include "pyast/const_value.h"
#include "pyast/operators.h"
#include "pyast/tree_arena.h"

namespace vexorin {

using NodeId = std::uint32_t;
using Atom = std::uint32_t;
using OptNodeId = std::optional<NodeId>;
using OptAtom = std::optional<Atom>;
using NodeList = std::vector<NodeId>;
// The child lists of node records: one pointer each.
using IdList = CompactList<NodeId>;
using OptIdList = CompactList<OptNodeId>;

enum class ExprContext : std::uint8_t { Load = 0, Store = 1, Del = 2 };

// The numbering is shared by every node-kind-indexed table of the program and by the
// binary snapshot format: never reorder.
enum class NodeKind : std::uint8_t {
    Module = 0,
    FunctionDef = 1,
    AsyncFunctionDef = 2,
    ClassDef = 3,
    Return = 4,
    Delete = 5,
    Assign = 6,
    AugAssign = 7,
    AnnAssign = 8,
    TypeAlias = 9,
    For = 10,
    AsyncFor = 11,
    While = 12,
    If = 13,
    With = 14,
    AsyncWith = 15,
    Match = 16,
    Raise = 17,
    Try = 18,
    TryStar = 19,
    Assert = 20,
    Import = 21,
    ImportFrom = 22,
    Global = 23,
    Nonlocal = 24,
    Expr = 25,
    Pass = 26,
    Break = 27,
    Continue = 28,
    MatchCase = 29,
    MatchValue = 30,
    MatchSingleton = 31,
    MatchSequence = 32,
    MatchMapping = 33,
    MatchClass = 34,
    MatchStar = 35,
    MatchAs = 36,
    MatchOr = 37,
    BoolOp = 38,
    NamedExpr = 39,
    BinOp = 40,
    UnaryOp = 41,
    Lambda = 42,
    IfExp = 43,
    Dict = 44,
    Set = 45,
    ListComp = 46,
    SetComp = 47,
    DictComp = 48,
    GeneratorExp = 49,
    Await = 50,
    Yield = 51,
    YieldFrom = 52,
    Compare = 53,
    Call = 54,
    FormattedValue = 55,
    JoinedStr = 56,
    Const = 57,
    Starred = 58,
    Attribute = 59,
    Subscript = 60,
    Name = 61,
    AssignName = 62,
    DelName = 63,
    List = 64,
    Tuple = 65,
    Slice = 66,
    Comprehension = 67,
    ExceptHandler = 68,
    Arguments = 69,
    Keyword = 70,
    Decorators = 71,
    AssignAttr = 72,
    DelAttr = 73,
    DictUnpack = 74,
    TypeVar = 75,
    ParamSpec = 76,
    TypeVarTuple = 77,
    EmptyNode = 78,
    Unknown = 79,
};
inline constexpr std::size_t kNodeKindCount = 80;

// The kind's name ("Module", ..., "Unknown").
std::string_view node_kind_name(NodeKind kind);
inline bool is_statement_kind(NodeKind k) {
    return k <= NodeKind::Continue;
}
inline bool is_comprehension_scope_kind(NodeKind k) {
    return k == NodeKind::ListComp || k == NodeKind::SetComp || k == NodeKind::DictComp ||
           k == NodeKind::GeneratorExp;
}

// A payload that lives in its own heap block so that every record keeps the same small
// size; copies are deep and heap-backed. A tree builder draws the block from the tree's
// arena instead: the record is destroyed with the box but its memory stays with the arena,
// so a box moved out must not outlive the arena.
template <class T> class Box {
  public:
    Box() : p_(new T()) {}
    Box(T v) : p_(new T(std::move(v))) {}
    Box(T v, TreeArena& arena)
        : p_(new (arena.allocate(sizeof(T), alignof(T))) T(std::move(v))), pooled_(true) {}
    Box(const Box& o) : p_(new T(*o.p_)) {}
    Box(Box&& o) noexcept
        : p_(std::exchange(o.p_, nullptr)), pooled_(std::exchange(o.pooled_, false)) {}
    Box& operator=(const Box& o) {
        if (this != &o)
            Box(o).swap(*this);
        return *this;
    }
    Box& operator=(Box&& o) noexcept {
        Box(std::move(o)).swap(*this);
        return *this;
    }
    ~Box() {
        if (p_ == nullptr)
            return;
        if (pooled_)
            p_->~T();
        else
            delete p_;
    }
    void swap(Box& o) noexcept {
        std::swap(p_, o.p_);
        std::swap(pooled_, o.pooled_);
    }
    T& operator*() { return *p_; }
    const T& operator*() const { return *p_; }
    T* operator->() { return p_; }
    const T* operator->() const { return p_; }
    // Whether the record lives in an arena.
    bool pooled() const { return pooled_; }

  private:
    T* p_;
    bool pooled_ = false;
};

// Payload records, one per group of kinds that share their fields; field names follow
// the node kinds' field names.
namespace nodes {

struct Empty {}; // Pass, Break, Continue, DictUnpack, EmptyNode, Unknown

struct Alias {
    Atom name;
    OptAtom asname;
};
struct WithItem {
    NodeId context_expr;
    OptNodeId optional_vars;
};
struct DictItem {
    NodeId key, value;
};
struct CompareEntry {
    CmpOpKind op;
    NodeId comparator;
};

struct Module {
    IdList body;
    OptNodeId doc_node;
    std::vector<Atom> future_imports;
    std::string name;
    std::string file;
    bool package = false;
};
struct FunctionDef { // FunctionDef, AsyncFunctionDef
    OptNodeId decorators;
    NodeId args = 0;
    OptNodeId returns;
    IdList type_params;
    IdList body;
    Atom name = 0;
    OptNodeId doc_node;
};
struct ClassDef {
    OptNodeId decorators;
    IdList bases;
    IdList keywords;
    IdList type_params;
    IdList body;
    Atom name = 0;
    OptNodeId doc_node;
    OptNodeId metaclass;
};
struct OptValue { // Return, Yield
    OptNodeId value;
};
struct Delete {
    IdList targets;
};
struct Assign {
    IdList targets;
    NodeId value = 0;
};
struct AugAssign {
    NodeId target = 0;
    BinOpKind op = BinOpKind::Add;
    NodeId value = 0;
};
struct AnnAssign {
    NodeId target = 0, annotation = 0;
    OptNodeId value;
    bool simple = false;
};
struct TypeAlias {
    NodeId name = 0;
    IdList type_params;
    NodeId value = 0;
};
struct For { // For, AsyncFor
    NodeId target = 0, iter = 0;
    IdList body, orelse;
};
struct Branch { // While, If
    NodeId test = 0;
    IdList body, orelse;
};
struct With { // With, AsyncWith
    std::vector<WithItem> items;
    IdList body;
};
struct Match {
    NodeId subject = 0;
    IdList cases;
};
struct Raise {
    OptNodeId exc, cause;
};
struct Try { // Try, TryStar
    IdList body, handlers, orelse, finalbody;
};
struct Assert {
    NodeId test = 0;
    OptNodeId msg;
};
struct Import {
    std::vector<Alias> names;
};
struct ImportFrom {
    std::vector<Alias> names;
    Atom modname = 0;
    std::optional<std::uint32_t> level;
};
struct Names { // Global, Nonlocal
    std::vector<Atom> names;
};
struct Value { // Expr, MatchValue, Await, YieldFrom
    NodeId value = 0;
};
struct MatchCase {
    NodeId pattern = 0;
    OptNodeId guard;
    IdList body;
};
struct Const { // Const, MatchSingleton
    ConstValue value;
};
struct Patterns { // MatchSequence, MatchOr
    IdList patterns;
};
struct MatchMapping {
    IdList keys, patterns;
    OptNodeId rest;
};
struct MatchClass {
    NodeId cls = 0;
    IdList patterns;
    std::vector<Atom> kwd_attrs;
    IdList kwd_patterns;
};
struct MatchStar {
    OptNodeId name;
};
struct MatchAs {
    OptNodeId pattern, name;
};
struct BoolOp {
    BoolOpKind op = BoolOpKind::And;
    IdList values;
};
struct NamedExpr {
    NodeId target = 0, value = 0;
};
struct BinOp {
    NodeId left = 0;
    BinOpKind op = BinOpKind::Add;
    NodeId right = 0;
};
struct UnaryOp {
    UnaryOpKind op = UnaryOpKind::Not;
    NodeId operand = 0;
};
struct Lambda {
    NodeId args = 0, body = 0;
};
struct IfExp {
    NodeId test = 0, body = 0, orelse = 0;
};
struct Dict {
    std::vector<DictItem> items;
};
struct Elts { // Set, List, Tuple (a Set's ctx is Load)
    IdList elts;
    ExprContext ctx = ExprContext::Load;
};
struct Comp { // ListComp, SetComp, GeneratorExp
    NodeId elt = 0;
    IdList generators;
};
struct DictComp {
    NodeId key = 0, value = 0;
    IdList generators;
};
struct Compare {
    NodeId left = 0;
    CompactList<CompareEntry> ops;
};
struct Call {
    NodeId func = 0;
    IdList args, keywords;
};
struct FormattedValue {
    NodeId value = 0;
    std::int32_t conversion = -1;
    OptNodeId format_spec;
};
struct JoinedStr {
    IdList values;
};
struct Starred {
    NodeId value = 0;
    ExprContext ctx = ExprContext::Load;
};
struct Attribute { // Attribute, AssignAttr, DelAttr
    NodeId value = 0;
    Atom attrname = 0;
    ExprContext ctx = ExprContext::Load;
};
struct Subscript {
    NodeId value = 0, slice = 0;
    ExprContext ctx = ExprContext::Load;
};
struct Name { // Name, AssignName, DelName
    Atom name = 0;
};
struct Slice {
    OptNodeId lower, upper, step;
};
struct Comprehension {
    NodeId target = 0, iter = 0;
    IdList ifs;
    bool is_async = false;
};
struct ExceptHandler {
    OptNodeId type, name;
    IdList body;
};
struct Arguments {
    IdList posonlyargs;
    OptIdList posonly_annotations;
    IdList args;
    IdList defaults;
    IdList kwonlyargs;
    OptIdList kw_defaults;
    OptIdList arg_annotations;
    OptNodeId vararg_annotation;
    OptNodeId kwarg_annotation;
    OptIdList kwonly_annotations;
    OptAtom vararg;
    OptNodeId vararg_node;
    OptAtom kwarg;
    OptNodeId kwarg_node;
    // positional-only, regular, keyword-only: a type comment follows the group's last
    // parameter.
    std::uint8_t type_comment_flags[3] = {0, 0, 0};
};
struct Keyword {
    OptAtom arg;
    NodeId value = 0;
};
struct Decorators {
    IdList nodes;
};
struct TypeVar { // TypeVar, ParamSpec, TypeVarTuple (only TypeVar has a bound)
    NodeId name = 0;
    OptNodeId bound;
};

} // namespace nodes

// Records over 24 bytes live in boxes, so that the inline payload (and with it every node
// record, of which a module holds tens of thousands) stays at 32 bytes.
using Payload =
    std::variant<nodes::Empty, Box<nodes::Module>, Box<nodes::FunctionDef>, Box<nodes::ClassDef>,
                 nodes::OptValue, nodes::Delete, nodes::Assign, nodes::AugAssign, nodes::AnnAssign,
                 nodes::TypeAlias, nodes::For, nodes::Branch, Box<nodes::With>, nodes::Match,
                 nodes::Raise, Box<nodes::Try>, nodes::Assert, nodes::Import,
                 Box<nodes::ImportFrom>, nodes::Names, nodes::Value, nodes::MatchCase,
                 Box<nodes::Const>, nodes::Patterns, nodes::MatchMapping, Box<nodes::MatchClass>,
                 nodes::MatchStar, nodes::MatchAs, nodes::BoolOp, nodes::NamedExpr, nodes::BinOp,
                 nodes::UnaryOp, nodes::Lambda, nodes::IfExp, nodes::Dict, nodes::Elts, nodes::Comp,
                 nodes::DictComp, nodes::Compare, nodes::Call, nodes::FormattedValue,
                 nodes::JoinedStr, nodes::Starred, nodes::Attribute, nodes::Subscript, nodes::Name,
                 nodes::Slice, nodes::Comprehension, nodes::ExceptHandler, Box<nodes::Arguments>,
                 nodes::Keyword, nodes::Decorators, nodes::TypeVar>;

// One node record.  `kind` selects which payload record is held.
// The kind and the parent fill the payload's tail padding, and the positions live in a
// table beside the records: millions of nodes stay alive at once.
struct Node {
    [[no_unique_address]] Payload payload;
    NodeKind kind = NodeKind::Unknown;
    NodeId parent = 0;

    // The payload record; asking for the wrong record is an internal error.
    template <class T> T& as() {
        if constexpr (has_box<T>())
            return *std::get<Box<T>>(payload);
        else
            return std::get<T>(payload);
    }
    template <class T> const T& as() const { return const_cast<Node*>(this)->as<T>(); }
    template <class T> T* try_as() {
        if constexpr (has_box<T>()) {
            auto* b = std::get_if<Box<T>>(&payload);
            return b ? &**b : nullptr;
        } else {
            return std::get_if<T>(&payload);
        }
    }
    template <class T> const T* try_as() const { return const_cast<Node*>(this)->try_as<T>(); }

    template <class T> static constexpr bool has_box() {
        return box_index<T>(std::make_index_sequence<std::variant_size_v<Payload>>{});
    }

  private:
    template <class T, std::size_t... I>
    static constexpr bool box_index(std::index_sequence<I...>) {
        return (std::is_same_v<std::variant_alternative_t<I, Payload>, Box<T>> || ...);
    }
};
static_assert(sizeof(Payload) <= 32 && sizeof(Node) <= 32, "a payload record outgrew its box");

// Where a node stands in its source: 1-based lines, byte columns.  A node without a
// position has column -1 (its line may still be filled in from its neighbours); an end
// line of 0 means no end; the block end is the last line of the node's block.
struct NodePosition {
    std::uint32_t lineno = 0;
    std::int32_t col_offset = -1;
    std::uint32_t end_lineno = 0;
    std::int32_t end_col_offset = -1;
    std::uint32_t block_end_line = 0;

    bool has_position() const { return col_offset >= 0; }
    bool operator==(const NodePosition&) const = default;
};

// A node position in 8 bytes: most nodes sit on a short line, end within a few thousand
// lines of their start and close their block on their end line.  A position that does
// not fit is kept whole in a side table, the record holding its index there.
struct PackedPosition {
    // First word: the line (the low 20 bits; all ones marks a wide position) and the
    // column plus one (the high 12 bits).
    std::uint32_t line_col = 0;
    // Second word: the end line less the line plus one, 0 for no end line (the low 12
    // bits); the end column plus one (12 bits); the block end less the end line (or the
    // line when there is no end line), 255 for block end 0 (the high 8 bits).  A wide
    // position's index in the side table.
    std::uint32_t ends = 0;

    static constexpr std::uint32_t kLineMask = 0xFFFFF;
    static constexpr std::uint32_t kWide = kLineMask;
    static constexpr std::uint32_t kFieldMask = 0xFFF;
    static constexpr std::uint32_t kNoBlockEnd = 0xFF;

    bool wide() const { return (line_col & kLineMask) == kWide; }
    // The fields of a narrow record, one by one.
    std::uint32_t lineno() const { return line_col & kLineMask; }
    std::int32_t col_offset() const { return static_cast<std::int32_t>(line_col >> 20) - 1; }
    std::uint32_t end_lineno() const {
        const std::uint32_t end = ends & kFieldMask;
        return end == 0 ? 0 : lineno() + end - 1;
    }
    // The line the block end is kept above: the end line, or the line without one.
    std::uint32_t block_base() const {
        const std::uint32_t end = ends & kFieldMask;
        return end == 0 ? lineno() : lineno() + end - 1;
    }
    std::uint32_t block_end_line() const {
        const std::uint32_t block = ends >> 24;
        return block == kNoBlockEnd ? 0 : block_base() + block;
    }
    // The block-end field for a block end over `base`: kNoBlockEnd for none, and at
    // least kNoBlockEnd (it does not fit) for one too far below, or above, the base.
    static std::uint32_t block_field(std::uint32_t base, std::uint32_t block_end) {
        // A block end above its base wraps far above the field.
        return block_end == 0 ? kNoBlockEnd : block_end - base;
    }
    // Sets a narrow record's block end alone; false, changing nothing, when it does not
    // fit the field.
    bool set_block_end_line(std::uint32_t block_end) {
        const std::uint32_t block = block_field(block_base(), block_end);
        if (block_end != 0 && block >= kNoBlockEnd)
            return false;
        ends = (ends & 0x00FFFFFF) | block << 24;
        return true;
    }
    // The position a narrow record holds.
    NodePosition unpack() const {
        NodePosition p;
        p.lineno = lineno();
        p.col_offset = col_offset();
        p.end_lineno = end_lineno();
        p.end_col_offset = static_cast<std::int32_t>((ends >> 12) & kFieldMask) - 1;
        p.block_end_line = block_end_line();
        return p;
    }
    // The narrow record of the position, or nothing when it does not fit.  Inline and
    // with few branches: the builder packs every node's position more than once.
    static std::optional<PackedPosition> pack(const NodePosition& p) {
        // -1 becomes 0; any other negative column wraps far above the field.
        const std::uint32_t col = static_cast<std::uint32_t>(p.col_offset) + 1;
        const std::uint32_t end_col = static_cast<std::uint32_t>(p.end_col_offset) + 1;
        std::uint32_t end = 0;
        std::uint32_t base = p.lineno;
        bool fits = p.lineno < kWide && col <= kFieldMask && end_col <= kFieldMask;
        if (p.end_lineno != 0) {
            fits = fits && p.end_lineno >= p.lineno && p.end_lineno - p.lineno < kFieldMask;
            end = p.end_lineno - p.lineno + 1;
            base = p.end_lineno;
        }
        const std::uint32_t block = block_field(base, p.block_end_line);
        fits = fits && (p.block_end_line == 0 || block < kNoBlockEnd);
        if (!fits)
            return std::nullopt;
        PackedPosition packed;
        packed.line_col = p.lineno | col << 20;
        packed.ends = end | end_col << 12 | block << 24;
        return packed;
    }
};
// The record of a node without a position (the default NodePosition).
inline constexpr PackedPosition kUnpositioned{0, PackedPosition::kNoBlockEnd << 24};
static_assert(sizeof(PackedPosition) == 8);

// A tree's node records and their positions, in two arrays of one length: nodes are
// only added here, each with its position. The arena holds the memory of the child lists
// and boxed records a builder made for the nodes.
class NodeTable {
  public:
    using iterator = std::vector<Node>::iterator;
    using const_iterator = std::vector<Node>::const_iterator;

    NodeId append(Node node, const NodePosition& position) {
        const NodeId id = append(std::move(node));
        set_position(id, position);
        return id;
    }
    // A node without a position, given its record.
    NodeId append(Node node) {
        nodes_.push_back(std::move(node));
        packed_.push_back(kUnpositioned);
        return static_cast<NodeId>(nodes_.size() - 1);
    }
    // A default record without a position, made in place: the builder reserves every
    // node so before it fills it, and moving a record in costs two visits of its payload.
    NodeId append() {
        nodes_.emplace_back();
        packed_.push_back(kUnpositioned);
        return static_cast<NodeId>(nodes_.size() - 1);
    }
    // Room for `count` nodes in all, so that a table built to a known size never grows.
    void reserve(std::size_t count) {
        nodes_.reserve(count);
        packed_.reserve(count);
    }
    // Gives back the room above the nodes held; each array is copied to its new block.
    void shrink_to_fit() {
        nodes_.shrink_to_fit();
        packed_.shrink_to_fit();
        wide_.shrink_to_fit();
    }
    void clear() {
        nodes_.clear();
        packed_.clear();
        wide_.clear();
    }
    std::size_t size() const { return nodes_.size(); }
    std::size_t capacity() const { return nodes_.capacity(); }
    bool empty() const { return nodes_.empty(); }

    Node& operator[](NodeId id) { return nodes_[id]; }
    const Node& operator[](NodeId id) const { return nodes_[id]; }
    Node& at(NodeId id) { return nodes_.at(id); }
    const Node& at(NodeId id) const { return nodes_.at(id); }
    Node& front() { return nodes_.front(); }
    const Node& front() const { return nodes_.front(); }
    Node& back() { return nodes_.back(); }
    const Node& back() const { return nodes_.back(); }
    iterator begin() { return nodes_.begin(); }
    iterator end() { return nodes_.end(); }
    const_iterator begin() const { return nodes_.begin(); }
    const_iterator end() const { return nodes_.end(); }
    operator std::span<const Node>() const { return nodes_; }

    // The node's position (a bounds failure for a node outside the table).
    NodePosition position(NodeId id) const {
        const PackedPosition& packed = packed_.at(id);
        return packed.wide() ? wide_[packed.ends] : packed.unpack();
    }
    void set_position(NodeId id, const NodePosition& position) {
        PackedPosition& slot = packed_.at(id);
        if (std::optional<PackedPosition> narrow = PackedPosition::pack(position))
            slot = *narrow;
        else
            set_wide(slot, position);
    }
    // The fields the builder's last pass reads and sets on every node, each in place:
    // unpacking and repacking the whole position for each would cost that pass a third.
    std::int32_t col_offset(NodeId id) const {
        const PackedPosition& packed = packed_.at(id);
        return packed.wide() ? wide_[packed.ends].col_offset : packed.col_offset();
    }
    std::uint32_t block_end_line(NodeId id) const {
        const PackedPosition& packed = packed_.at(id);
        return packed.wide() ? wide_[packed.ends].block_end_line : packed.block_end_line();
    }
    // As setting the whole position with only its block end changed.
    void set_block_end_line(NodeId id, std::uint32_t line) {
        PackedPosition& slot = packed_.at(id);
        if (slot.wide() || !slot.set_block_end_line(line)) {
            NodePosition position = this->position(id);
            position.block_end_line = line;
            set_position(id, position);
        }
    }
    // The number of positions kept whole beside the records.
    std::size_t wide_count() const { return wide_.size(); }

    // The memory for the nodes' lists and boxed records; it lives as long as the table.
    TreeArena& arena() { return arena_; }
    const TreeArena& arena() const { return arena_; }

  private:
    void set_wide(PackedPosition& slot, const NodePosition& position);

    // First, so that it goes after the records that point into it.
    TreeArena arena_;
    std::vector<Node> nodes_;
    std::vector<PackedPosition> packed_;
    std::vector<NodePosition> wide_;
};

// A text and what keeps it alive: the view stays valid while `owner` does.  With no
// owner, whoever keeps the text copies it.
struct SharedText {
    // A plain text converts (NOLINT: implicit on purpose); it is viewed, not owned.
    SharedText(std::string_view t) : text(t) {}   // NOLINT
    SharedText(const char* t) : text(t) {}        // NOLINT
    SharedText(const std::string& t) : text(t) {} // NOLINT
    SharedText(std::string_view t, std::shared_ptr<const void> o) : text(t), owner(std::move(o)) {}
    // A constant's text that `o` keeps: a repetition not built yet stays so, and is
    // built only where its text is read.
    static SharedText of_constant(const ConstText& t, std::shared_ptr<const void> o) {
        SharedText out(t.is_repetition() ? std::string_view() : t.view(), std::move(o));
        out.repeated = t.is_repetition() ? &t : nullptr;
        return out;
    }

    std::size_t size() const { return repeated ? repeated->size() : text.size(); }
    // The text, built now if it is a repetition.
    std::string_view view() const { return repeated ? repeated->view() : text; }

    std::string_view text; // empty for a repetition
    std::shared_ptr<const void> owner;
    const ConstText* repeated = nullptr; // the text, when it came as a repetition
};

// The identifiers of one tree: their texts by atom, end to end in one buffer, and an
// open-addressed index of the atoms by text (a power-of-two array of atom ids, at most
// half full). A tree holds tens of thousands of identifiers, mostly short: a string
// object each would cost more than the texts themselves.
class AtomTable {
  public:
    static constexpr Atom kFreeSlot = 0xFFFFFFFFu;

    std::size_t size() const { return ends_.size(); }
    // The atom's text (a bounds failure for an atom outside the table). A view into the
    // table: adding an atom may move it.
    std::string_view text(Atom atom) const {
        const std::uint32_t end = ends_.at(atom);
        const std::uint32_t begin = atom == 0 ? 0 : ends_[atom - 1];
        if (end == begin && !shared_.empty()) [[unlikely]]
            return shared_text(atom);
        return std::string_view(chars_).substr(begin, end - begin);
    }
    // The text of an atom made from a repetition with an owner (built or not), which
    // a table that keeps the atom's text can keep as that; null for any other atom.
    const ConstText* repeated_text(Atom atom) const;
    // Gives back the growth room: a finished tree adds no atom.
    void shrink_to_fit();

  private:
    friend Atom intern_atom(AtomTable& table, std::string_view text);
    friend Atom intern_shared_atom(AtomTable& table, const SharedText& text);
    friend OptAtom find_atom(const AtomTable& table, std::string_view text);
    friend AtomTable atom_table_from_strings(const std::vector<std::string_view>& texts);
    // The slot that holds the text's atom, or the free slot where it would go; the
    // text a view or a constant's text.
    template <class Text> std::size_t slot_of(const Text& text, std::size_t hash) const;
    // Whether the atom's text is `text`; a repetition is compared unbuilt.
    bool holds(Atom atom, std::string_view text) const;
    bool holds(Atom atom, const ConstText& text) const;
    void rebuild_slots(std::size_t count);
    // The text's slot, after growing the index so that one more atom fits.
    template <class Text> std::size_t slot_with_room(const Text& text);
    void append(std::string_view text);
    const SharedText* shared_of(Atom atom) const;
    std::string_view shared_text(Atom atom) const;

    // An atom whose text stays with its owner: it takes no bytes of chars_.
    struct SharedAtom {
        Atom atom;
        SharedText text;
    };

    std::string chars_;
    std::vector<std::uint32_t> ends_; // one past each atom's last byte in chars_
    std::vector<Atom> slots_;
    std::vector<SharedAtom> shared_; // in atom order; nearly always empty
};
// The text's atom, added when the table does not hold it yet.
Atom intern_atom(AtomTable& table, std::string_view text);
// As intern_atom, but a long text with an owner is kept as a view that holds the
// owner, not copied: a name built by repetition can be tens of megabytes, and the
// value it came from already holds it.
Atom intern_shared_atom(AtomTable& table, const SharedText& text);
// The text's atom, when the table holds it.
OptAtom find_atom(const AtomTable& table, std::string_view text);
// A table of the texts in order; a text given twice is found as its last atom.
AtomTable atom_table_from_strings(const std::vector<std::string_view>& texts);

// A name's binding nodes while a builder collects them: nearly always one or two.
using BindingNodes = SmallVec<NodeId, 2>;
// The names bound in one scope, in the order of their first binding, each with its
// binding nodes in the order recorded: the editable form, in which a builder collects them.
// Held in a vector, not the default deque: an empty deque already costs over 500 bytes.
// Inserting a name may move the lists, so hold no reference to one across an insert.
// A builder's maps draw their memory from an arena of its own, given back with it: they
// are dropped once the tree's table is made from them. Without an arena, the heap.
template <class T> class ScratchAllocator {
  public:
    using value_type = T;
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;

    ScratchAllocator() = default;
    explicit ScratchAllocator(TreeArena* arena) : arena_(arena) {}
    template <class U>
    ScratchAllocator(const ScratchAllocator<U>& o) : arena_(o.arena()) {} // NOLINT: rebinding

    T* allocate(std::size_t n) {
        if (arena_ == nullptr)
            return std::allocator<T>().allocate(n);
        return static_cast<T*>(arena_->allocate(n * sizeof(T), alignof(T)));
    }
    // An arena's block is given back with the arena.
    void deallocate(T* p, std::size_t n) {
        if (arena_ == nullptr)
            std::allocator<T>().deallocate(p, n);
    }
    TreeArena* arena() const { return arena_; }
    template <class U> bool operator==(const ScratchAllocator<U>& o) const {
        return arena_ == o.arena();
    }

  private:
    TreeArena* arena_ = nullptr;
};
using ScopeMap = tsl::ordered_map<
    Atom, BindingNodes, std::hash<Atom>, std::equal_to<Atom>,
    ScratchAllocator<std::pair<Atom, BindingNodes>>,
    std::vector<std::pair<Atom, BindingNodes>, ScratchAllocator<std::pair<Atom, BindingNodes>>>>;
// Each scope's map takes the allocator of the table that holds it.
using ScopeMaps = std::unordered_map<
    NodeId, ScopeMap, std::hash<NodeId>, std::equal_to<NodeId>,
    std::scoped_allocator_adaptor<ScratchAllocator<std::pair<const NodeId, ScopeMap>>>>;

// One name of a scope with its binding nodes.
struct ScopeBinding {
    Atom name;
    std::span<const NodeId> defs;
};

// The names bound in each scope of a finished tree, in one flat table: a row per scope
// (in id order), per name and per binding node. A module has tens of thousands of scopes,
// most binding a handful of names, where a hash map per scope costs several times its
// bindings.
// Each row holds where its run starts; the next row says where it ends, so each table
// closes with one row past its last.
class ScopeLocals {
    struct ScopeRow {
        NodeId scope;
        std::uint32_t first_name;
    };
    struct NameRow {
        Atom name;
        std::uint32_t first_def;
    };

    // Walks the rows of one table, giving each row as `Make` shapes it.
    template <class Row, class Value, Value (ScopeLocals::*Make)(const Row&) const>
    class RowIterator {
      public:
        using value_type = Value;
        using difference_type = std::ptrdiff_t;
        RowIterator() = default;
        RowIterator(const ScopeLocals* table, const Row* row) : table_(table), row_(row) {}
        Value operator*() const { return (table_->*Make)(*row_); }
        RowIterator& operator++() {
            ++row_;
            return *this;
        }
        RowIterator operator++(int) {
            RowIterator was = *this;
            ++row_;
            return was;
        }
        bool operator==(const RowIterator& o) const { return row_ == o.row_; }

      private:
        const ScopeLocals* table_ = nullptr;
        const Row* row_ = nullptr;
    };

    ScopeBinding binding(const NameRow& row) const {
        const NameRow& next = (&row)[1];
        return {row.name, std::span<const NodeId>(defs_.data() + row.first_def,
                                                  next.first_def - row.first_def)};
    }

  public:
    // One scope's names, in the order of their first binding.
    class Names {
      public:
        using iterator = RowIterator<NameRow, ScopeBinding, &ScopeLocals::binding>;
        Names(const ScopeLocals* table, const NameRow* first, std::uint32_t count)
            : table_(table), first_(first), count_(count) {}
        iterator begin() const { return {table_, first_}; }
        iterator end() const { return {table_, first_ + count_}; }
        std::size_t size() const { return count_; }
        bool empty() const { return count_ == 0; }
        std::optional<ScopeBinding> find(Atom name) const;
        bool contains(Atom name) const { return find(name).has_value(); }

      private:
        const ScopeLocals* table_;
        const NameRow* first_;
        std::uint32_t count_;
    };
    struct Scope {
        NodeId scope;
        Names names;
    };

  private:
    Scope scope_entry(const ScopeRow& row) const {
        const ScopeRow& next = (&row)[1];
        return {row.scope,
                Names(this, names_.data() + row.first_name, next.first_name - row.first_name)};
    }

  public:
    using iterator = RowIterator<ScopeRow, Scope, &ScopeLocals::scope_entry>;

    ScopeLocals() = default;
    explicit ScopeLocals(const ScopeMaps& maps);

    // The scope's names, when the scope was recorded (even with no names).
    std::optional<Names> find(NodeId scope) const;
    bool contains(NodeId scope) const { return find(scope).has_value(); }
    iterator begin() const { return {this, scopes_.data()}; }
    iterator end() const { return {this, scopes_.data() + size()}; }
    std::size_t size() const { return scopes_.empty() ? 0 : scopes_.size() - 1; }
    bool empty() const { return size() == 0; }

  private:
    std::vector<ScopeRow> scopes_; // in id order, then the closing row
    std::vector<NameRow> names_;   // then the closing row
    std::vector<NodeId> defs_;
};

enum class TypeCommentKind : std::uint8_t { PlainComment = 0, SignatureComment = 1 };
struct TypeComment {
    NodeId node;
    TypeCommentKind kind;
    std::string text;
};

// Values for some of a tree's nodes in one array sorted by node, looked up by halving:
// every definition has one, and a hash map costs several times its entries.
template <class V> class NodeValues {
  public:
    using value_type = std::pair<NodeId, V>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    NodeValues() = default;
    // The entries in any order; of two for one node, the later one stays.
    explicit NodeValues(std::vector<value_type> entries) : entries_(std::move(entries)) {
        std::stable_sort(
            entries_.begin(), entries_.end(),
            [](const value_type& a, const value_type& b) { return a.first < b.first; });
        auto last = std::unique(
            entries_.rbegin(), entries_.rend(),
            [](const value_type& a, const value_type& b) { return a.first == b.first; });
        entries_.erase(entries_.begin(), last.base());
        entries_.shrink_to_fit();
    }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

    const_iterator find(NodeId n) const {
        const_iterator at = lower_bound(n);
        return at != entries_.end() && at->first == n ? at : entries_.end();
    }
    iterator find(NodeId n) {
        iterator at = lower_bound(n);
        return at != entries_.end() && at->first == n ? at : entries_.end();
    }
    bool contains(NodeId n) const { return find(n) != entries_.end(); }
    const V& at(NodeId n) const {
        const_iterator it = find(n);
        if (it == entries_.end())
            throw std::out_of_range("NodeValues::at");
        return it->second;
    }
    // The node's value, a default one inserted when it has none.
    V& operator[](NodeId n) {
        iterator at = lower_bound(n);
        if (at == entries_.end() || at->first != n)
            at = entries_.insert(at, value_type(n, V()));
        return at->second;
    }
    std::size_t erase(NodeId n) {
        iterator it = find(n);
        if (it == entries_.end())
            return 0;
        entries_.erase(it);
        return 1;
    }

  private:
    iterator lower_bound(NodeId n) {
        return std::lower_bound(entries_.begin(), entries_.end(), n,
                                [](const value_type& e, NodeId id) { return e.first < id; });
    }
    const_iterator lower_bound(NodeId n) const {
        return std::lower_bound(entries_.begin(), entries_.end(), n,
                                [](const value_type& e, NodeId id) { return e.first < id; });
    }

    std::vector<value_type> entries_;
};

// A definition's line and byte column of its `def`, `async` or `class`.
using KeywordPosition = std::pair<std::uint32_t, std::uint32_t>;

// What a parsed tree records beyond its nodes, atoms and scopes.
struct TreeExtras {
    std::vector<TypeComment> type_comments;
    // Definitions: the 1-based line and byte column of their `def`, `async` or `class`.
    NodeValues<KeywordPosition> position_overrides;
    std::unordered_set<NodeId> u_prefixed_consts;
    // Composite strategies whose leading `draw` parameter the builder removed; the
    // source still spells it.
    std::unordered_set<NodeId> draw_stripped_functions;
};

// A tree's extras, held apart and made on the first write: most trees an engine holds
// are the small ones inference makes, which record none of them, and the tree record of
// each is smaller by their size. A copy is deep.
class TreeExtrasBox {
  public:
    TreeExtrasBox() = default;
    TreeExtrasBox(const TreeExtrasBox& o)
        : held_(o.held_ ? std::make_unique<TreeExtras>(*o.held_) : nullptr) {}
    TreeExtrasBox& operator=(const TreeExtrasBox& o) {
        if (this != &o)
            held_ = o.held_ ? std::make_unique<TreeExtras>(*o.held_) : nullptr;
        return *this;
    }
    TreeExtrasBox(TreeExtrasBox&&) noexcept = default;
    TreeExtrasBox& operator=(TreeExtrasBox&&) noexcept = default;

    const TreeExtras& read() const { return held_ ? *held_ : empty(); }
    TreeExtras& write() {
        if (!held_)
            held_ = std::make_unique<TreeExtras>();
        return *held_;
    }

  private:
    static const TreeExtras& empty() {
        static const TreeExtras none;
        return none;
    }
    std::unique_ptr<TreeExtras> held_;
};

struct Tree {
    NodeTable nodes;
    AtomTable atoms;
    ScopeLocals scope_locals;
    TreeExtrasBox extras;

    const std::vector<TypeComment>& type_comments() const { return extras.read().type_comments; }
    const NodeValues<KeywordPosition>& position_overrides() const {
        return extras.read().position_overrides;
    }
    const std::unordered_set<NodeId>& u_prefixed_consts() const {
        return extras.read().u_prefixed_consts;
    }
    const std::unordered_set<NodeId>& draw_stripped_functions() const {
        return extras.read().draw_stripped_functions;
    }

    const Node& node(NodeId id) const { return nodes.at(id); }
    Node& node(NodeId id) { return nodes.at(id); }
    NodePosition position(NodeId id) const { return nodes.position(id); }
    void set_position(NodeId id, const NodePosition& position) { nodes.set_position(id, position); }
};

// A finished tree, shared read-only: the parse phase's tree of a file is the very tree
// the engine registers for its module, so that a run holds one tree per file.
using SharedTree = std::shared_ptr<const Tree>;

// An owned copy of an atom's text (a bounds failure for an atom outside the table).
std::string atom_text(const Tree& tree, Atom atom);
inline std::string_view atom_view(const Tree& tree, Atom atom) {
    return tree.atoms.text(atom);
}
std::string_view tree_node_kind_name(const Tree& tree, NodeId id);

// The nearest statement (or except handler, or the module) at or above the node.
NodeId statement_of(const Tree& tree, NodeId id);
// The nearest scope at or above the node, comprehension scopes excluded.
NodeId scope_of(const Tree& tree, NodeId id);

// Appends the node's children, in the one child order every traversal uses.
void node_children(const Tree& tree, NodeId id, std::vector<NodeId>& out);

} // namespace vexorin
