/*
 * Tests the helpers that compare and read method signatures: whether a method merely passes its
 * parameters on, whether two signatures differ, which default belongs to a parameter, and how many
 * arguments a special method takes. The tests on signatures build a module from source text with
 * with_checker_module, find its defs by their place in pre-order and get the signatures from
 * signature_of_node. The arity test needs no module and looks names up directly.
 */
#include "pycheckers/classes/methods.h"

#include "pycheckers/checker_fixture.h"
#include "pyinfer/getattr/signature.h"

namespace vexorin::testing {
namespace {

// The signature of the n-th def and the call of its body's single statement.
struct DefParts {
    Signature sig;
    // The value of the statement, which need not be a call: return super().f puts the attribute
    // here, and the forwarding test expects false for it.
    GNode call;
};

// Needs a def whose first statement is an expression or a return with a value; a plain return
// would have nothing to read.
DefParts def_parts(const CheckerFixture& f, int skip) {
    const GNode def = f.nth(NodeKind::FunctionDef, skip);
    const auto& body = graph_node(f.graph, def).as<nodes::FunctionDef>().body;
    const Node& stmt = graph_node(f.graph, {f.m, body.front()});
    NodeId value = stmt.kind == NodeKind::Return ? *stmt.as<nodes::OptValue>().value
                                                 : stmt.as<nodes::Value>().value;
    return {*signature_of_node(f.graph, def.m, def.n), {f.m, value}};
}

TEST(CallForwardsParameters, EachParameterInItsOwnPlace) {
    struct Case {
        const char* def;
        bool forwards;
    };
    // Positional parameters must be passed by position: a=a alone fails, and so does k=k where k
    // is not keyword-only. An added b=1 fails, yet a, a=a passes. The starred arguments have to be
    // the method's own parameters, so **dict(kw) and an undeclared *args fail. A first parameter
    // named cls fails even with the rest in place.
    const Case cases[] = {
        {"def f(self, a, *args, k, **kw): return super().f(a, *args, k=k, **kw)", true},
        {"def f(self, a): return super().f(a=a)", false},
        {"def f(self, a): return super().f(a, b=1)", false},
        {"def f(self, a): return super().f(a, a=a)", true},
        {"def f(self, a): return super().f(1)", false},
        {"def f(self, *args): return super().f(*args)", true},
        {"def f(self): return super().f(*args)", false},
        {"def f(self, **kw): return super().f(**kw)", true},
        {"def f(self, **kw): return super().f(**dict(kw))", false},
        {"def f(self, k=1): return super().f(k=k)", false},
        {"def f(self, x, self2): return super().f(x, self2)", true},
        {"def f(cls, a): return super().f(a)", false},
        {"def f(self, a, /, b): super().f(a, b)", true},
        {"def f(self, a): return super().f", false},
    };
    for (const Case& c : cases) {
        with_checker_module(c.def, [&](CheckerFixture& f) {
            DefParts parts = def_parts(f, 0);
            EXPECT_EQ(call_forwards_parameters(f.graph, parts.sig, parts.call.m, parts.call.n),
                      c.forwards)
                << c.def;
        });
    }
}

TEST(CompareMethodSignatures, DefaultsOfTheSameFormAreEqual) {
    struct Case {
        const char* parent;
        const char* child;
        bool differ;
    };
    // Equal text is not enough: -1, (1,), {'a': 1} and the instance OBJ count as different even
    // from themselves, while empty containers, None and the class Sentinel agree. The number 1
    // agrees with True and 1.0, but 'a' does not agree with b'a'. Keyword-only defaults are
    // compared by value too, whereas the positional-only pair x and x=1 is let through.
    const Case cases[] = {
        {"x=1", "x=True", false},
        {"x=1", "x=1.0", false},
        {"x=0.5", "x=0.5", false},
        {"x='a'", "x=b'a'", true},
        {"x=None", "x=None", false},
        {"x=-1", "x=-1", true},
        {"x=()", "x=()", false},
        {"x=(1,)", "x=(1,)", true},
        {"x={}", "x={}", false},
        {"x={'a': 1}", "x={'a': 1}", true},
        {"x=Sentinel", "x=Sentinel", false},
        {"x=OBJ", "x=OBJ", true},
        {"x", "x=1", true},
        {"x=1", "x", true},
        {"*, k=1", "*, k=2", true},
        {"*, k=1", "*, k=1", false},
        {"x, /", "x=1, /", false},
        {"", "*, only=1", false},
    };
    for (const Case& c : cases) {
        // The lookups below rely on parent being the first def and child the second; the class and
        // OBJ add no def that would shift them.
        const std::string source = "class Sentinel: pass\nOBJ = object()\n"
                                   "def parent(self, " +
                                   std::string(c.parent) + "): pass\ndef child(self, " +
                                   std::string(c.child) + "): pass\n";
        with_checker_module(source, [&](CheckerFixture& f) {
            const GNode p = f.nth(NodeKind::FunctionDef, 0);
            const GNode w = f.nth(NodeKind::FunctionDef, 1);
            EXPECT_EQ(compare_method_signatures(f.graph, f.cache,
                                                signature_of_node(f.graph, p.m, p.n),
                                                signature_of_node(f.graph, w.m, w.n)),
                      c.differ)
                << c.parent << " / " << c.child;
        });
    }
}

TEST(ParameterDefaultNode, ByNameAcrossParameterKinds) {
    with_checker_module("def f(a, b=1, *args, c, d=2, **kw): pass\n", [](CheckerFixture& f) {
        const GNode def = f.nth(NodeKind::FunctionDef);
        const Signature sig = *signature_of_node(f.graph, def.m, def.n);
        // Gives the default as text, or none both for a parameter without one and for *args and
        // **kw. The default must be an integer constant, since std::get throws on another type.
        auto value_of = [&](std::string_view name) -> std::string {
            std::optional<GNode> d = parameter_default_node(f.graph, sig, name);
            if (!d)
                return "none";
            return std::to_string(
                std::get<std::int64_t>(graph_node(f.graph, *d).as<nodes::Const>().value.data));
        };
        EXPECT_EQ(value_of("a"), "none");
        EXPECT_EQ(value_of("b"), "1");
        EXPECT_EQ(value_of("args"), "none");
        EXPECT_EQ(value_of("c"), "none");
        EXPECT_EQ(value_of("d"), "2");
        EXPECT_EQ(value_of("kw"), "none");
    });
}

TEST(SpecialMethodArity, OneTableOfNames) {
    // NotChecked and NotSpecial are separate answers: __init__ is known but its count is not
    // checked, while __next__ is treated like a made-up name.
    EXPECT_EQ(special_method_arity("__init__").kind, ArityKind::NotChecked);
    EXPECT_EQ(special_method_arity("__custom__").kind, ArityKind::NotSpecial);
    EXPECT_EQ(special_method_arity("__next__").kind, ArityKind::NotSpecial);
    // The first and last name of every run of equal counts in the shared table.
    const struct {
        std::string_view name;
        ArityKind kind;
        // Bounds on the arguments without self: __exit__ takes 3, __pow__ takes 1 or 2. NotChecked
        // rows also hold 0 and 0, as __del__ does, so the numbers mean something only together
        // with the kind.
        int low, high;
    } cases[] = {
        {"__new__", ArityKind::NotChecked, 0, 0},
        {"__init_subclass__", ArityKind::NotChecked, 0, 0},
        {"__del__", ArityKind::Exact, 0, 0},
        {"__subclasses__", ArityKind::Exact, 0, 0},
        {"__format__", ArityKind::Exact, 1, 1},
        {"__div__", ArityKind::Exact, 1, 1},
        {"__setattr__", ArityKind::Exact, 2, 2},
        {"__set_name__", ArityKind::Exact, 2, 2},
        {"__exit__", ArityKind::Exact, 3, 3},
        {"__aexit__", ArityKind::Exact, 3, 3},
        {"__round__", ArityKind::Between, 0, 1},
        {"__pow__", ArityKind::Between, 1, 2},
    };
    for (const auto& c : cases) {
        const SpecialMethodArity arity = special_method_arity(c.name);
        EXPECT_EQ(arity.kind, c.kind) << c.name;
        EXPECT_EQ(arity.low, c.low) << c.name;
        EXPECT_EQ(arity.high, c.high) << c.name;
    }
}

} // namespace
} // namespace vexorin::testing
