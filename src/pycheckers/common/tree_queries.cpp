/*
 * Answers questions about the shape of a syntax tree, and reduces the values inferred for a node
 * to a single answer or a cached list. Upward queries share one climb over parents, and sibling
 * queries find a statement's place by searching the blocks that statement_blocks lists for its
 * parent. The inference half feeds values one by one to a consumer, which may stop the run early.
 * Its cached forms look in the CheckerCache tables first, infer under a fresh context on a miss,
 * and store the outcome, failures included.
 */
#include "pycheckers/common/tree_queries.h"

#include <algorithm>
#include <initializer_list>
#include <span>

#include "pycheckers/common/const_keys.h"
#include "pycheckers/common/value_names.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/infer/infer.h"

namespace vexorin {
namespace {

// The climb starts at the parent, so a node of a wanted kind does not find itself. Scopes do not
// stop it: a statement in a function defined inside a for loop still finds that loop.
std::optional<GNode> enclosing_of(const ModuleGraph& graph, GNode node,
                                  std::initializer_list<NodeKind> kinds) {
    for (std::optional<GNode> a = node_parent(graph, node); a; a = node_parent(graph, *a))
        if (std::find(kinds.begin(), kinds.end(), graph_node(graph, *a).kind) != kinds.end())
            return a;
    return std::nullopt;
}

bool kind_is(const ModuleGraph& graph, GNode node, NodeKind kind) {
    return graph_node(graph, node).kind == kind;
}

// The child's index in the block, found by its position (the statements of a block
// run in source order), or by a scan where the positions do not lead to it.
std::optional<std::size_t> index_in_block(const Tree& tree, std::span<const NodeId> block,
                                          NodeId child) {
    // An id outside the node table has no position to read, so it goes straight to the scan, which
    // compares ids alone.
    if (child < tree.nodes.size()) {
        auto position = [&](NodeId id) {
            const NodePosition at = tree.position(id);
            // Line first, then column, which also orders statements that share a line, as in a =
            // 1; b = 2.
            return std::pair{at.lineno, at.col_offset};
        };
        const auto key = position(child);
        auto it = std::lower_bound(block.begin(), block.end(), key,
                                   [&](NodeId id, const auto& k) { return position(id) < k; });
        // The search yields the first element not placed before the child, which can be another
        // node when positions coincide or the child is not in this block. The id test decides, and
        // a mismatch falls through to the scan.
        if (it != block.end() && *it == child)
            return static_cast<std::size_t>(it - block.begin());
    }
    auto it = std::find(block.begin(), block.end(), child);
    if (it == block.end())
        return std::nullopt;
    return static_cast<std::size_t>(it - block.begin());
}

// The parent's block that holds the child and the child's index in it.
std::optional<std::pair<std::span<const NodeId>, std::size_t>>
find_in_blocks(const Tree& tree, NodeId parent, NodeId child) {
    for (std::span<const NodeId> block : statement_blocks(tree.node(parent)))
        if (std::optional<std::size_t> at = index_in_block(tree, block, child))
            return std::pair{block, *at};
    return std::nullopt;
}

} // namespace

std::vector<GNode> node_ancestors(const ModuleGraph& graph, GNode node) {
    std::vector<GNode> out;
    for (std::optional<GNode> a = node_parent(graph, node); a; a = node_parent(graph, *a))
        out.push_back(*a);
    return out;
}

std::vector<GNode> node_descendants(const ModuleGraph& graph, GNode node) {
    std::vector<GNode> out;
    for_each_descendant(graph, node, [&](GNode d) { out.push_back(d); });
    return out;
}

bool subtree_holds(const ModuleGraph& graph, GNode root, GNode node) {
    return find_descendant(graph, root, [&](GNode d) { return d == node; }).has_value();
}

ChildIds node_child_ids(const Tree& tree, NodeId n) {
    ChildIds out;
    for_each_child(tree, n, [&](NodeId child) { out.push_back(child); });
    return out;
}

std::optional<GNode> enclosing_named_expr(const ModuleGraph& graph, GNode node) {
    return enclosing_of(graph, node, {NodeKind::NamedExpr});
}

std::optional<GNode> enclosing_function(const ModuleGraph& graph, GNode node) {
    return enclosing_of(graph, node, {NodeKind::FunctionDef, NodeKind::AsyncFunctionDef});
}

std::optional<GNode> enclosing_loop(const ModuleGraph& graph, GNode node) {
    return enclosing_of(graph, node, {NodeKind::For, NodeKind::AsyncFor, NodeKind::While});
}

std::optional<GNode> enclosing_comprehension(const ModuleGraph& graph, GNode node) {
    return enclosing_of(graph, node, {NodeKind::Comprehension});
}

std::optional<GNode> enclosing_comprehension_expr(const ModuleGraph& graph, GNode node) {
    return enclosing_of(
        graph, node,
        {NodeKind::ListComp, NodeKind::SetComp, NodeKind::DictComp, NodeKind::GeneratorExp});
}

// The range test depends on the declaration order of NodeKind: a kind inserted between FunctionDef
// and Continue becomes a statement here.
bool is_statement_node(NodeKind kind) {
    return (kind >= NodeKind::FunctionDef && kind <= NodeKind::Continue) ||
           kind == NodeKind::ExceptHandler;
}

StatementBlocks statement_blocks(const Node& node) {
    switch (node.kind) {
    case NodeKind::Module:
        return {node.as<nodes::Module>().body};
    case NodeKind::FunctionDef:
    case NodeKind::AsyncFunctionDef:
        return {node.as<nodes::FunctionDef>().body};
    case NodeKind::ClassDef:
        return {node.as<nodes::ClassDef>().body};
    case NodeKind::For:
    case NodeKind::AsyncFor: {
        const auto& f = node.as<nodes::For>();
        return {f.body, f.orelse};
    }
    case NodeKind::While:
    case NodeKind::If: {
        const auto& b = node.as<nodes::Branch>();
        return {b.body, b.orelse};
    }
    case NodeKind::With:
    case NodeKind::AsyncWith:
        return {node.as<nodes::With>().body};
    case NodeKind::Match:
        // The elements of this block are MatchCase nodes, so the sibling of a case is another
        // case, while the statements of a case are in the block of the MatchCase itself.
        return {node.as<nodes::Match>().cases};
    case NodeKind::Try:
    case NodeKind::TryStar: {
        const auto& t = node.as<nodes::Try>();
        // The four lists stay separate blocks, so the last statement of the try body has no next
        // sibling even when a finally block follows.
        return {t.body, t.handlers, t.orelse, t.finalbody};
    }
    case NodeKind::MatchCase:
        return {node.as<nodes::MatchCase>().body};
    case NodeKind::ExceptHandler:
        return {node.as<nodes::ExceptHandler>().body};
    default:
        return {};
    }
}

// The node may be an expression deep in a statement: from a in x = f(a) the climb reaches the
// assignment, and the result is the statement after it.
std::optional<GNode> next_sibling_statement(const ModuleGraph& graph, GNode node) {
    std::optional<GNode> stmt = enclosing_statement(graph, node);
    if (!stmt)
        return std::nullopt;
    std::optional<GNode> parent = node_parent(graph, *stmt);
    if (!parent)
        return std::nullopt;
    auto found = find_in_blocks(module_tree(graph, parent->m), parent->n, stmt->n);
    // Adding one to the index avoids subtracting from an unsigned size. In a block of 3, index 2
    // gives 3 >= 3, so the last statement has no successor.
    if (!found || found->second + 1 >= found->first.size())
        return std::nullopt;
    return GNode{stmt->m, found->first[found->second + 1]};
}

// The node itself must be a block element. An expression such as the test of an if is in none of
// its parent's blocks, so the result is empty.
std::optional<GNode> previous_sibling_statement(const ModuleGraph& graph, GNode node) {
    std::optional<GNode> parent = node_parent(graph, node);
    if (!parent)
        return std::nullopt;
    auto found = find_in_blocks(module_tree(graph, parent->m), parent->n, node.n);
    // Index 0 must be turned away before the subtraction below, since the unsigned index would
    // wrap around.
    if (!found || found->second == 0)
        return std::nullopt;
    return GNode{parent->m, found->first[found->second - 1]};
}

// A block that holds the child has at least one element, so 0 can only mean that no block was
// found.
std::size_t containing_block_len(const Tree& tree, NodeId parent, NodeId child) {
    auto found = find_in_blocks(tree, parent, child);
    return found ? found->first.size() : 0;
}

// From b in (a, [b, c]) = v the climb passes the List and the Tuple and returns the Assign. In a,
// *b = v, starting from b, it ends at the Starred, which is not one of the kinds passed over.
GNode assignment_target_owner(const ModuleGraph& graph, GNode node) {
    for (;;) {
        NodeKind k = graph_node(graph, node).kind;
        if (k != NodeKind::AssignName && k != NodeKind::List && k != NodeKind::Tuple)
            return node;
        std::optional<GNode> up = node_parent(graph, node);
        // A node without a parent is returned as it is, so callers get a node in every case.
        if (!up)
            return node;
        node = *up;
    }
}

std::vector<GNode> flatten_sequence_elements(const ModuleGraph& graph, GNode node) {
    std::vector<GNode> out;
    std::vector<GNode> stack{node};
    while (!stack.empty()) {
        GNode at = stack.back();
        stack.pop_back();
        const Node& n = graph_node(graph, at);
        // A node that is no sequence comes back as its own single leaf, while an empty tuple or
        // list adds nothing.
        if (n.kind != NodeKind::List && n.kind != NodeKind::Tuple) {
            out.push_back(at);
            continue;
        }
        const IdList& elts = n.as<nodes::Elts>().elts;
        // Pushing in reverse makes the stack pop elements from left to right: (a, [b, c]) gives a,
        // b, c.
        for (auto it = elts.rbegin(); it != elts.rend(); ++it)
            stack.push_back({at.m, *it});
    }
    return out;
}

bool is_in_class_bases(const ModuleGraph& graph, GNode cls, GNode target) {
    const Node& c = graph_node(graph, cls);
    if (c.kind != NodeKind::ClassDef)
        return false;
    NodeList bases = c.as<nodes::ClassDef>().bases;
    // The whole expression of a base is searched, so in class C(Base[T]) both Base and T count.
    // The kind is tested once the target is found, and a match that is not a Name gives false.
    for (NodeId base : bases)
        if (subtree_holds(graph, {cls.m, base}, target))
            return kind_is(graph, target, NodeKind::Name);
    return false;
}

bool node_is_module(const ModuleGraph& graph, GNode node) {
    return kind_is(graph, node, NodeKind::Module);
}
bool node_is_if(const ModuleGraph& graph, GNode node) {
    return kind_is(graph, node, NodeKind::If);
}
bool node_is_try(const ModuleGraph& graph, GNode node) {
    return kind_is(graph, node, NodeKind::Try);
}
bool node_is_lambda(const ModuleGraph& graph, GNode node) {
    return kind_is(graph, node, NodeKind::Lambda);
}
bool node_is_except_handler(const ModuleGraph& graph, GNode node) {
    return kind_is(graph, node, NodeKind::ExceptHandler);
}

std::optional<SymId> node_name_id(const ModuleGraph& graph, GNode node) {
    const Node& n = graph_node(graph, node);
    // The three kinds share the Name record, so this test must precede the cast below.
    if (n.kind != NodeKind::Name && n.kind != NodeKind::AssignName && n.kind != NodeKind::DelName)
        return std::nullopt;
    return atom_sym(graph, node.m, n.as<nodes::Name>().name);
}

} // namespace vexorin

namespace vexorin {
namespace {

// The function node that a function-like value carries.
std::optional<GNode> value_function_node(const ModuleGraph& graph, const Value& v) {
    // A NodeRef to a lambda or a class yields nothing, so such values are not compared by
    // signature in conflicts.
    switch (v.kind()) {
    case ValueKind::NodeRef: {
        NodeKind k = graph_node(graph, v.node()).kind;
        if (k == NodeKind::FunctionDef || k == NodeKind::AsyncFunctionDef)
            return v.node();
        return std::nullopt;
    }
    case ValueKind::Property:
    case ValueKind::PartialFunction:
        return v.node();
    default:
        return std::nullopt;
    }
}

// Keeps the first value and watches every later one for ambiguity.
struct SingleValueConsumer {
    ModuleGraph& graph;
    // Without a comparator, two nodes that pass the type and signature tests count as the same
    // answer.
    std::optional<NodeComparator> differ;
    std::optional<Value> first;
    // Can be empty even when first_typed is true, for a value that has no type name.
    std::optional<QualifiedNameRef> first_type;
    bool first_typed = false; // false while the first value is Uninferable
    bool ambiguous = false;

    // Must run after the first value is stored, because it reads first without testing it. The
    // tests go from unknown values to type names, signatures and finally the comparator.
    bool conflicts(const Value& w) {
        // An Uninferable value next to any other is ambiguous, even next to a second Uninferable.
        // One that arrives alone is kept and returned as the answer.
        if (!first_typed || w.is_uninferable())
            return true;
        std::optional<QualifiedNameRef> w_type = value_type_qname_ref(graph, w);
        // Comparing presence first guards the dereference of first_type. Two values that both lack
        // a type name pass on to the later tests.
        if (first_type.has_value() != w_type.has_value() ||
            (w_type && !w_type->same_as(graph, *first_type)))
            return true;
        std::optional<GNode> f = value_function_node(graph, *first);
        std::optional<GNode> g = value_function_node(graph, w);
        // For two functions the signatures settle the matter, and the comparator is not asked.
        if (f && g)
            return signatures_differ(graph, *f, *g);
        if (differ && first->kind() == ValueKind::NodeRef && w.kind() == ValueKind::NodeRef)
            return (*differ)(first->node(), w.node());
        return false;
    }

    Flow operator()(Value v) {
        if (!first) {
            if (!v.is_uninferable()) {
                // The type must be read before v is moved into first.
                first_type = value_type_qname_ref(graph, v);
                first_typed = true;
            }
            first = std::move(v);
            return Flow::Go;
        }
        if (!conflicts(v))
            return Flow::Go;
        // The flag tells the caller that a conflict ended the run, since first still holds a value
        // at that point.
        ambiguous = true;
        return Flow::Stop;
    }
};

} // namespace

std::optional<Value> infer_single_value(ModuleGraph& graph, const ContextRef& ctx, GNode node,
                                        std::optional<NodeComparator> differ) {
    SingleValueConsumer consumer{graph, differ, std::nullopt, std::nullopt};
    InferOutcome outcome = infer_node(graph, node.m, node.n, ctx, consumer);
    // An inference that raises after yielding a usable value loses that value too. One that yields
    // nothing leaves first empty, so the caller sees none in all three cases.
    if (consumer.ambiguous || is_raised(outcome))
        return std::nullopt;
    return std::move(consumer.first);
}

std::optional<Value> infer_single_value_cached(ModuleGraph& graph, CheckerCache& cache,
                                               GNode node) {
    // A hit may itself hold none, because failed and ambiguous answers are stored as well, and
    // they are not inferred again.
    if (auto hit = value_cache_get(cache.single_value, node))
        return std::move(*hit);
    // The table is keyed by node alone, so the stored answer must not depend on a caller's context
    // or comparator. That is why neither is a parameter.
    std::optional<Value> result = infer_single_value(graph, new_inference_context(graph), node);
    value_cache_insert(cache.single_value, node, result);
    return result;
}

AllValues infer_all_values_cached(ModuleGraph& graph, CheckerCache& cache, GNode node) {
    if (auto hit = value_cache_get(cache.all_values, node))
        return std::move(*hit);
    ValueList values;
    InferOutcome outcome =
        infer_node(graph, node.m, node.n, new_inference_context(graph), CollectValue{values});
    AllValues result;
    result.error = is_raised(outcome);
    // Values collected before the raise are dropped. An inference that yields nothing without
    // raising also gives an empty list, so the error flag is what tells the two apart.
    if (result.error)
        values.clear();
    // The list is made const and reference counted before it is stored, so the table and the
    // caller can share it without copying the values.
    result.values = Rc<const ValueList>::make(std::move(values));
    value_cache_insert(cache.all_values, node, result);
    return result;
}

bool const_values_differ(const ModuleGraph& graph, GNode a, GNode b) {
    const Node& x = graph_node(graph, a);
    const Node& y = graph_node(graph, b);
    // False here means not told apart rather than equal: a Const compared with a Name also gives
    // false.
    if (x.kind != NodeKind::Const || y.kind != NodeKind::Const)
        return false;
    return !(x.as<nodes::Const>().value == y.as<nodes::Const>().value);
}

} // namespace vexorin
