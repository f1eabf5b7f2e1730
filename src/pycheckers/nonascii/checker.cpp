/*
 * Tests the names at a syntax node for bytes outside ASCII and reports those that have them. Each
 * check reads the module from the context, returns quietly when the node is not of its kind, and
 * turns the names it finds into strings. All of them end in report_non_ascii_name, which drops
 * ASCII names and uses the kind word to choose the message and its label. The checks keep no state
 * of their own between calls.
 */
#include "pycheckers/nonascii/checker.h"

#include <algorithm>
#include <vector>

#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/getattr/instattr.h"
#include "pyinfer/loading/settings.h"

namespace vexorin {
namespace {

struct KindWord {
    std::string_view kind;
    MsgIndex msgid;
    std::string_view label;
};

// A kind with no row here, such as "variable", keeps the defaults set in report_non_ascii_name.
// Files and imported modules have messages of their own; the other rows share one message and
// differ only in label.
constexpr KindWord KIND_WORDS[] = {
    {"file", msg::non_ascii_file_name, "File"},
    {"module", msg::non_ascii_module_import, "Module"},
    {"class", msg::non_ascii_name, "Class"},
    {"function", msg::non_ascii_name, "Function"},
    {"argument", msg::non_ascii_name, "Argument"},
    {"attr", msg::non_ascii_name, "Attribute"},
    {"const", msg::non_ascii_name, "Constant"},
};

bool is_ascii(std::string_view text) {
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
    // pass the test. An empty text counts as ASCII.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string name_of(const Tree& tree, NodeId n) {
    return atom_text(tree, tree.node(n).as<nodes::Name>().name);
}

void report_assign_name(CheckerCtx& ctx, std::string_view kind, const Tree& tree, ModId m,
                        NodeId n) {
    report_non_ascii_name(ctx, kind, name_of(tree, n), {m, n});
}

// Whether the node's parent is one of the statements directly in the function body.
bool parent_in_body(const ModuleGraph& graph, GNode node, GNode function) {
    // In "x = 1" written directly in the body, the parent of x is the assignment, which the body
    // lists. The same line under an if fails, because the body lists the if and not the
    // assignment.
    std::optional<GNode> parent = node_parent(graph, node);
    if (!parent || parent->m != function.m)
        return false;
    const IdList& body = graph_node(graph, function).as<nodes::FunctionDef>().body;
    return std::find(body.begin(), body.end(), parent->n) != body.end();
}

} // namespace

void report_non_ascii_name(CheckerCtx& ctx, std::string_view kind, std::string_view name,
                           GNode at) {
    // An empty name stops here too, so callers may pass "" for a node that has no name.
    if (is_ascii(name))
        return;
    MsgIndex msgid = msg::non_ascii_name;
    std::string_view label = "Variable";
    for (const KindWord& w : KIND_WORDS)
        if (w.kind == kind) {
            msgid = w.msgid;
            label = w.label;
        }
    report(ctx, msgid, at, Where::Reported, {label, name});
}

void nonascii_check_file_name(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    if (node_kind(ctx.graph, {m, n}) != NodeKind::Module)
        return;
    const std::string name = module_by_id(ctx.graph, m)->name;
    const std::size_t dot = name.rfind('.');
    // The part after the last dot is what gets tested: "pkg.sub.mod" gives "mod", so a package's
    // name is not reported again for each module in it.
    report_non_ascii_name(ctx, "file", dot == std::string::npos ? name : name.substr(dot + 1),
                          {m, n});
}

void nonascii_check_import_names(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const Tree& tree = module_tree(ctx.graph, m);
    const Node& node = tree.node(n);
    const std::vector<nodes::Alias>* aliases = nullptr;
    if (node.kind == NodeKind::Import)
        aliases = &node.as<nodes::Import>().names;
    else if (node.kind == NodeKind::ImportFrom)
        aliases = &node.as<nodes::ImportFrom>().names;
    if (!aliases)
        return;
    std::vector<std::string> names;
    // The name bound in the module counts, so "import a as b" tests b and leaves a alone.
    for (const nodes::Alias& a : *aliases)
        names.push_back(atom_text(tree, a.asname ? *a.asname : a.name));
    for (const std::string& name : names)
        report_non_ascii_name(ctx, "module", name, {m, n});
}

void nonascii_check_class_names(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode cls{m, n};
    if (node_kind(ctx.graph, cls) != NodeKind::ClassDef)
        return;
    report_non_ascii_name(ctx, "class", node_name_string(ctx.graph, cls).value_or(""), cls);
    const AncestorList ancestors = ancestor_list(ctx.graph, cls, true, ContextRef{});
    std::vector<AttributeNames> inherited;
    for (GNode a : ancestors)
        inherited.push_back(class_instance_attributes(ctx.graph, a));
    for (const auto& [sym, assigned] : class_instance_attributes(ctx.graph, cls)) {
        // An attribute that an ancestor also has is skipped here, so a subclass does not repeat
        // the message.
        const bool elsewhere =
            std::any_of(inherited.begin(), inherited.end(),
                        [&](const AttributeNames& t) { return t.contains(sym); });
        // An empty list has no node to report at, and front() on it would be undefined. With
        // several assignments only the first gets the message.
        if (elsewhere || assigned.empty())
            continue;
        report_non_ascii_name(ctx, "attr", name_text(ctx.graph, sym), assigned.front());
    }
}

void nonascii_check_function_names(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const Tree& tree = module_tree(ctx.graph, m);
    const Node& node = tree.node(n);
    if (node.kind != NodeKind::FunctionDef && node.kind != NodeKind::AsyncFunctionDef)
        return;
    report_non_ascii_name(ctx, "function", node_name_string(ctx.graph, {m, n}).value_or(""),
                          {m, n});
    // Async functions are read through the same FunctionDef struct, so the test above has to admit
    // both kinds and nothing else.
    const Node& args = tree.node(node.as<nodes::FunctionDef>().args);
    if (args.kind != NodeKind::Arguments)
        return;
    const auto& a = args.as<nodes::Arguments>();
    for (const IdList* list : {&a.posonlyargs, &a.args, &a.kwonlyargs})
        for (NodeId p : *list)
            if (tree.node(p).kind == NodeKind::AssignName)
                report_assign_name(ctx, "argument", tree, m, p);
}

void nonascii_check_assign_name(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode node{m, n};
    if (node_kind(ctx.graph, node) != NodeKind::AssignName)
        return;
    const GNode frame = node_frame(ctx.graph, node);
    const NodeKind fk = node_kind(ctx.graph, frame);
    const Tree& tree = module_tree(ctx.graph, m);
    if (fk == NodeKind::FunctionDef || fk == NodeKind::AsyncFunctionDef) {
        if (parent_in_body(ctx.graph, node, frame))
            report_assign_name(ctx, "variable", tree, m, n);
    } else if (fk == NodeKind::ClassDef) {
        report_assign_name(ctx, "attr", tree, m, n);
    } else {
        report_assign_name(ctx, "variable", tree, m, n);
    }
}

void nonascii_check_call_keywords(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const Tree& tree = module_tree(ctx.graph, m);
    if (tree.node(n).kind != NodeKind::Call)
        return;
    std::vector<std::pair<std::string, NodeId>> names;
    for (NodeId k : tree.node(n).as<nodes::Call>().keywords) {
        const Node& kw = tree.node(k);
        // A "**options" argument has no keyword name, so it is skipped. The message goes to the
        // keyword's node and not to the call.
        if (kw.kind == NodeKind::Keyword && kw.as<nodes::Keyword>().arg)
            names.emplace_back(atom_text(tree, *kw.as<nodes::Keyword>().arg), k);
    }
    for (const auto& [name, k] : names)
        report_non_ascii_name(ctx, "argument", name, {m, k});
}

void nonascii_check_global_names(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const Tree& tree = module_tree(ctx.graph, m);
    if (tree.node(n).kind != NodeKind::Global)
        return;
    std::vector<std::string> names;
    // Each name of "global a, b" is tested by itself, but the messages all point at the statement.
    for (Atom a : tree.node(n).as<nodes::Names>().names)
        names.push_back(atom_text(tree, a));
    for (const std::string& name : names)
        report_non_ascii_name(ctx, "const", name, {m, n});
}

} // namespace vexorin
