// The lexer accepts and rejects what CPython's tokenizer does, on seeded
// mutants of library source (tools/lex_mutants.py makes them; a failure names
// the seed and index that replay it).
#include <cstdlib>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "pyast/lexer.h"
#include "support/python.h"

namespace vexorin {
namespace {

// VEXORIN_LEX_SEED picks another seed, to explore beyond the fixed one.
int seed() {
    const char* s = std::getenv("VEXORIN_LEX_SEED");
    return s && *s ? std::atoi(s) : 20261215;
}
constexpr int kCount = 100000;

TEST(LexerMutants, AcceptRejectAgreesWithCPython) {
    VEXORIN_REQUIRE_PYTHON();
    std::string list;
    for (const auto& f : testing::cpython_lib_files())
        list += f + "\n";
    std::string tool = testing::source_dir() + "/tools/lex_mutants.py";
    const int kSeed = seed();
    auto r = testing::run_command(
        {testing::python312(), "-I", tool, std::to_string(kSeed), std::to_string(kCount)}, list);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string_view out = r.out;
    std::size_t pos = 0, seen = 0, failures = 0;
    std::vector<pylex::LexToken> tokens;
    while (pos < out.size()) {
        std::size_t nl = out.find('\n', pos);
        ASSERT_NE(nl, std::string_view::npos);
        unsigned long index = 0, accepted = 0, length = 0;
        ASSERT_EQ(std::sscanf(std::string(out.substr(pos, nl - pos)).c_str(), "M %lu %lu %lu",
                              &index, &accepted, &length),
                  3);
        std::string_view text = out.substr(nl + 1, length);
        pos = nl + 1 + length + 1;
        ++seen;
        auto error = pylex::lex_into(text, tokens);
        if (error.has_value() != (accepted == 0) && ++failures <= 15) {
            ADD_FAILURE() << "mutant " << index << " (replay: lex_mutants.py " << kSeed << " "
                          << kCount << " " << index << "): CPython "
                          << (accepted ? "accepts" : "rejects") << ", ours "
                          << (error ? "rejects: " + error->message : "accepts") << "\n---\n"
                          << text << "\n---";
        }
    }
    EXPECT_EQ(seen, static_cast<std::size_t>(kCount));
    EXPECT_EQ(failures, 0u);
}

} // namespace
} // namespace vexorin
