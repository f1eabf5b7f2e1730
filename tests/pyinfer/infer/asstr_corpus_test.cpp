// Over every library file the builder accepts: the rendered text of each statement
// reads back, with CPython's own parser, as the source's tree, or its difference is
// one of the renderer's deliberate losses; and the simple statements free of the
// constructs that ast.unparse writes its own way render exactly as ast.unparse does.
// The comparison runs in asstr_oracle.py.
#include <gtest/gtest.h>

#include <sstream>

#include "pyast/build.h"
#include "pyinfer/infer/asstr.h"
#include "support/lib_source.h"
#include "support/python.h"

namespace vexorin {
namespace {

// Each statement list that holds anything becomes the one `pass` statement, so a
// statement renders as its own head only; the module body is emptied.
Tree skeleton_tree(const Tree& tree) {
    Tree out = tree;
    const NodeId pass = out.nodes.append(Node{nodes::Empty{}, NodeKind::Pass, 0});
    auto cut = [&](IdList& list) {
        if (!list.empty())
            list.assign(1, pass);
    };
    for (NodeId id = 0; id < pass; ++id) {
        Node& node = out.node(id);
        if (auto* m = node.try_as<nodes::Module>())
            m->body.clear();
        else if (auto* f = node.try_as<nodes::FunctionDef>())
            cut(f->body);
        else if (auto* c = node.try_as<nodes::ClassDef>())
            cut(c->body);
        else if (auto* l = node.try_as<nodes::For>())
            cut(l->body), cut(l->orelse);
        else if (auto* b = node.try_as<nodes::Branch>())
            cut(b->body), cut(b->orelse);
        else if (auto* w = node.try_as<nodes::With>())
            cut(w->body);
        else if (auto* t = node.try_as<nodes::Try>())
            cut(t->body), cut(t->orelse), cut(t->finalbody);
        else if (auto* h = node.try_as<nodes::ExceptHandler>())
            cut(h->body);
        else if (auto* mc = node.try_as<nodes::MatchCase>())
            cut(mc->body);
    }
    return out;
}

// Every statement in pre-order, nested statement lists in field order.
void statements_preorder(const Tree& tree, const NodeList& list, NodeList& out) {
    for (NodeId id : list) {
        out.push_back(id);
        const Node& node = tree.node(id);
        if (auto* f = node.try_as<nodes::FunctionDef>()) {
            statements_preorder(tree, f->body, out);
        } else if (auto* c = node.try_as<nodes::ClassDef>()) {
            statements_preorder(tree, c->body, out);
        } else if (auto* l = node.try_as<nodes::For>()) {
            statements_preorder(tree, l->body, out);
            statements_preorder(tree, l->orelse, out);
        } else if (auto* b = node.try_as<nodes::Branch>()) {
            statements_preorder(tree, b->body, out);
            statements_preorder(tree, b->orelse, out);
        } else if (auto* w = node.try_as<nodes::With>()) {
            statements_preorder(tree, w->body, out);
        } else if (auto* s = node.try_as<nodes::Match>()) {
            for (NodeId c : s->cases)
                statements_preorder(tree, tree.node(c).as<nodes::MatchCase>().body, out);
        } else if (auto* t = node.try_as<nodes::Try>()) {
            statements_preorder(tree, t->body, out);
            for (NodeId h : t->handlers)
                statements_preorder(tree, tree.node(h).as<nodes::ExceptHandler>().body, out);
            statements_preorder(tree, t->orelse, out);
            statements_preorder(tree, t->finalbody, out);
        }
    }
}

void field(std::string& feed, std::string_view text) {
    feed += text;
    feed += '\0';
}

// path, module text, record count, then (kind, text) records: the module's own
// skeleton first, then every statement's.
void append_file(const std::string& path, const Tree& tree, std::string& feed) {
    Tree skel = skeleton_tree(tree);
    BareTree full(tree), heads(skel);
    NodeList stmts;
    statements_preorder(tree, tree.node(0).as<nodes::Module>().body, stmts);
    field(feed, path);
    field(feed, node_as_string(full, 0, 0));
    field(feed, std::to_string(stmts.size() + 1));
    field(feed, "Module");
    field(feed, node_as_string(heads, 0, 0));
    for (NodeId id : stmts) {
        field(feed, node_kind_name(tree.node(id).kind));
        field(feed, node_as_string(heads, 0, id));
    }
}

TEST(AsstrCorpus, ReadsBackAsTheSourceAndAgreesWithUnparse) {
    VEXORIN_REQUIRE_PYTHON();
    const auto& files = testing::cpython_lib_files();
    ASSERT_FALSE(files.empty());
    std::set<std::string> known = testing::tree_corpus_known_diffs();
    std::string feed;
    std::size_t built_files = 0;
    for (const auto& path : files) {
        if (known.count(testing::lib_relative_path(path)))
            continue;
        auto text = testing::lib_source_text(path);
        if (!text)
            continue;
        BuildOutcome built = parse_and_build(*text, {"mod", path, false});
        if (!built.tree)
            continue;
        append_file(path, *built.tree, feed);
        ++built_files;
    }
    auto r = testing::run_command(
        {testing::python312(), testing::source_dir() + "/tests/pyinfer/infer/asstr_oracle.py"},
        feed);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::istringstream in(r.out);
    std::string line, failures, summary;
    while (std::getline(in, line)) {
        if (line.rfind("SUMMARY", 0) == 0)
            summary = line;
        else
            failures += line + "\n";
    }
    std::cout << built_files << " files; " << summary << "\n";
    ASSERT_FALSE(summary.empty()) << r.out << r.err;
    EXPECT_TRUE(failures.empty()) << failures;
}

} // namespace
} // namespace vexorin
