/*
 * Checks source decoding against CPython by handing the same files to a Python child, and checks
 * line tables and codec decoding against literal values. python_reads sends the paths on stdin and
 * returns one JSON object per path in the same order; matches_python then holds the results of
 * detect_source_encoding and read_source against one such object. Decoded text does not travel
 * back from the child: its UTF-8 length and CRC stand in for it, so crc32 has to agree with
 * zlib.crc32.
 */
#include "pyast/source.h"

#include <array>
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pyast/codec_oracle.h"

namespace vexorin {
namespace {

using namespace std::literals;

// CRC-32 as zlib computes it: reflected polynomial, all ones as the start value, and a final
// inversion. Empty input gives 0, because the start value is inverted straight back.
std::uint32_t crc32(std::string_view bytes) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            // An entry is its index put through eight shift steps, with the polynomial mixed in
            // whenever a 1 bit drops out. Index 128 shifts down to 1 in seven steps, and the
            // eighth makes it 0xEDB88320.
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes)
        c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// What CPython 3.12 makes of each file, in one child: the encoding that
// tokenize.detect_encoding finds, and the text of a universal-newline read
// with it (length and CRC of its UTF-8), or the error on the way; with
// `compile`, also whether compile() accepts the bytes.
std::vector<nlohmann::json> python_reads(const std::vector<std::string>& paths, bool compile) {
    // Paths are separated by newlines, so a path must not contain one. The last newline leaves an
    // empty piece after the split, which the script cuts off with [:-1].
    std::string input;
    for (const std::string& p : paths)
        input += p + "\n";
    // The keys tell how far CPython got. "decl" means detection itself failed, and then "enc" and
    // "line" are absent; "nottext" and "undecodable" come after a successful detection, so those
    // two keys are present. An empty file yields no lines, hence max(1, ...).
    testing::RunResult r = testing::run_python(R"(
import json, sys, tokenize, zlib
for path in sys.stdin.buffer.read().decode("utf-8", "surrogateescape").split("\n")[:-1]:
    r = {}
    try:
        with open(path, "rb") as f:
            enc, lines = tokenize.detect_encoding(f.readline)
        r["enc"], r["line"] = enc, max(1, len(lines))
        try:
            with open(path, encoding=enc, newline=None) as f:
                text = f.read().encode("utf-8", "surrogatepass")
            r["len"], r["crc"] = len(text), zlib.crc32(text)
        except LookupError as e:
            r["nottext"] = str(e)
        except UnicodeError:
            r["undecodable"] = True
    except SyntaxError as e:
        r["decl"] = str(e)
    if sys.argv[1] == "compile":
        try:
            with open(path, "rb") as f:
                compile(f.read(), path, "exec")
            r["compiles"] = True
        except (SyntaxError, ValueError):
            r["compiles"] = False
    print(json.dumps(r))
)",
                                               {compile ? "compile" : "read"}, input);
    std::vector<nlohmann::json> out;
    // The failure recorded here is not fatal, and the empty result makes the callers' ASSERT_EQ on
    // the size stop them before they index into it.
    if (r.exit_code != 0) {
        ADD_FAILURE() << "python failed: " << r.err;
        return out;
    }
    for (const std::string& line : testing::split_lines(r.out))
        out.push_back(nlohmann::json::parse(line));
    EXPECT_EQ(out.size(), paths.size());
    return out;
}

// Our detection and read of one file against CPython's; false on a difference.
bool matches_python(const std::string& path, const std::string& bytes, const nlohmann::json& py) {
    auto detected = detect_source_encoding(bytes, path);
    auto read = read_source(bytes, path);
    // This case must come first: the object has no "enc" or "line" then, and operator[] on a const
    // json object requires the key to exist.
    if (py.contains("decl")) {
        auto* err = std::get_if<std::string>(&detected);
        auto* src_err = std::get_if<SourceError>(&read);
        EXPECT_TRUE(err && *err == py["decl"]) << "detection error " << py["decl"];
        EXPECT_TRUE(src_err && src_err->kind == SourceError::Kind::Declaration &&
                    src_err->message == py["decl"]);
        return err && *err == py["decl"] && src_err && src_err->message == py["decl"];
    }
    auto* found = std::get_if<DetectedEncoding>(&detected);
    // The line is the number of lines detect_encoding consumed: 2 for a cookie on the second line,
    // but 1 when the first line already holds code, as in cookie_after_code.py.
    if (!found || found->name != py["enc"] || found->line != py["line"]) {
        ADD_FAILURE() << "detected " << (found ? found->name : std::get<std::string>(detected))
                      << " line " << (found ? found->line : 0) << ", CPython " << py;
        return false;
    }
    if (py.contains("nottext")) {
        auto* err = std::get_if<SourceError>(&read);
        bool ok =
            err && err->kind == SourceError::Kind::NotTextEncoding && err->message == py["nottext"];
        EXPECT_TRUE(ok) << "expected " << py["nottext"];
        return ok;
    }
    // The child sends just a flag here, so the kind of error is compared and the message is not.
    if (py.contains("undecodable")) {
        auto* err = std::get_if<SourceError>(&read);
        bool ok = err && err->kind == SourceError::Kind::Undecodable;
        EXPECT_TRUE(ok) << "expected an undecodable file";
        return ok;
    }
    auto* text = std::get_if<SourceText>(&read);
    if (!text) {
        ADD_FAILURE() << "read failed: " << std::get<SourceError>(read).message;
        return false;
    }
    bool ok = text->encoding == py["enc"] && text->text.size() == py["len"] &&
              crc32(text->text) == py["crc"];
    EXPECT_TRUE(ok) << "text or encoding differs: " << text->encoding << " " << text->text.size()
                    << " bytes, CPython " << py;
    return ok;
}

// Coding declarations and their errors, file by file, against tokenize and a
// universal-newline read, and against compile() for whether the file is accepted.
TEST(Source, DeclarationsMatchCPython) {
    VEXORIN_REQUIRE_PYTHON();
    // The file names matter as well as the bytes: tokenize puts the repr of the name into its
    // messages, so the names with an apostrophe and an accented letter exercise quoting. In
    // newlines.py the 9 bytes hold four line breaks and read as the 7 bytes "a\nb\nc\n\n".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty.py", ""},
        {"bom_only.py", "\xEF\xBB\xBF"},
        {"plain.py", "x = 1\n"},
        {"no_newline.py", "x = 1"},
        {"newlines.py", "a\r\nb\rc\r\r\n"},
        {"latin1.py", "# -*- coding: latin-1 -*-\nx = '\xE9'\n"},
        {"vim_line2.py", "#!/usr/bin/python\n# vim: set fileencoding=cp1252 :\nx = '\x80'\n"},
        {"code_line1.py", "import os # coding: latin-1\nx = 1\n"},
        {"utf8_as_written.py", "# coding=utf8\nx = 1\n"},
        {"bom_utf8_as_written.py", "\xEF\xBB\xBF# coding=utf8\nx = 1\n"},
        {"utf8_sig_name.py", "# coding: UTF_8_sig\nx = 1\n"},
        {"unknown.py", "# coding: foo\n"},
        {"it's unknown.py", "# coding: foo-bar.baz\n"},
        {"caf\xC3\xA9 unknown.py", "# coding: nope\n"},
        {"rot13.py", "# coding: rot13\nx = 1\n"},
        {"ascii_high.py", "# coding: ascii\nx = '\x80'\n"},
        {"big5.py", "# coding: big5\nx = '\xA4\x40'\n"},
        {"cookie_after_code.py", "x = 1\n# coding: latin-1\nx = '\xE9'\n"},
        {"bom_latin1.py", "\xEF\xBB\xBF# coding: latin-1\n"},
        {"bom_utf8.py", "\xEF\xBB\xBF# coding: utf-8\nx = 1\n"},
        {"bom_crlf.py", "\xEF\xBB\xBFx = 1\r\n"},
        {"bom_newline.py", "\xEF\xBB\xBF\n# coding: latin-1\n"},
        {"blank_line1.py", "\n# coding: cp1252\nx = '\x80'\n"},
        {"comment_line1.py", "  \f# comment\n# coding: koi8_r\nx = '\xC1'\n"},
        {"bad_line1.py", "\xFF\n# coding: latin-1\n"},
        {"bad_line2.py", "#\n\xE9 = 1 # coding: latin-1\n"},
        {"cp1252_undefined.py", "# coding: cp1252\nx = '\x81'\n"},
        {"crlf_cookie.py", "# coding:latin-1\r\nx = '\xE9'\r\n"},
        {"cr_line1.py", "\r# coding: latin-1\nx = '\xE9'\n"},
        {"utf16.py", "# coding: utf-16\nx = 1\n"},
        {"shift_jis.py", "# coding: shift_jis\nx = '\x83\x65\x83\x58\x83\x67\x83\x5C'\n"},
        {"euc_jp.py", "# coding: euc-jp\nx = '\xA5\xC6'\n"},
        {"gbk.py", "# coding: gbk\nx = '\xC4\xE3'\n"},
        {"gbk_bad.py", "# coding: gbk\nx = '\xC4'\n"},
        {"latin_suffix.py", "# coding=iso-latin-1-unix\nx = '\xE9'\n"},
        {"twice.py", "# codingcoding: latin-1\nx = '\xE9'\n"},
        {"no_name.py", "# coding: \n# coding: latin-1\nx = '\xE9'\n"},
        {"undefined.py", "# coding: undefined\nx = 1\n"},
        {"no_newline_cookie.py", "# coding: latin-1"},
        {"long_name.py", "# coding: utf-8-and-more-than-twelve\nx = 1\n"},
        // A byte over 0x7F inside a whole eight-byte word, in the tail after the last
        // word, and an unfinished sequence as the very last byte.
        {"utf8_bad_in_word.py", "x = '\x80 rstuvwxyz'\n"},
        {"utf8_bad_in_tail.py", "x = 12345\ny\xFF\n"},
        {"utf8_cut_at_end.py", "x = 'abcdefgh'\ny = \xC3"},
        {"utf8_valid_late.py", "x = 'abcdefgh\xC3\xA9'\n"},
    };
    // The child opens these files by path while matches_python gets the same bytes from memory, so
    // they must be on disk before python_reads runs.
    std::string dir = testing::make_temp_dir();
    std::vector<std::string> paths;
    for (const auto& [name, bytes] : cases) {
        paths.push_back(dir + "/" + name);
        testing::write_file(paths.back(), bytes);
    }
    auto expected = python_reads(paths, true);
    ASSERT_EQ(expected.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first);
        matches_python(paths[i], cases[i].second, expected[i]);
        // compile()'s tokenizer also ends a line at a lone "\r"; tokenize does not.
        if (cases[i].first == "cr_line1.py")
            continue;
        // compile() also rejects bad syntax, which a successful decode says nothing about, so a
        // case that decodes has to contain valid Python as well.
        bool ours = std::holds_alternative<SourceText>(read_source(cases[i].second, paths[i]));
        EXPECT_EQ(ours, expected[i]["compiles"].get<bool>()) << "compile() disagrees";
    }
}

// Every file of CPython's own library decodes as a universal-newline read does.
TEST(Source, CPythonLibraryReadsLikeCPython) {
    VEXORIN_REQUIRE_PYTHON();
    const std::vector<std::string>& files = testing::cpython_lib_files();
    ASSERT_FALSE(files.empty());
    // Without compile the objects have no "compiles" key, so the loop below must not ask for it.
    auto expected = python_reads(files, false);
    ASSERT_EQ(expected.size(), files.size());
    // Stopping at ten misses keeps a general breakage from flooding the log; the final count may
    // therefore be lower than the real number.
    int misses = 0;
    for (std::size_t i = 0; i < files.size() && misses < 10; ++i) {
        SCOPED_TRACE(files[i]);
        if (!matches_python(files[i], testing::read_file(files[i]), expected[i]))
            ++misses;
    }
    EXPECT_EQ(misses, 0);
}

// Line starts are 0 and the offset after each "\n", so text ending in a newline has one more,
// empty line that starts at its size.
TEST(Source, LineStartsAndPositions) {
    EXPECT_EQ(build_line_starts(""), LineStarts{0});
    EXPECT_EQ(build_line_starts("x = 1\n"), (LineStarts{0, 6}));
    EXPECT_EQ(build_line_starts("x = 1"), LineStarts{0});
    auto read = read_source("a\r\nbc\rd\n"sv, "p.py");
    ASSERT_TRUE(std::holds_alternative<SourceText>(read));
    const auto& src = std::get<SourceText>(read);
    EXPECT_EQ(src.text, "a\nbc\nd\n");
    EXPECT_EQ(build_line_starts(src.text), (LineStarts{0, 2, 5, 7}));
    // Offsets count in the translated text, lines from 1 and columns from 0. Offset 3 is the "c"
    // of the second line, which starts at 2; offset 7 is the end of the text and falls on the
    // empty fourth line.
    EXPECT_EQ(line_col_of_offset(src, 0), std::pair(1u, 0u));
    EXPECT_EQ(line_col_of_offset(src, 3), std::pair(2u, 1u));
    EXPECT_EQ(line_col_of_offset(src, 7), std::pair(4u, 0u));
}

TEST(Source, DecodeWithCodecKeepsLineBreaks) {
    // The BOM is dropped but "\r\n" and "\r" stay, unlike in read_source. The literal is split
    // because "a" is a hex digit and would extend the \xBF escape.
    EXPECT_EQ(decode_with_codec("\xEF\xBB\xBF"
                                "a\r\nb\r"sv,
                                "p.py"),
              "a\r\nb\r");
    EXPECT_EQ(decode_with_codec("# coding: latin-1\r\n\xE9"sv, "p.py"),
              "# coding: latin-1\r\n\xC3\xA9");
    // A codec that does not produce text and bytes that do not decode give the same empty result,
    // with no message to tell them apart.
    EXPECT_EQ(decode_with_codec("# coding: rot13\n"sv, "p.py"), std::nullopt);
    EXPECT_EQ(decode_with_codec("\xFF"sv, "p.py"), std::nullopt);
}

} // namespace
} // namespace vexorin
