// f-strings over names with several constant definitions against CPython: a use of
// the f-string's name infers to the strings CPython's format gives for every
// combination of the parts' values, the first part varying slowest.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "infer_support.h"
#include "pyast/pyrepr.h"
#include "pyinfer/infer/query.h"
#include "support/python.h"

namespace vexorin {
namespace {

using testing::boot_fixture_engine;
using testing::nodes_of_kind;
using testing::on_engine_thread;
using testing::register_source;

// One replacement field: the name's definitions (each a Python expression, one per
// if/else branch) and the format spec written after the colon ("" for none).
// "?" stands for a definition that is no constant.
struct Field {
    std::vector<std::string> definitions;
    std::string spec;
};

// The f-string's pieces: a literal text, or a field (by index into `fields`).
struct Case {
    std::vector<Field> fields;
    std::vector<std::string> pieces; // "#0", "#1" ... name a field
};

const std::vector<Case> kConstantCases = {
    {{{{"1", "2"}, ""}, {{"'x'"}, ""}}, {"#0", "-", "#1"}},
    {{{{"1", "2.5", "True"}, ">5"}, {{"'ab'", "None"}, ""}}, {"<", "#0", "|", "#1", ">"}},
    {{{{"3", "-7"}, "+04d"}, {{"0.125", "1e20"}, ".3g"}, {{"'é'", "''"}, "^3"}},
     {"#0", " ", "#1", " ", "#2"}},
    {{{{"1234567", "10**20"}, ","}, {{"b'q'", "..."}, ""}}, {"#0", "#1"}},
    {{{{"255", "16"}, "#x"}, {{"1.5", "-0.0"}, ""}, {{"'a'", "'b'", "'c'"}, "*<3"}},
     {"[", "#0", "#1", "#2", "]"}},
};

// Cases with a definition that is no constant: under a spec its field is unknown, so
// the first combination that holds an unknown is Uninferable and later ones keep
// the placeholder text.
const std::vector<Case> kPlaceholderCases = {
    {{{{"?", "1"}, ">2"}, {{"'x'", "'y'"}, ""}}, {"#0", "-", "#1"}},
    {{{{"1", "2"}, ""}, {{"'x'", "?"}, "s"}}, {"#0", "=", "#1"}},
    {{{{"?"}, "d"}, {{"?", "0"}, "d"}}, {"#0", "#1"}},
};

std::string field_name(std::size_t i) {
    return "v" + std::to_string(i);
}

std::string definition_text(const std::string& d) {
    return d == "?" ? "object()" : d;
}

// The module: each name defined once per branch of a chain of ifs on an unknown
// flag, the f-string, and a use of it.
std::string case_source(const Case& c) {
    std::string src;
    for (std::size_t i = 0; i < c.fields.size(); ++i) {
        const std::vector<std::string>& defs = c.fields[i].definitions;
        if (defs.size() == 1) {
            src += field_name(i) + " = " + definition_text(defs[0]) + "\n";
            continue;
        }
        for (std::size_t k = 0; k < defs.size(); ++k) {
            src += k == 0 ? "if flag:\n" : k + 1 < defs.size() ? "elif flag:\n" : "else:\n";
            src += "    " + field_name(i) + " = " + definition_text(defs[k]) + "\n";
        }
    }
    src += "s = f\"";
    for (const std::string& p : c.pieces) {
        if (p[0] != '#') {
            src += p;
            continue;
        }
        const std::size_t i = std::stoul(p.substr(1));
        src += "{" + field_name(i);
        if (!c.fields[i].spec.empty())
            src += ":" + c.fields[i].spec;
        src += "}";
    }
    return src + "\"\nuse = s\n";
}

// CPython's strings for every combination, one line each: the text's repr, or U
// for the first combination that holds the placeholder.
std::vector<std::string> python_expected(const Case& c) {
    std::string code =
        "import itertools, sys\n"
        "PH = '{Uninferable}'\n"
        "class Unknown:\n"
        "    def __format__(self, spec):\n"
        "        return 'Instance of builtins.object' if spec == '' else PH\n"
        "fields, pieces = eval(sys.stdin.read())\n"
        "values = [[Unknown() if d == '?' else eval(d) for d in defs] for defs, _ in fields]\n"
        "collapsed = False\n"
        "for combo in itertools.product(*values):\n"
        "    text = ''.join(p if not p.startswith('#') else\n"
        "                   format(combo[int(p[1:])], fields[int(p[1:])][1]) for p in pieces)\n"
        "    if PH in text and not collapsed:\n"
        "        collapsed = True\n"
        "        print('U')\n"
        "    else:\n"
        "        print(repr(text))\n";
    std::string input = "([";
    for (const Field& f : c.fields) {
        input += "([";
        for (const std::string& d : f.definitions)
            input += "\"\"\"" + d + "\"\"\",";
        input += "], '" + f.spec + "'),";
    }
    input += "], [";
    for (const std::string& p : c.pieces)
        input += "'" + p + "',";
    input += "])";
    testing::RunResult r = testing::run_python(code, {}, input);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t nl; (nl = r.out.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(r.out.substr(start, nl - start));
    return out;
}

// The values of the use of `s`, each as the repr CPython would print for it.
std::vector<std::string> inferred(const std::string& source) {
    std::vector<std::string> out;
    on_engine_thread([&] {
        auto graph = boot_fixture_engine();
        const ModId m = register_source(*graph, "oracle", source);
        std::vector<GNode> names = nodes_of_kind(*graph, m, NodeKind::Name);
        ASSERT_FALSE(names.empty());
        const GNode use = names.back();
        infer_node(*graph, use.m, use.n, new_inference_context(), [&](Value v) {
            const ConstValue* c = value_constant_ptr(*graph, v);
            const auto* s = c ? std::get_if<ConstValue::Str>(&c->data) : nullptr;
            out.push_back(s ? python_str_repr(s->utf8) : v.is_uninferable() ? "U" : "?");
            return Flow::Go;
        });
    });
    return out;
}

void expect_cases_match(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const std::string source = case_source(c);
        EXPECT_EQ(inferred(source), python_expected(c)) << source;
    }
}

TEST(FStringOracle, ConstantPartsMatchCPythonFormat) {
    VEXORIN_REQUIRE_PYTHON();
    expect_cases_match(kConstantCases);
}

TEST(FStringOracle, FirstUnknownCombinationIsUninferableLaterOnesKeepThePlaceholder) {
    VEXORIN_REQUIRE_PYTHON();
    expect_cases_match(kPlaceholderCases);
}

// A part raising NameError counts as one unknown value after its own values,
// wherever the part stands.
TEST(FStringOutcomes, NameErrorIsOneUnknownValue) {
    const std::pair<const char*, const char*> rows[] = {
        {"x = f'{a}'", "U ; Done"},
        {"x = f'{a}-{1}'", "U ; Done"},
        {"x = f'{1 if c else 2}-{a}'", "U Const:2-{Uninferable} ; Done"},
        {"x = f'{1 if c else 2}-{a}-{3 if c else 4}'",
         "U Const:1-{Uninferable}-4 Const:2-{Uninferable}-3 Const:2-{Uninferable}-4 ; Done"},
    };
    on_engine_thread([&] {
        auto graph = boot_fixture_engine();
        std::string src;
        for (const auto& [line, want] : rows)
            src += std::string(line) + "\n";
        const ModId m = register_source(*graph, "outcomes", src);
        std::vector<GNode> joined = nodes_of_kind(*graph, m, NodeKind::JoinedStr);
        ASSERT_EQ(joined.size(), std::size(rows));
        for (std::size_t i = 0; i < joined.size(); ++i)
            EXPECT_EQ(testing::infer_text(*graph, joined[i]), rows[i].second) << rows[i].first;
    });
}

} // namespace
} // namespace vexorin
