#include "pyinfer/base/treeutil.h"

#include <algorithm>
#include <array>

#include "platform/fatal.h"
#include "platform/small_vec.h"
#include "pyast/children.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/state/node_lookup.h"
#include "pyinfer/core/small_set.h"

namespace vexorin {

void unknown_gnode_fault(const ModuleGraph& graph, GNode g) {
    if (g.m >= graph.module_arrays.size())
        internal_error("no module of " + gnode_trace_text(g));
    internal_error("no node " + gnode_trace_text(g));
}

std::optional<GNode> find_parent_override(const NodeOverlayMap<GNode>& overrides, GNode g) {
    if (auto it = overrides.find(g); it != overrides.end())
        return it->second;
    return std::nullopt;
}

namespace {

using K = NodeKind;

bool contains(std::span<const NodeId> list, NodeId n) {
    return std::find(list.begin(), list.end(), n) != list.end();
}

// Walks from `g` through the climb's parents, calling `step(node, record)` for g
// and each ancestor until it answers true.  No step may add a parent override.
template <class F> std::optional<GNode> climb(const ModuleGraph& graph, GNode g, F&& step) {
    node_lookup::LocalClimb up(graph, g);
    GNode at = g;
    do {
        if (step(at, up.node(at)))
            return at;
    } while (up.step_up(at));
    return std::nullopt;
}

// Climbs `levels` steps, stopping early where a node has no parent.
GNode climb_levels(node_lookup::LocalClimb& up, GNode g, int levels) {
    for (int i = 0; i < levels && up.step_up(g); ++i) {
    }
    return g;
}

// The one-character str constant of each code point of the UTF-8 text.
ValueList utf8_characters(std::string_view text) {
    ValueList out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = i + 1;
        while (j < text.size() && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80)
            ++j;
        out.push_back(Value::constant(make_rc<ConstValue>(ConstValue::str(text.substr(i, j - i)))));
        i = j;
    }
    return out;
}

} // namespace

const Node& graph_node(const ModuleGraph& graph, GNode g) {
    return node_lookup::graph_node(graph, g);
}

NodePosition graph_position(const ModuleGraph& graph, GNode g) {
    return node_lookup::graph_position(graph, g);
}

NodeKind node_kind(const ModuleGraph& graph, GNode g) {
    return node_lookup::node_kind(graph, g);
}

bool node_in_group(const ModuleGraph& graph, GNode g, KindGroup group) {
    return node_lookup::node_in_group(graph, g, group);
}

std::uint32_t node_lineno(const ModuleGraph& graph, GNode g) {
    return node_lookup::node_lineno(graph, g);
}

std::optional<GNode> node_parent(const ModuleGraph& graph, GNode g) {
    return node_lookup::node_parent(graph, g);
}

std::optional<GNode> ParentClimb::parent(GNode at) {
    return node_lookup::climb_parent(*this, at);
}

GNode node_scope(const ModuleGraph& graph, GNode g) {
    node_lookup::LocalClimb up(graph, g);
    GNode c = g;
    for (;;) {
        const NodeKind kind = up.node(c).kind;
        if (kind == K::NamedExpr) {
            // No scope kind: go on from the parent, or past the owner of a walrus
            // in a comprehension, a parameter default or a keyword argument.
            GNode p = c;
            if (!up.step_up(p))
                return c;
            const NodeKind pk = up.node(p).kind;
            const bool past_owner =
                pk == K::Comprehension || pk == K::Arguments || pk == K::Keyword;
            c = past_owner ? climb_levels(up, p, 2) : p;
            continue;
        }
        if (kind == K::Decorators) {
            GNode above = climb_levels(up, c, 2);
            if (above == c)
                return c;
            c = above;
            continue;
        }
        if (kind_in_group(KindGroup::Scope, kind) || !up.step_up(c))
            return c;
    }
}

std::optional<GNode> enclosing_statement(const ModuleGraph& graph, GNode g) {
    return climb(graph, g, [](GNode, const Node& node) {
        return kind_in_group(KindGroup::Statement, node.kind);
    });
}

bool node_within(const ModuleGraph& graph, GNode outer, GNode inner) {
    return climb(graph, inner, [&](GNode c, const Node&) { return c != inner && c == outer; })
        .has_value();
}

std::optional<GNode> enclosing_class(const ModuleGraph& graph, GNode g) {
    node_lookup::LocalClimb climb(graph, g);
    GNode at = g;
    while (climb.node(at).kind != K::ClassDef) {
        // On to the next frame above.
        do {
            if (!climb.step_up(at))
                return std::nullopt;
        } while (!kind_in_group(KindGroup::Frame, climb.node(at).kind));
    }
    return at;
}

GNode node_frame(const ModuleGraph& graph, GNode g) {
    GNode last = g;
    auto frame = climb(graph, g, [&](GNode c, const Node& node) {
        last = c;
        return kind_in_group(KindGroup::Frame, node.kind);
    });
    return frame.value_or(last);
}

bool ParentClimb::met(GNode g) const {
    const std::uint64_t k = key(g);
    if (std::find(near_, near_ + near_count_, k) != near_ + near_count_)
        return true;
    return far_ && far_->contains(g);
}

std::optional<GNode> ParentClimb::parent_beyond(GNode at, GNode p) {
    const bool descends = at == last_ && p.m == at.m && p.n < at.n;
    descending_ = descending_ && descends;
    if (!descending_ && met(p))
        return std::nullopt;
    if (near_count_ < kNear)
        near_[near_count_++] = key(p);
    else
        (far_ ? *far_ : far_.emplace()).insert(p);
    last_ = p;
    return p;
}

GNode resolve_bound_node(const ModuleGraph& graph, GNode g) {
    if (!graph.overlays.bound_value_marks.read()->contains(g))
        return g;
    auto values = graph.overlays.bound_values.read();
    auto it = values->find(g);
    if (it == values->end())
        return g;
    const Value* v = std::get_if<Value>(&it->second);
    if (v && (v->kind() == ValueKind::Instance || v->kind() == ValueKind::ExceptionInstance))
        return v->node();
    return g;
}

GNode binding_statement(const ModuleGraph& graph, GNode g) {
    GNode at = resolve_bound_node(graph, g);
    ParentClimb up(graph, at);
    for (;;) {
        const Node& node = node_lookup::graph_node(graph, at);
        bool target = false;
        switch (node.kind) {
        case K::Starred:
        case K::AssignName:
        case K::DelName:
        case K::AssignAttr:
        case K::DelAttr:
            target = true;
            break;
        case K::List:
        case K::Tuple:
            target = node.as<nodes::Elts>().ctx == ExprContext::Store;
            break;
        default:
            break;
        }
        if (!target)
            return at;
        auto p = node_lookup::climb_parent(up, at);
        if (!p)
            return at;
        at = resolve_bound_node(graph, *p);
    }
}

std::optional<std::string_view> child_field_name(const ModuleGraph& graph, GNode parent,
                                                 NodeId child) {
    const Node& node = node_lookup::graph_node(graph, parent);
    switch (node.kind) {
    case K::If: {
        const auto& b = node.as<nodes::Branch>();
        if (b.test == child)
            return "test";
        if (contains(b.body, child))
            return "body";
        if (contains(b.orelse, child))
            return "orelse";
        return std::nullopt;
    }
    case K::IfExp: {
        const auto& e = node.as<nodes::IfExp>();
        if (e.test == child)
            return "test";
        if (e.body == child)
            return "body";
        if (e.orelse == child)
            return "orelse";
        return std::nullopt;
    }
    case K::Try:
    case K::TryStar: {
        const auto& t = node.as<nodes::Try>();
        if (contains(t.body, child))
            return "body";
        if (contains(t.handlers, child))
            return "handlers";
        if (contains(t.orelse, child))
            return "orelse";
        if (contains(t.finalbody, child))
            return "finalbody";
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

namespace {

// Whether the two sides of `x`, their nearest common ancestor (through its child
// `via_a` on one side and `via_b` on the other), are branches that never both run.
bool exclusive_below(const ModuleGraph& graph, GNode x, GNode via_a, GNode via_b) {
    const NodeKind kind = node_lookup::node_kind(graph, x);
    if (kind != K::If && kind != K::Try)
        return false;
    auto fa = via_a.m == x.m ? child_field_name(graph, x, via_a.n) : std::nullopt;
    auto fb = via_b.m == x.m ? child_field_name(graph, x, via_b.n) : std::nullopt;
    if (kind == K::If)
        return !(fa == "test" || fb == "test" || fa == fb);
    if (!fa && !fb)
        return false;
    if (fa == "handlers" && fb == "handlers")
        return via_a != via_b;
    if (fa == fb)
        return false;
    return (fa == "handlers" && (fb == "body" || fb == "orelse")) ||
           (fb == "handlers" && (fa == "body" || fa == "orelse"));
}

// The answer for two nodes of one module no override touches, read off the tree's
// own parents while their ids go down; none where one does not, which leaves the
// answer to the general climbs.  a's ancestors then come in falling ids, so each of
// b's is looked for by one pointer moving down them.
std::optional<bool> exclusive_in_plain_module(const ModuleGraph& graph, GNode a, GNode b) {
    if (a.m != b.m)
        return std::nullopt;
    const std::span<const Node> nodes = node_lookup::override_free_nodes(graph, a.m);
    if (a.n >= nodes.size() || b.n >= nodes.size())
        return std::nullopt;
    SmallVec<NodeId, 32> above_a; // nearest first, down to the root
    for (NodeId n = a.n; n != 0;) {
        const NodeId p = nodes[n].parent;
        if (p >= n)
            return std::nullopt;
        above_a.push_back(p);
        n = p;
    }
    std::size_t i = 0;
    for (NodeId child = b.n; child != 0;) {
        const NodeId x = nodes[child].parent;
        if (x >= child)
            return std::nullopt;
        while (i < above_a.size() && above_a[i] > x)
            ++i;
        if (i == above_a.size())
            return false; // a is the root: it has no ancestor to share
        if (above_a[i] == x) {
            const NodeId via_a = i == 0 ? a.n : above_a[i - 1];
            return exclusive_below(graph, {a.m, x}, {a.m, via_a}, {a.m, child});
        }
        child = x;
    }
    return false;
}

} // namespace

bool in_exclusive_branches(const ModuleGraph& graph, GNode a, GNode b) {
    if (const std::optional<bool> plain = exclusive_in_plain_module(graph, a, b))
        return *plain;
    // a's ancestors, each with its child on a's side (by the same number).
    SmallIndexSet<GNode, 16> above_a;
    SmallVec<GNode, 16> child_on_a;
    GNode child = a;
    climb(graph, a, [&](GNode c, const Node&) {
        if (c != a && above_a.insert(c).second)
            child_on_a.push_back(child);
        child = c;
        return false;
    });
    std::optional<bool> answer;
    child = b;
    climb(graph, b, [&](GNode x, const Node&) {
        if (x == b)
            return false;
        const std::optional<std::size_t> at = above_a.find(x);
        if (!at) {
            child = x;
            return false;
        }
        // The nearest common ancestor decides; the search ends here.
        answer = exclusive_below(graph, x, child_on_a[*at], child);
        return true;
    });
    return answer.value_or(false);
}

std::vector<NodeId> module_nodes_preorder(const ModuleGraph& graph, ModId m) {
    const Tree& tree = registered_tree(graph, m);
    std::vector<NodeId> out;
    if (tree.nodes.empty())
        return out;
    out.reserve(tree.nodes.size());
    std::vector<NodeId> stack{0};
    while (!stack.empty()) {
        NodeId n = stack.back();
        stack.pop_back();
        out.push_back(n);
        const std::size_t first = stack.size();
        for_each_child(tree, n, [&](NodeId child) { stack.push_back(child); });
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
    }
    return out;
}

namespace {

// The node's name read in place; none for a kind without one.
std::optional<std::string_view> node_name_view(const Tree& tree, const Node& node) {
    switch (node.kind) {
    case K::Module:
        return node.as<nodes::Module>().name;
    case K::FunctionDef:
    case K::AsyncFunctionDef:
        return atom_view(tree, node.as<nodes::FunctionDef>().name);
    case K::ClassDef:
        return atom_view(tree, node.as<nodes::ClassDef>().name);
    case K::Lambda:
        return "<lambda>";
    case K::Attribute:
    case K::AssignAttr:
        return atom_view(tree, node.as<nodes::Attribute>().attrname);
    case K::Name:
    case K::AssignName:
    case K::DelName:
        return atom_view(tree, node.as<nodes::Name>().name);
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<std::string> node_name_string(const ModuleGraph& graph, GNode g) {
    if (std::optional<std::string_view> name = node_name_view(graph, g))
        return std::string(*name);
    return std::nullopt;
}

std::optional<std::string_view> node_name_view(const ModuleGraph& graph, GNode g) {
    return node_name_view(registered_tree(graph, g.m), node_lookup::graph_node(graph, g));
}

namespace {

// The frames above a node, nearest first, in place for the usual depths: a
// qualified name is asked for on most class and function lookups.
class FrameChain {
  public:
    FrameChain(const ModuleGraph& graph, GNode g) {
        climb(graph, g, [&](GNode c, const Node& node) {
            if (kind_in_group(KindGroup::Frame, node.kind))
                push(c);
            return false;
        });
    }
    std::size_t size() const { return count_ + spill_.size(); }
    // The frames outermost first: index 0 is the last one met.
    GNode outer(std::size_t i) const {
        const std::size_t k = size() - 1 - i;
        return k < kInline ? inline_[k] : spill_[k - kInline];
    }

  private:
    static constexpr std::size_t kInline = 16;
    void push(GNode g) {
        if (count_ < kInline)
            inline_[count_++] = g;
        else
            spill_.push_back(g);
    }
    std::array<GNode, kInline> inline_;
    std::size_t count_ = 0;
    std::vector<GNode> spill_;
};

// The names of a frame chain, outermost first, viewed in place (no module is built
// or dropped while they are read).
template <class F>
void for_each_frame_name(const ModuleGraph& graph, const FrameChain& frames, F&& each) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const GNode frame = frames.outer(i);
        const Node& node = node_lookup::graph_node(graph, frame);
        each(i, node_name_view(registered_tree(graph, frame.m), node).value_or(""));
    }
}

// The qualified name a snapshot module stored for the node, if any.  Read in place:
// the module table keeps every module, and its facts, for the engine's life.
const std::string* snapshot_qualified_name(const ModuleGraph& graph, GNode g) {
    const GraphModule* mod = nullptr;
    {
        auto mods = graph.modules.read();
        if (g.m >= mods->size())
            unknown_gnode_fault(graph, g);
        mod = (*mods)[g.m].get();
    }
    const GraphModule::SnapshotFacts* facts = mod->snapshot();
    if (!facts)
        return nullptr;
    auto it = facts->qn.find(g.n);
    return it == facts->qn.end() ? nullptr : &it->second;
}

// The name of the node's innermost frame, the last part of its frames' dotted name,
// which is at hand without the climb to the top; nullopt when no frame is above it
// (the chain is empty).
std::optional<std::string_view> innermost_frame_name(const ModuleGraph& graph, GNode g) {
    const GNode inner = node_frame(graph, g);
    const Node& node = node_lookup::graph_node(graph, inner);
    if (!kind_in_group(KindGroup::Frame, node.kind))
        return std::nullopt;
    return node_name_view(registered_tree(graph, inner.m), node).value_or("");
}

// False when a dotted name whose last part is `last` cannot be `want`.
bool may_end_with_part(std::string_view want, std::string_view last) {
    if (!want.ends_with(last))
        return false;
    return want.size() == last.size() || want[want.size() - last.size() - 1] == '.';
}

} // namespace

std::string node_qualified_name(const ModuleGraph& graph, GNode g) {
    return QualifiedNameText(graph, g).str();
}

QualifiedNameText::QualifiedNameText(const ModuleGraph& graph, GNode g) {
    if (const std::string* stored = snapshot_qualified_name(graph, g)) {
        pieces_.push_back(*stored);
        return;
    }
    const FrameChain frames(graph, g);
    for_each_frame_name(graph, frames,
                        [&](std::size_t, std::string_view name) { pieces_.push_back(name); });
}

QualifiedNameText::QualifiedNameText(std::string_view whole) {
    pieces_.push_back(whole);
}

int QualifiedNameText::compare(std::string_view want) const {
    std::string_view rest = want; // what the pieces so far have matched up to
    // The piece against as much of the rest: nonzero as soon as they differ.
    const auto against = [&](std::string_view piece) {
        const std::size_t n = std::min(piece.size(), rest.size());
        if (const int c = piece.substr(0, n).compare(rest.substr(0, n)))
            return c;
        if (n < piece.size())
            return 1; // the rest is a proper prefix of the text
        rest.remove_prefix(n);
        return 0;
    };
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        if (i)
            if (const int c = against("."))
                return c;
        if (const int c = against(pieces_[i]))
            return c;
    }
    return rest.empty() ? 0 : -1;
}

std::string_view QualifiedNameText::chunk(std::size_t k) const {
    return k % 2 ? std::string_view(".") : pieces_[k / 2];
}

bool QualifiedNameText::same_text(const QualifiedNameText& other) const {
    std::size_t i = 0, j = 0; // the next chunk of each
    std::string_view a, b;    // what is left of each one's current chunk
    while (true) {
        while (a.empty() && i < chunk_count())
            a = chunk(i++);
        while (b.empty() && j < other.chunk_count())
            b = other.chunk(j++);
        if (a.empty() || b.empty())
            return a.empty() && b.empty();
        const std::size_t n = std::min(a.size(), b.size());
        if (a.substr(0, n) != b.substr(0, n))
            return false;
        a.remove_prefix(n);
        b.remove_prefix(n);
    }
}

std::string QualifiedNameText::str() const {
    std::size_t length = 0;
    for (std::size_t i = 0; i < pieces_.size(); ++i)
        length += (i ? 1 : 0) + pieces_[i].size();
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        if (i)
            out += '.';
        out += pieces_[i];
    }
    return out;
}

bool QualifiedNameRef::is(const ModuleGraph& graph, std::string_view want) const {
    return among(graph, std::span<const std::string_view>(&want, 1)).has_value();
}

std::optional<std::size_t> QualifiedNameRef::among(const ModuleGraph& graph,
                                                   std::span<const std::string_view> names) const {
    if (form_ == Form::Node)
        return node_qualified_name_among(graph, node_, names);
    const QualifiedNameText whole = read(graph);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (whole == names[i])
            return i;
    return std::nullopt;
}

bool QualifiedNameRef::same_as(const ModuleGraph& graph, const QualifiedNameRef& other) const {
    if (form_ != Form::Fixed && form_ == other.form_ && node_ == other.node_)
        return true;
    return read(graph).same_text(other.read(graph));
}

QualifiedNameText QualifiedNameRef::read(const ModuleGraph& graph) const {
    switch (form_) {
    case Form::Node:
        return QualifiedNameText(graph, node_);
    case Form::ModuleName:
        return QualifiedNameText(node_lookup::graph_node(graph, node_).as<nodes::Module>().name);
    case Form::Fixed:
        break;
    }
    return QualifiedNameText(fixed_);
}

bool node_qualified_name_is(const ModuleGraph& graph, GNode g, std::string_view want) {
    return node_qualified_name_among(graph, g, std::span<const std::string_view>(&want, 1))
        .has_value();
}

std::optional<std::size_t> node_qualified_name_among(const ModuleGraph& graph, GNode g,
                                                     std::span<const std::string_view> names) {
    if (const std::string* stored = snapshot_qualified_name(graph, g)) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (*stored == names[i])
                return i;
        return std::nullopt;
    }
    const std::optional<std::string_view> last = innermost_frame_name(graph, g);
    std::optional<QualifiedNameText> text; // read for the first name that may fit
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (last && !may_end_with_part(names[i], *last))
            continue;
        if (!text)
            text.emplace(graph, g);
        if (*text == names[i])
            return i;
    }
    return std::nullopt;
}

bool node_qualified_name_in(const ModuleGraph& graph, GNode g,
                            std::initializer_list<std::string_view> names) {
    return node_qualified_name_among(graph, g, std::span(names.begin(), names.size())).has_value();
}

std::string_view node_kind_short_name(NodeKind kind) {
    static constexpr KindSet kOwnName =
        kinds({K::Module,     K::FunctionDef,    K::AsyncFunctionDef,
               K::ClassDef,   K::AugAssign,      K::Import,
               K::ImportFrom, K::Global,         K::BoolOp,
               K::NamedExpr,  K::BinOp,          K::UnaryOp,
               K::Lambda,     K::IfExp,          K::Dict,
               K::Set,        K::ListComp,       K::SetComp,
               K::DictComp,   K::GeneratorExp,   K::Compare,
               K::Call,       K::FormattedValue, K::JoinedStr,
               K::Const,      K::Starred,        K::Attribute,
               K::Subscript,  K::Name,           K::AssignName,
               K::DelName,    K::List,           K::Tuple,
               K::Slice,      K::Arguments,      K::AssignAttr,
               K::EmptyNode,  K::Unknown});
    return kOwnName.has(kind) ? node_kind_name(kind) : std::string_view("Node");
}

std::optional<ValueList> const_element_values(const ConstValue& c) {
    switch (c.tag()) {
    case ConstTag::Str:
        return utf8_characters(std::get<ConstValue::Str>(c.data).utf8);
    case ConstTag::Bytes: {
        ValueList out;
        for (unsigned char b : std::get<ConstValue::Bytes>(c.data).bytes)
            out.push_back(Value::constant(make_rc<ConstValue>(ConstValue::integer(b))));
        return out;
    }
    default:
        return std::nullopt;
    }
}

} // namespace vexorin
