// Value texts of replacement fields: whole texts of inferred f-strings over every
// printable kind of value, and the layout helpers with their widths.
#include "pyinfer/infer/value_text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "support/infer_at.h"

namespace vexorin {
namespace {

using testing::find_node_at;
using testing::with_source_module;

// Each value of the f-string that starts line `line` at column 4, its str text or "U".
std::vector<std::string> fstring_texts(ModuleGraph& graph, ModId m, std::uint32_t line) {
    // Collects all values in the order inference yields them, so a row also fails when there are
    // more or fewer values than expected.
    std::vector<std::string> out;
    auto n = find_node_at(graph, m, {line, 4, NodeKind::JoinedStr});
    // This placeholder equals none of the expected texts, so a wrong line number shows up as a
    // readable mismatch and the empty result is never dereferenced.
    if (!n)
        return {"<no node>"};
    // Returning Flow::Go asks for the next value; stopping here would hide any further values of
    // the f-string.
    infer_node(graph, m, *n, new_inference_context(), [&](Value v) {
        // Only a string constant has a text to show. Any other value, constant or not, leaves s
        // null and is recorded as "U".
        const ConstValue* c = v.kind() == ValueKind::Const ? v.constant().get() : nullptr;
        const auto* s = c ? std::get_if<ConstValue::Str>(&c->data) : nullptr;
        out.push_back(s ? s->utf8.str() : "U");
        return Flow::Go;
    });
    return out;
}

// The rows look up each f-string by its line number and column 4, right after "a = ". The blank in
// f'{ {2} }' is needed, because "{{" would be read as an escaped brace and not as a field holding
// a set.
constexpr const char* kSource = "class C:\n"                     // 1
                                "    def m(self): pass\n"        // 2
                                "def f(): pass\n"                // 3
                                "async def run(): pass\n"        // 4
                                "def gen():\n"                   // 5
                                "    yield 1\n"                  // 6
                                "a = f'{f}'\n"                   // 7
                                "a = f'{run}'\n"                 // 8
                                "a = f'{C}'\n"                   // 9
                                "a = f'{C()}'\n"                 // 10
                                "a = f'{C().m}'\n"               // 11
                                "a = f'{C.m}'\n"                 // 12
                                "a = f'{gen()}'\n"               // 13
                                "a = f'{[1, C]}'\n"              // 14
                                "a = f'{ {2} }'\n"               // 15
                                "a = f'{ {1: C} }'\n"            // 16
                                "a = f'{ {1: 2}.keys() }'\n"     // 17
                                "a = f'{undefined}'\n"           // 18
                                "a = f'{(lambda: 0)}'\n"         // 19
                                "a = f'{C:>3}'\n"                // 20
                                "a = f'{f()}'\n"                 // 21
                                "a = f'{[1, 2, 3, 4, 5, 6]}'\n"; // 22

TEST(ValueText, FieldsOfEveryPrintableKind) {
    const std::string list_items = "<Const.int l.22 at 0x102345678>";
    std::string many = "List.list(ctx=<Context.Load: 1>,\n          elts=[ " + list_items;
    // Starts at 1 because the first element is already in the text, which makes six in total.
    for (int i = 1; i < 6; ++i)
        many += ",\n            " + list_items;
    many += "])";
    // The texts are compared whole, so the ones that end without a closing bracket are expected
    // exactly like that. Fields after the first line up behind the opening parenthesis: 14 blanks
    // for "FunctionDef.f(" and 21 for "AsyncFunctionDef.run(".
    const std::vector<std::pair<std::uint32_t, std::vector<std::string>>> rows = {
        {7, {"FunctionDef.f(name='f',\n              position=None"}},
        {8, {"AsyncFunctionDef.run(name='run',\n                     position=None"}},
        {9, {"ClassDef.C(name='C',\n           is_dataclass=False,\n           position=None"}},
        {10, {"Instance of m.C"}},
        {11, {"<BoundMethod m of m.C at 0x4400000000"}},
        {12, {"<UnboundMethod m of m.C at 0x4400000000"}},
        {13, {"Generator(generator)"}},
        {14,
         {"List.list(ctx=<Context.Load: 1>,\n          elts=[<Const.int l.14 at 0x102345678>, "
          "<Name.C l.14 at 0x102345678>])"}},
        {15, {"Set.set(elts=[<Const.int l.15 at 0x102345678>])"}},
        {16,
         {"Dict.dict(items=[ ( <Const.int l.16 at 0x102345678>,\n              "
          "<Name.C l.16 at 0x102345678>)])"}},
        {17, {"<nimbrel.objects.DictKeys object at 0x10"}},
        {18, {"U"}},
        {19, {"U"}},
        {20, {"U"}},
        // A field whose value is Uninferable prints the word.
        {21, {"Uninferable"}},
        {22, {many}},
    };
    with_source_module(kSource, [&](ModuleGraph& graph, ModId m) {
        for (const auto& [line, want] : rows)
            EXPECT_EQ(fstring_texts(graph, m, line), want) << "line " << line;
    });
}

TEST(ValueText, DataclassFlagAndModuleNode) {
    with_source_module("class D: pass\n", [](ModuleGraph& graph, ModId m) {
        const GNode cls{m, *find_node_at(graph, m, {1, 0, NodeKind::ClassDef})};
        // Class D has no decorator; putting it into this set is enough to turn the printed flag to
        // True, so the flag comes from the graph's state and not from the source.
        graph.transforms.dataclass_classes.write()->insert(cls);
        EXPECT_EQ(value_repr(graph, Value::node_ref(cls)),
                  "ClassDef.D(name='D',\n           is_dataclass=True,\n           position=None");
        // Node 0 of a module is the module itself.
        EXPECT_EQ(value_repr(graph, Value::node_ref({m, 0})),
                  "Module.m(name='m',\n         file=None");
        // Inside a container an instance carries the address; alone it has none.
        const Value inst = Value::instance(cls, 1);
        EXPECT_EQ(value_repr(graph, inst), "Instance of m.D");
        EXPECT_EQ(simple_value_repr(graph, inst), "<Instance of m.D at 0x4400000000>");
    });
}

Value int_value(std::int64_t i) {
    return Value::constant(make_rc<ConstValue>(ConstValue::integer(i)));
}

TEST(ValueText, ValuesBuiltByInference) {
    with_source_module("x = 1\n", [](ModuleGraph& graph, ModId) {
        // The same two elements serve the set and the frozen set, so only the kind of container
        // explains the difference in layout.
        auto elements = make_rc<ValueList>(ValueList{int_value(1), int_value(2)});
        EXPECT_EQ(value_repr(graph, Value::sequence(SequenceKind::Tuple, make_rc<ValueList>())),
                  "Tuple.tuple(ctx=None,\n            elts=[])");
        // Each element repr is 30 bytes, so the list on one line takes 1 + 30 + 2 + 30 + 1 = 64
        // bytes. That fits after the short "Set.set(" but not after "FrozenSet.frozenset(", where
        // the 22 blanks are the 20 bytes of that prefix plus 2.
        EXPECT_EQ(value_repr(graph, Value::sequence(SequenceKind::Set, elements)),
                  "Set.set(elts=[<Const.int l.0 at 0x102345678>, <Const.int l.0 at "
                  "0x102345678>])");
        // Too wide for one line at 56 bytes: one element a line, under the first.
        EXPECT_EQ(value_repr(graph, Value::frozen_set(elements)),
                  "FrozenSet.frozenset(elts=[ <Const.int l.0 at 0x102345678>,\n" +
                      std::string(22, ' ') + "<Const.int l.0 at 0x102345678>])");
        // An Uninferable value inside a dict prints as the bare word, while the constant key
        // prints as a node repr.
        auto entries = make_rc<DictEntries>();
        entries->emplace_back(int_value(1), Value::uninferable());
        EXPECT_EQ(value_repr(graph, Value::dict(entries)),
                  "Dict.dict(items=[(<Const.int l.0 at 0x102345678>, Uninferable)])");
        EXPECT_EQ(value_repr(graph, Value::uninferable()), "Uninferable");
        // A plain int has no multi-line text, so the result is empty and not an empty string.
        EXPECT_EQ(value_repr(graph, int_value(3)), std::nullopt);
        EXPECT_EQ(value_repr(graph, Value::union_type()), "UnionType(UnionType)");
        // The sizes differ only by the class name: "<nimbrel.objects." is 17 bytes, "DictKeys" 8
        // and " object at 0x10" 15, which makes 40; DictItems is one byte longer and DictValues
        // two.
        const std::pair<ValueKind, std::size_t> views[] = {
            {ValueKind::DictItems, 41}, {ValueKind::DictKeys, 40}, {ValueKind::DictValues, 42}};
        for (auto [kind, size] : views) {
            auto text = value_repr(graph, Value::dict_view(kind, make_rc<DictSource>()));
            ASSERT_TRUE(text);
            EXPECT_EQ(text->size(), size);
            EXPECT_TRUE(text->ends_with("0x10"));
        }
        EXPECT_EQ(simple_value_repr(graph, Value::union_type()), "<NodeNG l.0 at 0x102345678>");
    });
}

TEST(ValueText, LayoutHelpers) {
    const std::vector<std::string> items = {"aaaa", "bb"};
    // "[aaaa, bb]" is exactly 10 bytes, so a width of 10 still fits and 9 breaks the list. The
    // limit is inclusive.
    EXPECT_EQ(pformat_list(items, 10), "[aaaa, bb]");
    EXPECT_EQ(pformat_list(items, 9), "[ aaaa,\n  bb]");
    // An empty list has nothing to break, so it stays "[]" even at width 0.
    EXPECT_EQ(pformat_list({}, 0), "[]");
    // Blanks go after each newline, including one at the very end, and the first line is left
    // alone because the caller has already placed it.
    EXPECT_EQ(indent_continuation_lines("a\nb\n", 3), "a\n   b\n   ");
    EXPECT_EQ(indent_continuation_lines("a", 3), "a");
    // The number after the context name is part of the text: 2 for Store and 3 for Del, next to
    // the 1 for Load in the rows above.
    EXPECT_EQ(sequence_node_repr(SequenceKind::List, "Store", {}),
              "List.list(ctx=<Context.Store: 2>,\n          elts=[])");
    EXPECT_EQ(sequence_node_repr(SequenceKind::Tuple, "Del", {}),
              "Tuple.tuple(ctx=<Context.Del: 3>,\n            elts=[])");
    // A dict item of 61 bytes stays on one line; one more byte breaks it, and the
    // broken item no longer fits the list's line either.
    const std::string key(28, 'k');
    // The item counts its own punctuation: 1 + 28 + 2 + 29 + 1 = 61 bytes, and 62 with the longer
    // value below.
    const std::pair<std::string, std::string> fits{key, std::string(29, 'v')};
    const std::pair<std::string, std::string> breaks{key, std::string(30, 'v')};
    EXPECT_EQ(dict_items_text(std::span(&fits, 1)),
              "Dict.dict(items=[(" + fits.first + ", " + fits.second + ")])");
    // The value's 14 blanks are 10 for "Dict.dict(", 2 for the broken list and 2 for the broken
    // item.
    EXPECT_EQ(dict_items_text(std::span(&breaks, 1)),
              "Dict.dict(items=[ ( " + key + ",\n              " + breaks.second + ")])");
}

} // namespace
} // namespace vexorin
