/*
 * Asks the shared checker queries about small Python modules: which values support a protocol,
 * whether all bases of a class are known, and what counts as abstract. Each test hands its source
 * to with_checker_module, finds classes in the resulting tree by name, and queries them through
 * the fixture's graph and cache. Some answers are also kept in memos, so two tests read the memo
 * after the call to see that it holds the same result.
 */
#include <gtest/gtest.h>

#include "pycheckers/checker_fixture.h"
#include "pycheckers/common/abstract_classes.h"
#include "pycheckers/common/call_values.h"
#include "pycheckers/common/protocols.h"
#include "pycheckers/common/tree_queries.h"
#include "pyinfer/base/state/graph.h"

namespace vexorin {
namespace {

using testing::CheckerFixture;
using testing::with_checker_module;

// Walks the class definitions by index until the name matches. A node with n == 0 ends the walk
// too, so a name that is not in the source gives back that node instead of looping for ever.
GNode class_named(const CheckerFixture& f, std::string_view name) {
    for (int i = 0;; ++i) {
        GNode g = f.nth(NodeKind::ClassDef, i);
        if (g.n == 0 || node_name_string(f.graph, g) == name)
            return g;
    }
}

// Every class here differs in the one feature that decides an answer. Order matters little, except
// that the tests take the first FunctionDef, which is Meta.__iter__, and the only ListComp, which
// is the last line.
const char* kClasses = "class Meta(type):\n    def __iter__(self):\n        pass\n"
                       "class WithMeta(metaclass=Meta):\n    pass\n"
                       "class Plain:\n    pass\n"
                       "class Unknown(undefined_base):\n    pass\n"
                       "class Dynamic:\n    def __getattr__(self, name):\n        pass\n"
                       "class NoneItem:\n    __getitem__ = None\n"
                       "class FuncItem:\n    def __getitem__(self, k):\n        pass\n"
                       "class ConstIter:\n    __iter__ = [1, 2]\n"
                       "class NameIter:\n    __iter__ = [x]\n"
                       "class EmptyIter:\n    __iter__ = ()\n"
                       "class Mapping:\n    def __getitem__(self, k):\n        pass\n"
                       "    def keys(self):\n        pass\n"
                       "class Sub(FuncItem):\n    pass\n"
                       "squares = [i for i in data]\n";

TEST(Protocols, ClassesInstancesAndComprehensions) {
    with_checker_module(kClasses, [&](CheckerFixture& f) {
        auto cls = [&](const char* name) { return Value::node_ref(class_named(f, name)); };
        auto inst = [&](const char* name) { return Value::instance(class_named(f, name), 7); };
        auto supports = [&](const Value& v, ProtocolKind k) {
            return value_supports_protocol(f.graph, f.cache, v, k);
        };
        using P = ProtocolKind;
        // A class object is judged by its metaclass: WithMeta iterates because Meta defines
        // __iter__, and Plain has nothing of the kind.
        EXPECT_TRUE(supports(cls("WithMeta"), P::Iteration));
        EXPECT_FALSE(supports(cls("Plain"), P::Iteration));
        // The base cannot be resolved, so it might bring the method, and the answer leans to yes.
        EXPECT_TRUE(supports(cls("Unknown"), P::Iteration));
        // Meta defines __iter__ only, so the same class object that iterates is refused for
        // subscripting.
        EXPECT_FALSE(supports(cls("WithMeta"), P::Subscript));
        // These values get one answer for every protocol in the list. __getattr__ or an unresolved
        // base could supply any method, so both say yes, while an uninferable value says no. The
        // comprehension node says yes even for Mapping.
        for (P k : {P::Iteration, P::AsyncIteration, P::Mapping, P::Membership, P::Subscript,
                    P::ItemAssignment, P::ItemDeletion}) {
            EXPECT_TRUE(supports(inst("Dynamic"), k));
            EXPECT_TRUE(supports(inst("Unknown"), k));
            EXPECT_FALSE(supports(Value::uninferable(), k));
            EXPECT_TRUE(supports(Value::node_ref(f.nth(NodeKind::ListComp)), k));
        }
        EXPECT_FALSE(supports(inst("Plain"), P::Iteration));
        // Binding a special method to None switches it off, as in Python, so the name being
        // present is not enough.
        EXPECT_FALSE(supports(inst("NoneItem"), P::Subscript));
        EXPECT_TRUE(supports(inst("FuncItem"), P::Subscript));
        EXPECT_TRUE(supports(inst("FuncItem"), P::Iteration)); // through __getitem__
        // Sub has no method of its own and gets __getitem__ from FuncItem.
        EXPECT_TRUE(supports(inst("Sub"), P::Subscript));
        // Mapping needs keys as well as __getitem__: FuncItem has only the second, the class named
        // Mapping has both.
        EXPECT_FALSE(supports(inst("FuncItem"), P::Mapping));
        EXPECT_TRUE(supports(inst("Mapping"), P::Mapping));
        // For a special method bound to a literal, the elements count and not just the kind of
        // literal: [1, 2] and the empty tuple are refused, [x] is accepted.
        EXPECT_FALSE(supports(inst("ConstIter"), P::Iteration));
        EXPECT_TRUE(supports(inst("NameIter"), P::Iteration));
        EXPECT_FALSE(supports(inst("EmptyIter"), P::Iteration));
        EXPECT_FALSE(supports(Value::node_ref(f.nth(NodeKind::FunctionDef)), P::Iteration));
        // Only the instance passes this test; the class object and the uninferable value do not,
        // although Plain itself is an ordinary class.
        EXPECT_TRUE(value_is_instance(f.graph, inst("Plain"), InstanceTest::ProtocolSubject));
        EXPECT_FALSE(value_is_instance(f.graph, cls("Plain"), InstanceTest::ProtocolSubject));
        EXPECT_FALSE(
            value_is_instance(f.graph, Value::uninferable(), InstanceTest::ProtocolSubject));
    });
}

TEST(KnownBases, CyclesAndSelfBasesAreUnknownFromEveryEntry) {
    // The cycle runs through calls: the base of A is get_b(), which returns B, and the base of B
    // is get_a(), which returns A. C stands behind the cycle, and S reaches itself through
    // get_s().
    const char* source = "def get_a():\n    return A\ndef get_b():\n    return B\n"
                         "class A(get_b()):\n    pass\nclass B(get_a()):\n    pass\n"
                         "class C(A):\n    pass\n"
                         "def get_s():\n    return S\nclass S(get_s()):\n    pass\n"
                         "class Base:\n    pass\nclass Good(Base, int):\n    pass\n"
                         "class Bad(Base, undefined):\n    pass\n";
    // The module is built anew for each starting class, because a memo filled by an earlier round
    // would hide a dependence on the order of the questions.
    for (const char* first : {"A", "B", "C"})
        with_checker_module(source, [&](CheckerFixture& f) {
            // Whichever class is asked first, every class on or behind the cycle ends
            // unknown, and the memo holds that.
            // The bases do infer, each to the other class.
            auto base_of = [&](const char* name) {
                GNode b{
                    f.m,
                    graph_node(f.graph, class_named(f, name)).as<nodes::ClassDef>().bases.front()};
                // The base expression is a call, so it has to be inferred. Anything but a class
                // reference becomes an empty GNode, which then fails the comparison with the
                // expected class.
                std::optional<Value> v = infer_single_value_cached(f.graph, f.cache, b);
                return v && v->kind() == ValueKind::NodeRef ? v->node() : GNode{};
            };
            EXPECT_EQ(base_of("A"), class_named(f, "B"));
            EXPECT_EQ(base_of("B"), class_named(f, "A"));
            // This must be the first bases question in the module, since it fixes where the walk
            // enters the cycle. The loop below then asks all three classes with the memo already
            // in use.
            EXPECT_FALSE(all_bases_known(f.graph, f.cache, class_named(f, first)));
            for (const char* name : {"A", "B", "C"}) {
                EXPECT_FALSE(all_bases_known(f.graph, f.cache, class_named(f, name))) << first;
                EXPECT_FALSE(f.graph.protocols.bases_known_memo.read()->at(class_named(f, name)));
            }
            // A class that is its own base is a cycle of length one. Good shows that a builtin
            // base such as int counts as known, and Bad that one undefined name among the bases is
            // enough for a no.
            EXPECT_FALSE(all_bases_known(f.graph, f.cache, class_named(f, "S")));
            EXPECT_TRUE(all_bases_known(f.graph, f.cache, class_named(f, "Good")));
            EXPECT_FALSE(all_bases_known(f.graph, f.cache, class_named(f, "Bad")));
            // Values are judged through their class, whether they are an instance or the class
            // itself.
            EXPECT_TRUE(
                value_bases_known(f.graph, f.cache, Value::instance(class_named(f, "Good"), 1)));
            EXPECT_FALSE(
                value_bases_known(f.graph, f.cache, Value::node_ref(class_named(f, "Bad"))));
            // An uninferable value names no class with an unknown base, so the answer here is yes,
            // unlike in the protocol queries.
            EXPECT_TRUE(value_bases_known(f.graph, f.cache, Value::uninferable()));
        });
}

// Pairs of module name and source, passed along with the tested module so that its imports of abc
// and typing lead to these small definitions.
const std::vector<std::pair<std::string, std::string>> kAbcAndTyping = {
    {"abc", "class ABCMeta(type):\n    pass\nclass ABC(metaclass=ABCMeta):\n    pass\n"
            "def abstractmethod(f):\n    return f\n"},
    {"typing", "class Protocol:\n    pass\n"}};

TEST(AbstractClasses, CountsAsAbstract) {
    const char* source =
        "import abc\nfrom typing import Protocol\n"
        "class P(Protocol):\n    pass\n"
        "class Meta(metaclass=abc.ABCMeta):\n    pass\n"
        "class FromMeta(Meta):\n    pass\n"
        "class FromAbc(abc.ABC):\n    pass\n"
        "class Deeper(FromAbc):\n    pass\n"
        "class OwnDecorated:\n    @abc.abstractmethod\n    def m(self):\n"
        "        pass\n"
        "class OwnRaise:\n    def m(self):\n        raise NotImplementedError('x')\n"
        "class OwnPass:\n    def m(self):\n        pass\n"
        "class OwnOtherRaise:\n    def m(self):\n        raise ValueError\n";
    // FromMeta is the row to watch: its base has ABCMeta as metaclass, yet it does not count
    // itself, whereas Deeper does count through its ancestor abc.ABC. Among the methods, an
    // abstractmethod decorator or raising NotImplementedError is enough, but raising ValueError is
    // not.
    struct Row {
        const char* name;
        bool abstract;
    };
    const Row rows[] = {{"P", true},        {"Meta", true},     {"FromMeta", false},
                        {"FromAbc", true},  {"Deeper", true},   {"OwnDecorated", true},
                        {"OwnRaise", true}, {"OwnPass", false}, {"OwnOtherRaise", false}};
    with_checker_module(
        source,
        [&](CheckerFixture& f) {
            EXPECT_TRUE(class_is_typing_protocol(f.graph, class_named(f, "P")));
            EXPECT_FALSE(class_is_typing_protocol(f.graph, class_named(f, "Meta")));
            for (const Row& r : rows) {
                GNode cls = class_named(f, r.name);
                EXPECT_EQ(class_counts_as_abstract(f.cache, f.graph, cls), r.abstract) << r.name;
                // The memo must hold the refusals too, not just the classes that count.
                EXPECT_EQ(f.cache.abstract_class_memo.read()->find(cls), r.abstract) << r.name;
            }
        },
        kAbcAndTyping);
}

TEST(AbstractClasses, InsideAbstractClassByNameAnyCase) {
    struct Row {
        const char* name;
        bool inside;
    };
    // Case is ignored. Base counts at either end of the name, Mixin at the end but not at the
    // start, so FooMixin passes while Mixins and MixinFoo fail.
    const Row rows[] = {{"BaseThing", true}, {"ThingBase", true}, {"AbstractThing", true},
                        {"FooMixin", true},  {"FOOMIXIN", true},  {"basething", true},
                        {"Mixins", false},   {"Abstrac", false},  {"Bas", false},
                        {"Thing", false},    {"ThingBASE", true}, {"MixinFoo", false}};
    for (const Row& r : rows) {
        std::string source =
            "class " + std::string(r.name) + ":\n    def m(self):\n" + "        inner = 1\n";
        with_checker_module(source, [&](CheckerFixture& f) {
            // The question starts two levels down, at a variable inside a method, and the class
            // name above still decides.
            EXPECT_EQ(inside_abstract_class(f.cache, f.graph, f.assigned("inner")), r.inside)
                << r.name;
            // The class node counts as being inside itself.
            EXPECT_EQ(inside_abstract_class(f.cache, f.graph, f.nth(NodeKind::ClassDef)), r.inside)
                << r.name;
            // Node 0 is the module, which has no class around it whatever the classes in it are
            // called.
            EXPECT_FALSE(inside_abstract_class(f.cache, f.graph, {f.m, 0}));
        });
    }
    // An enclosing class decides too.
    with_checker_module("class OuterBase:\n    class Inner:\n        x = 1\n",
                        [&](CheckerFixture& f) {
                            EXPECT_TRUE(inside_abstract_class(f.cache, f.graph, f.assigned("x")));
                        });
}

TEST(AbstractClasses, NoMethodsWithoutAResolutionOrder) {
    // Python rejects a class that lists the same base twice, so B has no method resolution order
    // to search. The query must then answer false rather than fail.
    with_checker_module("class A:\n    pass\nclass B(A, A):\n    pass\n", [&](CheckerFixture& f) {
        EXPECT_FALSE(inherited_abstract_methods_left(f.graph, f.cache, class_named(f, "B"), true));
    });
}

} // namespace
} // namespace vexorin
