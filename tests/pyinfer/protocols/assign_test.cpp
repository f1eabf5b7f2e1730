/*
 * Checks what the engine says a binding name stands for, by registering small Python sources as
 * modules and comparing the answers as text. One path runs from the first matching AssignName
 * through assigned_values_of_target, and answer_text and py_text turn its result into a string
 * that a row or a Python oracle also gives. Other tests call unpacking_elements and
 * with_target_values directly on values built by hand. The engine work runs inside
 * on_engine_thread or with_source_module. Queries get a fresh inference context, but they share
 * the graph, and one test depends on the state that earlier queries leave there.
 */
#include "pyinfer/protocols/assign.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/synthetic.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/infer_support.h"
#include "pyinfer/infer/lookup.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/protocols/with_items.h"
#include "support/infer_at.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

// Python's text of what one value stands for: ints, strs, None, lists; "U" and "?".
std::string py_text(const ModuleGraph& g, const Value& v) {
    if (v.is_uninferable())
        return "U";
    // Entries that are nodes reach this check too, because answer_text wraps them with node_ref;
    // that is how the literal 3 in "a = b = 3" prints as "3".
    if (const ConstValue* c = value_constant_ptr(g, v)) {
        if (const auto* i = std::get_if<std::int64_t>(&c->data))
            return std::to_string(*i);
        // The text is quoted without escaping, so a string holding a quote or a backslash would
        // not print as Python's repr does.
        if (const auto* t = std::get_if<ConstValue::Str>(&c->data))
            return "'" + t->utf8.str() + "'";
        if (std::holds_alternative<ConstValue::NoneT>(c->data))
            return "None";
        return "?";
    }
    // Only lists are spelled out. A tuple or a set held as a sequence value prints as "?", so a
    // test that wants to see the contents of one has to unpack it first.
    if (v.kind() == ValueKind::SequenceValue && v.sequence_kind() == SequenceKind::List) {
        std::string out = "[";
        for (std::size_t i = 0; i < v.elements()->size(); ++i)
            out += (i ? ", " : "") + py_text(g, (*v.elements())[i]);
        return out + "]";
    }
    return "?";
}

// The answer as "ERR" or its entries joined by " | " (a node entry as its node).
std::string answer_text(const ModuleGraph& g, const AssignedValues& answer) {
    // The kind of error is dropped here, so a row expecting "ERR" shows that inference failed but
    // not why.
    if (std::holds_alternative<InferenceErrorKind>(answer))
        return "ERR";
    std::string out;
    // An empty set of definitions would give an empty string, which stays distinct from both "ERR"
    // and "<no target>".
    for (const Definition& d : std::get<Definitions>(answer)) {
        const Value v = d.as_node() ? Value::node_ref(*d.as_node()) : *d.as_value();
        out += (out.empty() ? "" : " | ") + py_text(g, v);
    }
    return out;
}

// The answer for the first `AssignName` called `name` in module m.
std::string target_text(ModuleGraph& g, ModId m, std::string_view name) {
    // Only the first match in node order is queried. With "x = 1\nx += 2" the answer is therefore
    // "1", from the plain assignment, and a later loop that binds the same name does not count.
    for (GNode t : nodes_of_kind(g, m, NodeKind::AssignName))
        if (node_name_string(g, t) == name)
            return answer_text(g, assigned_values_of_target(g, t, new_inference_context()));
    // Reached when the name is never an AssignName, as for "del x"; it keeps a misspelt row from
    // looking like an inference failure.
    return "<no target>";
}

TEST(AssignUnpacking, AgreesWithCPythonOnGeneratedAssignments) {
    VEXORIN_REQUIRE_PYTHON();
    // The oracle prints a JSON list of cases, each with a source "src" and a map "names" from
    // variable to expected text. That text has to use the same spelling as py_text, because the
    // two are compared as strings.
    RunResult r =
        run_command({python312(), source_dir() + "/tests/pyinfer/protocols/unpack_oracle.py"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    nlohmann::ordered_json cases = nlohmann::ordered_json::parse(r.out);
    // Without this floor an oracle that printed an empty list would let the loop below pass
    // without checking anything.
    ASSERT_GT(cases.size(), 100u);
    on_engine_thread([&] {
        auto g = boot_fixture_engine();
        int index = 0;
        for (const auto& c : cases) {
            const std::string src = c["src"];
            // All cases share one engine, so the running index gives each source a module name of
            // its own.
            const ModId m = register_source(*g, "m" + std::to_string(index++), src + "\n");
            for (const auto& [name, expected] : c["names"].items())
                EXPECT_EQ(target_text(*g, m, name), expected.get<std::string>())
                    << src << " name " << name;
        }
    });
}

// The expected text is in answer_text's form: "U" for uninferable, "ERR" for failure, and " | "
// between several entries.
struct Row {
    const char* source;
    const char* name;
    const char* expected;
};

// Runs all rows of one test in a single engine, with a separate module for each row; a failed row
// prints its source and the rest still run.
void expect_rows(const std::vector<Row>& rows) {
    on_engine_thread([&] {
        auto g = boot_fixture_engine();
        int index = 0;
        for (const Row& row : rows) {
            const ModId m = register_source(*g, "r" + std::to_string(index++), row.source);
            EXPECT_EQ(target_text(*g, m, row.name), row.expected) << row.source;
        }
    });
}

// A starred loop target slices the first element only, and its last level stops at
// the tuple's length less the index (Python would stop before the targets after it).
TEST(AssignUnpacking, StarredLoopTargets) {
    // The length that counts is the target tuple's. In "a, *b, c" the star is at index 1 of 3, so
    // the slice of (1, 2, 3, 4) is [1:2] and b is [2], where Python gives [2, 3]. In "a, b, c, *d,
    // e" it is [3:2], which is empty. A star in last place runs to the end, and a list target such
    // as "[a, *b]" fails.
    expect_rows({
        {"for a, *b in [(1, 2, 3)]: pass\n", "b", "[2, 3]"},
        {"for a, *b, c in [(1, 2, 3, 4)]: pass\n", "b", "[2]"},
        {"for a, b, c, *d, e in [(1, 2, 3, 4, 5)]: pass\n", "d", "[]"},
        {"for *a, b in [(1, 2, 3), (4, 5)]: pass\n", "a", "[1, 2]"},
        {"for (a, *b), c in [((1, 2, 3), 4)]: pass\n", "b", "[2, 3]"},
        {"for a, *b in []: pass\n", "b", "U"},
        {"for a, *b in 5: pass\n", "b", "U"},
        {"for [a, *b] in [(1, 2)]: pass\n", "b", "ERR"},
        {"for a, *b in [(1, 2)]: pass\nfor a, *b in x: pass\n", "b", "[2]"},
    });
}

// The rules that answer one Uninferable, or fail, instead of unpacking.
TEST(AssignUnpacking, StarredAssignTargets) {
    // Too few values, an unknown or non-iterable right side, and a star nested in an inner tuple
    // each answer "U", even though Python would bind b to [2] in "(a, *b), c = (1, 2), 3". Two
    // stars in one target fail instead. In "*a, b = [1]" the only value is kept for b, so a is
    // empty.
    expect_rows({
        {"a, *b = 1, 2, 3\n", "b", "[2, 3]"},
        {"*a, b = [1]\n", "a", "[]"},
        {"a, b, *c = (1,)\n", "c", "U"},
        {"*a, *b = x\n", "a", "ERR"},
        {"(a, *b), c = (1, 2), 3\n", "b", "U"},
        {"a, *b = x\n", "b", "U"},
        {"a, *b = 5\n", "b", "U"},
        {"a, *b = 'xyz'\n", "b", "['y', 'z']"},
    });
}

TEST(AssignTargets, PathsThroughStatementsAndLoops) {
    // A target is found by its index at each level: c in "a, (b, c)" takes item 1 and then item 1
    // again, giving 3. In a chain each target starts again from the whole value, so a2 is 6. Loops
    // give one entry per element, but a set, an empty tuple and async iteration fail. A capture
    // pattern takes the subject only when it is a bare name.
    expect_rows({
        {"a, (b, c) = 1, (2, 3)\n", "c", "3"},
        {"(a, b) = (b2, a2) = 5, 6\n", "a2", "6"},
        {"a = b = 3\n", "b", "3"},
        {"a, b = 1\n", "a", "ERR"},
        {"a, b = 'pq'\n", "b", "'q'"},
        {"for x in [1, 2]: pass\n", "x", "1 | 2"},
        {"for x in {1, 2}: pass\n", "x", "ERR"},
        {"for x in (): pass\n", "x", "ERR"},
        {"for a, b in [(1, 2), (3, 4)]: pass\n", "b", "2 | 4"},
        {"for (a, (b, c)) in [(1, (2, 3))]: pass\n", "c", "3"},
        {"async def f():\n    async for x in [1]: pass\n", "x", "ERR"},
        {"async def f():\n    return [x async for x in [1]]\n", "x", "ERR"},
        {"[x for x in (7, 8)]\n", "x", "7 | 8"},
        {"x: int\n", "x", "U"},
        {"x: int = 3\n", "x", "3"},
        {"x = 1\nx += 2\n", "x", "1"},
        {"match p:\n    case {**rest}: pass\n", "rest", "U"},
        {"match p:\n    case [*rest]: pass\n", "rest", "U"},
        {"match p:\n    case [x]: pass\n", "x", "U"},
        {"match 4:\n    case x: pass\n", "x", "4"},
        {"match 4:\n    case x as y: pass\n", "y", "U"},
        {"def f[T](): pass\n", "T", "None"},
        {"class C[**P]: pass\n", "P", "None"},
        {"del x\n", "x", "<no target>"},
    });
}

TEST(AssignTargets, HandlerTypes) {
    // A tuple of types is flattened through its nesting, so (5, (6, 7)) gives three entries. An
    // empty tuple leaves nothing to bind and fails, and a caught value that is not a class is
    // passed through as it is.
    expect_rows({
        {"try: pass\nexcept () as e: pass\n", "e", "ERR"},
        {"try: pass\nexcept 5 as e: pass\n", "e", "5"},
        {"try: pass\nexcept (5, (6, 7)) as e: pass\n", "e", "5 | 6 | 7"},
        {"try: pass\nexcept undefined as e: pass\n", "e", "ERR"},
    });
}

Value int_value(std::int64_t i) {
    return Value::constant(make_rc<ConstValue>(ConstValue::integer(i)));
}

// The elements of each value kind, as `[...]` of their texts, or "none".
std::string elements_text(const ModuleGraph& g, const Value& v) {
    // No result means the value cannot be unpacked, which must stay apart from an empty list that
    // prints as "[]".
    std::optional<ValueList> elements = unpacking_elements(g, v);
    if (!elements)
        return "none";
    // The elements are wrapped as a list whatever they came from, since py_text spells out no
    // other container.
    return py_text(g, Value::sequence(SequenceKind::List, make_rc<ValueList>(*elements)));
}

TEST(AssignUnpacking, ElementsByValueKind) {
    with_source_module("{1: 2, 3: 4}\nb'ab'\n(5, 6)\n{7}\n", [](ModuleGraph& g, ModId m) {
        const GNode dict = nodes_of_kind(g, m, NodeKind::Dict).front();
        // The single pair 1: 2 differs on purpose from the literal's two pairs, so the printed
        // result shows which of the two a view was read from.
        auto pairs = make_rc<DictEntries>(DictEntries{{int_value(1), int_value(2)}});
        const auto view = [&](ValueKind k, bool literal) {
            auto source = make_rc<DictSource>();
            // Tag 0 reads the dict node and tag 1 reads the stored entries: the values come out as
            // [2, 4] for the first and [2] for the second.
            source->tag = literal ? 0 : 1;
            source->node = dict;
            source->entries = pairs;
            return Value::dict_view(k, source);
        };
        const Value items = view(ValueKind::DictItems, true);
        // Items need their own check because they unpack to tuples, which py_text would print as
        // "?". The second tuple is unpacked once more to show its key and value.
        std::optional<ValueList> tuples = unpacking_elements(g, items);
        ASSERT_TRUE(tuples && tuples->size() == 2);
        EXPECT_EQ(tuples->front().sequence_kind(), SequenceKind::Tuple);
        EXPECT_EQ(elements_text(g, (*tuples)[1]), "[3, 4]");
        // Const node 4 is b'ab', as the four numbers of the dict literal come before it; adding a
        // constant earlier in the source would shift that index. Bytes unpack to integers, so it
        // gives 97 and 98.
        const std::vector<std::pair<Value, const char*>> rows = {
            {Value::node_ref(dict), "[1, 3]"},
            {Value::node_ref(nodes_of_kind(g, m, NodeKind::Const)[4]), "[97, 98]"},
            {Value::node_ref(nodes_of_kind(g, m, NodeKind::Tuple).front()), "[5, 6]"},
            {Value::node_ref(nodes_of_kind(g, m, NodeKind::Set).front()), "[7]"},
            {Value::dict(pairs), "[1]"},
            {view(ValueKind::DictKeys, false), "[1]"},
            {view(ValueKind::DictValues, false), "[2]"},
            {view(ValueKind::DictValues, true), "[2, 4]"},
            {Value::frozen_set(make_rc<ValueList>(ValueList{int_value(8)})), "[8]"},
            {int_value(9), "none"},
            {Value::uninferable(), "none"},
            {Value::instance(dict, 1), "none"},
        };
        for (const auto& [v, expected] : rows)
            EXPECT_EQ(elements_text(g, v), expected) << static_cast<int>(v.kind());
    });
}

// The star handler inferred last decides what the ExceptionGroup class's
// "exceptions" attribute names: a list of the instances that handler catches.
TEST(AssignTargets, StarHandlerSetsExceptionGroupAttribute) {
    with_source_module(
        "try: pass\nexcept* ValueError as a: pass\n"
        "try: pass\nexcept* (KeyError, TypeError) as b: pass\n",
        [](ModuleGraph& g, ModId m) {
            // Reads the attribute back from the builtin class itself, so it sees whatever the
            // latest handler inference stored there, and joins the names of the caught classes.
            const auto group_of = [&](std::string_view name) {
                const SymId exceptions = intern_name(g, "exceptions");
                LookupResult found = builtins_lookup(g, intern_name(g, "ExceptionGroup"));
                const GNode cls = *found.definitions.front().as_node();
                // The node list is copied out of the table, so the inference below does not depend
                // on what read() returned.
                const std::vector<GNode> nodes =
                    g.objects.instance_attributes.read()->at(cls).at(exceptions);
                // A size of one after every query shows that a new handler replaces the earlier
                // entry and does not add to it.
                EXPECT_EQ(nodes.size(), 1u) << name;
                InferredValues list = infer_all_values(g, nodes.front(), new_inference_context());
                EXPECT_EQ(list.values.size(), 1u);
                std::string out;
                for (const Value& v : *list.values.front().elements())
                    out += (out.empty() ? "" : ",") + node_name_string(g, v.node()).value_or("?");
                return out;
            };
            const std::vector<GNode> targets = nodes_of_kind(g, m, NodeKind::AssignName);
            AssignedValues a = assigned_values_of_target(g, targets[0], new_inference_context());
            // This refers into the answer held by a, which has to stay alive while instance is
            // used.
            const Value& instance = *std::get<Definitions>(a).front().as_value();
            EXPECT_EQ(instance.kind(), ValueKind::ExceptionInstance);
            // The name is bound to the group and not to the ValueError that the handler lists.
            EXPECT_EQ(node_name_string(g, instance.node()), "ExceptionGroup");
            EXPECT_EQ(group_of("a"), "ValueError");
            // The returned answer is ignored; the call is made for the attribute it writes.
            assigned_values_of_target(g, targets[1], new_inference_context());
            EXPECT_EQ(group_of("b"), "KeyError,TypeError");
            // Asking for the first handler again shows that the order of inference decides, not
            // the order in the source, and that the write happens on a repeated query too.
            assigned_values_of_target(g, targets[0], new_inference_context());
            EXPECT_EQ(group_of("a again"), "ValueError");
        });
}

// Each with item binds through its own manager; a tuple target reaches it by path.
TEST(AssignTargets, WithItemsOverGenerators) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        // Registered as "contextlib", so the decorator's qualified name matches.
        const ModId m = register_source(*g, "contextlib", R"(def contextmanager(f):
    return f
def other(f):
    return f
@contextmanager
def one():
    yield 1
@contextmanager
def bare_later():
    yield
    yield 5
@contextmanager
def nested_bare():
    def inner():
        yield
    yield 8
@contextmanager
def nested_value():
    def inner():
        yield 7
    yield 8
@contextmanager
def none_applies():
    def inner():
        yield 7
    return 2
@other
def wrong_decorator():
    yield 1
def undecorated():
    yield 1
)");
        // A bare yield gives None even when it sits in a nested function, which is why nested_bare
        // is None and not 8. A nested yield with a value is passed over, so nested_value gives 8
        // and none_applies fails for want of a yield of its own. The decorator has to be
        // contextmanager.
        const std::vector<std::pair<const char*, const char*>> rows = {
            {"one", "1"},           {"bare_later", "None"},  {"nested_bare", "None"},
            {"nested_value", "8"},  {"none_applies", "ERR"}, {"wrong_decorator", "ERR"},
            {"undecorated", "ERR"},
        };
        for (const auto& [function, expected] : rows) {
            GNode f{};
            for (GNode d : nodes_of_kind(*g, m, NodeKind::FunctionDef))
                if (node_name_string(*g, d) == function)
                    f = d;
            // with_target_values takes the manager as a node, so the generator value is first
            // bound to one.
            const GNode manager =
                bind_value_node(*g, Value::generator(f, false, new_inference_context()));
            EXPECT_EQ(answer_text(*g, with_target_values(*g, manager, new_inference_context())),
                      expected)
                << function;
        }
        // A manager that is a plain constant has no generator to read from and fails.
        const GNode five =
            bind_value_node(*g, Value::constant(make_rc<ConstValue>(ConstValue::integer(5))));
        EXPECT_EQ(answer_text(*g, with_target_values(*g, five, new_inference_context())), "ERR");
    });
}

} // namespace
} // namespace vexorin::testing
