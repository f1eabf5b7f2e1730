// Over every file of CPython's library that the parser accepts: the tree dump equals
// the one tools/ref_dump.py derives from CPython's own ast, and the tree invariants hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "pyast/build.h"
#include "pyast/treedump.h"
#include "support/lib_source.h"
#include "support/python.h"

namespace vexorin {
namespace {

using testing::cpython_lib_files;
using testing::source_dir;

// The reference dumper cannot know the scope locals (table tests cover them).
std::string without_locals(const std::string& dump) {
    // Cuts a line from " locals=[" to its end, so whatever followed that field would be lost too.
    // The newline is put back by hand, and lines without the field are copied whole. The dump must
    // end in a newline, because eol is used unchecked.
    std::string out;
    out.reserve(dump.size());
    std::size_t pos = 0;
    while (pos < dump.size()) {
        std::size_t eol = dump.find('\n', pos);
        std::string_view line(dump.data() + pos, eol - pos);
        std::size_t at = line.find(" locals=[");
        if (at == std::string_view::npos) {
            out.append(dump, pos, eol + 1 - pos);
        } else {
            out.append(line.substr(0, at));
            out += '\n';
        }
        pos = eol + 1;
    }
    return out;
}

// Checks parent links, subtree layout and positions of one tree. A failed ASSERT leaves just this
// function, so the caller still goes on to dump the tree.
void check_invariants(const Tree& t, std::string_view text, const std::string& path) {
    std::vector<std::uint32_t> line_len;
    std::size_t start = 0;
    // Runs one step past the text so that the last line is counted even without a newline. Lengths
    // are in bytes and leave the newline out: "ab\n" gives 2 and 0.
    for (std::size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == '\n') {
            line_len.push_back(static_cast<std::uint32_t>(i - start));
            start = i + 1;
        }
    const std::size_t n = t.nodes.size();
    std::vector<std::size_t> size(n, 1);
    // Counts the nodes of each subtree. Parents have smaller ids than their children, so going
    // downwards a node's size is complete before it is added to its parent's. With parents 0, 1, 0
    // for nodes 1, 2, 3 the sizes become 4, 2, 1, 1. The ASSERT also keeps the index below in
    // range.
    for (std::size_t id = n - 1; id > 0; --id) {
        ASSERT_LT(t.nodes[id].parent, id) << path << " node " << id;
        size[t.nodes[id].parent] += size[id];
    }
    std::vector<NodeId> kids;
    for (NodeId id = 0; id < n; ++id) {
        const Node& node = t.nodes[id];
        ASSERT_NE(node.kind, NodeKind::Unknown) << path << " node " << id;
        if (id) {
            NodeId p = node.parent;
            // A subtree must fill the ids from p to p + size[p] - 1. With parents 0, 0, 1 for
            // nodes 1, 2, 3, node 1 has size 2 and may reach id 2, so node 3 fails.
            ASSERT_LT(id, p + size[p]) << path << ": subtree of " << p << " is not contiguous";
        }
        kids.clear();
        node_children(t, id, kids);
        for (NodeId c : kids)
            ASSERT_EQ(t.nodes.at(c).parent, id) << path << " child " << c << " of " << id;
        const NodePosition at = t.position(id);
        if (id && at.has_position()) {
            ASSERT_GE(at.lineno, 1u) << path << " node " << id;
            ASSERT_LE(at.end_lineno, line_len.size()) << path << " node " << id;
            // A column may equal the line length, because an end column lies one past the last
            // byte.
            ASSERT_LE(static_cast<std::uint32_t>(at.col_offset), line_len[at.lineno - 1])
                << path << " node " << id;
            ASSERT_LE(static_cast<std::uint32_t>(at.end_col_offset), line_len[at.end_lineno - 1])
                << path << " node " << id;
        }
    }
}

TEST(TreeCorpus, DumpEqualsTheReferenceAndInvariantsHold) {
    VEXORIN_REQUIRE_PYTHON();
    const auto& files = cpython_lib_files();
    ASSERT_FALSE(files.empty());
    std::map<std::string, std::string> ours;
    std::size_t rejected = 0, skipped = 0;
    for (const auto& path : files) {
        auto text = testing::lib_source_text(path);
        if (!text) {
            ++skipped;
            continue;
        }
        BuildOutcome built = parse_and_build(*text, {"mod", path, false});
        // A file our parser rejects is counted and printed, but does not fail the test.
        if (!built.tree) {
            ++rejected;
            continue;
        }
        check_invariants(*built.tree, *text, path);
        std::string dump;
        dump_tree(*built.tree, 0, 0, dump);
        ours.emplace(path, without_locals(dump));
    }

    // Just the files that built are sent on, so one child run produces the reference for all of
    // them.
    std::string list;
    for (const auto& [path, dump] : ours)
        list += path + "\n";
    auto r = testing::run_command(
        {testing::python312(), source_dir() + "/tools/ref_dump.py", "--batch"}, list);
    ASSERT_EQ(r.exit_code, 0) << r.err;

    std::map<std::string, std::string> expected;
    std::istringstream in(r.out);
    std::string line, current, body;
    while (std::getline(in, line)) {
        if (line.rfind("=== ", 0) == 0) {
            if (!current.empty())
                expected[current] = body;
            current = line.substr(4);
            body.clear();
        } else {
            body += line + "\n";
        }
    }

    std::set<std::string> known = testing::tree_corpus_known_diffs();
    std::vector<std::string> new_diffs, fixed;
    for (const auto& [path, dump] : ours) {
        std::string rel = testing::lib_relative_path(path);
        if (expected[path].rfind("ERROR ", 0) == 0) {
            ++skipped; // CPython cannot read it either (a bad coding declaration)
            continue;
        }
        bool same = expected[path] == dump;
        // A difference fails the test unless the file is on the known list. The list holds paths
        // relative to the library, hence rel and not path.
        if (!same && !known.count(rel)) {
            new_diffs.push_back(rel);
            // Details are printed for the first three files, and for each of them just the first
            // line that differs; the final message still names all of them.
            if (new_diffs.size() <= 3) {
                std::istringstream a(dump), b(expected[path]);
                std::string la, lb;
                int no = 0;
                while (true) {
                    // Both streams are read before either result is tested, which keeps them in
                    // step. One dump ending before the other counts as a difference.
                    bool ga = static_cast<bool>(std::getline(a, la));
                    bool gb = static_cast<bool>(std::getline(b, lb));
                    ++no;
                    if (!ga && !gb)
                        break;
                    if (!ga || !gb || la != lb) {
                        ADD_FAILURE() << rel << " line " << no << "\n  ours:     " << la
                                      << "\n  expected: " << lb;
                        break;
                    }
                }
            }
        }
        if (same && known.count(rel))
            fixed.push_back(rel);
    }
    // Files that the reference marked with ERROR appear in two of these numbers: they were built,
    // and the loop above also added them to skipped.
    std::cout << "corpus: " << ours.size() << " files built, " << rejected
              << " rejected by the parser, " << skipped << " not read; " << new_diffs.size()
              << " unexpected differences, " << fixed.size()
              << " known differences now gone (remove them from the list)\n";
    // A known difference that has gone away is printed as a hint to shorten the list and does not
    // fail the test.
    for (const auto& f : fixed)
        std::cout << "  now equal: " << f << "\n";
    std::string all;
    for (const auto& d : new_diffs)
        all += d + "\n";
    EXPECT_TRUE(new_diffs.empty()) << "files whose dump differs:\n" << all;
}

} // namespace
} // namespace vexorin
