#include "pyinfer/getattr/binding.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pyinfer/base/intern.h"
#include "pyinfer/getattr/call_support.h"
#include "pyinfer/getattr/signature.h"
#include "pyinfer/infer/dump_text.h"
#include "pyinfer/infer/lookup.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

// "name=values" for every parameter of the module's first function, bound by
// the arguments of its first call.
std::vector<std::string> bindings(ModuleGraph& g, ModId m) {
    const GNode f = first_node(g, m, NodeKind::FunctionDef);
    CallArguments a = arguments_of_call(g, first_node(g, m, NodeKind::Call));
    std::vector<std::string> out;
    std::optional<Signature> s = signature_of_node(g, f.m, f.n);
    for (GNode p : signature_parameter_nodes(*s)) {
        const SymId name = *assign_name_id(g, p);
        InferredValues r = collect_bound_argument(g, a, f, name, new_inference_context());
        out.push_back(name_text(g, name) + "=" + values_repr(g, r));
    }
    return out;
}

// The first function, lambda or class of the module.
GNode first_callable_definition(const ModuleGraph& g, ModId m) {
    for (NodeId n : module_nodes_preorder(g, m))
        if (node_in_group(g, {m, n}, KindGroup::DefOrLambda))
            return {m, n};
    ADD_FAILURE() << "no definition";
    return {m, 0};
}

// The binding of one name, parameter or not, to the module's first definition.
std::string binding_of(std::string_view source, std::string_view name) {
    std::string out;
    with_source_module(source, [&](ModuleGraph& g, ModId m) {
        const GNode f = first_callable_definition(g, m);
        CallArguments a = arguments_of_call(g, first_node(g, m, NodeKind::Call));
        out = values_repr(
            g, collect_bound_argument(g, a, f, intern_name(g, name), new_inference_context()));
    });
    return out;
}

TEST(ArgumentBinding, AgreesWithCPythonOnGeneratedCalls) {
    VEXORIN_REQUIRE_PYTHON();
    RunResult r =
        run_command({python312(), source_dir() + "/tests/pyinfer/getattr/binding_oracle.py"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    nlohmann::ordered_json cases = nlohmann::ordered_json::parse(r.out);
    ASSERT_GT(cases.size(), 100u);
    on_engine_thread([&] {
        auto g = boot_fixture_engine();
        int index = 0;
        for (const auto& c : cases) {
            const std::string src = c["src"];
            const ModId m = register_source(*g, "m" + std::to_string(index++), src);
            std::vector<std::string> expected;
            for (const auto& [name, repr] : c["bind"].items())
                expected.push_back(name + "=" + repr.get<std::string>());
            EXPECT_EQ(bindings(*g, m), expected) << src;
        }
    });
}

// Where the binder knowingly parts from CPython, each rule on its own.
TEST(ArgumentBinding, Quirks) {
    struct Row {
        const char* source;
        const char* name;
        const char* expected;
    } rows[] = {
        // Keywords bind first, also positional-only names and names of no parameter.
        {"def g(a, /, b): pass\ng(b=5, a=6)\n", "a", "6"},
        {"def g(x): pass\ng(y=3)\n", "y", "3"},
        {"def g(x): pass\ng(y=3)\n", "z", "ERR"},
        // Too many positionals fail only without `*args` and positional-only parameters.
        {"def g(a): pass\ng(1, 2)\n", "a", "ERR"},
        {"def g(a, /): pass\ng(1, 2)\n", "a", "1"},
        // Positions index every parameter node: a keyword-only parameter after
        // `*args` takes the positional at its index.
        {"def f(a, *s, k): pass\nf(1, 2, 3)\n", "k", "3"},
        {"def f(a, *s, k): pass\nf(1, 2, 3)\n", "s", "(2, 3)"},
        // A `**` that repeats a name fails that name alone.
        {"def f(a, *args, c, **kw): pass\nf(1, c=3, **{'c': 9})\n", "c", "ERR"},
        {"def f(a, *args, c, **kw): pass\nf(1, c=3, **{'c': 9})\n", "a", "1"},
        // An argument that does not flatten fails its star parameter only.
        {"def f(a, b=2, *args, c, d=4, **kw): pass\nf(1, c=3, **u)\n", "kw", "ERR"},
        {"def f(a, b=2, *args, c, d=4, **kw): pass\nf(1, c=3, **u)\n", "c", "3"},
        {"def f(a, b=2, *args, c, d=4, **kw): pass\nf(1, *u, c=3)\n", "args", "ERR"},
        {"def f(a, b=2, *args, c, d=4, **kw): pass\nf(1, *u, c=3)\n", "b", "2"},
        // A keyword named like the star parameter binds as a keyword.
        {"def f(*s): pass\nf(s=1)\n", "s", "1"},
        // Not a function: nothing binds, not even a keyword.
        {"class f: pass\nf(a=1)\n", "a", "ERR"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(binding_of(row.source, row.name), row.expected) << row.source << row.name;
}

// The first value of the module's first top-level definition of `name`.
Value bound_value_named(ModuleGraph& g, ModId m, std::string_view name) {
    std::vector<GNode> defs = scope_definitions(g, {m, 0}, intern_name(g, name));
    EXPECT_FALSE(defs.empty()) << name;
    if (defs.empty())
        return Value::uninferable();
    FirstValue v = infer_first_value(g, defs.front(), new_inference_context());
    return v.value ? *v.value : Value::uninferable();
}

// The binding of `name` to the module's first function by its last call, with the
// context's bound value set to `bound` (an expression of the module, inferred
// first), or none when `bound` is empty.
std::string method_binding(std::string_view source, std::string_view name,
                           std::string_view bound = "") {
    std::string out;
    with_source_module(source, [&](ModuleGraph& g, ModId m) {
        const GNode f = first_node(g, m, NodeKind::FunctionDef);
        CallArguments a = arguments_of_call(g, nodes_of_kind(g, m, NodeKind::Call).back());
        ContextRef ctx = new_inference_context();
        if (!bound.empty())
            *ctx->bound_value.write() = bound_value_named(g, m, bound);
        InferredValues r = collect_bound_argument(g, a, f, intern_name(g, name), ctx);
        out = dump_values_field(g, r.values, r.outcome);
    });
    return out;
}

// The implicit first argument: the bound value, the first positional without
// one, the class of the method otherwise; a class method and a metaclass method
// reached through a class get the class itself.
TEST(ArgumentBinding, ImplicitFirstArguments) {
    const char* method = "class C:\n    def m(self, x): pass\nobj = C()\nC.m(obj, 5)\n";
    const char* bare = "class C:\n    def m(self, x=2): pass\nC.m()\n";
    const char* classmethod = "class C:\n    @classmethod\n    def k(cls, x): pass\nC.k(5)\n";
    const char* meta = "class M(type):\n    def meta_m(cls, x): pass\nclass C(metaclass=M): pass\n"
                       "C.meta_m(5)\n";
    struct Row {
        const char* source;
        const char* name;
        const char* bound;
        const char* expected;
    } rows[] = {
        // obj.m(5): the bound instance takes self, and x the first positional.
        {"class C:\n    def m(self, x): pass\nobj = C()\nobj.m(5)\n", "self", "obj", "Inst:m.C"},
        {"class C:\n    def m(self, x): pass\nobj = C()\nobj.m(5)\n", "x", "obj", "Const:int:5"},
        // C.m(obj, 5): no bound value, so the positions are not lowered.
        {method, "self", "", "Inst:m.C"},
        {method, "x", "", "Const:int:5"},
        {bare, "self", "", "Inst:m.C"},
        {bare, "x", "", "Const:int:2"},
        {classmethod, "cls", "C", "Class:m.C"},
        {classmethod, "x", "C", "Const:int:5"},
        // A method of the class itself reached through the class: an instance.
        {method, "self", "C", "Inst:m.C"},
        {meta, "cls", "C", "Class:m.C"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(method_binding(row.source, row.name, row.bound), row.expected)
            << row.source << row.name;
}

TEST(ArgumentBinding, ParameterDefaultsAndIndexes) {
    with_source_module(
        "def f(a, b=2, /, c=3, *s, d, e=5, **k): pass\n", [](ModuleGraph& g, ModId m) {
            const GNode f = first_node(g, m, NodeKind::FunctionDef);
            Signature s = *signature_of_node(g, f.m, f.n);
            auto text = [&](std::string_view name) -> std::string {
                std::optional<GNode> d = parameter_default(g, s, intern_name(g, name));
                return d ? py_repr(g, Value::node_ref(*d)) : "-";
            };
            EXPECT_EQ(text("a"), "-");
            EXPECT_EQ(text("b"), "2");
            EXPECT_EQ(text("c"), "3");
            EXPECT_EQ(text("d"), "-");
            EXPECT_EQ(text("e"), "5");
            EXPECT_EQ(text("s"), "-");
            EXPECT_EQ(text("zz"), "-");
            const auto params = signature_parameter_nodes(s);
            EXPECT_EQ(parameter_index(g, params, intern_name(g, "s")), 3u);
            EXPECT_EQ(parameter_index(g, params, intern_name(g, "k")), 6u);
            EXPECT_EQ(parameter_index(g, params, intern_name(g, "zz")), std::nullopt);
        });
}

// The values of a parameter inside the module's first function; with `call` the
// context carries the module's first call, whose callee is the module's last
// function.
std::string parameter_values(std::string_view source, std::string_view name, bool call = false) {
    std::string out;
    with_source_module(source, [&](ModuleGraph& g, ModId m) {
        std::vector<GNode> defs = nodes_of_kind(g, m, NodeKind::FunctionDef);
        const GNode f = defs.front();
        ContextRef ctx = new_inference_context();
        if (call)
            *ctx->call_context.write() = call_context_of_node(g, first_node(g, m, NodeKind::Call),
                                                              Value::node_ref(defs.back()));
        const GNode args{m, graph_node(g, f).as<nodes::FunctionDef>().args};
        std::optional<SymId> id;
        if (!name.empty())
            id = intern_name(g, name);
        out = values_repr(g, collect_parameter_values(g, args, id, ctx));
    });
    return out;
}

TEST(Parameters, WithoutAMatchingCall) {
    const char* f = "def f(a, b=2, *args, c=3, **kw): pass\n";
    EXPECT_EQ(parameter_values(f, "a"), "U");
    EXPECT_EQ(parameter_values(f, "b"), "2 | U");
    EXPECT_EQ(parameter_values(f, "c"), "3 | U");
    EXPECT_EQ(parameter_values(f, "args"), "()");
    EXPECT_EQ(parameter_values(f, "kw"), "{}");
    EXPECT_EQ(parameter_values(f, ""), "U");
    EXPECT_EQ(parameter_values("def f(): pass\n", "a"), "U");
    // The `*args` of an `__init__` with no other parameter holds an instance of its
    // class; with another parameter, or in another function, it is empty.
    EXPECT_EQ(parameter_values("class C:\n    def __init__(*args): pass\n", "args"), "(Inst,)");
    EXPECT_EQ(parameter_values("class C:\n    def __init__(s, *args): pass\n", "args"), "()");
    EXPECT_EQ(parameter_values("class C:\n    def other(*args): pass\n", "args"), "()");
}

// The values of a parameter of the module's first function, as the dump writes
// them, with the context's bound value set as `method_binding` sets it.
std::string parameter_dump(std::string_view source, std::string_view name,
                           std::string_view bound = "") {
    std::string out;
    with_source_module(source, [&](ModuleGraph& g, ModId m) {
        const GNode f = first_node(g, m, NodeKind::FunctionDef);
        ContextRef ctx = new_inference_context();
        if (!bound.empty())
            *ctx->bound_value.write() = bound_value_named(g, m, bound);
        const GNode args{m, graph_node(g, f).as<nodes::FunctionDef>().args};
        InferredValues r = collect_parameter_values(g, args, intern_name(g, name), ctx);
        out = dump_values_field(g, r.values, r.outcome);
    });
    return out;
}

TEST(Parameters, ImplicitFirstParameter) {
    const char* method = "class C:\n    def f(self, x): pass\nclass D: pass\nd = D()\n";
    struct Row {
        const char* source;
        const char* name;
        const char* bound;
        const char* expected;
    } rows[] = {
        {method, "self", "", "Inst:m.C"},
        {method, "x", "", "U"},
        // A bound instance of another class replaces the enclosing class.
        {method, "self", "d", "Inst:m.D"},
        {"class C:\n    @classmethod\n    def f(cls): pass\n", "cls", "", "Class:m.C"},
        {"class M(type):\n    def f(cls): pass\n", "cls", "", "Class:m.M"},
        {"class C:\n    @staticmethod\n    def f(a): pass\n", "a", "", "U"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(parameter_dump(row.source, row.name, row.bound), row.expected)
            << row.source << row.name;
}

// A call context binds the parameters when its callee is named like the function,
// whichever function of that name it is.
TEST(Parameters, BoundByACallOfAFunctionNamedAlike) {
    const char* same = "def f(a, b=2): pass\nf(5)\nclass C:\n    def f(self): pass\n";
    EXPECT_EQ(parameter_values(same, "a", true), "5");
    EXPECT_EQ(parameter_values(same, "b", true), "2");
    EXPECT_EQ(parameter_values(same, "", true), "ERR");
    const char* other = "def f(a, b=2): pass\ng(5)\ndef g(a): pass\n";
    EXPECT_EQ(parameter_values(other, "a", true), "U");
    EXPECT_EQ(parameter_values(other, "b", true), "2 | U");
}

} // namespace
} // namespace vexorin::testing
