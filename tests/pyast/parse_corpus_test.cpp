// Differential test over every file of CPython 3.12's library: our tree's dump must
// equal CPython's, and we must accept exactly what CPython accepts. The ground truth
// and its normalisation are in parse_oracle.py. Files that still disagree are listed
// in parse_corpus_known_failures.txt; the list may only shrink: a new disagreement
// fails, and so does a listed file that now agrees.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "pyast/ast_dump.h"
#include "pyast/parse.h"
#include "pyast/parse_oracle.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

std::string common_root(const std::vector<std::string>& files) {
    std::string root = files.front().substr(0, files.front().rfind('/') + 1);
    for (const auto& f : files)
        while (f.compare(0, root.size(), root) != 0)
            root = root.substr(0, root.rfind('/', root.size() - 2) + 1);
    return root;
}

std::set<std::string> known_failures() {
    std::set<std::string> out;
    std::istringstream in(read_file(source_dir() + "/tests/pyast/parse_corpus_known_failures.txt"));
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            out.insert(line);
    return out;
}

TEST(ParseCorpus, EveryLibraryFileMatchesCPython) {
    VEXORIN_REQUIRE_PYTHON();
    const auto& files = cpython_lib_files();
    ASSERT_FALSE(files.empty());
    auto recs = oracle_for_files(files);
    ASSERT_EQ(recs.size(), files.size());
    std::string root = common_root(files);
    auto known = known_failures();
    std::size_t compared = 0, passed = 0;
    std::vector<std::string> new_failures, fixed;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (recs[i].flag == 2)
            continue;
        ++compared;
        std::string rel = files[i].substr(root.size());
        auto r = pyast::parse_module(recs[i].text);
        auto* m = std::get_if<pyast::Module>(&r);
        bool ok = recs[i].flag == 1 ? (m && dump_module(*m) == recs[i].dump) : m == nullptr;
        if (ok)
            ++passed;
        bool listed = known.count(rel) > 0;
        if (!ok && !listed)
            new_failures.push_back(rel);
        if (ok && listed)
            fixed.push_back(rel);
    }
    std::printf("parser corpus: %zu of %zu files agree with CPython (%zu listed as known)\n",
                passed, compared, known.size());
    std::string nf, fx;
    for (auto& f : new_failures)
        nf += "  " + f + "\n";
    for (auto& f : fixed)
        fx += "  " + f + "\n";
    EXPECT_TRUE(new_failures.empty()) << "files that disagree with CPython:\n" << nf;
    EXPECT_TRUE(fixed.empty()) << "files that now agree; remove them from the list:\n" << fx;
}

} // namespace
} // namespace vexorin::testing
