// Function kinds, decorators and properties, abstract and generator functions,
// the metaclass search (asked again after the engine changed) and class type texts.
#include <string>

#include <gtest/gtest.h>

#include "class_model_support.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/getattr/metaclass.h"
#include "pyinfer/transforms/wipe.h"

namespace vexorin::testing {
namespace {

// Gives each kind a readable name for failure messages. The default branch stands for static
// methods, so a further enumerator would read "staticmethod" too.
std::string_view kind_name(FunctionKind k) {
    switch (k) {
    case FunctionKind::Function:
        return "function";
    case FunctionKind::Method:
        return "method";
    case FunctionKind::ClassMethod:
        return "classmethod";
    default:
        return "staticmethod";
    }
}

// The order of the definitions matters: the module-level `__new__` comes before the one in C, and
// the three lambdas are checked in the order they are written.
constexpr const char* kKinds = R"(import builtins
def __new__(cls): pass
class C:
    def plain(self): pass
    def __new__(cls): pass
    def __init_subclass__(cls): pass
    def __class_getitem__(cls, item): pass
    @classmethod
    def by_name(cls): pass
    @builtins.staticmethod
    def by_builtins(): pass
    def rebound(x): pass
    rebound = classmethod(rebound)
    rebound = staticmethod(rebound)
    def rebound_once(x): pass
    rebound_once = staticmethod(rebound_once)
    def outer(self):
        def inner(): pass
    lam = lambda self: self
    other_lam = lambda x: x
    @staticmethod
    def decorated_and_rebound(): pass
    decorated_and_rebound = classmethod(decorated_and_rebound)
class MyClassMethod(classmethod): pass
class D:
    @MyClassMethod
    def via_subclass(cls): pass
top_lam = lambda self: self
)";

TEST(FunctionKinds, Table) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const ModId m = add_module(*g, "m", kKinds);
        // Looks a function up by name and takes the first match in the tree. That suits names
        // defined once; `__new__` occurs twice and is therefore collected separately below.
        auto kind_of_def = [&](std::string_view name) {
            return std::string(kind_name(function_type(*g, function_in(*g, m, name))));
        };
        // A rebinding in the class body outweighs the decorator, and the last rebinding wins:
        // `rebound` goes through classmethod, then staticmethod, and ends as a static method,
        // while `decorated_and_rebound` ends as a class method. A function nested in a method is a
        // plain function.
        const std::vector<std::pair<std::string_view, std::string_view>> rows = {
            {"plain", "method"},
            {"__init_subclass__", "classmethod"},
            {"__class_getitem__", "classmethod"},
            {"by_name", "classmethod"},
            {"by_builtins", "staticmethod"},
            {"rebound", "staticmethod"},
            {"rebound_once", "staticmethod"},
            {"outer", "method"},
            {"inner", "function"},
            {"decorated_and_rebound", "classmethod"},
            {"via_subclass", "classmethod"},
        };
        for (const auto& [name, want] : rows)
            EXPECT_EQ(kind_of_def(name), want) << name;
        // "__new__" is a class method in a class body only.
        const auto news = [&] {
            std::vector<GNode> out;
            // Preorder visits the module-level definition before the one inside C, so news[0] is
            // the plain function and news[1] the class method.
            for (NodeId n : module_nodes_preorder(*g, m))
                if (node_is_functiondef(*g, {m, n}) &&
                    node_name_string(*g, {m, n}) == std::string_view("__new__"))
                    out.push_back({m, n});
            return out;
        }();
        // Both entries are indexed below, so a wrong count has to end the test here.
        ASSERT_EQ(news.size(), 2u);
        EXPECT_EQ(function_type(*g, news[0]), FunctionKind::Function);
        EXPECT_EQ(function_type(*g, news[1]), FunctionKind::ClassMethod);
        std::vector<std::string> lambdas;
        for (NodeId n : module_nodes_preorder(*g, m))
            if (node_kind(*g, {m, n}) == NodeKind::Lambda)
                lambdas.emplace_back(kind_name(function_type(*g, {m, n})));
        // In source order these are `lam`, `other_lam` and `top_lam`. Being a method takes both a
        // class body and a first parameter called `self`: `other_lam` lacks the name, `top_lam`
        // the class.
        EXPECT_EQ(lambdas, (std::vector<std::string>{"method", "function", "function"}));
        // The last rebinding in the source comes first.
        const GNode c = class_in(*g, m, "C");
        const std::vector<GNode> calls =
            class_body_decorator_calls(*g, m, c, intern_name(*g, "rebound"));
        ASSERT_EQ(calls.size(), 2u);
        // The two calls are classmethod(rebound) and, one line further down,
        // staticmethod(rebound). The greater line number must come first.
        EXPECT_GT(node_lineno(*g, calls[0]), node_lineno(*g, calls[1]));
    });
}

// Offers several ways for a decorator to make a property: the builtin, a local and an imported
// `cached_property`, a subclass of property, and a plain function called `lazy`. An unresolvable
// decorator, none at all and staticmethod are the counterexamples.
constexpr const char* kDecorators = R"(import functools
class cached_property:
    def __init__(self, f): pass
class MyProperty(property): pass
def lazy(f): return f
class C:
    @property
    def p(self): pass
    @cached_property
    def local_cached(self): pass
    @functools.cached_property
    def lib_cached(self): pass
    @MyProperty
    def derived(self): pass
    @lazy
    def by_last_name(self): pass
    @undefined_decorator
    def unknown(self): pass
    def plain(self): pass
    @staticmethod
    def static(): pass
)";

TEST(FunctionKinds, DecoratorsMakeProperty) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        // A small stand-alone `functools` is added before `m`, so that the import in the test
        // source finds a module with the class it needs.
        add_module(*g, "functools", "class cached_property:\n    def __init__(self, f): pass\n");
        const ModId m = add_module(*g, "m", kDecorators);
        // `lazy` just returns its argument and has nothing to do with property, so `by_last_name`
        // can be true only because of the decorator's name. `derived` is true through the base
        // class of MyProperty.
        const std::vector<std::pair<std::string_view, bool>> rows = {
            {"p", true},       {"local_cached", true}, {"lib_cached", true},
            {"derived", true}, {"by_last_name", true}, {"unknown", false},
            {"plain", false},  {"static", false},
        };
        for (const auto& [name, want] : rows)
            EXPECT_EQ(decorators_make_property(*g, function_in(*g, m, name), {}), want) << name;
        const std::vector<std::optional<std::string>> names =
            decorator_qualified_names(*g, function_in(*g, m, "lib_cached"), {});
        // The function has one decorator, so one name is expected, and the check protects the
        // index below.
        ASSERT_EQ(names.size(), 1u);
        // The entries are optional. Comparing with a string also requires that the decorator could
        // be resolved at all.
        EXPECT_EQ(names[0], "functools.cached_property");
    });
}

// Each body isolates one reason for being abstract or a generator. `marked` returns 1 like
// `works`, so the decorator alone separates the two.
constexpr const char* kBodies = R"(import abc
def empty():
    """Only a docstring."""
def passes():
    pass
def not_implemented():
    raise NotImplementedError
def not_implemented_call():
    raise NotImplementedError("later")
def other_raise():
    raise ValueError
def works():
    return 1
@abc.abstractmethod
def marked():
    return 1
def gen():
    yield 1
def gen_from():
    yield from []
def nested_only():
    def inner():
        yield 1
    f = lambda: (yield)
def class_body_yield():
    class K:
        x = (yield)
)";

TEST(FunctionKinds, AbstractAndGenerator) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        // The decorator in this small `abc` returns the function unchanged, so `marked` stays an
        // ordinary function node and is recognised by its decorator.
        add_module(*g, "abc", "def abstractmethod(f): return f\n");
        const ModId m = add_module(*g, "m", kBodies);
        struct Row {
            std::string_view name;
            // The flags are passed on to function_is_abstract in this order. The first decides
            // whether a body that does nothing counts as abstract, the second whether raising any
            // exception does.
            bool pass_flag, raise_flag, want;
        };
        // NotImplementedError counts with both flags off, written as a class or as a call.
        // ValueError counts only with the raise flag, and `passes` is not helped by that flag.
        // `works` stays concrete with both flags on.
        const std::vector<Row> rows = {
            {"empty", true, false, true},
            {"empty", false, false, false},
            {"passes", true, false, true},
            {"passes", false, true, false},
            {"not_implemented", false, false, true},
            {"not_implemented_call", false, false, true},
            {"other_raise", false, false, false},
            {"other_raise", false, true, true},
            {"works", true, true, false},
            {"marked", false, false, true},
        };
        for (const Row& r : rows)
            EXPECT_EQ(
                function_is_abstract(*g, function_in(*g, m, r.name), r.pass_flag, r.raise_flag),
                r.want)
                << r.name << " pass=" << r.pass_flag << " raise=" << r.raise_flag;
        // A yield inside a nested function or lambda belongs to that inner function, so
        // `nested_only` is no generator. A class body opens no function of its own, so the yield
        // in K makes the enclosing function one.
        for (const auto& [name, want] :
             std::vector<std::pair<std::string_view, bool>>{{"gen", true},
                                                            {"gen_from", true},
                                                            {"nested_only", false},
                                                            {"class_body_yield", true},
                                                            {"works", false}})
            EXPECT_EQ(function_is_generator(*g, function_in(*g, m, name)), want) << name;
    });
}

// Mixes inherited, own and undefined metaclass declarations with awkward bases: an instance, a
// list, and two classes that are each other's base. The module also defines its own class called
// `type`, with no written base.
constexpr const char* kMetaclasses = R"(class MA(type): pass
class MB(type): pass
class HasMA(metaclass=MA): pass
class HasMB(metaclass=MB): pass
class Plain: pass
class A(HasMA): pass
class OnlyB(Plain, HasMB): pass
class Both(A, HasMB): pass
class Own(HasMA, metaclass=MB): pass
class Undefined(HasMB, metaclass=undefined_name): pass
class type: pass
class FromInstance(Plain(), MA): pass
class FromList([], MA): pass
class Meta2(MA): pass
class MyException(Plain): pass
class SubError(MyException): pass
class MetaException(type): pass
class Cycle(Cycle2): pass
class Cycle2(Cycle): pass
)";

TEST(Metaclasses, SearchOrderAndTypeTexts) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const ModId m = add_module(*g, "m", kMetaclasses);
        // Searches the class and its ancestors. "none" stands for an empty answer, so that it can
        // be compared like a name.
        auto meta_of = [&](std::string_view c) {
            std::optional<Value> v = class_metaclass(*g, class_in(*g, m, c), {});
            return v ? node_qualified_name(*g, v->node()) : std::string("none");
        };
        EXPECT_EQ(meta_of("Plain"), "none");
        EXPECT_EQ(meta_of("HasMA"), "m.MA");
        // The first base, Plain, has no metaclass, so the search has to go on to HasMB.
        EXPECT_EQ(meta_of("OnlyB"), "m.MB");
        // Depth first: A's base declares first.
        EXPECT_EQ(meta_of("Both"), "m.MA");
        // The class's own declaration, MB, wins over the MA that HasMA would pass on.
        EXPECT_EQ(meta_of("Own"), "m.MB");
        // An undefined declaration passes the search on to the ancestors.
        EXPECT_EQ(meta_of("Undefined"), "m.MB");

        auto is_meta = [&](std::string_view c) {
            // The set of texts already seen is filled during one search. A new one for each
            // question keeps earlier answers from influencing later ones.
            SeenTexts seen;
            return class_is_metaclass(*g, class_in(*g, m, c), seen);
        };
        EXPECT_TRUE(is_meta("MA"));
        // This is the module's own `class type: pass`. It derives from no metaclass and still
        // counts as one.
        EXPECT_TRUE(is_meta("type"));
        EXPECT_TRUE(is_meta("Meta2"));
        EXPECT_FALSE(is_meta("Plain"));
        // The first base is an instance here and a list in the next check. Both answers are false
        // although the second base, MA, is a metaclass.
        EXPECT_FALSE(is_meta("FromInstance"));
        EXPECT_FALSE(is_meta("FromList"));

        auto text = [&](std::string_view c) {
            return std::string(class_type_text(*g, class_in(*g, m, c)));
        };
        EXPECT_EQ(text("MA"), "metaclass");
        EXPECT_EQ(text("Plain"), "class");
        // MyException derives only from Plain, so its text comes from its name. SubError, whose
        // name ends differently, takes the text over from that base.
        EXPECT_EQ(text("MyException"), "exception");
        EXPECT_EQ(text("SubError"), "exception");
        // The name would suggest an exception, but deriving from `type` takes precedence.
        EXPECT_EQ(text("MetaException"), "metaclass");
        // "metaclass" is never inherited by a class that is none itself.
        EXPECT_EQ(text("HasMA"), "class");
        // Cycle and Cycle2 are each other's base, so walking the ancestors has to stop by itself
        // and settle on the plain text.
        EXPECT_EQ(text("Cycle"), "class");
        const GNode value_error = module_global_first_def(*g, g->builtins_mod, "ValueError");
        EXPECT_EQ(class_type_text(*g, value_error), "exception");
    });
}

// FromTmp writes no metaclass; its base Tmp does. This makes the answer for FromTmp depend on
// whether Tmp counts as temporary.
constexpr const char* kDeclared = R"(class MA(type): pass
class MB(type): pass
class Tmp(metaclass=MA): pass
class FromTmp(Tmp): pass
class Declares(metaclass=MB): pass
)";

// The declared metaclass asked twice with a change of the engine in between: the
// second answer must follow the change, not repeat the first.
TEST(Metaclasses, DeclaredAskedAgainAfterAChange) {
    using Change = void (*)(ModuleGraph&, ModId);
    // One scenario: the class to ask about, the change made to the engine, and the answers
    // expected before and after it. The name is used only in failure messages.
    struct Case {
        std::string_view name;
        std::string_view cls;
        // The change is a plain function pointer, so the lambdas in the table can't capture
        // anything and receive the graph and module as arguments.
        Change change;
        std::string_view first;
        std::string_view second;
    };
    // Unlike the full metaclass search, this one looks at the class's own declaration, hence
    // "none" for FromTmp although Tmp declares MA. After a wipe the answer is worked out anew and
    // must be the same.
    const Case cases[] = {
        {"nothing", "Declares", [](ModuleGraph&, ModId) {}, "m.MB", "m.MB"},
        {"wipe", "Declares", [](ModuleGraph& g, ModId) { wipe_inference_caches(g); }, "m.MB",
         "m.MB"},
        {"nothing", "FromTmp", [](ModuleGraph&, ModId) {}, "none", "none"},
        // The base turns into a temporary class: its metaclass is taken over.
        {"temporary base", "FromTmp",
         [](ModuleGraph& g, ModId m) { note_temporary_class(g, class_in(g, m, "Tmp")); }, "none",
         "m.MA"},
    };
    // Each case boots its own engine, so a wipe or a class noted as temporary can't reach the next
    // case.
    for (const Case& c : cases) {
        on_engine_thread([&] {
            auto g = boot_fixture_engine();
            const ModId m = add_module(*g, "m", kDeclared);
            auto declared = [&] {
                std::optional<Value> v = metaclass_written_on_class(*g, class_in(*g, m, c.cls), {});
                return v ? node_qualified_name(*g, v->node()) : std::string("none");
            };
            // Twice before the change, so that the first answer is surely kept.
            EXPECT_EQ(declared(), c.first) << c.name << " " << c.cls;
            // This second question may be served from a stored answer and must agree with the
            // first.
            EXPECT_EQ(declared(), c.first) << c.name << " " << c.cls;
            c.change(*g, m);
            // For the temporary base, a stored "none" would be wrong from here on: the answer has
            // to turn into "m.MA" although the source text did not change.
            EXPECT_EQ(declared(), c.second) << c.name << " " << c.cls;
            // A context that names a bound value asks under other keys.
            const ContextRef bound =
                context_with_bound_value({}, Value::node_ref(class_in(*g, m, "MA")));
            // The bound value is MA, which is not the expected answer for Declares. The result
            // must still be c.second, so the binding may affect the key but not the metaclass
            // found.
            std::optional<Value> v = metaclass_written_on_class(*g, class_in(*g, m, c.cls), bound);
            EXPECT_EQ(v ? node_qualified_name(*g, v->node()) : std::string("none"), c.second)
                << c.name << " " << c.cls << " bound";
        });
    }
}

} // namespace
} // namespace vexorin::testing
