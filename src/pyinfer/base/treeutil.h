// The node queries every inference, transform and checker routine shares: parent,
// scope, statement, names, qualified names, exclusive branches, binding nodes; and
// the node-kind predicates.
//
// Every climb goes through `node_parent`, which honours the engine's parent
// overrides (synthetic nodes hang under real ones that way), so a parent's id is not
// always below its child's.  These are not the tree's own `statement_of`/`scope_of`:
// here a `Module` is no statement and comprehensions are scopes.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/small_vec.h"
#include "pyast/tree.h"
#include "pyinfer/base/value.h"
#include "pyinfer/core/fxhash.h"

namespace vexorin {

class ModuleGraph;

namespace node_lookup {
struct ClimbStep;
}

// A set of node kinds (all 80 of them fit).
struct KindSet {
    std::uint64_t lo = 0;
    std::uint16_t hi = 0;
    constexpr bool has(NodeKind k) const {
        const auto i = static_cast<unsigned>(k);
        return i < 64 ? (lo >> i) & 1 : i < 80 && ((hi >> (i - 64)) & 1);
    }
    constexpr KindSet with(NodeKind k) const {
        KindSet s = *this;
        const auto i = static_cast<unsigned>(k);
        if (i < 64)
            s.lo |= std::uint64_t{1} << i;
        else
            s.hi = static_cast<std::uint16_t>(s.hi | (1u << (i - 64)));
        return s;
    }
};
constexpr KindSet kinds(std::initializer_list<NodeKind> ks) {
    KindSet s;
    for (NodeKind k : ks)
        s = s.with(k);
    return s;
}

// The kind groups of the predicates below, one per predicate.
enum class KindGroup : std::uint8_t {
    Module,
    ClassDef,
    FunctionDef, // FunctionDef, AsyncFunctionDef
    AsyncFunctionDef,
    Return,
    Delete,
    AnnAssign,
    TypeAlias,
    For,
    NamedExpr,
    IfExp,
    Call,
    Attribute,
    Subscript,
    Name,
    AssignNameOrDelName,
    Dict,
    Set,
    List,
    Tuple,
    Slice,
    ListComp,
    SetComp,
    DictComp,
    ComprehensionExpr,
    Arguments,
    EmptyNode,
    StrConst, // a Const kind; the value is tested too
    LiteralDisplay,
    LiteralValueNode,
    AnnotationOwner,
    DefOrLambda,
    FunctionLike,
    LambdaOrUnknown,
    HasName,
    Frame,
    Scope,
    Statement,
    BindsByLoopOrWalrus,
};
inline constexpr std::size_t kKindGroupCount = 39;

namespace kind_groups {

using K = NodeKind;

constexpr KindSet statement_kinds() {
    KindSet s;
    for (unsigned k = 1; k <= 28; ++k)
        s = s.with(static_cast<NodeKind>(k));
    return s.with(K::ExceptHandler);
}

inline constexpr KindSet kFrame =
    kinds({K::Module, K::FunctionDef, K::AsyncFunctionDef, K::ClassDef, K::Lambda});
inline constexpr KindSet kComprehensions =
    kinds({K::ListComp, K::SetComp, K::DictComp, K::GeneratorExp});

// The kinds of each group, in KindGroup order.
inline constexpr std::array<KindSet, kKindGroupCount> kGroups = {
    kinds({K::Module}),
    kinds({K::ClassDef}),
    kinds({K::FunctionDef, K::AsyncFunctionDef}),
    kinds({K::AsyncFunctionDef}),
    kinds({K::Return}),
    kinds({K::Delete}),
    kinds({K::AnnAssign}),
    kinds({K::TypeAlias}),
    kinds({K::For}),
    kinds({K::NamedExpr}),
    kinds({K::IfExp}),
    kinds({K::Call}),
    kinds({K::Attribute}),
    kinds({K::Subscript}),
    kinds({K::Name}),
    kinds({K::AssignName, K::DelName}),
    kinds({K::Dict}),
    kinds({K::Set}),
    kinds({K::List}),
    kinds({K::Tuple}),
    kinds({K::Slice}),
    kinds({K::ListComp}),
    kinds({K::SetComp}),
    kinds({K::DictComp}),
    kComprehensions,
    kinds({K::Arguments}),
    kinds({K::EmptyNode}),
    kinds({K::Const}),
    kinds({K::Dict, K::Set, K::Const, K::List}),
    kinds({K::Dict, K::Set, K::Const, K::List, K::Tuple}),
    kinds({K::FunctionDef, K::AsyncFunctionDef, K::AnnAssign, K::Arguments}),
    kinds({K::FunctionDef, K::AsyncFunctionDef, K::ClassDef, K::Lambda}),
    kinds({K::FunctionDef, K::AsyncFunctionDef, K::Lambda}),
    kinds({K::Lambda, K::Unknown}),
    kinds({K::Module, K::FunctionDef, K::AsyncFunctionDef, K::ClassDef, K::Lambda, K::Name,
           K::AssignName, K::DelName}),
    kFrame,
    KindSet{kFrame.lo | kComprehensions.lo,
            static_cast<std::uint16_t>(kFrame.hi | kComprehensions.hi)},
    statement_kinds(),
    kinds({K::For, K::AsyncFor, K::NamedExpr, K::Comprehension}),
};

} // namespace kind_groups

// Whether the kind belongs to the group (for StrConst: whether it is `Const`).
inline bool kind_in_group(KindGroup group, NodeKind kind) {
    return kind_groups::kGroups[static_cast<std::size_t>(group)].has(kind);
}

// The lookups of a node's record, kind, group, position, line and parent below are
// out of line, as their bodies need the engine record; the hot loops call the same
// lookups inline, from state/node_lookup.h.

// The node's kind; a GNode outside the engine ends the program.
NodeKind node_kind(const ModuleGraph& graph, GNode g);
bool node_in_group(const ModuleGraph& graph, GNode g, KindGroup group);

inline bool is_module(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::Module);
}
inline bool is_classdef(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::ClassDef);
}
inline bool node_is_classdef(const ModuleGraph& g, GNode n) {
    return is_classdef(g, n);
}
inline bool is_functiondef(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::FunctionDef);
}
inline bool node_is_functiondef(const ModuleGraph& g, GNode n) {
    return is_functiondef(g, n);
}
inline bool is_asyncfunctiondef(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::AsyncFunctionDef);
}
inline bool is_return(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::Return);
}
inline bool is_delete(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::Delete);
}
inline bool is_annassign(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::AnnAssign);
}
inline bool is_typealias(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::TypeAlias);
}
inline bool is_for(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::For);
}
inline bool is_namedexpr(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::NamedExpr);
}
inline bool is_ifexp(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::IfExp);
}
inline bool is_call(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::Call);
}
inline bool is_attribute(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::Attribute);
}
inline bool is_subscript(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::Subscript);
}
inline bool is_name(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::Name);
}
inline bool is_assignname_or_delname(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::AssignNameOrDelName);
}
inline bool is_dict(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::Dict);
}
inline bool is_set(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::Set);
}
inline bool is_list(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::List);
}
inline bool is_tuple(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::Tuple);
}
inline bool is_slice(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::Slice);
}
inline bool is_listcomp(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::ListComp);
}
inline bool is_setcomp(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::SetComp);
}
inline bool is_dictcomp(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::DictComp);
}
inline bool is_comprehension_expr(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::ComprehensionExpr);
}
inline bool node_is_comprehension(const ModuleGraph& g, GNode n) {
    return is_comprehension_expr(g, n);
}
inline bool is_arguments(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::Arguments);
}
inline bool is_empty_node(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::EmptyNode);
}
inline bool is_str_const(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::StrConst);
}
inline bool is_literal_display(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::LiteralDisplay);
}
inline bool is_literal_value_node(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::LiteralValueNode);
}
inline bool is_annotation_owner(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::AnnotationOwner);
}
inline bool is_def_or_lambda(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::DefOrLambda);
}
inline bool is_function_like(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::FunctionLike);
}
inline bool is_lambda_or_unknown(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::LambdaOrUnknown);
}
inline bool node_has_name(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::HasName);
}
inline bool node_is_frame(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::Frame);
}
inline bool node_is_scope(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::Scope);
}
inline bool node_is_statement(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::Statement);
}
inline bool binds_by_loop_or_walrus(const ModuleGraph& g, GNode n) {
    return node_in_group(g, n, KindGroup::BindsByLoopOrWalrus);
}

// The node record, read in place (registered arenas never change).  A GNode
// outside the engine ends the program.
const Node& graph_node(const ModuleGraph& graph, GNode g);
// The node's position, under the same terms.
NodePosition graph_position(const ModuleGraph& graph, GNode g);

std::uint32_t node_lineno(const ModuleGraph& graph, GNode g);
// A parent override wins; a module root has a parent only through one.
std::optional<GNode> node_parent(const ModuleGraph& graph, GNode g);

// One climb up the parents.  Parent overrides can join nodes into a cycle; a climb
// that would come back to a node it met ends there, as at a root, so every climb
// ends and each answers as if the cycle's last link were absent.
class ParentClimb {
  public:
    ParentClimb(const ModuleGraph& graph, GNode start) : graph_(&graph), last_(start) {
        near_[near_count_++] = key(start);
    }
    // The parent of `at` (the node the climb reached last), or none at a root or
    // where the parent was met already.
    std::optional<GNode> parent(GNode at);

  private:
    // The step of `parent`, taken inline by the hot climbs.
    friend struct node_lookup::ClimbStep;
    static constexpr std::size_t kNear = 32;
    static std::uint64_t key(GNode g) { return std::uint64_t{g.m} << 32 | g.n; }
    // The step of `parent` off its fast path: one that may meet a node again, or
    // that goes past the near nodes.
    std::optional<GNode> parent_beyond(GNode at, GNode p);
    bool met(GNode g) const;
    const ModuleGraph* graph_;
    // The first nodes met (as keys), in place and left unset above the count: most
    // climbs end within these, and a climb is made for nearly every lookup, so it
    // allocates (and clears) nothing until it goes far.
    std::uint64_t near_[kNear];
    std::size_t near_count_ = 0;
    std::optional<std::unordered_set<GNode, FxHash>> far_;
    // The node met last, and whether each step so far went to a lower id of the
    // start's module from the node met last: such a climb cannot meet a node twice.
    GNode last_;
    bool descending_ = true;
};

// The node itself when it is a frame, else the nearest frame above it, else the
// last node the climb reached.
GNode node_frame(const ModuleGraph& graph, GNode g);
// The innermost class at or above the node, met frame by frame: the node itself when
// it is a class, else the class whose body holds it at any depth of functions and
// lambdas.  None when the climb reaches the top, or a parent seen before, first.
std::optional<GNode> enclosing_class(const ModuleGraph& graph, GNode g);
GNode node_scope(const ModuleGraph& graph, GNode g);
std::optional<GNode> enclosing_statement(const ModuleGraph& graph, GNode g);
// Whether `outer` is a proper ancestor of `inner`.
bool node_within(const ModuleGraph& graph, GNode outer, GNode inner);
GNode binding_statement(const ModuleGraph& graph, GNode g);
GNode resolve_bound_node(const ModuleGraph& graph, GNode g);
// "test", "body", "orelse", "handlers" or "finalbody" of an If, IfExp, Try or
// TryStar parent; none otherwise.
std::optional<std::string_view> child_field_name(const ModuleGraph& graph, GNode parent,
                                                 NodeId child);
bool in_exclusive_branches(const ModuleGraph& graph, GNode a, GNode b);
std::vector<NodeId> module_nodes_preorder(const ModuleGraph& graph, ModId m);
std::optional<std::string> node_name_string(const ModuleGraph& graph, GNode g);
// The same name read in place: it views the tree, so read it at once.
std::optional<std::string_view> node_name_view(const ModuleGraph& graph, GNode g);
std::string node_qualified_name(const ModuleGraph& graph, GNode g);
// Whether node_qualified_name(g) == want, read in place without building the text.
bool node_qualified_name_is(const ModuleGraph& graph, GNode g, std::string_view want);
// The index of the first of `names` that node_qualified_name(g) equals; none when it
// is none of them.  Read in place, as `node_qualified_name_is` reads.
std::optional<std::size_t> node_qualified_name_among(const ModuleGraph& graph, GNode g,
                                                     std::span<const std::string_view> names);
// Whether node_qualified_name(g) is one of `names`, read in place.
bool node_qualified_name_in(const ModuleGraph& graph, GNode g,
                            std::initializer_list<std::string_view> names);
// The text of node_qualified_name(g) as the pieces it is joined from, read in place:
// the name a snapshot module stored, else the names of the node's frames.  It views
// the trees, so read it at once, before anything can build or drop a module.
class QualifiedNameText {
  public:
    QualifiedNameText(const ModuleGraph& graph, GNode g);
    // One fixed piece: a literal, or a name read from a tree.
    explicit QualifiedNameText(std::string_view whole);
    // As std::string_view::compare on the joined text: byte by byte, then by length.
    int compare(std::string_view want) const;
    bool operator==(std::string_view want) const { return compare(want) == 0; }
    // Whether the two join to the same text, however their pieces split it.
    bool same_text(const QualifiedNameText& other) const;
    std::string str() const;

  private:
    // The joined text's chunk `k`: the pieces at even k, the dots between them at odd k.
    std::string_view chunk(std::size_t k) const;
    std::size_t chunk_count() const { return pieces_.empty() ? 0 : 2 * pieces_.size() - 1; }
    // The frame names are joined by dots; a stored or fixed text is one piece.
    SmallVec<std::string_view, 8> pieces_;
};

// A qualified name as it is at hand: a fixed text (a literal, which outlives every
// engine), a module's name, or a node's qualified name.  It holds nodes, not views
// of their trees, so it may be kept across an inference; it is compared in place
// and its text is built only when asked for.
class QualifiedNameRef {
  public:
    static QualifiedNameRef fixed(std::string_view literal) { return {Form::Fixed, literal, {}}; }
    static QualifiedNameRef of_node(GNode g) { return {Form::Node, {}, g}; }
    static QualifiedNameRef module_name(GNode module) { return {Form::ModuleName, {}, module}; }
    bool is(const ModuleGraph& graph, std::string_view want) const;
    // The index of the first of `names` it equals; none when it is none of them.
    std::optional<std::size_t> among(const ModuleGraph& graph,
                                     std::span<const std::string_view> names) const;
    // Whether the two are the same text: at once when both name the same node.
    bool same_as(const ModuleGraph& graph, const QualifiedNameRef& other) const;
    QualifiedNameText read(const ModuleGraph& graph) const;
    std::string text(const ModuleGraph& graph) const { return read(graph).str(); }

  private:
    enum class Form : std::uint8_t { Fixed, Node, ModuleName };
    QualifiedNameRef(Form form, std::string_view fixed, GNode node)
        : form_(form), fixed_(fixed), node_(node) {}
    Form form_;
    std::string_view fixed_;
    GNode node_;
};

// The short class name of a kind in traces and value dumps ("Node" for most kinds;
// the tree dump's full names are pyast's node_kind_name).
std::string_view node_kind_short_name(NodeKind kind);
// One value per character of a UTF-8 str, per byte of a bytes constant; none for
// every other constant.
std::optional<ValueList> const_element_values(const ConstValue& c);

} // namespace vexorin
