// The program's own syntax tree: one arena of uniform node records per module, the
// module's identifier table, the names bound in each scope, and the tree queries.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include <tsl/ordered_map.h>

#include "pyast/const_value.h"

namespace vexorin {

using NodeId = std::uint32_t;
using Atom = std::uint32_t;
using OptNodeId = std::optional<NodeId>;
using OptAtom = std::optional<Atom>;
using NodeList = std::vector<NodeId>;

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
// size; copies are deep.
template <class T> class Box {
  public:
    Box() : p_(std::make_unique<T>()) {}
    Box(T v) : p_(std::make_unique<T>(std::move(v))) {}
    Box(const Box& o) : p_(std::make_unique<T>(*o.p_)) {}
    Box(Box&&) noexcept = default;
    Box& operator=(const Box& o) {
        p_ = std::make_unique<T>(*o.p_);
        return *this;
    }
    Box& operator=(Box&&) noexcept = default;
    T& operator*() { return *p_; }
    const T& operator*() const { return *p_; }
    T* operator->() { return p_.get(); }
    const T* operator->() const { return p_.get(); }

  private:
    std::unique_ptr<T> p_;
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
    std::string op;
    NodeId comparator;
};

struct Module {
    NodeList body;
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
    NodeList type_params;
    NodeList body;
    Atom name = 0;
    OptNodeId doc_node;
};
struct ClassDef {
    OptNodeId decorators;
    NodeList bases;
    NodeList keywords;
    NodeList type_params;
    NodeList body;
    Atom name = 0;
    OptNodeId doc_node;
    OptNodeId metaclass;
};
struct OptValue { // Return, Yield
    OptNodeId value;
};
struct Delete {
    NodeList targets;
};
struct Assign {
    NodeList targets;
    NodeId value = 0;
};
struct AugAssign {
    NodeId target = 0;
    std::string op;
    NodeId value = 0;
};
struct AnnAssign {
    NodeId target = 0, annotation = 0;
    OptNodeId value;
    bool simple = false;
};
struct TypeAlias {
    NodeId name = 0;
    NodeList type_params;
    NodeId value = 0;
};
struct For { // For, AsyncFor
    NodeId target = 0, iter = 0;
    NodeList body, orelse;
};
struct Branch { // While, If
    NodeId test = 0;
    NodeList body, orelse;
};
struct With { // With, AsyncWith
    std::vector<WithItem> items;
    NodeList body;
};
struct Match {
    NodeId subject = 0;
    NodeList cases;
};
struct Raise {
    OptNodeId exc, cause;
};
struct Try { // Try, TryStar
    NodeList body, handlers, orelse, finalbody;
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
    NodeList body;
};
struct Const { // Const, MatchSingleton
    ConstValue value;
};
struct Patterns { // MatchSequence, MatchOr
    NodeList patterns;
};
struct MatchMapping {
    NodeList keys, patterns;
    OptNodeId rest;
};
struct MatchClass {
    NodeId cls = 0;
    NodeList patterns;
    std::vector<Atom> kwd_attrs;
    NodeList kwd_patterns;
};
struct MatchStar {
    OptNodeId name;
};
struct MatchAs {
    OptNodeId pattern, name;
};
struct BoolOp {
    std::string op;
    NodeList values;
};
struct NamedExpr {
    NodeId target = 0, value = 0;
};
struct BinOp {
    NodeId left = 0;
    std::string op;
    NodeId right = 0;
};
struct UnaryOp {
    std::string op;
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
    NodeList elts;
    ExprContext ctx = ExprContext::Load;
};
struct Comp { // ListComp, SetComp, GeneratorExp
    NodeId elt = 0;
    NodeList generators;
};
struct DictComp {
    NodeId key = 0, value = 0;
    NodeList generators;
};
struct Compare {
    NodeId left = 0;
    std::vector<CompareEntry> ops;
};
struct Call {
    NodeId func = 0;
    NodeList args, keywords;
};
struct FormattedValue {
    NodeId value = 0;
    std::int32_t conversion = -1;
    OptNodeId format_spec;
};
struct JoinedStr {
    NodeList values;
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
    NodeList ifs;
    bool is_async = false;
};
struct ExceptHandler {
    OptNodeId type, name;
    NodeList body;
};
struct Arguments {
    NodeList posonlyargs;
    std::vector<OptNodeId> posonly_annotations;
    NodeList args;
    NodeList defaults;
    NodeList kwonlyargs;
    std::vector<OptNodeId> kw_defaults;
    std::vector<OptNodeId> arg_annotations;
    OptNodeId vararg_annotation;
    OptNodeId kwarg_annotation;
    std::vector<OptNodeId> kwonly_annotations;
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
    NodeList nodes;
};
struct TypeVar { // TypeVar, ParamSpec, TypeVarTuple (only TypeVar has a bound)
    NodeId name = 0;
    OptNodeId bound;
};

} // namespace nodes

// Records over 40 bytes live in boxes, so that the inline payload (and with it every node
// record, of which a module holds tens of thousands) stays at 48 bytes.
using Payload = std::variant<
    nodes::Empty, Box<nodes::Module>, Box<nodes::FunctionDef>, Box<nodes::ClassDef>,
    nodes::OptValue, nodes::Delete, nodes::Assign, Box<nodes::AugAssign>, nodes::AnnAssign,
    nodes::TypeAlias, Box<nodes::For>, Box<nodes::Branch>, Box<nodes::With>, nodes::Match,
    nodes::Raise, Box<nodes::Try>, nodes::Assert, nodes::Import, nodes::ImportFrom, nodes::Names,
    nodes::Value, nodes::MatchCase, nodes::Const, nodes::Patterns, Box<nodes::MatchMapping>,
    Box<nodes::MatchClass>, nodes::MatchStar, nodes::MatchAs, Box<nodes::BoolOp>, nodes::NamedExpr,
    Box<nodes::BinOp>, nodes::UnaryOp, Box<nodes::Lambda>, nodes::IfExp, nodes::Dict, nodes::Elts,
    Box<nodes::Comp>, Box<nodes::DictComp>, nodes::Compare, Box<nodes::Call>, nodes::FormattedValue,
    nodes::JoinedStr, nodes::Starred, nodes::Attribute, nodes::Subscript, nodes::Name, nodes::Slice,
    nodes::Comprehension, nodes::ExceptHandler, Box<nodes::Arguments>, nodes::Keyword,
    nodes::Decorators, nodes::TypeVar>;

// One node record.  `kind` selects which payload record is held.
struct Node {
    NodeKind kind = NodeKind::Unknown;
    Payload payload;
    NodeId parent = 0;
    std::uint32_t lineno = 0;
    std::int32_t col_offset = -1;
    std::uint32_t end_lineno = 0;
    std::int32_t end_col_offset = -1;
    std::uint32_t block_end_line = 0;

    bool has_position() const { return col_offset >= 0; }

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
static_assert(sizeof(Payload) <= 48 && sizeof(Node) <= 80, "a payload record outgrew its box");

// The identifiers of one tree: their texts by atom, and an open-addressed index of the
// atoms by text (a power-of-two array of atom ids, at most half full), which costs a few
// bytes per identifier where a node-based map would copy each text into its own node.
struct AtomTable {
    static constexpr Atom kFreeSlot = 0xFFFFFFFFu;
    std::vector<std::string> texts;
    std::vector<Atom> slots;
};
// The text's atom, added when the table does not hold it yet.
Atom intern_atom(AtomTable& table, std::string_view text);
// The text's atom, when the table holds it.
OptAtom find_atom(const AtomTable& table, std::string_view text);
// A table of the texts in order; a text given twice is found as its last atom.
AtomTable atom_table_from_strings(std::vector<std::string> texts);

// The names bound in one scope, in the order of their first binding, each with its
// binding nodes in the order recorded.
// Held in a vector, not the default deque: a module has tens of thousands of scopes,
// most binding a handful of names, and an empty deque already costs over 500 bytes.
// Inserting a name may move the lists, so hold no reference to one across an insert.
using ScopeMap = tsl::ordered_map<Atom, NodeList, std::hash<Atom>, std::equal_to<Atom>,
                                  std::allocator<std::pair<Atom, NodeList>>,
                                  std::vector<std::pair<Atom, NodeList>>>;
using ScopeLocals = std::unordered_map<NodeId, ScopeMap>;

enum class TypeCommentKind : std::uint8_t { PlainComment = 0, SignatureComment = 1 };
struct TypeComment {
    NodeId node;
    TypeCommentKind kind;
    std::string text;
};

struct Tree {
    std::vector<Node> nodes;
    AtomTable atoms;
    std::vector<TypeComment> type_comments;
    ScopeLocals scope_locals;
    // Definitions: the 1-based line and byte column of their `def`, `async` or `class`.
    std::unordered_map<NodeId, std::pair<std::uint32_t, std::uint32_t>> position_overrides;
    std::unordered_set<NodeId> u_prefixed_consts;
    // Composite strategies whose leading `draw` parameter the builder removed; the
    // source still spells it.
    std::unordered_set<NodeId> draw_stripped_functions;

    const Node& node(NodeId id) const { return nodes.at(id); }
    Node& node(NodeId id) { return nodes.at(id); }
};

// A finished tree, shared read-only: the parse phase's tree of a file is the very tree
// the engine registers for its module, so that a run holds one tree per file.
using SharedTree = std::shared_ptr<const Tree>;

// An owned copy of an atom's text (a bounds failure for an atom outside the table).
std::string atom_text(const Tree& tree, Atom atom);
inline const std::string& atom_view(const Tree& tree, Atom atom) {
    return tree.atoms.texts.at(atom);
}
std::string_view tree_node_kind_name(const Tree& tree, NodeId id);

// The nearest statement (or except handler, or the module) at or above the node.
NodeId statement_of(const Tree& tree, NodeId id);
// The nearest scope at or above the node, comprehension scopes excluded.
NodeId scope_of(const Tree& tree, NodeId id);

// Appends the node's children, in the one child order every traversal uses.
void node_children(const Tree& tree, NodeId id, std::vector<NodeId>& out);

} // namespace vexorin
