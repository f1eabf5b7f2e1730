// Names used only inside string annotations and `# type:` comments: the texts are
// parsed on the side and the names they use are remembered for the unused checks.
#include <algorithm>

#include "pyast/build.h"
#include "pyast/source.h"
#include "pycheckers/common/guards.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/variables/checker.h"
#include "pycheckers/variables/ends.h"
#include "pycheckers/variables/nodes.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/infer/lookup.h"

namespace vexorin {
namespace {

using namespace vars;

// Collects the Name nodes at `start` and below it. Repeated names are appended again.
void append_names_below(VariablesState& state, const Tree& tree, NodeId start) {
    walk_subtree(tree, start, [&](NodeId at) {
        const Node& node = tree.node(at);
        if (node.kind == NodeKind::Name)
            state.annotation_names.push_back(atom_text(tree, node.as<nodes::Name>().name));
        return WalkStep::Descend;
    });
}

bool imports_literal_or_annotated(const ModuleGraph& graph, GNode stmt, SymId name) {
    const Node& node = graph_node(graph, stmt);
    if (node.kind != NodeKind::ImportFrom)
        return false;
    const Tree& tree = module_tree(graph, stmt.m);
    const auto& from = node.as<nodes::ImportFrom>();
    if (atom_view(tree, from.modname) != "typing")
        return false;
    // The alias is found by the name it binds but judged by the name it imports. With `from typing
    // import Literal as L`, a lookup of `L` matches the bound name, and the imported `Literal`
    // gives true.
    for (const nodes::Alias& a : from.names)
        if (atom_sym(graph, stmt.m, alias_bound_atom(a)) == name) {
            const std::string_view imported = atom_view(tree, a.name);
            return imported == "Literal" || imported == "Annotated";
        }
    return false;
}

// A string argument of `Literal[...]` or `Annotated[...]` is no annotation text.
bool is_literal_argument(CheckerCtx& ctx, GNode node) {
    ModuleGraph& graph = ctx.graph;
    std::optional<GNode> parent = node_parent(graph, node);
    // In `Literal["a", "b"]` the strings sit in a tuple below the subscript, so one tuple level is
    // stepped over; in `Literal["a"]` the subscript is the direct parent.
    if (parent && kind_of(graph, *parent) == NodeKind::Tuple)
        parent = node_parent(graph, *parent);
    if (!parent || kind_of(graph, *parent) != NodeKind::Subscript)
        return false;
    const GNode value{parent->m, graph_node(graph, *parent).as<nodes::Subscript>().value};
    const Node& v = graph_node(graph, value);
    if (v.kind == NodeKind::Attribute) {
        const auto& attr = v.as<nodes::Attribute>();
        const std::string attrname = atom_text(module_tree(graph, value.m), attr.attrname);
        // The object is inferred and not compared by its text, so `t.Literal` is recognised after
        // `import typing as t`.
        std::optional<Value> object =
            infer_single_value_cached(graph, ctx.cache, {value.m, attr.value});
        return object && object->kind() == ValueKind::NodeRef &&
               node_is_module(graph, object->node()) &&
               module_by_id(graph, object->node().m)->name == "typing" &&
               (attrname == "Literal" || attrname == "Annotated");
    }
    if (v.kind != NodeKind::Name)
        return false;
    const SymId name = atom_sym(graph, value.m, v.as<nodes::Name>().name);
    const LookupResultRef found = cached_name_lookup(graph, value.m, value.n, name);
    if (!found || found->definitions.empty())
        return false;
    // Only the first definition decides, and it may not be a node, in which case the string is
    // treated as ordinary annotation text.
    const GNode* first = found->definitions.front().as_node();
    return first && imports_literal_or_annotated(graph, *first, name);
}

void collect_type_comment_entries(VariablesState& state, const ModuleGraph& graph, ModId m,
                                  NodeId n, bool first_only, bool trim) {
    std::vector<std::string> texts;
    for (const TypeComment& c : module_tree(graph, m).type_comments())
        if (c.node == n && c.kind == TypeCommentKind::PlainComment) {
            texts.push_back(c.text);
            if (first_only)
                break;
        }
    for (const std::string& text : texts) {
        std::string_view t = text;
        if (trim) {
            const std::size_t start = t.find_first_not_of(" \t\n\r\f\v");
            t = start == std::string_view::npos ? std::string_view() : t.substr(start);
            // For a blank text find_last_not_of returns npos, and npos + 1 wraps to 0, so the
            // result is an empty view.
            t = t.substr(0, t.find_last_not_of(" \t\n\r\f\v") + 1);
            if (t.starts_with("*"))
                continue;
        }
        collect_annotation_names(state, t);
    }
}

} // namespace

// Parses the text as a small module of its own and records the names it uses. Text that cannot be
// read, that yields no tree or that holds no statement records nothing and raises no message.
void collect_annotation_names(VariablesState& state, std::string_view text) {
    auto source = read_source(text, "<annotation>");
    auto* decoded = std::get_if<SourceText>(&source);
    if (!decoded)
        return;
    ModuleFacts facts;
    facts.name = "<annotation>";
    facts.path = "<annotation>";
    const BuildOutcome built = parse_and_build(decoded->text, facts);
    if (!built.tree)
        return;
    const Tree& tree = *built.tree;
    // Node 0 is the root Module of the tree just built.
    const IdList& body = tree.node(0).as<nodes::Module>().body;
    if (body.empty())
        return;
    // Only the last statement is looked at, and its Expr wrapper is removed to reach the
    // annotation itself.
    NodeId at = body.back();
    if (tree.node(at).kind == NodeKind::Expr)
        at = tree.node(at).as<nodes::Value>().value;
    // For `pkg.mod.Cls` this descends to `pkg`, the name that an import binds and that the unused
    // checks can match.
    while (tree.node(at).kind == NodeKind::Attribute)
        at = tree.node(at).as<nodes::Attribute>().value;
    const Node& node = tree.node(at);
    if (node.kind == NodeKind::Name) {
        state.annotation_names.push_back(atom_text(tree, node.as<nodes::Name>().name));
        return;
    }
    if (node.kind != NodeKind::Subscript)
        return;
    const Node& value = tree.node(node.as<nodes::Subscript>().value);
    if (value.kind == NodeKind::Attribute) {
        const Node& object = tree.node(value.as<nodes::Attribute>().value);
        if (object.kind == NodeKind::Name &&
            atom_view(tree, object.as<nodes::Name>().name) == "typing") {
            state.annotation_names.emplace_back("typing");
            return;
        }
    }
    // For `Optional[Foo]` both the subscripted name and its argument are used, so `Optional` and
    // `Foo` are recorded.
    append_names_below(state, tree, at);
}

// The node must be a Const, since its kind is not tested here. Constants that are not text, such
// as bytes and numbers, are ignored.
void record_string_annotation_names(VariablesState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const Node& node = graph_node(ctx.graph, {m, n});
    const auto* str = std::get_if<ConstValue::Str>(&node.as<nodes::Const>().value.data);
    if (!str)
        return;
    const std::string text = str->utf8.str();
    // A string elsewhere in the code is plain data, and so is one inside `Literal[...]`: parsing
    // `Literal["os"]` as an annotation would count `os` as used.
    if (!is_annotation_node(ctx.graph, {m, n}) || is_literal_argument(ctx, {m, n}))
        return;
    collect_annotation_names(state, text);
}

void record_type_comment_argument_names(VariablesState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    // A node can carry one comment per argument, so all of its entries are read, each trimmed of
    // surrounding whitespace.
    collect_type_comment_entries(state, ctx.graph, m, n, false, true);
}

void record_type_comment_names(VariablesState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    // Here only the first comment attached to the node counts, and its text is parsed as it
    // stands.
    collect_type_comment_entries(state, ctx.graph, m, n, true, false);
}

} // namespace vexorin
