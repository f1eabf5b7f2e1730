// The short value texts of the dumps: constants against CPython's type names and
// repr(), the complex rule where it leaves repr(), and every value kind's text.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/infer/dump_text.h"
#include "support/engine.h"
#include "support/infer_at.h"
#include "support/py_const.h"
#include "support/python.h"

namespace vexorin {
namespace {

using testing::find_node_at;
using testing::NodeAt;
using testing::py_const_line;
using testing::split_lines;

// Runs after the text of kPyConstReader, which has to supply const_of and text_hex. Each input
// line gives one output line, in the same order. The slice counts Python characters, not bytes,
// and cuts without a mark: fifty a's come out as the opening quote and 39 a's, with no closing
// quote.
constexpr const char* kDumpTextLoop = R"PY(
for line in sys.stdin.read().splitlines():
    v = const_of(line)
    print(text_hex("Const:" + type(v).__name__ + ":" + repr(v)[:40]))
)PY";

// Turns pairs of hex digits back into raw bytes, so "c3a9" gives the two bytes of a UTF-8 é. Empty
// input gives an empty string.
std::string unhex(const std::string& hex) {
    std::string out;
    // Testing i + 1 against the size, rather than i against size() - 1, keeps empty input from
    // wrapping the unsigned length; a last digit without a partner is dropped.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// The constants sent to CPython. Their order carries no meaning, but it must stay the same between
// the input and the comparison, which pairs results by index.
std::vector<ConstValue> oracle_constants() {
    using C = ConstValue;
    const double inf = std::numeric_limits<double>::infinity();
    // Values sit where the text changes form or the cut at 40 falls. The 60-digit negative integer
    // keeps its sign and 39 digits. The string with é and € keeps 40 characters, which are 44
    // bytes, so cutting by bytes would fail here. Complex 0.0, -0.0 agrees with repr() because a
    // positive zero real part is left out, giving -0j with no joining sign. The lone surrogates
    // are given as code points since valid UTF-8 cannot hold them.
    return {
        C::none(),
        C::not_implemented(),
        C::ellipsis(),
        C::boolean(true),
        C::boolean(false),
        C::integer(0),
        C::integer(-42),
        C::integer(std::numeric_limits<std::int64_t>::min()),
        C::big_integer("100000000000000000000000000000000000000000000000000"),
        C::big_integer("-123456789012345678901234567890123456789012345678901234567890"),
        C::floating(0.1),
        C::floating(-0.0),
        C::floating(1e16),
        C::floating(1.5e-7),
        C::floating(inf),
        C::floating(-inf),
        C::floating(std::nan("")),
        C::complex(0.0, 1.0),
        C::complex(1.0, 2.0),
        C::complex(1.0, -2.0),
        C::complex(0.0, -0.0),
        C::complex(-0.0, 1.0),
        C::complex(1e20, 0.5),
        C::complex(0.0, inf),
        C::str("abc"),
        C::str(""),
        C::str(std::string(50, 'a')),
        C::str("it's \"q\"\n\t\\"),
        C::str("\xc3\xa9t\xc3\xa9 \xe2\x82\xac " + std::string(45, 'x')),
        C::str("\xf0\x9f\x98\x80\x7f\xe2\x80\xa8"),
        C::str_code_points({0xD800, 'a', 0xDFFF}),
        C::bytes("ab'\x00\xff"),
        C::bytes(std::string(60, 'z')),
    };
}

TEST(DumpText, ConstantsMatchCPythonTypeNameAndRepr) {
    VEXORIN_REQUIRE_PYTHON();
    const auto constants = oracle_constants();
    std::string input;
    // All constants go through a single Python process, one line each.
    for (const auto& c : constants)
        input += py_const_line(c) + "\n";
    auto r = testing::run_python(std::string(testing::kPyConstReader) + kDumpTextLoop, {}, input);
    // Checked before the line count, so a Python failure reports its own error output instead of a
    // puzzling size mismatch.
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto lines = split_lines(r.out);
    // Must stop the test when it fails, because the loop below indexes lines by the position of
    // the constant.
    ASSERT_EQ(lines.size(), constants.size());
    for (std::size_t i = 0; i < constants.size(); ++i)
        EXPECT_EQ(const_dump_text(constants[i]), unhex(lines[i])) << py_const_line(constants[i]);
}

// Where the dump's complex rule leaves repr(): the imaginary sign is "-" only for a
// part below zero, so negative zero (and NaN) take "+".
TEST(DumpText, ComplexSignRuleDiffersFromRepr) {
    const double nan = std::nan("");
    // CPython writes 1.0, -0.0 as (1-0j), while the dump gives (1+0j). A real part of -0.0 is
    // still written, unlike 0.0, so those rows keep the parentheses. The last row negates NaN to
    // show that the sign comes from a comparison with zero and not from the sign bit.
    struct Case {
        double re, im;
        const char* text;
    } cases[] = {
        {-0.0, 0.0, "Const:complex:(-0+0j)"},
        {1.0, -0.0, "Const:complex:(1+0j)"},
        {-0.0, -0.0, "Const:complex:(-0+0j)"},
        {1.0, -nan, "Const:complex:(1+nanj)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(const_dump_text(ConstValue::complex(c.re, c.im)), c.text) << c.re << " " << c.im;
}

TEST(DumpText, ValuesOfEveryKind) {
    // The lookups below name positions in this source, with lines counted from 1 and columns from
    // 0, so inserting or reindenting a line means updating them.
    testing::with_source_module(
        "class C:\n"
        "    def meth(self): pass\n"
        "f = lambda: 0\n"
        "d = {1: 2, 3: 4}\n"
        "s = {1}\n"
        "l = [1, 2]\n"
        "t = (1, 2, 3)\n"
        "c = 'x'\n"
        "a = b[1:2]\n"
        "async def agen(): yield 1\n",
        [](ModuleGraph& graph, ModId m) {
            // A lambda that returns a value cannot use ASSERT, so a missed lookup is recorded and
            // falls back to node 0, the module itself. Its text is Module:m, so the row that
            // wanted another node fails as well.
            auto at = [&](std::uint32_t line, std::int32_t col, NodeKind k) {
                auto n = find_node_at(graph, m, NodeAt{line, col, k});
                EXPECT_TRUE(n) << line << ":" << col;
                return GNode{m, n.value_or(0)};
            };
            const GNode cls = at(1, 0, NodeKind::ClassDef);
            const GNode meth = at(2, 4, NodeKind::FunctionDef);
            const GNode agen = at(10, 0, NodeKind::AsyncFunctionDef);
            // These lists serve for their lengths, 1 and 3; the list and tuple texts show a count
            // and not the elements.
            auto one = make_rc<ValueList>(ValueList{Value::uninferable()});
            auto three = make_rc<ValueList>(ValueList(3));
            auto k = [](std::int64_t i) {
                return Value::constant(make_rc<ConstValue>(ConstValue::integer(i)));
            };
            const Value receiver = Value::instance(cls, 7);
            auto gen = Value::generator(agen, true, new_inference_context());
            auto partial_gen = Value::generator(meth, false, new_inference_context());
            // The entry is keyed by the generator's payload serial and must exist before the texts
            // are made. It is what turns the name after "Gen:" into PartialFunction; gen has no
            // entry and shows its function's name.
            graph.objects.partial_call_generators.write()->insert_or_assign(
                partial_gen.payload_serial(), partial_gen.context());
            // A display node and a built sequence of the same length share one text, as both
            // Tuple:3 rows show. Dicts count pairs, and a lambda, having no name, is told by its
            // line. Subscript and Name appear under their own kind, while the Assign and Expr
            // statements both become Other:Node.
            struct Case {
                Value value;
                const char* text;
            } cases[] = {
                {Value::uninferable(), "U"},
                {Value::node_ref({m, 0}), "Module:m"},
                {Value::node_ref(cls), "Class:m.C"},
                {Value::node_ref(meth), "Func:m.C.meth"},
                {Value::node_ref(agen), "Func:m.agen"},
                {Value::node_ref(at(3, 4, NodeKind::Lambda)), "Lambda:m:3"},
                {Value::node_ref(at(4, 4, NodeKind::Dict)), "Dict:2"},
                {Value::node_ref(at(5, 4, NodeKind::Set)), "Set:1"},
                {Value::node_ref(at(6, 4, NodeKind::List)), "List:2"},
                {Value::node_ref(at(7, 4, NodeKind::Tuple)), "Tuple:3"},
                {Value::node_ref(at(8, 4, NodeKind::Const)), "Const:str:'x'"},
                {Value::node_ref(at(9, 6, NodeKind::Slice)), "Slice"},
                {Value::node_ref(at(9, 4, NodeKind::Subscript)), "Other:Subscript"},
                {Value::node_ref(at(9, 4, NodeKind::Name)), "Other:Name"},
                {Value::node_ref(at(9, 0, NodeKind::Assign)), "Other:Node"},
                {Value::node_ref(at(10, 18, NodeKind::Expr)), "Other:Node"},
                {k(10), "Const:int:10"},
                {Value::sequence(SequenceKind::List, one), "List:1"},
                {Value::sequence(SequenceKind::Tuple, three), "Tuple:3"},
                {Value::sequence(SequenceKind::Set, make_rc<ValueList>()), "Set:0"},
                {Value::dict(make_rc<DictEntries>()), "Dict:0"},
                {Value::dict(make_rc<DictEntries>(DictEntries{{k(1), k(2)}})), "Dict:1"},
                {Value::slice(make_rc<SliceBounds>()), "Slice"},
                {Value::frozen_set(one), "Frozen"},
                {Value::evaluated(make_rc<Value>(k(1))), "Other:EvaluatedObject"},
                {receiver, "Inst:m.C"},
                {Value::exception_instance(cls, 8), "ExcInst:m.C"},
                {Value::bound_method(meth, make_rc<Value>(receiver)), "BM:m.C.meth"},
                {Value::bound_method_deferred(meth, make_rc<Value>(Value::node_ref(meth))),
                 "BM:m.C.meth"},
                {Value::unbound_method(meth), "UM:m.C.meth"},
                {gen, "AGen:m.agen"},
                {partial_gen, "Gen:PartialFunction"},
                {Value::property(meth, false), "Prop:m.C.meth"},
                {Value::property(meth, true), "Prop:__nimbrel_synthetic.<property>"},
                {Value::partial_function(meth, make_rc<PartialPayload>()),
                 "Partial:PartialFunction"},
                {Value::super_object(make_rc<SuperPayload>()), "Super"},
                {Value::union_type(), "Union"},
                {Value::dict_view(ValueKind::DictItems, make_rc<DictSource>()), "DictItems"},
                {Value::dict_view(ValueKind::DictKeys, make_rc<DictSource>()), "DictKeys"},
                {Value::dict_view(ValueKind::DictValues, make_rc<DictSource>()), "DictValues"},
            };
            for (const auto& c : cases)
                EXPECT_EQ(value_dump_text(graph, c.value), c.text);
        });
}

TEST(DumpText, ValuesFieldByOutcome) {
    testing::with_source_module("x = 1\n", [](ModuleGraph& graph, ModId) {
        ValueList two{Value::uninferable(),
                      Value::constant(make_rc<ConstValue>(ConstValue::boolean(true)))};
        // Passes the two values along with the error, so these rows also show that values gathered
        // before a raise are left out of the field.
        auto raised_field = [&](InferenceErrorKind k) {
            return dump_values_field(graph, two, raised(k));
        };
        EXPECT_EQ(dump_values_field(graph, two, InferOutcome::Done), "U | Const:bool:True");
        EXPECT_EQ(dump_values_field(graph, two, InferOutcome::Stopped), "U | Const:bool:True");
        // No values and a normal end give an empty field, distinct from ERR.
        EXPECT_EQ(dump_values_field(graph, {}, InferOutcome::Done), "");
        EXPECT_EQ(raised_field(InferenceErrorKind::Inference), "ERR");
        EXPECT_EQ(raised_field(InferenceErrorKind::NameError), "ERR");
        // Unlike the two kinds above, an attribute error is not folded into ERR but shown as a
        // crash; recursion has a text of its own.
        EXPECT_EQ(raised_field(InferenceErrorKind::Attribute), "CRASH:AttributeInferenceError");
        EXPECT_EQ(raised_field(InferenceErrorKind::Recursion), "RECURSION");
        EXPECT_EQ(raised_field(InferenceErrorKind::NimbrelType), "CRASH:NimbrelType");
        EXPECT_EQ(raised_field(InferenceErrorKind::TooManyLevels), "CRASH:TooManyLevels");
        EXPECT_EQ(raised_field(InferenceErrorKind::UseDefault), "CRASH:UseDefault");
        EXPECT_EQ(dump_values_joined(graph, two), "U | Const:bool:True");
    });
}

TEST(InferAtHelper, PicksTheExpressionAtThePosition) {
    testing::with_source_module("f(x)\ny = [1]\n", [](ModuleGraph& graph, ModId m) {
        // Module stands for "nothing found"; no row expects it, so a miss cannot pass unnoticed.
        auto kind_at = [&](NodeAt at) {
            auto n = find_node_at(graph, m, at);
            return n ? node_kind(graph, {m, *n}) : NodeKind::Module;
        };
        // The statement, the call and the name f all start here. Without a kind the call wins, and
        // the next two rows reach the others by naming their kind.
        EXPECT_EQ(kind_at({1, 0}), NodeKind::Call);
        EXPECT_EQ(kind_at({1, 0, NodeKind::Name}), NodeKind::Name);
        EXPECT_EQ(kind_at({1, 0, NodeKind::Expr}), NodeKind::Expr);
        EXPECT_EQ(kind_at({2, 0}), NodeKind::AssignName);
        EXPECT_EQ(kind_at({2, 4}), NodeKind::List);
        EXPECT_FALSE(find_node_at(graph, m, {3, 0}));
    });
    // A position past the end of the source still yields an entry, so results stay matched with
    // the positions asked for.
    EXPECT_EQ(testing::infer_fields_at("x\n", {{5, 0}}), std::vector<std::string>{"<no node>"});
}

} // namespace
} // namespace vexorin
