/*
 * Reports calls that open or acquire a resource outside a with statement, recognised by looking up
 * the qualified name of the inferred callee in fixed tables; a callee that infers to no single
 * value is passed over. An assignment parks its call in one of three maps in RefactoringState,
 * chosen by the kind of the enclosing frame. The call check reads the same map and leaves parked
 * calls alone, so the assignment step has to run before the check of the call it assigns. A parked
 * call is reported when its key is assigned another resource or when the map is flushed, unless
 * its name is released first.
 */
#include "pycheckers/refactoring/with.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/small_vec.h"
#include "pycheckers/common/builtin_names.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/common/tree_terms.h"
#include "pycheckers/common/value_names.h"
#include "pycheckers/messages/msgstore.h"
#include "pycheckers/refactoring/checker.h"
#include "pyinfer/base/state/node_lookup.h"
#include "pyinfer/base/treeutil.h"

namespace vexorin {
namespace {

using tree_terms::is_function_kind;

using PendingMap = tsl::ordered_map<std::string, GNode>;

// Names are compared in their qualified form, so a method reachable under two module paths, such
// as Path.open, needs an entry for each. The array size is spelled out: raise it with each
// addition, since surplus entries do not compile and missing ones become empty names.
constexpr std::array<std::string_view, 17> kResourceCalls = {
    "_io.open",
    "codecs.open",
    "pathlib.Path.open",
    "pathlib._local.Path.open",
    "zipfile.ZipFile",
    "zipfile.PyZipFile",
    "zipfile.ZipFile.open",
    "zipfile.PyZipFile.open",
    "tarfile.TarFile.open",
    "tempfile.TemporaryFile",
    "tempfile.NamedTemporaryFile",
    "tempfile.TemporaryDirectory",
    "tempfile.SpooledTemporaryFile",
    "urllib.request.urlopen",
    "subprocess.Popen",
    "multiprocessing.context.BaseContext.Pool",
    "tarfile.TarFile",
};

// These calls skip the test for with items, so one written inside a with header is still reported.
// The assignment step does not look here either: assigning the result of an acquire call does not
// park it.
constexpr std::array<std::string_view, 5> kAcquireCalls = {
    "threading.lock.acquire", "threading._RLock.acquire", "threading.Semaphore.acquire",
    "multiprocessing.managers.BaseManager.start", "multiprocessing.managers.SyncManager.start"};

constexpr std::array<std::string_view, 2> kExitStackEnterCalls = {
    "contextlib.ExitStack.enter_context", "contextlib._BaseExitStack.enter_context"};

// Whether the table lists the name, read in place.
bool listed(const ModuleGraph& graph, std::span<const std::string_view> table,
            const std::optional<QualifiedNameRef>& name) {
    return name && name->among(graph, table);
}

void report_r1732(CheckerCtx& ctx, GNode at) {
    report(ctx, msg::consider_using_with, at, Where::Reported);
}

NodeKind kind_at(const ModuleGraph& graph, GNode g) {
    return node_lookup::graph_node(graph, g).kind;
}

// The choice rests on the kind of frame, not its identity: all function frames share one map, so a
// function's entries stay visible to the next one until they are released or flushed. The
// reference points into the state, and callers insert through it.
PendingMap& pending_with_map_for_frame(RefactoringState& state, const ModuleGraph& graph,
                                       GNode frame) {
    const NodeKind k = kind_at(graph, frame);
    if (is_function_kind(k))
        return state.pending_with_function;
    if (k == NodeKind::ClassDef)
        return state.pending_with_class;
    return state.pending_with_module;
}

// Inside a context manager's own body the resource is what it hands out, so it is
// not expected to be closed there.
bool is_contextmanager_decorated(ModuleGraph& graph, GNode node) {
    const GNode frame = node_frame(graph, node);
    if (!is_function_kind(kind_at(graph, frame)))
        return false;
    // The name and the decorators are read from this one frame; functions further out are not
    // consulted.
    const std::string name = function_def_name(graph, frame.m, frame.n);
    if (name == "__enter__" || name == "__aenter__")
        return true;
    return is_decorated_with(graph, frame,
                             {"contextlib.contextmanager", "contextlib.asynccontextmanager"});
}

// The parents of a node below its frame, nearest first.
// A call's parents below its frame are few: the usual counts stand in place.
using ParentNodes = SmallVec<GNode, 16>;

// Climbs until it meets the frame, which is left out, or runs out of parents. The node itself is
// not in the list either.
ParentNodes ancestors_below(const ModuleGraph& graph, GNode node, GNode frame) {
    ParentNodes out;
    ParentClimb climb(graph, node);
    for (std::optional<GNode> at = node_lookup::climb_parent(climb, node); at && *at != frame;
         at = node_lookup::climb_parent(climb, *at))
        out.push_back(*at);
    return out;
}

// Only the nearest with statement counts: a call on a line of its items is managed.
bool within_nearest_with_items(const ModuleGraph& graph, GNode call,
                               std::span<const GNode> ancestors) {
    const std::uint32_t line = node_lookup::node_lineno(graph, call);
    for (GNode at : ancestors) {
        const NodeKind k = kind_at(graph, at);
        if (k != NodeKind::With && k != NodeKind::AsyncWith)
            continue;
        const std::vector<nodes::WithItem>& items =
            node_lookup::graph_node(graph, at).as<nodes::With>().items;
        // An empty item list has no front or back to read a line range from.
        if (items.empty())
            return false;
        const Tree& tree = module_tree(graph, at.m);
        const std::uint32_t first = tree.position(items.front().context_expr).lineno;
        const std::uint32_t last = tree.position(items.back().context_expr).block_end_line;
        return first <= line && line <= last;
    }
    return false;
}

// Looks at the direct parent alone: the call must sit immediately under another Call whose callee
// infers to an enter_context method.
bool handed_to_exit_stack(CheckerCtx& ctx, GNode call) {
    const std::optional<GNode> parent = node_lookup::node_parent(ctx.graph, call);
    if (!parent || kind_at(ctx.graph, *parent) != NodeKind::Call)
        return false;
    const NodeId func = node_lookup::graph_node(ctx.graph, *parent).as<nodes::Call>().func;
    const std::optional<Value> v =
        infer_single_value_cached(ctx.graph, ctx.cache, {parent->m, func});
    if (!v)
        return false;
    return listed(ctx.graph, kExitStackEnterCalls, value_qualified_name_ref(ctx.graph, *v));
}

// The function or class a callee names, for the table lookup; none for other values.
std::optional<GNode> callee_definition(const ModuleGraph& graph, const Value& v) {
    if (v.kind() == ValueKind::BoundMethod)
        return v.node();
    if (v.kind() != ValueKind::NodeRef)
        return std::nullopt;
    const NodeKind k = kind_at(graph, v.node());
    if (is_function_kind(k) || k == NodeKind::ClassDef)
        return v.node();
    return std::nullopt;
}

bool is_sequence_kind(NodeKind k) {
    return k == NodeKind::Tuple || k == NodeKind::List || k == NodeKind::Set;
}

// (assignee, value) pairs of an assignment's first target; a display target is
// zipped with the display its value infers to.  Inline for the usual few: every
// assignment is paired so.
using AssignedPairs = SmallVec<std::pair<GNode, GNode>, 4>;
// For `a, b = open(x), open(y)` the result is (a, open(x)) and (b, open(y)). Pairing stops at the
// shorter side, so three targets and two values give two pairs. In `a = b = open(x)` only a is
// paired.
AssignedPairs assigned_pairs(CheckerCtx& ctx, GNode assign) {
    const nodes::Assign& a = node_lookup::graph_node(ctx.graph, assign).as<nodes::Assign>();
    if (a.targets.empty())
        return {};
    const GNode target{assign.m, a.targets.front()};
    const GNode value{assign.m, a.value};
    if (!is_sequence_kind(kind_at(ctx.graph, target)))
        return {{target, value}};
    const std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, value);
    if (!v || v->kind() != ValueKind::NodeRef || !is_sequence_kind(kind_at(ctx.graph, v->node())))
        return {};
    // The display may be somewhere other than the right-hand side, even in another module, so the
    // value nodes take its module id and the targets keep their own.
    const GNode display = v->node();
    const NodeList targets = node_lookup::graph_node(ctx.graph, target).as<nodes::Elts>().elts;
    const NodeList values = node_lookup::graph_node(ctx.graph, display).as<nodes::Elts>().elts;
    AssignedPairs pairs;
    for (std::size_t i = 0; i < targets.size() && i < values.size(); ++i)
        pairs.push_back({{target.m, targets[i]}, {display.m, values[i]}});
    return pairs;
}

// An attribute is keyed by its last name alone, so `self.f`, `other.f` and a plain `f` share the
// key "f" within one map. Other targets, such as subscripts, have no key and are not tracked.
std::optional<std::string> assignee_key(const ModuleGraph& graph, GNode assignee) {
    const Node& node = node_lookup::graph_node(graph, assignee);
    const Tree& tree = module_tree(graph, assignee.m);
    if (node.kind == NodeKind::AssignName)
        return std::string(atom_view(tree, node.as<nodes::Name>().name));
    if (node.kind == NodeKind::AssignAttr)
        return std::string(atom_view(tree, node.as<nodes::Attribute>().attrname));
    return std::nullopt;
}

bool is_resource_call(CheckerCtx& ctx, GNode value) {
    if (kind_at(ctx.graph, value) != NodeKind::Call)
        return false;
    const NodeId func = node_lookup::graph_node(ctx.graph, value).as<nodes::Call>().func;
    const std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, {value.m, func});
    if (!v)
        return false;
    return listed(ctx.graph, kResourceCalls, value_qualified_name_ref(ctx.graph, *v));
}

} // namespace

void check_resource_call(CheckerCtx& ctx, RefactoringState& state, GNode call) {
    if (is_contextmanager_decorated(ctx.graph, call))
        return;
    const GNode frame = node_frame(ctx.graph, call);
    const ParentNodes ancestors = ancestors_below(ctx.graph, call, frame);
    for (GNode at : ancestors)
        if (kind_at(ctx.graph, at) == NodeKind::Return)
            return;
    // Compares nodes, not names: a call parked by the assignment step is left for a later
    // reassignment or flush to report.
    for (const auto& [name, node] : pending_with_map_for_frame(state, ctx.graph, frame))
        if (node == call)
            return;
    const NodeId func = node_lookup::graph_node(ctx.graph, call).as<nodes::Call>().func;
    const std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, {call.m, func});
    if (!v)
        return;
    const std::optional<GNode> callee = callee_definition(ctx.graph, *v);
    if (!callee)
        return;
    const QualifiedNameRef qname = QualifiedNameRef::of_node(*callee);
    // An acquire call goes straight to the exit stack test below; a resource call must first fail
    // the with items test.
    if (!listed(ctx.graph, kAcquireCalls, qname)) {
        if (!listed(ctx.graph, kResourceCalls, qname))
            return;
        if (within_nearest_with_items(ctx.graph, call, ancestors))
            return;
    }
    if (handed_to_exit_stack(ctx, call))
        return;
    report_r1732(ctx, call);
}

void track_assigned_resources(CheckerCtx& ctx, RefactoringState& state, GNode assign) {
    // assigned_pairs reads the node as an Assign without checking, so other kinds must stop here.
    if (kind_at(ctx.graph, assign) != NodeKind::Assign)
        return;
    if (is_contextmanager_decorated(ctx.graph, assign))
        return;
    for (const auto& [assignee, value] : assigned_pairs(ctx, assign)) {
        if (!is_resource_call(ctx, value))
            continue;
        const std::optional<std::string> key = assignee_key(ctx.graph, assignee);
        if (!key)
            continue;
        PendingMap& map =
            pending_with_map_for_frame(state, ctx.graph, node_frame(ctx.graph, assign));
        auto it = map.find(*key);
        if (it == map.end()) {
            map.insert({*key, value});
            continue;
        }
        // After `f = open(a)` then `f = open(b)`, the first call is reported and the second
        // parked. If the two stand in opposite arms of an if, nothing is reported here, and the
        // later call still replaces the earlier.
        const GNode older = it->second;
        if (!in_exclusive_branches(ctx.graph, assign, older))
            report_r1732(ctx, older);
        // Overwriting keeps the key's place in the ordered map: assigning f, g and f again leaves
        // f's newer call ahead of g's.
        map[*key] = value;
    }
}

void release_pending_name(RefactoringState& state, std::string_view name) {
    const std::string key(name);
    // Stops at the first map holding the name, so an entry of the same name in a later map stays
    // pending.
    for (PendingMap* map :
         {&state.pending_with_function, &state.pending_with_class, &state.pending_with_module}) {
        auto it = map->find(key);
        if (it != map->end()) {
            map->erase(it);
            return;
        }
    }
}

void report_pending_resources(CheckerCtx& ctx, PendingMap& map) {
    std::vector<GNode> calls;
    for (const auto& [name, node] : map)
        calls.push_back(node);
    for (GNode call : calls)
        report_r1732(ctx, call);
    // Without this, the next scope of the same kind would inherit these entries and report them
    // again.
    map.clear();
}

} // namespace vexorin
