/*
 * Exercises call inference: which return statements of a function count, and what calling a
 * function, class, bound or unbound method, partial or property accessor yields and how it ends. A
 * test parses a small module, picks nodes by kind, position or top-level name, and feeds a callee
 * to infer_call_of_value or to a narrower entry point. The values arrive through CollectValue and
 * are mostly compared as text, together with the outcome. Some tests write into tables of the
 * graph between calls, so the order of steps inside them matters.
 */
#include "pyinfer/getattr/calls.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pyinfer/base/intern.h"
#include "pyinfer/getattr/call_support.h"
#include "pyinfer/infer/dump_text.h"
#include "pyinfer/infer/lookup.h"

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
        // The body of a lambda is an expression, so there is no return statement to collect.
        EXPECT_TRUE(collect_return_statements(g, first_node(g, m, NodeKind::Lambda)).empty());
    });
}

// What calling the module's first function gives, without arguments.
std::string call_result(std::string_view source) {
    std::string out;
    with_source_module(source, [&](ModuleGraph& g, ModId m) {
        const GNode f = first_node(g, m, NodeKind::FunctionDef);
        InferredValues r;
        // No call node is passed, so the parameter `x` of a tested function has no argument behind
        // it.
        InferOutcome o = infer_function_call(g, f, std::nullopt, new_inference_context(),
                                             CollectValue{r.values});
        // An outcome other than a raise, an early stop included, is folded to Done, because
        // values_repr tells apart just raised and not raised. After a raise the text is "ERR"
        // alone, even if values were collected before it.
        r.outcome = is_raised(o) ? o : InferOutcome::Done;
        out = values_repr(g, r);
    });
    return out;
}

// A body holding nothing but a docstring raises, whereas a body with a real statement and no
// return gives None. The nested `def g` row gives None too, since the return inside it belongs to
// `g`. A bare `return` adds its None after the values of earlier returns, hence "1 | None".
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
        // The callee is the node of the builtin class `type` itself, not the name `type` as it
        // appears in the source, so the test does not depend on name lookup.
        const GNode type = (*well_known_builtins(g))[WellKnown::Type];
        ValueList values;
        InferOutcome o = infer_class_call(g, type, first_node(g, m, NodeKind::Call),
                                          new_inference_context(), CollectValue{values});
        // Stricter than call_result: no value or several values also read as "ERR", since the text
        // below describes exactly one class.
        if (is_raised(o) || values.size() != 1) {
            out = "ERR";
            return;
        }
        const Value& v = values.front();
        // A value that is no class is printed as it is, which is how the "U" rows of the table
        // come about.
        if (v.kind() != ValueKind::NodeRef || !is_classdef(g, v.node())) {
            out = py_repr(g, v);
            return;
        }
        const GNode cls = v.node();
        out = *node_name_string(g, cls) +
              " bases=" + std::to_string(graph_node(g, cls).as<nodes::ClassDef>().bases.size());
        // A class without scope entries prints no members. A name with several definitions would
        // print once for each, so "f=2" alone shows that the later `f` replaced the earlier one.
        for (const auto& [name, defs] : scope_entries(g, cls).value_or(ScopeEntries{}))
            for (GNode d : defs)
                out += " " + name_text(g, name) + "=" + py_repr(g, Value::node_ref(d));
    });
    return out;
}

// Problems in the arguments end in three ways. A base or a namespace that cannot be inferred is
// skipped and the class is still made; a name that is no str, or bases given as a set, yield
// Uninferable; a name that cannot be inferred raises. Bases may be a list here as well as a tuple.
TEST(TypeCalls, ThreeArguments) {
    struct Row {
        const char* source;
        const char* expected;
    } rows[] = {
        {"type('X', (), {'f': 1})\n", "X bases=0 f=1"},
        // A name folded to a constant value rather than a constant node; a member
        // key is taken as written, so one that is no str literal is left out.
        {"type('X' * 2, (), {'f' + 'g': 1})\n", "XX bases=0"},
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

// The values of one call of `callee` as the dump writes them, then the outcome:
// "Const:int:5 ; Done".
std::string call_text(ModuleGraph& g, const Value& callee, std::optional<GNode> caller,
                      const ContextRef& ctx = new_inference_context()) {
    ValueList values;
    // The default context is created anew for every call of this helper, so two calls share
    // inference state through the graph and not through a context, unless the test passes one.
    InferOutcome o = infer_call_of_value(g, callee, caller, ctx, CollectValue{values});
    // Values given before a raise stay in the text: "Inst:m.C ; ERR" is one value followed by a
    // raise, and " ; ERR" is a raise without a value.
    return dump_values_joined(g, values) + " ; " +
           (is_raised(o)              ? "ERR"
            : o == InferOutcome::Done ? "Done"
                                      : "Stopped");
}

// The first definition of `name` in the builtin class.
GNode builtin_member(ModuleGraph& g, WellKnown cls, std::string_view name) {
    std::vector<GNode> defs =
        scope_definitions(g, (*well_known_builtins(g))[cls], intern_name(g, name));
    // A fatal gtest assertion needs a void function, so the check is a plain EXPECT and the return
    // below must cope with an empty list itself.
    EXPECT_FALSE(defs.empty()) << name;
    return defs.empty() ? GNode{} : defs.front();
}

// The module's top-level definition of `name`.
GNode top_level(ModuleGraph& g, ModId m, std::string_view name) {
    // Node 0 of a module stands for its top-level scope, which is why it is the scope searched
    // here.
    std::vector<GNode> defs = scope_definitions(g, {m, 0}, intern_name(g, name));
    EXPECT_FALSE(defs.empty()) << name;
    return defs.empty() ? GNode{m, 0} : defs.front();
}

// The n-th Call node of the module in pre-order.
GNode nth_call(ModuleGraph& g, ModId m, std::size_t n) {
    // Counting starts at 0 and takes in nested calls. The sources below keep one call to a line,
    // so n follows the order of the call lines.
    std::vector<GNode> calls = nodes_of_kind(g, m, NodeKind::Call);
    EXPECT_LT(n, calls.size());
    return n < calls.size() ? calls[n] : GNode{m, 0};
}

// The receiver is moved into a shared value of its own, so the caller may pass a temporary.
Value bound(GNode function, Value receiver) {
    return Value::bound_method(function, make_rc<Value>(std::move(receiver)));
}

TEST(BoundMethodCalls, DictViewsAndRecordedResults) {
    with_source_module("d = {1: 2}\n"
                       "def f():\n"
                       "    return 1\n"
                       "42\n",
                       [](ModuleGraph& g, ModId m) {
                           // The dict is tried in two forms, as the node of the literal and, for
                           // `items`, as a dict value without entries. Both give a view although
                           // no call node is passed.
                           const GNode dict = first_node(g, m, NodeKind::Dict);
                           const GNode f = top_level(g, m, "f");
                           EXPECT_EQ(call_text(g,
                                               bound(builtin_member(g, WellKnown::Dict, "keys"),
                                                     Value::node_ref(dict)),
                                               std::nullopt),
                                     "DictKeys ; Done");
                           EXPECT_EQ(call_text(g,
                                               bound(builtin_member(g, WellKnown::Dict, "items"),
                                                     Value::dict(make_rc<DictEntries>())),
                                               std::nullopt),
                                     "DictItems ; Done");
                           // A method bound to its own function is an ordinary call until
                           // an expression stands for its result.
                           EXPECT_EQ(call_text(g, bound(f, Value::node_ref(f)), std::nullopt),
                                     "Const:int:1 ; Done");
                           // Pre-order puts the constant of the last statement at the end of the
                           // list, so back() is the 42. The entry is written after the ordinary
                           // call above, which would otherwise have found it.
                           const GNode answer = nodes_of_kind(g, m, NodeKind::Const).back();
                           (*g.objects.call_results.write())[f] = answer;
                           // The callee is built as before and the context is fresh; what differs
                           // is the entry for `f` in call_results. The 42 therefore comes from
                           // that entry and not from `return 1` in the body.
                           EXPECT_EQ(call_text(g, bound(f, Value::node_ref(f)), std::nullopt),
                                     "Const:int:42 ; Done");
                       });
}

TEST(BoundMethodCalls, TypeNewBuildsAClassFromATupleOfClasses) {
    with_source_module(
        "class A: pass\n"
        "type.__new__(type, 'X', (A,), {'f': 1, 'f': 2})\n"
        "type.__new__(type, 'X', [A], {})\n"
        "type.__new__(type, 'X', (1,), {})\n"
        "type.__new__(A, 'X', (A,), {})\n"
        "type.__new__(type, 'X' * 2, (A,), {'f' + 'g': 1})\n",
        [](ModuleGraph& g, ModId m) {
            // The method is bound to `type`, yet the calls also write the metaclass as their first
            // argument. That written argument is what tells call 3, which passes `A`, from call 0.
            const Value method = bound(builtin_member(g, WellKnown::Type, "__new__"),
                                       Value::node_ref((*well_known_builtins(g))[WellKnown::Type]));
            ValueList made;
            infer_call_of_value(g, method, nth_call(g, m, 0), new_inference_context(),
                                CollectValue{made});
            ASSERT_EQ(made.size(), 1u);
            ASSERT_EQ(made[0].kind(), ValueKind::NodeRef);
            const GNode cls = made[0].node();
            EXPECT_EQ(node_name_string(g, cls), "X");
            EXPECT_EQ(graph_position(g, cls).lineno, 2u);
            // Both members named "f" stay, in order.
            const ScopeEntries locals = scope_entries(g, cls).value_or(ScopeEntries{});
            // One name holds both definitions. This differs from `type(...)` with three arguments,
            // where the table above expects the last `f` alone.
            ASSERT_EQ(locals.size(), 1u);
            std::string members;
            for (GNode d : locals.front().second)
                members += infer_field(g, d) + ";";
            EXPECT_EQ(members, "Const:int:1;Const:int:2;");
            // A list of bases, a base that is no class, or a metaclass that is no
            // `type`: no class is built.
            for (std::size_t i = 1; i <= 3; ++i)
                EXPECT_EQ(call_text(g, method, nth_call(g, m, i)).find("Class:"), std::string::npos)
                    << i;
            // A name and a member name folded to constant values.
            made.clear();
            infer_call_of_value(g, method, nth_call(g, m, 4), new_inference_context(),
                                CollectValue{made});
            ASSERT_EQ(made.size(), 1u);
            ASSERT_EQ(made[0].kind(), ValueKind::NodeRef);
            EXPECT_EQ(node_name_string(g, made[0].node()), "XX");
            const ScopeEntries folded_locals =
                scope_entries(g, made[0].node()).value_or(ScopeEntries{});
            // The key `'f' + 'g'` is folded and kept as "fg", whereas the three-argument
            // `type(...)` leaves such a key out.
            ASSERT_EQ(folded_locals.size(), 1u);
            EXPECT_EQ(name_text(g, folded_locals.front().first), "fg");
        });
}

TEST(DescriptorBinding, BindsTheFirstArgument) {
    with_source_module("def f(self): pass\n"
                       "x = 5\n"
                       "get(x)\n"
                       "get(x, int)\n"
                       "get()\n"
                       "get(undefined)\n",
                       [](ModuleGraph& g, ModId m) {
                           const GNode f = top_level(g, m, "f");
                           // The deferred form stands for `f.__get__` before it is called: the
                           // function to bind is known, and its receiver comes from the first
                           // argument of the call.
                           const Value deferred =
                               Value::bound_method_deferred(f, make_rc<Value>(Value::node_ref(f)));
                           EXPECT_EQ(call_text(g, deferred, nth_call(g, m, 0)), "BM:m.f ; Done");
                           // The second argument, the owner class in Python's descriptor protocol,
                           // is accepted and does not change the printed result.
                           EXPECT_EQ(call_text(g, deferred, nth_call(g, m, 1)), "BM:m.f ; Done");
                           // Without a receiver to bind there is no result: a call with no
                           // argument, an argument that cannot be inferred and a missing call node
                           // all raise without a value.
                           EXPECT_EQ(call_text(g, deferred, nth_call(g, m, 2)), " ; ERR");
                           EXPECT_EQ(call_text(g, deferred, nth_call(g, m, 3)), " ; ERR");
                           EXPECT_EQ(call_text(g, deferred, std::nullopt), " ; ERR");
                           // Taken from a bound method, `__get__` gives that method again.
                           const Value method = bound(f, Value::node_ref(f));
                           const Value again =
                               Value::bound_method_deferred(f, make_rc<Value>(method));
                           ValueList out;
                           infer_call_of_value(g, again, nth_call(g, m, 0), new_inference_context(),
                                               CollectValue{out});
                           ASSERT_EQ(out.size(), 1u);
                           // The receiver is still the `f` that the method was bound to, not the 5
                           // that `get(x)` passes, so an existing binding is not replaced.
                           EXPECT_EQ(out[0].receiver()->node(), f);
                       });
}

// What the call being inferred holds after a partial joined its stored arguments.
TEST(PartialCalls, StoredArgumentsJoinTheCall) {
    // The tuple on the last line exists to supply nodes for the stored arguments. In pre-order its
    // constants 1, 2 and 5 come last, after the defaults and the arguments of `p`, so they can be
    // picked by counting from the end. A constant added after the tuple would break this.
    with_source_module(
        "def f(a, b=0, c=0, d=0):\n"
        "    return a\n"
        "p(3, b=4)\n"
        "(1, 2, 5)\n",
        [](ModuleGraph& g, ModId m) {
            const GNode f = top_level(g, m, "f");
            const GNode call = nth_call(g, m, 0);
            std::vector<GNode> consts = nodes_of_kind(g, m, NodeKind::Const);
            // Stored: the positional 1, the keywords b=2 and d=5.
            auto payload = make_rc<PartialPayload>();
            payload->args =
                make_rc<std::vector<GNode>>(std::vector<GNode>{consts[consts.size() - 3]});
            payload->keywords =
                make_rc<std::vector<std::pair<SymId, GNode>>>(std::vector<std::pair<SymId, GNode>>{
                    {intern_name(g, "b"), consts[consts.size() - 2]},
                    {intern_name(g, "d"), consts.back()}});
            const Value partial = Value::partial_function(f, payload);
            ContextRef ctx = new_inference_context();
            // The call context is built by hand and installed in the context passed along, so that
            // this handle still reaches it after the call and shows what the partial changed.
            Rc<CallContext> site = call_context_of_node(g, call, partial);
            *ctx->call_context.write() = site;
            // The context must be passed here, because the default one would not carry `site`. The
            // result is 1, the stored positional, since it takes the place of `a` ahead of the
            // written 3.
            EXPECT_EQ(call_text(g, partial, call, ctx), "Const:int:1 ; Done");
            std::string args;
            for (const Definition& d : *site->args.read())
                args += entry_repr(g, d) + " ";
            // Stored positionals go in front of the written ones.
            EXPECT_EQ(args, "N(1) N(3) ");
            std::string keywords;
            for (const KeywordArgument& k : *site->keywords.read())
                keywords +=
                    name_text(g, *k.name) + "=" + py_repr(g, Value::node_ref(k.value)) + " ";
            // For `b` the written 4 wins over the stored 2; `d`, which the call does not mention,
            // is added from the partial with its 5.
            EXPECT_EQ(keywords, "b=4 d=5 ");
        });
}

TEST(MethodCalls, BuiltinNewMakesItsResultFromTheArguments) {
    with_source_module(
        "class C: pass\n"
        "int.__new__(int, 5)\n"
        "object.__new__(C)\n"
        "str.__new__(str, None)\n"
        "object.__new__()\n"
        "def __new__(cls):\n"
        "    return 7\n",
        [](ModuleGraph& g, ModId m) {
            // The method is passed unbound, so the class to create has to come from the first
            // written argument. The index n selects the call line that goes with the builtin
            // class.
            auto call = [&](WellKnown cls, std::size_t n) {
                return call_text(g, Value::unbound_method(builtin_member(g, cls, "__new__")),
                                 nth_call(g, m, n));
            };
            // The argument is converted as by a call of the class: `int.__new__(int, 5)` gives the
            // constant 5 and not a bare instance.
            EXPECT_EQ(call(WellKnown::Int, 0), "Const:int:5 ; Done");
            // Here and in the next check an instance is given first and the run then ends in a
            // raise, so a consumer that takes the first value still gets one.
            EXPECT_EQ(call(WellKnown::Object, 1), "Inst:m.C ; ERR");
            EXPECT_EQ(call(WellKnown::Str, 2), "Inst:builtins.str ; ERR");
            // With no class written there is nothing to make, and the run ends normally without a
            // value.
            EXPECT_EQ(call(WellKnown::Object, 3), " ; Done");
            // A `__new__` of the analysed code is an ordinary function.
            EXPECT_EQ(
                call_text(g, Value::unbound_method(top_level(g, m, "__new__")), nth_call(g, m, 1)),
                "Const:int:7 ; Done");
        });
}

TEST(FunctionCalls, PropertyAccessorsStandForTheirFunction) {
    with_source_module("def fget():\n"
                       "    x = 1\n"
                       "def chained():\n"
                       "    x = 2\n"
                       "def origin(self):\n"
                       "    return 7\n"
                       "x(1)\n"
                       "x(1, 2)\n",
                       [](ModuleGraph& g, ModId m) {
                           // The bodies of `fget` and `chained` return nothing, so calling them
                           // directly would give None. A 7 can therefore only come from `origin`.
                           const GNode fget = top_level(g, m, "fget");
                           const GNode chained = top_level(g, m, "chained");
                           const GNode origin = top_level(g, m, "origin");
                           {
                               // An entry maps an accessor to the function it stands for and the
                               // number of positional arguments it wants. The block ends the life
                               // of the write handle before the calls below use the table.
                               auto map = g.objects.property_accessors.write();
                               (*map)[fget] = {origin, 1};
                               (*map)[chained] = {fget, 1};
                           }
                           const Value acc = Value::node_ref(fget);
                           EXPECT_EQ(call_text(g, acc, nth_call(g, m, 0)), "Const:int:7 ; Done");
                           // Without a call node there are no written arguments to count, so the
                           // count of 1 is not enforced; with two written arguments the next check
                           // raises.
                           EXPECT_EQ(call_text(g, acc, std::nullopt), "Const:int:7 ; Done");
                           EXPECT_EQ(call_text(g, acc, nth_call(g, m, 1)), " ; ERR");
                           // Entries are followed step by step: `chained` leads to `fget`, which
                           // leads to `origin`.
                           EXPECT_EQ(call_text(g, Value::node_ref(chained), nth_call(g, m, 0)),
                                     "Const:int:7 ; Done");
                           // An "fset" accessor wants two positional arguments.
                           (*g.objects.property_accessors.write())[fget] = {origin, 2};
                           EXPECT_EQ(call_text(g, acc, nth_call(g, m, 1)), "Const:int:7 ; Done");
                           // The count has to match exactly, so the one-argument call that worked
                           // before the entry changed now raises.
                           EXPECT_EQ(call_text(g, acc, nth_call(g, m, 0)), " ; ERR");
                           // Accessors that lead back to each other end the chain at
                           // the accessor met again.
                           (*g.objects.property_accessors.write())[origin] = {chained, 1};
                           // The entries now run from `fget` to `origin` to `chained` and back to
                           // `fget`. The walk ends and the accessor is called as an ordinary
                           // function, whose body without a return gives None.
                           EXPECT_EQ(call_text(g, acc, std::nullopt), "Const:NoneType:None ; Done");
                       });
}

TEST(FunctionCalls, WithMetaclassOnlyForAClass) {
    with_source_module(
        "class M(type): pass\n"
        "class B: pass\n"
        "def with_metaclass(meta, *bases):\n"
        "    return 3\n"
        "with_metaclass(M, B, undefined)\n"
        "with_metaclass(1, B)\n",
        [](ModuleGraph& g, ModId m) {
            // The function has a body of its own returning 3, so the results tell whether the call
            // was treated specially or simply inferred.
            const Value f = Value::node_ref(top_level(g, m, "with_metaclass"));
            ValueList made;
            infer_call_of_value(g, f, nth_call(g, m, 0), new_inference_context(),
                                CollectValue{made});
            ASSERT_EQ(made.size(), 1u);
            EXPECT_EQ(value_dump_text(g, made[0]), "Class:__nimbrel_synthetic.temporary_class");
            // The class is also recorded by its node in temporary_classes, so it can be recognised
            // later without going by its name.
            EXPECT_TRUE(g.class_model.temporary_classes.read()->contains(made[0].node()));
            const GNode cls = made[0].node();
            // The base that cannot be inferred is left out.
            const nodes::ClassDef& def = graph_node(g, cls).as<nodes::ClassDef>();
            // One base remains of the three arguments: `M` is the metaclass and no base, `B` is
            // kept and `undefined` is dropped.
            ASSERT_EQ(def.bases.size(), 1u);
            // A base is stored as an index within the class's own module, so it needs `cls.m`
            // beside it to form a full node reference.
            EXPECT_EQ(infer_field(g, {cls.m, def.bases[0]}), "Class:m.B");
            // The first argument is 1 and no class, so the call falls back to the function body
            // and gives its 3.
            EXPECT_EQ(call_text(g, f, nth_call(g, m, 1)), "Const:int:3 ; Done");
        });
}

} // namespace
} // namespace vexorin::testing
