// Our token stream against CPython 3.12's tokenize over every file of its
// standard library.
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "pyast/lexer.h"
#include "pyast/pytok.h"
#include "support/python.h"

namespace vexorin {
namespace {

using testing::cpython_lib_files;
using testing::read_file;

struct PyToken {
    int kind = 0;
    std::uint32_t row = 0;
    std::uint32_t col = 0;
    std::string_view text;
    std::string_view line;
};

struct PyFile {
    std::string skipped; // why CPython's side has no stream ("S" or "E" records)
    bool raised = false;
    bool parser_accepts = false; // the tokenizer that CPython's parser runs on
    std::string parser_error;
    std::vector<PyToken> tokens;
};

// Reads the dump written by tokenize_dump.py.
std::vector<PyFile> parse_dump(std::string_view dump, std::size_t files) {
    std::vector<PyFile> out(files);
    std::size_t pos = 0;
    PyFile* cur = nullptr;
    std::string_view prev_line;
    auto next_line = [&]() {
        std::size_t nl = dump.find('\n', pos);
        std::string_view l = dump.substr(pos, nl - pos);
        pos = nl + 1;
        return l;
    };
    while (pos < dump.size()) {
        std::string_view head = next_line();
        char tag = head[0];
        std::string rest(head.substr(2));
        if (tag == 'F') {
            cur = &out.at(std::stoul(rest));
            prev_line = {};
        } else if (tag == 'V') {
            cur->parser_accepts = rest[0] == '1';
            cur->parser_error = rest.size() > 2 ? rest.substr(2) : "";
        } else if (tag == 'S' || tag == 'E') {
            cur->skipped = rest;
            cur->raised = tag == 'E';
        } else {
            std::istringstream in(rest);
            PyToken t;
            long long text_len = 0, line_len = 0;
            in >> t.kind >> t.row >> t.col >> text_len >> line_len;
            t.text = dump.substr(pos, static_cast<std::size_t>(text_len));
            pos += static_cast<std::size_t>(text_len);
            if (line_len >= 0) {
                prev_line = dump.substr(pos, static_cast<std::size_t>(line_len));
                pos += static_cast<std::size_t>(line_len);
            }
            t.line = prev_line;
            cur->tokens.push_back(t);
        }
    }
    return out;
}

// The differences between CPython's stream and ours that the token stream's
// own definition makes, all in one place.  Returns true when CPython's record
// `py` has no counterpart in our stream.
bool dropped_by_definition(const PyToken& py) {
    // Literal f-string text is given in non-empty pieces only.
    return py.kind == static_cast<int>(TokenKind::FstringMiddle) && py.text.empty();
}

// Whether the `line` fields may differ.  Ours runs from the token's first line
// to the line of its last byte; for literal f-string text that ends in a line
// break CPython's runs on through the following line as well.
bool line_field_differs_by_definition(const PyToken& py, std::string_view ours_text,
                                      std::string_view ours_line) {
    if (py.kind != static_cast<int>(TokenKind::FstringMiddle) || !ours_text.ends_with('\n') ||
        !py.line.starts_with(ours_line))
        return false;
    std::string_view rest = py.line.substr(ours_line.size());
    std::size_t nl = rest.find('\n');
    return nl == std::string_view::npos || nl + 1 == rest.size();
}

std::string describe(const PyToken& t) {
    std::ostringstream s;
    s << "kind " << t.kind << " at " << t.row << ":" << t.col << " text '" << t.text << "' line '"
      << t.line << "'";
    return s.str();
}

std::string describe(const TokenStream& ts, std::string_view text, std::size_t i) {
    std::ostringstream s;
    s << "kind " << static_cast<int>(ts.tokens[i].kind) << " at " << ts.tokens[i].line << ":"
      << token_char_column(ts, text, i) << " text '" << token_text(ts, text, i) << "' line '"
      << token_line_text(ts, text, i) << "'";
    return s.str();
}

// The first difference between the two streams, or the empty text.
std::string compare(const PyFile& py, std::string_view text) {
    TokenStream ts = tokenize(text);
    std::size_t j = 0;
    for (const PyToken& p : py.tokens) {
        if (dropped_by_definition(p))
            continue;
        if (j >= ts.tokens.size())
            return "ours ends early; CPython has " + describe(p);
        const Token& o = ts.tokens[j];
        bool same = static_cast<int>(o.kind) == p.kind && o.line == p.row &&
                    token_char_column(ts, text, j) == p.col && token_text(ts, text, j) == p.text &&
                    (token_line_text(ts, text, j) == p.line ||
                     line_field_differs_by_definition(p, token_text(ts, text, j),
                                                      token_line_text(ts, text, j)));
        if (!same)
            return "token " + std::to_string(j) + ": CPython " + describe(p) + "\n   ours " +
                   describe(ts, text, j);
        ++j;
    }
    if (j != ts.tokens.size())
        return "ours has more: " + describe(ts, text, j);
    return {};
}

TEST(PytokCorpus, EqualsCPythonTokenizeOverTheStandardLibrary) {
    VEXORIN_REQUIRE_PYTHON();
    const auto& files = cpython_lib_files();
    ASSERT_GT(files.size(), 1000u);
    std::string list;
    for (const auto& f : files)
        list += f + "\n";
    auto r = testing::run_command(
        {testing::python312(), "-I", testing::source_dir() + "/tests/pyast/tokenize_dump.py"},
        list);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<PyFile> dump = parse_dump(r.out, files.size());
    std::size_t compared = 0, failures = 0, verdict_failures = 0;
    std::vector<std::string> skipped;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const PyFile& py = dump[i];
        if (!py.skipped.empty() && !py.raised) {
            skipped.push_back(files[i] + ": " + py.skipped);
            continue;
        }
        std::string text = read_file(files[i]);
        if (text.starts_with("\xEF\xBB\xBF"))
            text.erase(0, 3);
        auto lexed = pylex::lex(text);
        if (lexed.error.has_value() == py.parser_accepts) {
            ++verdict_failures;
            ADD_FAILURE() << files[i] << ": CPython's tokenizer "
                          << (py.parser_accepts ? "accepts" : "rejects: " + py.parser_error)
                          << "; ours "
                          << (lexed.error ? "rejects: " + lexed.error->message : "accepts");
        }
        // The stream comes from the parser's lexer: a text it rejects has none to compare.
        if (!py.parser_accepts || py.raised)
            continue;
        std::string diff = compare(py, text);
        ++compared;
        if (!diff.empty() && ++failures <= 20)
            ADD_FAILURE() << files[i] << "\n  " << diff;
    }
    EXPECT_EQ(failures, 0u) << "of " << compared << " files";
    EXPECT_EQ(verdict_failures, 0u);
    // Files tokenize rejects or that are not UTF-8 are named, not compared.
    for (const auto& s : skipped)
        std::cerr << "skipped " << s << "\n";
    EXPECT_LT(skipped.size(), 40u);
}

} // namespace
} // namespace vexorin
