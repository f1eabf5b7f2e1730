// The type of a value, the common type of a node's values, the elements of
// iterables with their once-built item tuples, and whether a class's bases are
// known.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../infer/infer_support.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/protocols/bases_known.h"
#include "pyinfer/protocols/binop.h"
#include "pyinfer/protocols/iterable.h"
#include "pyinfer/protocols/value_type.h"

namespace vexorin::testing {
namespace {

// The value of the first Name `probe` reads, typed: "U", the class's qualified
// name, or "Seq0:<n>" for the element list of a dict view.
std::string common_type_text(ModuleGraph& graph, ModId m) {
    // The case sources hold other Name nodes as well: in `probe = f if u else g` the reads of f, u
    // and g are Names too. The text filter skips them, so the type asked for belongs to the
    // trailing `probe` line.
    for (GNode name : nodes_of_kind(graph, m, NodeKind::Name)) {
        if (node_name_string(graph, name) != "probe")
            continue;
        Value t = common_type_of_node(graph, name, new_inference_context());
        // A type comes back as a reference to its class node and prints as, say, builtins.int.
        // Other values, the uninferable one among them, go through value_text, which is where the
        // expected "U" comes from.
        if (t.kind() == ValueKind::NodeRef)
            return node_qualified_name(graph, t.node());
        return value_text(graph, t);
    }
    // No case expects this text, so a source without a `probe` read fails its comparison instead
    // of passing unnoticed.
    return "no probe";
}

// Several values have a common type when their types agree: 1 and 2 give builtins.int, while 1 and
// 'a' give "U". Functions are stricter: one function gives builtins.function, but a choice between
// f and g gives "U".
TEST(ValueType, CommonTypeOfANodesValues) {
    struct Case {
        const char* source;
        const char* want;
    } cases[] = {
        {"probe = 1 if u else 2\nprobe\n", "builtins.int"},
        {"probe = 1 if u else 'a'\nprobe\n", "U"},
        {"def f(): pass\nprobe = f\nprobe\n", "builtins.function"},
        {"def f(): pass\ndef g(): pass\nprobe = f if u else g\nprobe\n", "U"},
        {"probe = lambda: 0\nprobe\n", "builtins.function"},
        {"probe = len\nprobe\n", "builtins.builtin_function_or_method"},
        {"class A: pass\nprobe = A\nprobe\n", "builtins.type"},
        {"class A: pass\nprobe = A()\nprobe\n", "t.A"},
        {"probe = [1][0:]\nprobe\n", "builtins.list"},
        {"probe = -[1]\nprobe\n", "U"},
        {"probe\n", "U"},
        {"import sys\nprobe = sys\nprobe\n", "builtins.module"},
    };
    // Each source gets its own engine, because they all register under the module name "t", which
    // also shows up in the expected "t.A".
    on_engine_thread([&] {
        for (const Case& c : cases) {
            auto graph = boot_fixture_engine();
            ModId m = register_source(*graph, "t", c.source);
            EXPECT_EQ(common_type_text(*graph, m), c.want) << c.source;
        }
    });
}

// The values are built by hand rather than inferred, so each check depends on the kind of value
// alone. An uninferable value has no type at all, which is reported as nullopt and not as some
// placeholder class.
TEST(ValueType, TypeOfValueByKind) {
    on_engine_thread([&] {
        auto graph = boot_fixture_engine();
        const WellKnownBuiltins& wk = *well_known_builtins(*graph);
        ContextRef ctx = new_inference_context();
        auto constant = Value::constant(make_rc<ConstValue>(ConstValue::str("x")));
        EXPECT_EQ(type_of_value(*graph, constant, ctx), wk[WellKnown::Str]);
        EXPECT_EQ(type_of_value(*graph, Value::uninferable(), ctx), std::nullopt);
        // The bound node is the int class and the receiver a string, yet the answer is the method
        // type: the kind of the value decides, not what it wraps.
        auto method = Value::bound_method(wk[WellKnown::Int], make_rc<Value>(constant));
        EXPECT_EQ(type_of_value(*graph, method, ctx), wk[WellKnown::Method]);
        EXPECT_EQ(type_of_value(*graph, Value::property(wk[WellKnown::Int], false), ctx),
                  wk[WellKnown::Function]);
        // A class used as an operand has the type of the class object itself, builtins.type, not
        // the type of its instances.
        EXPECT_EQ(operand_type(*graph, Value::node_ref(wk[WellKnown::Int])), wk[WellKnown::Type]);
    });
}

// Payload serials serve as identity here: equal serials mean the same tuple object was handed out
// again, different ones mean it was built anew.
TEST(IterableElements, ItemTuplesAreBuiltOncePerView) {
    on_engine_thread([&] {
        auto graph = boot_fixture_engine();
        ModId m = register_source(*graph, "d", "x = {1: 2, 'a': b}\ny = [p, q]\n");
        GNode dict = nodes_of_kind(*graph, m, NodeKind::Dict).front();
        // Each call makes a new DictSource over the same dict node, so two views agree in content
        // but share no source in which built tuples could be kept.
        auto view_of = [&] {
            auto source = make_rc<DictSource>();
            source->node = dict;
            return Value::dict_view(ValueKind::DictItems, source);
        };
        Value view = view_of();
        // `first` and `again` ask one view twice and must share tuples; `other` asks a second view
        // of the same dict and must not.
        std::vector<ValueOrNode> first = iterable_elements(*graph, view);
        std::vector<ValueOrNode> again = iterable_elements(*graph, view);
        std::vector<ValueOrNode> other = iterable_elements(*graph, view_of());
        ASSERT_EQ(first.size(), 2u);
        ASSERT_EQ(again.size(), 2u);
        ASSERT_EQ(other.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            const Value& t = *first[i].as_value();
            ASSERT_EQ(t.kind(), ValueKind::SequenceValue);
            EXPECT_EQ(t.elements()->size(), 2u);
            EXPECT_EQ(t.payload_serial(), again[i].as_value()->payload_serial());
            EXPECT_NE(t.payload_serial(), other[i].as_value()->payload_serial());
        }
        // A list literal gives its element nodes, not their values; a dict none.
        GNode list = nodes_of_kind(*graph, m, NodeKind::List).front();
        std::vector<ValueOrNode> elts = iterable_elements(*graph, Value::node_ref(list));
        ASSERT_EQ(elts.size(), 2u);
        EXPECT_EQ(node_kind(*graph, *elts[0].as_node()), NodeKind::Name);
        EXPECT_TRUE(iterable_elements(*graph, Value::node_ref(dict)).empty());
    });
}

// Builds a straight chain of classes: a count of 3 gives C0, C1(C0) and C2(C1). Class Cn therefore
// has n ancestors, which lets the tests work out depths from the names.
std::string class_chain(int count) {
    std::string src = "class C0: pass\n";
    for (int i = 1; i < count; ++i)
        src += "class C" + std::to_string(i) + "(C" + std::to_string(i - 1) + "): pass\n";
    return src;
}

// A missing class is recorded as a failure without stopping the test; the caller then goes on with
// a default GNode.
GNode class_named(const ModuleGraph& graph, ModId m, const std::string& name) {
    for (GNode c : nodes_of_kind(graph, m, NodeKind::ClassDef))
        if (node_name_string(graph, c) == name)
            return c;
    ADD_FAILURE() << name;
    return {};
}

// A class counts as known when each base resolves to one class. Two's base may be A or B,
// FromInstance's base is an instance and Unknown's base has no value, so all three are refused.
// The last argument is the depth the walk starts from.
TEST(ClassBasesKnown, BasesOfOneClassEachToDepthFifty) {
    on_engine_thread([&] {
        auto graph = boot_fixture_engine();
        ModId m = register_source(*graph, "k",
                                  "class A: pass\nclass B(A): pass\n"
                                  "class Two(A if u else B): pass\n"
                                  "class FromInstance(A()): pass\n"
                                  "class Unknown(missing): pass\n");
        EXPECT_TRUE(class_bases_known(*graph, class_named(*graph, m, "B"), 0));
        EXPECT_FALSE(class_bases_known(*graph, class_named(*graph, m, "Two"), 0));
        EXPECT_FALSE(class_bases_known(*graph, class_named(*graph, m, "FromInstance"), 0));
        EXPECT_FALSE(class_bases_known(*graph, class_named(*graph, m, "Unknown"), 0));
    });
    on_engine_thread([&] {
        auto graph = boot_fixture_engine();
        ModId m = register_source(*graph, "chain", class_chain(60));
        // C59 reaches C8 at depth 51: false, and C8 and every class below C59
        // keep that false from then on.
        EXPECT_FALSE(class_bases_known(*graph, class_named(*graph, m, "C59"), 0));
        EXPECT_FALSE(class_bases_known(*graph, class_named(*graph, m, "C8"), 0));
        EXPECT_FALSE(class_bases_known(*graph, class_named(*graph, m, "C40"), 0));
    });
    // The same chain in a new engine gives the opposite answers, because no earlier walk from C59
    // has left a false behind. C8 is 8 steps from C0 and C40 is 40, both within the limit of 50.
    on_engine_thread([&] {
        auto graph = boot_fixture_engine();
        ModId m = register_source(*graph, "chain", class_chain(60));
        EXPECT_TRUE(class_bases_known(*graph, class_named(*graph, m, "C8"), 0));
        EXPECT_TRUE(class_bases_known(*graph, class_named(*graph, m, "C40"), 0));
    });
}

// The checkers' question cuts a chain at a cycle only, so a long chain is known to
// it; the two questions share one answer per class, so whichever asks first about
// a class decides it for the other.
TEST(ClassBasesKnown, TheTwoQuestionsShareOneAnswerPerClass) {
    // The returned callback holds the graph by reference, so it must not outlive the engine it was
    // made for. The acyclic question uses it to get the value of a base expression.
    auto only_value = [](ModuleGraph& graph) {
        return
            [&graph](GNode base) { return infer_only_value(graph, base, new_inference_context()); };
    };
    // The acyclic question comes first and finds C59 known. The depth-limited one, which refuses
    // C59 when it is asked first, then returns that stored true.
    on_engine_thread([&] {
        auto graph = boot_fixture_engine();
        ModId m = register_source(*graph, "chain", class_chain(60));
        auto base_value = only_value(*graph);
        EXPECT_TRUE(class_bases_known_acyclic(*graph, class_named(*graph, m, "C59"), base_value));
        EXPECT_TRUE(class_bases_known(*graph, class_named(*graph, m, "C59"), 0));
    });
    // In the reverse order the depth limit decides: its false for C59, and for C8 further down the
    // chain, is what the acyclic question then repeats.
    on_engine_thread([&] {
        auto graph = boot_fixture_engine();
        ModId m = register_source(*graph, "chain", class_chain(60));
        auto base_value = only_value(*graph);
        EXPECT_FALSE(class_bases_known(*graph, class_named(*graph, m, "C59"), 0));
        EXPECT_FALSE(class_bases_known_acyclic(*graph, class_named(*graph, m, "C59"), base_value));
        EXPECT_FALSE(class_bases_known_acyclic(*graph, class_named(*graph, m, "C8"), base_value));
    });
    // A and B derive from each other. C lies outside the loop but its base leads into it, so C is
    // unknown as well, and asking about C first must not leave a wrong answer for A or B.
    on_engine_thread([&] {
        auto graph = boot_fixture_engine();
        ModId m = register_source(*graph, "cycle",
                                  "class A(B): pass\nclass B(A): pass\nclass C(A): pass\n");
        auto base_value = only_value(*graph);
        for (const char* name : {"C", "A", "B"})
            EXPECT_FALSE(
                class_bases_known_acyclic(*graph, class_named(*graph, m, name), base_value))
                << name;
    });
}

} // namespace
} // namespace vexorin::testing
