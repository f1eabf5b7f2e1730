#include "pyinfer/getattr/calls.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pyinfer/getattr/call_support.h"
#include "pyinfer/graph/intern.h"

namespace vexorin::testing {
namespace {

TEST(ReturnStatements, WalkedBlocksAndSkippedScopes) {
    const char* source = "def f(x):\n"
                         "    if x:\n"
                         "        return 1\n"
                         "    else:\n"
                         "        return 2\n"
                         "    def g():\n"
                         "        return 3\n"
                         "    h = lambda: 4\n"
                         "    try:\n"
                         "        return 5\n"
                         "    except E:\n"
                         "        return 6\n"
                         "    else:\n"
                         "        return 7\n"
                         "    finally:\n"
                         "        return 8\n"
                         "    match x:\n"
                         "        case 1:\n"
                         "            return 9\n"
                         "    class C:\n"
                         "        return 10\n"
                         "    with x:\n"
                         "        return 11\n"
                         "    for i in x:\n"
                         "        return 12\n"
                         "    while x:\n"
                         "        return 13\n"
                         "    return 14\n";
    with_source_module(source, [](ModuleGraph& g, ModId m) {
        std::string lines;
        for (GNode r : collect_return_statements(g, first_node(g, m, NodeKind::FunctionDef)))
            lines += std::to_string(node_lineno(g, r)) + " ";
        EXPECT_EQ(lines, "3 5 10 12 14 16 19 21 23 25 27 28 ");
        EXPECT_TRUE(collect_return_statements(g, first_node(g, m, NodeKind::Lambda)).empty());
    });
}

// What calling the module's first function gives, without arguments.
std::string call_result(std::string_view source) {
    std::string out;
    with_source_module(source, [&](ModuleGraph& g, ModId m) {
        const GNode f = first_node(g, m, NodeKind::FunctionDef);
        InferredValues r;
        InferOutcome o = infer_function_call(g, f, std::nullopt, new_inference_context(),
                                             CollectValue{r.values});
        r.outcome = is_raised(o) ? o : InferOutcome::Done;
        out = values_repr(g, r);
    });
    return out;
}

TEST(FunctionCalls, ReturnValues) {
    struct Row {
        const char* source;
        const char* expected;
    } rows[] = {
        {"def f():\n    'doc'\n", "ERR"},
        {"def f():\n    x = 1\n", "None"},
        {"def f(x):\n    if x:\n        return 1\n    return\n", "1 | None"},
        {"def f():\n    try:\n        pass\n    finally:\n        return 'z'\n", "'z'"},
        {"def f():\n    def g():\n        return 1\n", "None"},
        // A value that cannot be inferred stands as Uninferable, and the walk goes on.
        {"def f():\n    return undefined\n    return 2\n", "U | 2"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(call_result(row.source), row.expected) << row.source;
}

// A class made by `type(name, bases, namespace)`: its name, its base count and
// its locals as "name=repr".
std::string type_call(std::string_view source) {
    std::string out;
    with_source_module(source, [&](ModuleGraph& g, ModId m) {
        const GNode type = (*well_known_builtins(g))[WellKnown::Type];
        ValueList values;
        InferOutcome o = infer_class_call(g, type, first_node(g, m, NodeKind::Call),
                                          new_inference_context(), CollectValue{values});
        if (is_raised(o) || values.size() != 1) {
            out = "ERR";
            return;
        }
        const Value& v = values.front();
        if (v.kind() != ValueKind::NodeRef || !is_classdef(g, v.node())) {
            out = py_repr(g, v);
            return;
        }
        const GNode cls = v.node();
        out = *node_name_string(g, cls) +
              " bases=" + std::to_string(graph_node(g, cls).as<nodes::ClassDef>().bases.size());
        Rc<GraphModule> module = module_by_id(g, cls.m);
        auto locals = module->scope_locals.read();
        auto it = locals->find(cls.n);
        if (it == locals->end())
            return;
        for (const auto& [name, defs] : it->second)
            for (GNode d : defs)
                out += " " + name_text(g, name) + "=" + py_repr(g, Value::node_ref(d));
    });
    return out;
}

TEST(TypeCalls, ThreeArguments) {
    struct Row {
        const char* source;
        const char* expected;
    } rows[] = {
        {"type('X', (), {'f': 1})\n", "X bases=0 f=1"},
        {"type('X', [], {'f': 1, 'f': 2, 3: 4})\n", "X bases=0 f=2"},
        {"type('X', (undefined,), {})\n", "X bases=0"},
        {"type('X', (), undefined)\n", "X bases=0"},
        {"type(1, (), {})\n", "U"},
        {"type('X', {1}, {})\n", "U"},
        {"type(undefined, (), {})\n", "ERR"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(type_call(row.source), row.expected) << row.source;
}

} // namespace
} // namespace vexorin::testing
