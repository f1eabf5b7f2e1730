// Shared test helpers: the CPython 3.12 interpreter that serves as ground truth,
// running child processes, and the corpus of CPython's own library sources.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vexorin::testing {

// $VEXORIN_PYTHON when set, else python3.12 on PATH, else the pyenv versions folder;
// only a real CPython 3.12 counts.  Empty when none is found.
const std::string& python312();

// Fails the current test with a clear message when no CPython 3.12 is found.
#define VEXORIN_REQUIRE_PYTHON()                                                                   \
    do {                                                                                           \
        if (::vexorin::testing::python312().empty())                                               \
            GTEST_FAIL() << "no CPython 3.12 interpreter found (set VEXORIN_PYTHON)";              \
    } while (0)

struct RunResult {
    int exit_code = -1; // the exit status, or 128 + signal number
    std::string out;
    std::string err;
};

// Runs argv[0] (looked up on PATH) with the given standard input; captures both outputs.
// `env` entries of the form NAME=VALUE are added to (or replace) the environment.
RunResult run_command(const std::vector<std::string>& argv, const std::string& input = {},
                      const std::vector<std::string>& env = {}, const std::string& cwd = {});

// Runs CPython 3.12 on a script text given with -c.
RunResult run_python(const std::string& code, const std::vector<std::string>& args = {},
                     const std::string& input = {});

// The built program.
std::string vexorin_binary();

// The repository's root directory.
std::string source_dir();

// Every .py file of CPython 3.12's standard library folder (tests and
// site-packages included), sorted.  Empty when no interpreter is found.
const std::vector<std::string>& cpython_lib_files();

// The path below the library folder ("json/decoder.py").
std::string lib_relative_path(const std::string& path);
// The library files whose tree dump still differs from CPython's ast, by relative path.
std::set<std::string> tree_corpus_known_diffs();

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// A fresh, empty directory under the temporary directory, removed at exit.
std::string make_temp_dir();

} // namespace vexorin::testing
