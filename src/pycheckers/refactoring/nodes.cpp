/*
 * Answers small tree questions for loop and call checks, returning an empty optional (or false)
 * when a node has the wrong shape, so a caller can chain queries without testing kinds first. Most
 * functions read the node's kind, then its payload. The dictionary query also infers a value
 * through the checker cache, and the definition query goes through the cached name lookup. Nodes
 * come back as a module and node pair, so an answer can be passed straight on to inference or
 * source text queries.
 */
#include "pycheckers/refactoring/nodes.h"

#include <vector>

#include "pycheckers/common/call_values.h"
#include "pycheckers/common/source_text.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/context/checker_ctx.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/lookup.h"

namespace vexorin {
namespace {

using K = NodeKind;

// The kind test must come before the payload is read, since the node is then taken as a Name
// payload. Only pass a kind that stores its identifier that way.
std::optional<std::string> identifier_of(const ModuleGraph& graph, ModId m, NodeId n, K kind) {
    const Tree& tree = module_tree(graph, m);
    const Node& node = tree.node(n);
    if (node.kind != kind)
        return std::nullopt;
    return atom_text(tree, node.as<nodes::Name>().name);
}

} // namespace

std::optional<std::string> name_node_string(const ModuleGraph& graph, ModId m, NodeId n) {
    return identifier_of(graph, m, n, K::Name);
}

// Cannot go through identifier_of: an Attribute keeps its name in a payload of its own, under
// attrname.
std::optional<std::string> attribute_attr_string(const ModuleGraph& graph, ModId m, NodeId n) {
    const Tree& tree = module_tree(graph, m);
    const Node& node = tree.node(n);
    if (node.kind != K::Attribute)
        return std::nullopt;
    return atom_text(tree, node.as<nodes::Attribute>().attrname);
}

std::optional<GNode> loop_iter_node(const ModuleGraph& graph, ModId m, NodeId n) {
    const Node& node = module_tree(graph, m).node(n);
    if (node.kind == K::For)
        return GNode{m, node.as<nodes::For>().iter};
    if (node.kind == K::Comprehension)
        return GNode{m, node.as<nodes::Comprehension>().iter};
    return std::nullopt;
}

std::optional<GNode> loop_target_node(const ModuleGraph& graph, ModId m, NodeId n) {
    const Node& node = module_tree(graph, m).node(n);
    if (node.kind == K::For)
        return GNode{m, node.as<nodes::For>().target};
    if (node.kind == K::Comprehension)
        return GNode{m, node.as<nodes::Comprehension>().target};
    return std::nullopt;
}

bool const_equals_zero(const ModuleGraph& graph, ModId m, NodeId n) {
    const Node& node = module_tree(graph, m).node(n);
    if (node.kind != K::Const)
        return false;
    const ConstValue::Data& d = node.as<nodes::Const>().value.data;
    // Each get_if matches exactly one stored type, so False is not seen as an int and needs its
    // own branch. A constant of any other type, such as a string, counts as non-zero.
    if (const auto* i = std::get_if<std::int64_t>(&d))
        return *i == 0;
    if (const auto* f = std::get_if<double>(&d))
        return *f == 0.0;
    if (const auto* b = std::get_if<bool>(&d))
        return !*b;
    return false;
}

std::optional<std::uint32_t> last_definition_line(ModuleGraph& graph, ModId m, NodeId n,
                                                  std::string_view name) {
    const SymId sym = intern_name(graph, name);
    const LookupResultRef found = cached_name_lookup(graph, m, n, sym);
    if (found->definitions.empty())
        return std::nullopt;
    // A definition need not be a tree node; a ready-made value has no line to give, so as_node is
    // tested before use.
    const GNode* last = found->definitions.back().as_node();
    if (!last)
        return std::nullopt;
    return node_lineno(graph, *last);
}

// Works in two ways. For `d.keys()` it infers the callee, not the call, and cuts the receiver out
// of the source text; for a bare `d` or `a.d` it infers the expression itself. A call to anything
// other than an attribute named `keys` falls through to the kind test below and gives none.
std::optional<std::string> iterating_dict_name(ModuleGraph& graph, CheckerCache& cache, ModId m,
                                               NodeId iter) {
    const Node& node = module_tree(graph, m).node(iter);
    if (node.kind == K::Call) {
        const NodeId func = node.as<nodes::Call>().func;
        if (attribute_attr_string(graph, m, func) == "keys") {
            // Requiring a bound method rules out a `keys` that infers to something else, such as a
            // plain function stored on the object. A failed inference also gives none.
            const std::optional<Value> v = infer_single_value_cached(graph, cache, {m, func});
            if (!v || v->kind() != ValueKind::BoundMethod)
                return std::nullopt;
            const std::string text = node_source_text(graph, {m, iter});
            // Searching from the right keeps earlier matches in the receiver: `a.keys_map.keys()`
            // gives `a.keys_map`, where a search from the left would stop at `a`.
            const std::size_t at = text.rfind(".keys");
            if (at == std::string::npos)
                return std::nullopt;
            return text.substr(0, at);
        }
    }
    if (node.kind != K::Name && node.kind != K::Attribute)
        return std::nullopt;
    const std::optional<Value> v = infer_single_value_cached(graph, cache, {m, iter});
    if (!v)
        return std::nullopt;
    // An inferred dict comes in two forms, a value of kind Dict or a reference to a node that
    // is_dict accepts, and both must be tested.
    const bool dict_value = v->kind() == ValueKind::Dict ||
                            (v->kind() == ValueKind::NodeRef && is_dict(graph, v->node()));
    if (!dict_value)
        return std::nullopt;
    return node_source_text(graph, {m, iter});
}

std::optional<GNode> call_argument(const ModuleGraph& graph, ModId m, NodeId call,
                                   std::size_t position, std::string_view keyword) {
    const Tree& tree = module_tree(graph, m);
    const Node& node = tree.node(call);
    if (node.kind != K::Call)
        return std::nullopt;
    const nodes::Call& c = node.as<nodes::Call>();
    // A starred argument stands for an unknown number of values, so it cannot be the one at this
    // position; the search then goes on to the keywords.
    if (position < c.args.size() && tree.node(c.args[position]).kind != K::Starred)
        return GNode{m, c.args[position]};
    for (NodeId k : c.keywords) {
        const nodes::Keyword& kw = tree.node(k).as<nodes::Keyword>();
        // A `**` argument has no name, hence the test of kw.arg before it is read.
        if (kw.arg && atom_view(tree, *kw.arg) == keyword)
            return GNode{m, kw.value};
    }
    return std::nullopt;
}

std::optional<GNode> unpacked_dict_argument(CheckerCtx& ctx, ModId m, NodeId call,
                                            std::string_view keyword) {
    const Node& node = module_tree(ctx.graph, m).node(call);
    if (node.kind != K::Call)
        return std::nullopt;
    // The helper takes module-qualified nodes, so the call's keyword ids are paired with the
    // module first.
    std::vector<GNode> keywords;
    for (NodeId k : node.as<nodes::Call>().keywords)
        keywords.push_back({m, k});
    return keyword_from_unpacked_dict(ctx, keywords, keyword);
}

} // namespace vexorin
