// A folded repetition long enough to be kept as its unit and count reads exactly as
// the same text built: through every reader of constant texts the engine has.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pyinfer/base/state/graph.h"
#include "support/infer_at.h"

namespace vexorin {
namespace {

using testing::find_node_at;
using testing::infer_field;
using testing::NodeAt;
using testing::with_source_module;

// `rep` and `brep` fold to repetitions kept unbuilt; `lit` and `blit` to the same
// texts, built by concatenation.
constexpr const char* kHeader = "rep = 'ab' * 40000\n"
                                "lit = ('ab' * 20000) + ('ab' * 20000)\n"
                                "brep = b'xy' * 40000\n"
                                "blit = (b'xy' * 20000) + (b'xy' * 20000)\n"
                                "def f(s): return s\n";
constexpr std::uint32_t kHeaderLines = 5;

// Each reader, with R for the text under test (rep or lit) and B for the bytes.
const char* const kReaders[] = {
    "len(R)",
    "R == lit",
    "lit == R",
    "R == rep",
    "R != 'ab'",
    "R < 'b'",
    "R > 'ab'",
    "'ba' in R",
    "'abc' in R",
    "R[1]",
    "R[-1]",
    "R[3:9]",
    "R[::40000]",
    "R + 'c'",
    "'c' + R",
    "R * 2",
    "3 * R",
    "R * 1000",
    "R * 2000",
    "(R * 1000) * 2",
    "bool(R)",
    "not R",
    "R or 1",
    "'%s' % R",
    "'%d' % R",
    "f'{R}'",
    "f'{R:>5}'",
    "'{}'.format(R)",
    "{R: 1}[lit]",
    "{lit: 1}[R]",
    "str(R)",
    "repr(R)",
    "R.upper()",
    "R.startswith('ab')",
    "'-'.join([R, 'x'])",
    "int(R)",
    "f(R)",
    "type(R, (), {}).__name__",
    "len(B)",
    "B == blit",
    "B == brep",
    "B[0]",
    "B[2:5]",
    "B + b'c'",
    "b'x' in B",
    "B * 2",
    "bool(B)",
    "B.decode()",
};

std::optional<Value> first_value(ModuleGraph& graph, ModId m, NodeId n) {
    std::optional<Value> out;
    infer_node(graph, m, n, new_inference_context(), [&](Value v) {
        out = std::move(v);
        return Flow::Stop;
    });
    return out;
}

std::string with(std::string_view reader, std::string_view text, std::string_view bytes) {
    std::string out;
    for (char c : reader) {
        if (c == 'R')
            out += text;
        else if (c == 'B')
            out += bytes;
        else
            out += c;
    }
    return out;
}

TEST(Repetition, ReadsAsTheSameTextBuilt) {
    std::string source = kHeader;
    for (const char* reader : kReaders) {
        source += "v = " + with(reader, "rep", "brep") + "\n";
        source += "v = " + with(reader, "lit", "blit") + "\n";
    }
    with_source_module(source, [&](ModuleGraph& graph, ModId m) {
        // The repetitions are kept unbuilt until something reads them.
        for (std::uint32_t line : {1u, 3u}) {
            std::optional<NodeId> n = find_node_at(graph, m, {line, 0, NodeKind::Assign});
            ASSERT_TRUE(n);
            const auto& assign = graph_node(graph, {m, *n}).as<nodes::Assign>();
            std::optional<Value> v = first_value(graph, m, assign.value);
            ASSERT_TRUE(v && v->kind() == ValueKind::Const) << line;
            const ConstValue& c = *v->constant();
            const ConstText& text = line == 1 ? std::get<ConstValue::Str>(c.data).utf8
                                              : std::get<ConstValue::Bytes>(c.data).bytes;
            EXPECT_TRUE(text.is_repetition()) << line;
        }
        std::size_t inferred = 0;
        for (std::size_t k = 0; k < std::size(kReaders); ++k) {
            const auto line = static_cast<std::uint32_t>(kHeaderLines + 2 * k + 1);
            std::optional<NodeId> a = find_node_at(graph, m, {line, 4});
            std::optional<NodeId> b = find_node_at(graph, m, {line + 1, 4});
            ASSERT_TRUE(a && b) << kReaders[k];
            const std::string built = infer_field(graph, {m, *b});
            EXPECT_EQ(infer_field(graph, {m, *a}), built) << kReaders[k];
            inferred += built != "U";
        }
        EXPECT_GT(inferred, std::size(kReaders) * 3 / 4) << "most readers give a value";
    });
}

// A class that `type()` names by a repetition keeps its name unbuilt in its tree and
// in the engine's names; its name reads as the text.
TEST(Repetition, ClassNamedByARepetitionKeepsItUnbuilt) {
    constexpr const char* kSource = "C = type('T' * 200000, (), {})\n"
                                    "x = C\n"
                                    "n = C.__name__\n";
    with_source_module(kSource, [&](ModuleGraph& graph, ModId m) {
        std::optional<NodeId> c = find_node_at(graph, m, {2, 4, NodeKind::Name});
        ASSERT_TRUE(c);
        std::optional<Value> cls = first_value(graph, m, *c);
        ASSERT_TRUE(cls && cls->kind() == ValueKind::NodeRef);
        const GNode node = cls->node();
        const Atom name = graph_node(graph, node).as<nodes::ClassDef>().name;
        const ConstText* text = registered_tree(graph, node.m).atoms.repeated_text(name);
        ASSERT_TRUE(text);
        EXPECT_TRUE(text->is_repetition());
        std::optional<NodeId> n = find_node_at(graph, m, {3, 4});
        ASSERT_TRUE(n);
        std::optional<Value> got = first_value(graph, m, *n);
        ASSERT_TRUE(got && got->kind() == ValueKind::Const);
        EXPECT_EQ(std::get<ConstValue::Str>(got->constant()->data).utf8.view(),
                  std::string(200000, 'T'));
    });
}

} // namespace
} // namespace vexorin
