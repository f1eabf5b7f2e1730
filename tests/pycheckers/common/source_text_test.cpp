/*
 * Checks the text that node_source_text writes for tree nodes. Tables fix the exact text of
 * expressions, statements and constants, and a smaller test looks at the precedence numbers behind
 * the parentheses. The last test renders many expressions of CPython's library and lets a Python
 * script compare them with CPython's own trees. All graph work runs on the engine thread, and only
 * strings and JSON leave it.
 */
#include "pycheckers/common/source_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pycheckers/context/checker_ctx.h"
#include "pycheckers/oracle.h"
#include "support/engine.h"
#include "support/lib_source.h"
#include "support/python.h"

namespace vexorin {
namespace {

// The text of the value of each expression statement of the source, in order.
std::vector<std::string> rendered_statements(const std::string& source, bool whole = false) {
    std::vector<std::string> out;
    // The graph lives only inside this lambda, so the texts are copied into out, which outlives
    // it.
    testing::on_engine_thread([&] {
        auto graph = testing::boot_fixture_engine();
        const ModId m = testing::register_source(*graph, "m", source);
        const Tree& tree = module_tree(*graph, m);
        for (NodeId s : tree.node(0).as<nodes::Module>().body) {
            const Node& stmt = tree.node(s);
            // An expression statement is replaced by its value node, so that the expression itself
            // is rendered; any other statement is rendered as it stands.
            const NodeId n =
                stmt.kind == NodeKind::Expr && !whole ? stmt.as<nodes::Value>().value : s;
            out.push_back(node_source_text(*graph, {m, n}));
        }
    });
    return out;
}

// The expected text is the renderer's own form and not always equal Python. Operands get only the
// parentheses they need: (a - b) - c loses them, a - (b - c) keeps them, and 2 ** 3 ** 4 needs
// none since ** groups to the right. The function of a call gets none, so (a or b)(x) becomes a or
// b(x). Starred arguments move before keywords, and a lambda loses its defaults, its star
// parameters and the slash.
TEST(NodeSourceText, WritesEachKindAsTheRendererPromises) {
    // (source, text): the source as one statement, the text of its value.
    const std::pair<const char*, const char*> rows[] = {
        {"(a + b) * c", "(a + b) * c"},
        {"a + b * c", "a + b * c"},
        {"a - (b - c)", "a - (b - c)"},
        {"(a - b) - c", "a - b - c"},
        {"2 ** 3 ** 4", "2**3**4"},
        {"(2 ** 3) ** 4", "(2**3)**4"},
        {"-x ** 2", "-x**2"},
        {"(-x) ** 2", "(-x)**2"},
        {"not a and b", "not a and b"},
        {"a and (b or c)", "a and (b or c)"},
        {"(a and b) or c", "a and b or c"},
        {"a < (b < c)", "a < (b < c)"},
        {"(a < b) < c", "a < b < c"},
        {"(a or b)(x)", "a or b(x)"},
        {"f(a, k=1, *b, **kw)", "f(a, *b, k=1, **kw)"},
        {"(1).real", "(1).real"},
        {"1 .real", "(1).real"},
        {"x.y", "x.y"},
        {"1.5.real", "1.5.real"},
        {"x[1, 2]", "x[1, 2]"},
        {"x[1:2, ::3]", "x[1:2, ::3]"},
        {"x[(1,)]", "x[1, ]"},
        {"x[()]", "x[()]"},
        {"()", "()"},
        {"(1,)", "(1, )"},
        {"[]", "[]"},
        {"{}", "{}"},
        {"{**a, 'k': 1}", "{**a, 'k': 1}"},
        {"[x for x in y if x if not x]", "[x for x in y if x if not x]"},
        {"[x async for x in y]", "[x async for x in y]"},
        {"{k: v for a, b in z}", "{k: v for (a, b) in z}"},
        {"f'{x!r:>10}'", "f'{x!r:>10}'"},
        {"f'{x}{{'", "f'{x}{{'"},
        {"f\"it's {x}\"", "f\"it's {x}\""},
        {"f'{d[\"k\"]}'", "f\"{d['k']}\""},
        {"f'{x:{w}.{p}}'", "f'{x:{w}.{p}}'"},
        {"lambda: 0", "lambda: 0"},
        {"lambda *args, **kw: 0", "lambda: 0"},
        {"lambda x, /, y=1, *a, k: 0", "lambda x, y, k: 0"},
        {"1j", "1j"},
        {"1.5j", "1.5j"},
        {"1e16j", "1e+16j"},
        {"1e-5j", "1e-05j"},
        {"...", "..."},
        {"b'\\x00'", "b'\\x00'"},
        {"(x := 1)", "(x := 1)"},
        {"a if b else c", "a if b else c"},
        {"x[a:b:c]", "x[a:b:c]"},
        {"x[:]", "x[:]"},
        {"(yield)", "yield"},
        {"(yield from g)", "yield from g"},
        {"(await x) ** 2", "await x**2"},
        {"-(await x)", "-await x"},
        {"not (not a)", "not not a"},
        {"a if b else (c if d else e)", "a if b else c if d else e"},
    };
    // All rows form one module with a statement per line, so texts[k] belongs to rows[k]. A row
    // that gave two statements or none would shift the rest, which the size check catches.
    std::string source;
    for (const auto& [src, text] : rows)
        source += std::string(src) + "\n";
    auto texts = rendered_statements(source);
    ASSERT_EQ(texts.size(), std::size(rows));
    for (std::size_t k = 0; k < texts.size(); ++k)
        EXPECT_EQ(texts[k], rows[k].second) << rows[k].first;
}

TEST(NodeSourceText, StatementsAndTheGenericRule) {
    const std::pair<const char*, const char*> rows[] = {
        {"from . import a", "from . import a"},
        {"from ..m import a as b, c", "from ..m import a as b, c"},
        {"import os.path as p, sys", "import os.path as p, sys"},
        {"raise", "raise"},
        {"raise E(1) from e", "raise E(1) from e"},
        {"return x + 1", "x + 1"},
        {"pass", ""},
        {"del a.b", "a"},
        {"x = y = f(1)", "x y f(1)"},
    };
    // The rows sit in a function body because return belongs in one.
    std::string source = "def f():\n";
    for (const auto& [src, text] : rows)
        source += "    " + std::string(src) + "\n";
    std::vector<std::string> texts;
    testing::on_engine_thread([&] {
        auto graph = testing::boot_fixture_engine();
        const ModId m = testing::register_source(*graph, "m", source);
        const Tree& tree = module_tree(*graph, m);
        // The def is the only statement of the module, and its body holds the rows in order.
        const NodeId f = tree.node(0).as<nodes::Module>().body.at(0);
        for (NodeId s : tree.node(f).as<nodes::FunctionDef>().body)
            texts.push_back(node_source_text(*graph, {m, s}));
    });
    ASSERT_EQ(texts.size(), std::size(rows));
    for (std::size_t k = 0; k < texts.size(); ++k)
        EXPECT_EQ(texts[k], rows[k].second) << rows[k].first;
}

TEST(NodeSourceText, ConstantsAreTheirRepr) {
    // The constant alone gives the repr, Ellipsis, whereas a node in source text is written as
    // three dots.
    EXPECT_EQ(const_source_text(ConstValue::ellipsis()), "Ellipsis");
    // Parentheses appear only with a real part: 1 and -2 give (1-2j), while 0 and 1e16 give
    // 1e+16j.
    EXPECT_EQ(const_source_text(ConstValue::complex(1, -2)), "(1-2j)");
    EXPECT_EQ(const_source_text(ConstValue::complex(0, 1e16)), "1e+16j");
    // Too large for a 64-bit integer, so the value is given as its decimal digits and must come
    // back digit for digit.
    EXPECT_EQ(const_source_text(ConstValue::big_integer("123456789012345678901234567890")),
              "123456789012345678901234567890");
}

TEST(NodeSourceText, PrecedenceAndOperands) {
    testing::on_engine_thread([&] {
        auto graph = testing::boot_fixture_engine();
        const ModId m = testing::register_source(*graph, "m", "(a or b) and c ** d\n");
        const Tree& tree = module_tree(*graph, m);
        // The first statement is an expression statement, and its value is the and with two
        // operands: the or, then the power.
        const NodeId e =
            tree.node(tree.node(0).as<nodes::Module>().body.at(0)).as<nodes::Value>().value;
        const auto& values = tree.node(e).as<nodes::BoolOp>().values;
        EXPECT_EQ(node_precedence(*graph, {m, e}), 3);
        EXPECT_EQ(node_precedence(*graph, {m, values[0]}), 2);
        EXPECT_EQ(node_precedence(*graph, {m, values[1]}), 13);
        // An operand that binds more loosely than its parent is wrapped: or has 2 against 3 for
        // and, so it gets parentheses, while ** has 13 and stays bare.
        EXPECT_EQ(operand_source_text(*graph, {m, e}, {m, values[0]}, true), "(a or b)");
        EXPECT_EQ(operand_source_text(*graph, {m, e}, {m, values[1]}, true), "c**d");
    });
}

bool is_expression_kind(NodeKind k) {
    // Depends on the order of NodeKind: everything from BoolOp to Slice counts as an expression. A
    // kind moved into or out of that range silently changes which nodes the corpus test picks.
    return (k >= NodeKind::BoolOp && k <= NodeKind::Slice) || k == NodeKind::AssignAttr;
}

// The nodes that the corpus test renders: every expression whose parent is not an
// expression (the inner ones are written as parts of it), and the import and raise
// statements.
bool is_corpus_node(const Tree& tree, NodeId n) {
    const Node& node = tree.node(n);
    if (node.kind == NodeKind::Import || node.kind == NodeKind::ImportFrom ||
        node.kind == NodeKind::Raise)
        return true;
    // Slices and starred parts have a meaning only within the construct that holds them, so they
    // are not rendered alone. Node 0 is the module.
    if (!is_expression_kind(node.kind) || node.kind == NodeKind::Slice ||
        node.kind == NodeKind::Starred || n == 0)
        return false;
    const NodeKind parent = tree.node(node.parent).kind;
    // These three parents are not expression kinds by the test above, so they are named here. The
    // iterable of a comprehension, for instance, is already written as part of the whole
    // comprehension.
    return !is_expression_kind(parent) && parent != NodeKind::Comprehension &&
           parent != NodeKind::Keyword && parent != NodeKind::DelAttr;
}

// Every expression of an eighth of CPython's library, written as text and read back by
// CPython, gives CPython's own tree of the expression, except under the named rules
// of the oracle script (lambda parameters, yield inside an expression, operators
// where only operands are parenthesised).
TEST(NodeSourceText, LibraryExpressionsReadBackAsTheSameTree) {
    VEXORIN_REQUIRE_PYTHON();
    const auto& files = testing::cpython_lib_files();
    nlohmann::json input = nlohmann::json::array();
    testing::on_engine_thread([&] {
        auto graph = testing::boot_fixture_engine();
        // Takes every eighth file. One whose text cannot be had, or that gives no tree, is passed
        // over and does not reach the script.
        for (std::size_t k = 0; k < files.size(); k += 8) {
            auto text = testing::lib_source_text(files[k]);
            if (!text)
                continue;
            // The index keeps the module names apart in the one graph: corpus0, corpus8, corpus16
            // and so on.
            ModuleFacts facts{"corpus" + std::to_string(k), files[k], false};
            BuildOutcome built = parse_and_build(*text, facts);
            if (!built.tree)
                continue;
            // The tree is moved into the graph here, so from now on it has to be read through
            // module_tree and not through built.
            const ModId m = register_module_tree(*graph, facts.name, facts.path,
                                                 std::move(*built.tree), false, true);
            const Tree& tree = module_tree(*graph, m);
            nlohmann::json nodes = nlohmann::json::array();
            for (NodeId n = 0; n < tree.nodes.size(); ++n) {
                const NodePosition at = tree.position(n);
                // Each record is the node's four position numbers followed by its text, so a node
                // without a position cannot be sent.
                if (is_corpus_node(tree, n) && at.has_position())
                    nodes.push_back({at.lineno, at.col_offset, at.end_lineno, at.end_col_offset,
                                     node_source_text(*graph, {m, n})});
            }
            input.push_back({{"path", files[k]}, {"nodes", std::move(nodes)}});
        }
    });
    const std::string script = testing::read_file(testing::source_dir() +
                                                  "/tests/pycheckers/common/source_text_corpus.py");
    // With its default handler, dump throws on text that is not valid UTF-8. The replace handler
    // substitutes the bad bytes, so one odd literal does not end the whole run.
    auto lines = testing::python_output_lines(
        script, input.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    std::size_t failures = 0, same = 0;
    for (const std::string& line : lines) {
        // The counter is raised only for FAIL lines, because && stops early on others. All
        // failures are counted but just the first 20 are shown.
        if (line.starts_with("FAIL") && ++failures <= 20)
            ADD_FAILURE() << line;
        // The prefix is 11 characters long with its two tabs, so the number starts at offset 11.
        if (line.starts_with("COUNT\tsame\t"))
            same = std::stoul(line.substr(11));
        if (line.starts_with("COUNT"))
            std::cout << line << "\n";
    }
    EXPECT_EQ(failures, 0u);
    // A floor against an empty success: if no files were found or the script compared nothing,
    // there would be no failures either, and same would stay 0.
    EXPECT_GT(same, 50000u);
}

} // namespace
} // namespace vexorin
