// Attribute inference on owners a source file cannot spell directly: property,
// slice, super and method values built by hand, lru_cache wrappers, and the
// forwarding of collected answers.
#include <string>

#include <gtest/gtest.h>

#include "pyinfer/base/intern.h"
#include "pyinfer/getattr/funcattrs.h"
#include "pyinfer/getattr/getattr.h"
#include "pyinfer/getattr/super.h"
#include "pyinfer/loading/extenders.h"
#include "support/infer_at.h"

namespace vexorin::testing {
namespace {

// The dump's values field of the attribute of `owner`.
std::string attr_field(ModuleGraph& g, const Value& owner, std::string_view name) {
    // Holds what was collected before the outcome was returned. The dump needs both, because an
    // inference can hand over some values and then raise.
    ValueList values;
    InferOutcome o = infer_value_attribute(g, owner, intern_name(g, name), new_inference_context(),
                                           CollectValue{values});
    return dump_values_field(g, values, o);
}

// Lines count from 1 and columns from 0, so the `def` indented under a class on the first line is
// at 2, 4. A miss records a failure and falls back to node 0 instead of reading an empty optional,
// so the test goes on with a wrong node and later failures may only follow from this one.
GNode node_at(const ModuleGraph& g, ModId m, std::uint32_t line, std::int32_t col, NodeKind kind) {
    std::optional<NodeId> n = find_node_at(g, m, {line, col, kind});
    EXPECT_TRUE(n) << line << ":" << col;
    return {m, n.value_or(0)};
}

Value const_int(std::int64_t i) {
    return Value::constant(make_rc<ConstValue>(ConstValue{i}));
}

// Runs an empty value list and the raise through the same dump function as the results, so a row
// expects "no values, this error" without spelling out the text. The empty graph will do because
// there is no value to name.
std::string error_field(InferenceErrorKind k) {
    return dump_values_field(ModuleGraph(), {}, raised(k));
}

TEST(PropertyAttributes, AccessorsSettersAndOtherNames) {
    // The two classes differ in what stands beside the property's function: C also holds the
    // assignment `y = 2`, while D holds nothing but a function. The "fset" rows depend on that
    // difference.
    constexpr std::string_view source = "class C:\n"
                                        "    def x(self):\n"
                                        "        return 1\n"
                                        "    y = 2\n"
                                        "class D:\n"
                                        "    def z(self):\n"
                                        "        return 1\n";
    with_source_module(source, [](ModuleGraph& g, ModId m) {
        const GNode x = node_at(g, m, 2, 4, NodeKind::FunctionDef);
        const GNode z = node_at(g, m, 6, 4, NodeKind::FunctionDef);
        // The flag tells whether the property was built by a call. It is false here, and one row
        // below sets it to true on the same function `z` to show the other case.
        const Value prop = Value::property(x, false);
        // Taken after the source module is loaded and before the first request, so the difference
        // counts accessor modules alone: two requests for "fget" must add exactly two.
        const std::size_t before = module_count(g);
        EXPECT_EQ(attr_field(g, prop, "fget"), "Func:m.C.x.fget");
        EXPECT_EQ(attr_field(g, prop, "fget"), "Func:m.C.x.fget");
        // Each request registers its own accessor module and map entry.
        EXPECT_EQ(module_count(g), before + 2);
        EXPECT_EQ(g.objects.property_accessors.read()->size(), 2u);
        for (const auto& [accessor, origin] : *g.objects.property_accessors.read())
            EXPECT_EQ(origin, (std::pair{x, std::uint64_t{1}}));
        // "setter" and "deleter" also answer with a function named after the property, but the
        // accessor map still has its two "fget" entries afterwards. Of the three names, "fget"
        // alone is recorded there.
        EXPECT_EQ(attr_field(g, prop, "setter"), "Func:m.C.x.setter");
        EXPECT_EQ(attr_field(g, prop, "deleter"), "Func:m.C.x.deleter");
        EXPECT_EQ(g.objects.property_accessors.read()->size(), 2u);
        struct Row {
            Value owner;
            const char* name;
            std::string expected;
        } rows[] = {
            // The assignment beside the property has no name.
            {prop, "fset", error_field(InferenceErrorKind::Attribute)},
            // All siblings named, none decorated as the setter.
            {Value::property(z, false), "fset", error_field(InferenceErrorKind::Inference)},
            // A property built by a call has no setter rule.
            {Value::property(z, true), "fset", error_field(InferenceErrorKind::Inference)},
            {prop, "other", error_field(InferenceErrorKind::Inference)},
        };
        for (const Row& r : rows)
            EXPECT_EQ(attr_field(g, r.owner, r.name), r.expected) << r.name;
    });
}

TEST(SliceAttributes, ValuesAndNodes) {
    with_source_module("x = [1]\nx[1:2]\n", [](ModuleGraph& g, ModId m) {
        auto bounds = make_rc<SliceBounds>();
        // The upper bound alone is set. The untouched lower bound must read as None, which is what
        // the "start" row expects, while "stop" gives 4.
        bounds->upper = ConstValue{std::int64_t{4}};
        const Value s = Value::slice(bounds);
        // The same attributes asked of syntax instead of a value: in `x[1:2]` the slice begins at
        // column 2, just after the bracket. Its bounds come from the written expressions, and the
        // step left out reads as None.
        const Value node = Value::node_ref(node_at(g, m, 2, 2, NodeKind::Slice));
        struct Row {
            const Value& owner;
            const char* name;
            std::string expected;
        } rows[] = {
            {s, "start", "Const:NoneType:None"},
            {s, "stop", "Const:int:4"},
            {s, "indices", "UM:builtins.slice.indices"},
            {s, "nothing", error_field(InferenceErrorKind::Inference)},
            {node, "start", "Const:int:1"},
            {node, "stop", "Const:int:2"},
            {node, "step", "Const:NoneType:None"},
            {node, "indices", "UM:builtins.slice.indices"},
        };
        for (const Row& r : rows)
            EXPECT_EQ(attr_field(g, r.owner, r.name), r.expected) << r.name;
        const GNode list = node_at(g, m, 1, 4, NodeKind::List);
        // Calls the slice rule directly with a node that is not a slice. The owner is at fault
        // here and not the name, so the error is Attribute, where an unknown name on a real slice
        // gives Inference.
        const AttributeValues wrong = slice_attribute(g, list, intern_name(g, "start"), {});
        EXPECT_EQ(std::get<InferenceErrorKind>(wrong), InferenceErrorKind::Attribute);
    });
}

TEST(MethodAttributes, DescriptorOfABoundMethodRebindsIt) {
    with_source_module("def f():\n    pass\n", [](ModuleGraph& g, ModId m) {
        const GNode f = node_at(g, m, 1, 0, NodeKind::FunctionDef);
        // The receiver is a constant unrelated to `f`, so it is easy to recognise when it turns up
        // again inside the rebound value.
        const Value method = Value::bound_method(f, make_rc<Value>(const_int(3)));
        ValueList got;
        infer_value_attribute(g, method, intern_name(g, "__get__"), {}, CollectValue{got});
        // The assertions on size and kind leave the lambda when they fail, which keeps the reads
        // of `got[0]` and of its receiver below from touching something that isn't there.
        ASSERT_EQ(got.size(), 1u);
        ASSERT_EQ(got[0].kind(), ValueKind::BoundMethodDeferred);
        // The deferred value does not bind `f` again itself. It carries the whole original bound
        // method as its receiver, and that inner value holds the function and the constant.
        const Value& inner = *got[0].receiver();
        ASSERT_EQ(inner.kind(), ValueKind::BoundMethod);
        EXPECT_EQ(inner.node(), f);
        // Compares addresses, not contents: the inner method must share the receiver, and a copy
        // holding an equal 3 would fail.
        EXPECT_EQ(inner.receiver().get(), method.receiver().get());
        // "__func__" of a method bound to a module has no function to give.
        const Value on_module = Value::bound_method(f, make_rc<Value>(Value::node_ref({m, 0})));
        EXPECT_EQ(attr_field(g, on_module, "__func__"), error_field(InferenceErrorKind::Attribute));
        EXPECT_EQ(attr_field(g, method, "__self__"), "Const:int:3");
        // With no receiver to report, "__self__" answers None and does not raise.
        EXPECT_EQ(attr_field(g, Value::unbound_method(f), "__self__"), "Const:NoneType:None");
    });
}

TEST(PartialAttributes, TheWrappedFunctionAnswers) {
    on_engine_thread([] {
        auto engine = boot_fixture_engine();
        // A reference into the engine, which therefore has to stay alive until the last check in
        // this lambda.
        ModuleGraph& g = *engine;
        // Built in full, so the module's attribute assignments are recorded.
        std::optional<ModId> m =
            build_module_from_source(g, "def f(a, b=1):\n    pass\nf.tag = 2\n", "m");
        ASSERT_TRUE(m);
        const GNode f = node_at(g, *m, 1, 0, NodeKind::FunctionDef);
        auto payload = make_rc<PartialPayload>();
        // Both lists are allocated but empty, so the partial binds no argument and the default of
        // `b` is still there for "__defaults__" to report.
        payload->args = make_rc<std::vector<GNode>>();
        payload->keywords = make_rc<std::vector<std::pair<SymId, GNode>>>();
        const Value partial = Value::partial_function(f, payload);
        EXPECT_EQ(attr_field(g, partial, "__name__"), "Const:str:'f'");
        EXPECT_EQ(attr_field(g, partial, "tag"), "Const:int:2");
        EXPECT_EQ(attr_field(g, partial, "__defaults__"), "Tuple:1");
        // Names are looked up on the wrapped function, which has no "func", although a
        // `functools.partial` object has one at run time.
        EXPECT_EQ(attr_field(g, partial, "func"), error_field(InferenceErrorKind::Inference));
    });
}

TEST(LruCacheAttributes, WrapperNamesOnlyForWrappedFunctions) {
    constexpr std::string_view source = "class K:\n"
                                        "    def f(self):\n"
                                        "        pass\n"
                                        "def g():\n"
                                        "    pass\n";
    with_source_module(source, [](ModuleGraph& g, ModId m) {
        const GNode f = node_at(g, m, 2, 4, NodeKind::FunctionDef);
        const GNode plain = node_at(g, m, 4, 0, NodeKind::FunctionDef);
        // The source has no decorator, so this entry is what makes `f` count as wrapped. It has to
        // be in place before the requests below; `g` is left out and serves as the contrast.
        g.transforms.lru_cache_functions.write()->insert(f);
        const Value fv = Value::node_ref(f);
        EXPECT_EQ(attr_field(g, fv, "cache_info"), "BM:m.K.f");
        // Asking for "cache_info" has a side effect: a Call node is stored as the result of
        // calling `f`, under the function's own key. The assertion guards the `at` on the next
        // line.
        ASSERT_TRUE(g.objects.call_results.read()->contains(f));
        const GNode result = g.objects.call_results.read()->at(f);
        EXPECT_EQ(node_kind(g, result), NodeKind::Call);
        // Collected as values and not as text, because the checks need the node's name and the
        // receiver.
        ValueList cleared;
        infer_value_attribute(g, fv, intern_name(g, "cache_clear"), {}, CollectValue{cleared});
        ASSERT_EQ(cleared.size(), 1u);
        EXPECT_EQ(node_name_string(g, cleared[0].node()), "cache_clear");
        // Received by the class that holds the wrapped function.
        EXPECT_EQ(cleared[0].receiver()->node(), node_at(g, m, 1, 0, NodeKind::ClassDef));
        // Counted after the first "cache_clear", so the repeated request must add nothing.
        // Property accessors behave differently and register a module on each request.
        const std::size_t before = module_count(g);
        attr_field(g, fv, "cache_clear");
        EXPECT_EQ(module_count(g), before); // the stub function is made once
        EXPECT_EQ(attr_field(g, fv, "__wrapped__"), "Func:m.K.f");
        const Value gv = Value::node_ref(plain);
        EXPECT_EQ(attr_field(g, gv, "cache_info"), error_field(InferenceErrorKind::Inference));
        EXPECT_EQ(attr_field(g, gv, "__wrapped__"), error_field(InferenceErrorKind::Inference));
    });
}

TEST(SuperAttributes, OwnNamesWithoutAResolutionOrder) {
    constexpr std::string_view source = "class A:\n"
                                        "    def m(self):\n"
                                        "        pass\n";
    with_source_module(source, [](ModuleGraph& g, ModId m) {
        const GNode a = node_at(g, m, 1, 0, NodeKind::ClassDef);
        auto payload = make_rc<SuperPayload>();
        payload->this_class = a;
        payload->enclosing_class = a;
        payload->scope_function = node_at(g, m, 2, 4, NodeKind::FunctionDef);
        // The object is the node of a function, neither a class nor an instance, so no resolution
        // order can be had from it.
        payload->object =
            make_rc<Value>(Value::node_ref(node_at(g, m, 2, 4, NodeKind::FunctionDef)));
        const Value sup = Value::super_object(payload);
        EXPECT_EQ(attr_field(g, sup, "__class__"), "Class:builtins.super");
        // A does define `m`, but without an order there is nowhere to search. The attribute
        // request reports this as Attribute, while `super_mro`, asked directly, gives the
        // underlying Super error.
        EXPECT_EQ(attr_field(g, sup, "m"), error_field(InferenceErrorKind::Attribute));
        EXPECT_EQ(std::get<InferenceErrorKind>(super_mro(g, sup)), InferenceErrorKind::Super);
    });
}

// Each value as the dump writes it, a bound method followed by "@" and its receiver.
std::string with_receivers(ModuleGraph& g, const Value& owner, std::string_view name) {
    ValueList values;
    InferOutcome o = infer_value_attribute(g, owner, intern_name(g, name), new_inference_context(),
                                           CollectValue{values});
    std::string out;
    for (const Value& v : values) {
        // The separator goes in before every value but the first, so two bound methods read
        // "BM:m.B.m@Class:m.B | BM:m.A.m@Class:m.A".
        out += (out.empty() ? "" : " | ") + value_dump_text(g, v);
        if (v.kind() == ValueKind::BoundMethod && v.receiver())
            out += "@" + value_dump_text(g, *v.receiver());
    }
    // A raise is appended after whatever was collected. With no values the text is " !Attribute",
    // and its leading space is part of what the rows expect.
    return is_raised(o) ? out + " !" + std::string(inference_error_name(raised_kind(o))) : out;
}

TEST(SuperAttributes, SearchAfterTheClassInTheObjectsOrder) {
    constexpr std::string_view source = "class A:\n"
                                        "    def m(self):\n"
                                        "        pass\n"
                                        "    @classmethod\n"
                                        "    def make(cls):\n"
                                        "        pass\n"
                                        "    @property\n"
                                        "    def size(self):\n"
                                        "        return 7\n"
                                        "    @property\n"
                                        "    def empty(self):\n"
                                        "        return nowhere\n"
                                        "class B(A):\n"
                                        "    def m(self):\n"
                                        "        pass\n"
                                        "class C(B):\n"
                                        "    def m(self):\n"
                                        "        pass\n"
                                        "    @classmethod\n"
                                        "    def cm(cls):\n"
                                        "        pass\n"
                                        "class Other:\n"
                                        "    pass\n";
    with_source_module(source, [](ModuleGraph& g, ModId m) {
        const GNode a = node_at(g, m, 1, 0, NodeKind::ClassDef);
        const GNode b = node_at(g, m, 13, 0, NodeKind::ClassDef);
        const GNode c = node_at(g, m, 16, 0, NodeKind::ClassDef);
        const GNode other = node_at(g, m, 22, 0, NodeKind::ClassDef);
        const GNode method = node_at(g, m, 17, 4, NodeKind::FunctionDef);
        const GNode classmethod = node_at(g, m, 20, 4, NodeKind::FunctionDef);
        const GNode object = (*well_known_builtins(g))[WellKnown::Object];
        // The enclosing class is C throughout. What varies is the class after which the search
        // starts, the function the `super` stands in, and the object that supplies the resolution
        // order.
        auto make = [&](GNode this_class, GNode scope, Value object) {
            auto p = make_rc<SuperPayload>();
            p->this_class = this_class;
            p->enclosing_class = c;
            p->scope_function = scope;
            p->object = make_rc<Value>(std::move(object));
            return Value::super_object(p);
        };
        const Value instance = Value::instance(c, 1);
        // The order of a C instance is C, B, A, object. Starting after C leaves B and A, so "m"
        // has two answers and "make" one.
        const Value of_c = make(c, method, instance);
        const Value in_classmethod = make(c, classmethod, Value::node_ref(c));
        // With a class as the object inside an ordinary method, the functions found stay unbound
        // and dump as "Func". An instance inside a class method, the next case, gives the same
        // result.
        const Value class_based = make(c, method, Value::node_ref(c));
        const Value in_classmethod_of_instance = make(c, classmethod, instance);
        // Nothing follows `object` in the order, yet "__init__" is still answered: by the one of
        // `object`, bound to the super value itself.
        const Value past_object = make(object, method, instance);
        // Other is not in the order of C, so the search has no starting point and "m" raises
        // Attribute. "__class__" does not depend on the search and still answers.
        const Value stranger = make(other, method, instance);
        // Properties are evaluated, not returned: "size" gives 7, and "empty", whose body reads an
        // undefined name, gives an uninferable value and no error.
        struct Row {
            const Value& owner;
            const char* name;
            std::string expected;
        } rows[] = {
            // Parent and grandparent both answer, each bound to its own class.
            {of_c, "m", "BM:m.B.m@Class:m.B | BM:m.A.m@Class:m.A"},
            {of_c, "make", "BM:m.A.make@Class:m.A"},
            {of_c, "size", "Const:int:7"},
            {of_c, "empty", "U"},
            {in_classmethod_of_instance, "m", "Func:m.B.m | Func:m.A.m"},
            {in_classmethod, "make", "BM:m.A.make@Class:m.A"},
            {class_based, "m", "Func:m.B.m | Func:m.A.m"},
            {of_c, "__thisclass__", "Class:m.C"},
            {of_c, "__self_class__", "Class:m.C"},
            {of_c, "__self__", "Inst:m.C"},
            {of_c, "__class__", "Class:builtins.super"},
            {of_c, "missing", " !Attribute"},
            {past_object, "__init__", "BM:builtins.object.__init__@Super"},
            {stranger, "m", " !Attribute"},
            {stranger, "__class__", "Class:builtins.super"},
        };
        for (const Row& r : rows)
            EXPECT_EQ(with_receivers(g, r.owner, r.name), r.expected) << r.name;
        (void)a;
        (void)b;
    });
}

TEST(AttributeDispatch, OwnersWithoutAttributesAndForwarding) {
    with_source_module("f = lambda: 0\n", [](ModuleGraph& g, ModId m) {
        const Value lambda = Value::node_ref(node_at(g, m, 1, 4, NodeKind::Lambda));
        EXPECT_EQ(attr_field(g, lambda, "__name__"), error_field(InferenceErrorKind::Attribute));
        // The wrapper is not looked through: "real" exists on the integer inside, but the request
        // still raises Attribute.
        const Value evaluated = Value::evaluated(make_rc<Value>(const_int(1)));
        EXPECT_EQ(attr_field(g, evaluated, "real"), error_field(InferenceErrorKind::Attribute));
        EXPECT_EQ(attr_field(g, Value(), "anything"), "U");
        // Two values followed by a raise, the shape in which a collected answer can be partly
        // good. Forwarding has to replay both parts in that order.
        InferredValues two;
        two.values = {const_int(1), const_int(2)};
        two.outcome = raised(InferenceErrorKind::NameError);
        // Shared by both sinks and never reset, so the counts expected below are running totals.
        int seen = 0;
        auto stop_first = [&](Value) {
            ++seen;
            return Flow::Stop;
        };
        // The sink stops at the first value, so the second is not delivered and the stored raise
        // is not reported: the outcome is Stopped.
        EXPECT_EQ(forward_inferred_values(two, stop_first), InferOutcome::Stopped);
        EXPECT_EQ(seen, 1);
        auto go = [&](Value) {
            ++seen;
            return Flow::Go;
        };
        // This sink takes both values, which brings the total from 1 to 3, and only then does the
        // stored raise come back as the outcome.
        EXPECT_EQ(forward_inferred_values(two, go), raised(InferenceErrorKind::NameError));
        EXPECT_EQ(seen, 3);
        // A bare error in place of collected values goes straight to the outcome. The sink is not
        // called, so the total stays at 3.
        EXPECT_EQ(forward_inferred_values(InferenceErrorKind::Super, go),
                  raised(InferenceErrorKind::Super));
        EXPECT_EQ(seen, 3);
    });
}

} // namespace
} // namespace vexorin::testing
