/*
 * Checks the JSON request that saves run statistics, and the cleaning of invalid UTF-8 that it
 * depends on, by letting CPython act as the judge. The first test pipes a request into Python and
 * compares the key order, value types and contents it sees. The last one has Python generate
 * random byte strings with their decoded form and compares utf8_lossy with each of them.
 */
#include <cmath>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/stats.h"
#include "platform/paths.h"
#include "support/python.h"

namespace vexorin {
namespace {

// CPython reads the request back: key order, value types and the set form.
TEST(StatsState, WireFormAsPythonReadsIt) {
    VEXORIN_REQUIRE_PYTHON();
    RunStats s;
    // A whole number is chosen on purpose: it must be written as 10.0, because Python would read a
    // bare 10 as an int.
    s.score = 10.0;
    s.by_msg = {{"line-too-long", 2}, {"missing-module-docstring", 1}, {"unused-import", 3}};
    // JSON has no set type, so these paths come back as a list under the key "__set__" inside
    // 'modules_names'.
    s.module_paths = {"pkg/a.py", "pkg/b.py"};
    s.statement = 12;
    s.warning = 3;
    s.convention = 3;
    s.modules_checked = 2;
    // The byte FF is never valid in UTF-8, and dump() throws on such a string by default. The path
    // must therefore be cleaned first, and Python sees U+FFFD in its place.
    std::string line = stats_save_request("/tmp/st\xff.stats", s).dump();
    EXPECT_NE(line.find("\"global_note\":10.0"), std::string::npos) << line;
    testing::RunResult r = testing::run_python(
        "import json, sys\n"
        "req = json.loads(sys.stdin.read())\n"
        "st = req['state']\n"
        "print(list(req))\n"
        "print(req['path'] == '/tmp/st\\ufffd.stats')\n"
        "print(list(st))\n"
        "print({k: type(v).__name__ for k, v in st.items()})\n"
        "print(st['global_note'], st['percent_duplicated_lines'], st['by_msg'], "
        "st['code_type_count'], st['node_count'], st['undocumented'], st['duplicated_lines'], "
        "st['modules_names'])\n",
        {}, line);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out,
              "['op', 'path', 'state']\n"
              "True\n"
              "['global_note', 'statement', 'fatal', 'error', 'warning', 'refactor', "
              "'convention', 'info', 'skipped', 'nb_duplicated_lines', "
              "'percent_duplicated_lines', 'by_msg', 'by_module', 'dependencies', 'bad_names', "
              "'code_type_count', 'node_count', 'undocumented', 'duplicated_lines', "
              "'modules_names']\n"
              "{'global_note': 'float', 'statement': 'int', 'fatal': 'int', 'error': 'int', "
              "'warning': 'int', 'refactor': 'int', 'convention': 'int', 'info': 'int', "
              "'skipped': 'int', 'nb_duplicated_lines': 'int', 'percent_duplicated_lines': "
              "'float', 'by_msg': 'dict', 'by_module': 'dict', 'dependencies': 'dict', "
              "'bad_names': 'dict', 'code_type_count': 'dict', 'node_count': 'dict', "
              "'undocumented': 'dict', 'duplicated_lines': 'dict', 'modules_names': 'dict'}\n"
              "10.0 0.0 {'line-too-long': 2, 'missing-module-docstring': 1, 'unused-import': 3} "
              "{'code': 0, 'comment': 0, 'docstring': 0, 'empty': 0, 'total': 0} "
              "{'function': 0, 'klass': 0, 'method': 0, 'module': 2} "
              "{'function': 0, 'klass': 0, 'method': 0, 'module': 0} "
              "{'nb_duplicated_lines': 0, 'percent_duplicated_lines': 0.0} "
              "{'__set__': ['pkg/a.py', 'pkg/b.py']}\n");
}

TEST(StatsState, ScoreWithoutValueIsNull) {
    RunStats s;
    s.score = std::nan("");
    // JSON cannot express NaN, so it becomes null, the same as a score that was never set.
    EXPECT_TRUE(stats_state(s)["global_note"].is_null());
    s.score.reset();
    EXPECT_TRUE(stats_state(s)["global_note"].is_null());
    EXPECT_TRUE(stats_state(s)["by_msg"].empty());
}

// Replacement of invalid UTF-8 compared with CPython's decode(errors="replace").
TEST(StatsState, LossyUtf8MatchesPython) {
    VEXORIN_REQUIRE_PYTHON();
    // The fixed seed repeats the same samples on each run. The pool mixes lead bytes, continuation
    // bytes and whole characters, so sequences get cut short at many points: F0 90 61, for
    // example, decodes to a single U+FFFD followed by "a". Each output line holds the input and
    // the expected result in hex, separated by a space.
    testing::RunResult r = testing::run_python(
        "import random\nrandom.seed(3)\n"
        "pool = [b'a', b'\\x80', b'\\xbf', b'\\xc0', b'\\xc2', b'\\xdf', b'\\xe0', b'\\xa0', "
        "b'\\xed', b'\\x9f', b'\\xef', b'\\xf0', b'\\x90', b'\\xf4', b'\\x8f', b'\\xf5', b'\\xff', "
        "'\\u00e9'.encode(), '\\u20ac'.encode(), '\\U0001f600'.encode()]\n"
        "for _ in range(3000):\n"
        "    b = b''.join(random.choice(pool) for _ in range(random.randint(0, 6)))\n"
        "    print(b.hex(), b.decode('utf-8', 'replace').encode().hex())\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto unhex = [](const std::string& h) {
        std::string out;
        // Takes two digits at a time, so "c3a9" gives the bytes C3 and A9, and an empty text gives
        // an empty string.
        for (std::size_t i = 0; i + 1 < h.size(); i += 2)
            out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
        return out;
    };
    std::istringstream in(r.out);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        // For an empty sample the line is just the space: sp is 0 and both halves are empty, which
        // is a valid case.
        std::size_t sp = line.find(' ');
        std::string bytes = unhex(line.substr(0, sp)), want = unhex(line.substr(sp + 1));
        EXPECT_EQ(utf8_lossy(bytes), want) << line;
        ++n;
    }
    // Without the count, the test would pass even if Python had printed nothing.
    EXPECT_EQ(n, 3000);
}

} // namespace
} // namespace vexorin
