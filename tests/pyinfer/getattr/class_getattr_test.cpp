// Class attribute lookup: definitions through the class and its ancestors, the
// implicit and special class attributes, the metaclass step and its cache.
#include "pyinfer/getattr/class_getattr.h"

#include <string>

#include <gtest/gtest.h>

#include "class_model_support.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/getattr/metaclass.h"
#include "pyinfer/getattr/mro.h"
#include "pyinfer/infer/constfmt.h"
#include "pyinfer/loading/settings.h"

namespace vexorin::testing {
namespace {

// Turns a value into short text so that whole answers can be compared as one string. The prefix
// keeps the kinds apart: a class reference reads "ref:m.C" and an instance of the same class
// "inst:m.C". Tuples and bound methods hold further values and are written by calling this
// function again.
std::string value_brief(const ModuleGraph& g, const Value& v) {
    switch (v.kind()) {
    case ValueKind::Uninferable:
        return "U";
    case ValueKind::NodeRef:
        // A reference to a constant node shows the constant's text under "ref-const:", so it stays
        // distinct from a value that is a constant itself, which reads "const:".
        if (const Node& n = graph_node(g, v.node()); n.kind == NodeKind::Const)
            return "ref-const:" + format_const(n.as<nodes::Const>().value, "").value_or("?");
        return "ref:" + node_qualified_name(g, v.node());
    case ValueKind::Const:
        return "const:" + format_const(*v.constant(), "").value_or("?");
    case ValueKind::SequenceValue: {
        std::string out = "tuple(";
        // The comma depends on the last character written: after "tuple(" there is none, after
        // "tuple(ref:m.Plain" one follows. An empty tuple stays "tuple()".
        for (const Value& e : *v.elements())
            out += (out.back() == '(' ? "" : ",") + value_brief(g, e);
        return out + ")";
    }
    case ValueKind::Dict:
        return "dict" + std::to_string(v.entries()->size());
    case ValueKind::Instance:
        return "inst:" + node_qualified_name(g, v.node());
    case ValueKind::BoundMethod:
        // The function comes before the "@" and the receiver after it, so
        // "bound:m.Meta.hello@ref:m.C" tells which class the method was bound to, not just which
        // method was found.
        return "bound:" + node_qualified_name(g, v.node()) + "@" + value_brief(g, *v.receiver());
    default:
        return "kind" + std::to_string(static_cast<int>(v.kind()));
    }
}

// One definition: a node bound to a value shows the value, another node its kind
// and line, a value itself.
std::string definition_brief(const ModuleGraph& g, const Definition& d) {
    // A definition is either a value or a node. The value is tested first, and the dereference of
    // as_node() below relies on that.
    if (const Value* v = d.as_value())
        return "value " + value_brief(g, *v);
    const GNode node = *d.as_node();
    {
        // The enclosing braces end the read access to the table of bound values before the node
        // itself is described further down.
        auto bound = g.overlays.bound_values.read();
        if (auto it = bound->find(node); it != bound->end())
            if (const Value* v = std::get_if<Value>(&it->second))
                return "node " + value_brief(g, *v);
    }
    const Node& n = graph_node(g, node);
    if (n.kind == NodeKind::Const)
        return "const " + format_const(n.as<nodes::Const>().value, "").value_or("?");
    return std::string(node_kind_name(n.kind)) + "@" +
           std::to_string(graph_position(g, node).lineno);
}

// Runs one lookup and joins its definitions with " | " in the order they came, so a test that
// compares the text checks order and duplicates as well as content.
std::string lookup_text(ModuleGraph& g, GNode cls, std::string_view name, bool class_context,
                        const ContextRef& ctx = {}) {
    AttributeLookup r = class_getattr(g, cls, intern_name(g, name), ctx, class_context);
    // A failed lookup shows the number of its error enumerator. Reordering the enumerators would
    // change the "error2" that the tests expect.
    if (!r.found())
        return "error" + std::to_string(static_cast<int>(*r.error));
    std::string out;
    for (const Definition& d : r.definitions)
        out += (out.empty() ? "" : " | ") + definition_brief(g, d);
    return out;
}

constexpr const char* kSource = R"(class Meta(type):
    def hello(cls): pass
    @classmethod
    def make(mcs): pass
    @staticmethod
    def tool(): pass
    __module__ = "meta-module"
class Base:
    """Base doc."""
    attr = 1
    __module__ = "base-module"
class C(Base, metaclass=Meta):
    attr = 2
    only_annotated: int
    annotated: int = 3
class Plain:
    pass
class Lone(undefined_base):
    """Lone doc."""
)";

TEST(ClassGetattr, DefinitionsSpecialNamesAndMetaclassValues) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const ModId m = add_module(*g, "m", kSource);
        const GNode c = class_in(*g, m, "C"), plain = class_in(*g, m, "Plain");
        const GNode lone = class_in(*g, m, "Lone");
        // The line of `type` is read from the builtins module of the booted engine, so the
        // expected text doesn't depend on where that class stands there.
        const std::string type_line =
            std::to_string(graph_position(*g, (*well_known_builtins(*g))[WellKnown::Type]).lineno);
        struct Row {
            GNode cls;
            std::string_view name;
            // Tells whether the lookup runs in class context. With false, the special names and
            // the metaclass methods in the rows below are not found.
            bool class_context;
            std::string want;
        };
        const std::vector<Row> rows = {
            // Own definitions first, then each ancestor's; nothing from the metaclass.
            {c, "attr", false, "AssignName@13 | AssignName@10"},
            {c, "only_annotated", true, "error2"},
            {c, "annotated", false, "AssignName@15"},
            // Special names: only in class context, only when nothing defines them.
            {plain, "__name__", true, "node const:Plain"},
            {plain, "__name__", false, "error2"},
            {plain, "__dict__", true, "node dict0"},
            {plain, "__mro__", true, "node tuple(ref:m.Plain,ref:builtins.object)"},
            {c, "__bases__", true, "node tuple(ref:m.Base)"},
            {plain, "__call__", true, "value inst:m.Plain"},
            {plain, "__subclasses__", true, "value U"},
            // `object` defines these itself, so only a class without ancestors gets
            // the object-model answer.
            {lone, "__doc__", true, "node const:Lone doc."},
            {lone, "__class__", true, "ClassDef@" + type_line},
            {lone, "__new__", true, "value bound:builtins.object.__new__@ref:m.Lone"},
            {lone, "__init__", true, "value bound:builtins.object.__init__@ref:m.Lone"},
            {lone, "__mro__", true, "node tuple(ref:m.Lone)"},
            {lone, "__bases__", true, "node tuple()"},
            {lone, "__annotations__", true, "Unknown@0 | value U"},
            {c, "__class__", false,
             "ClassDef@" +
                 std::to_string(
                     graph_position(*g, (*well_known_builtins(*g))[WellKnown::Type]).lineno)},
            // The implicit node first, then the bodies' own, then the metaclass values.
            {c, "__module__", true,
             "const m | const m | AssignName@11 | const builtins | value ref-const:builtins | "
             "value ref-const:builtins | value ref-const:m | value ref-const:meta-module"},
            {c, "__qualname__", false, "const m.C | const m.Base | const builtins.object"},
            // Metaclass methods bind to the class; class methods to their own class.
            {c, "hello", true, "value bound:m.Meta.hello@ref:m.C"},
            {c, "make", true, "value bound:m.Meta.make@ref:m.Meta"},
            {c, "tool", true, "value ref:m.Meta.tool"},
            {c, "hello", false, "error2"},
        };
        // The rows share one engine and differ in class, name and context, so the message prints
        // all three to tell which row failed.
        for (const Row& row : rows)
            EXPECT_EQ(lookup_text(*g, row.cls, row.name, row.class_context), row.want)
                << node_qualified_name(*g, row.cls) << "." << row.name
                << " cc=" << row.class_context;
    });
}

TEST(ClassGetattr, SnapshotClassesAndTypeMro) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        // Takes `int` from the builtins that the fixture engine boots with, in contrast to the
        // classes that the tests add from source.
        const GNode integer = (*well_known_builtins(*g))[WellKnown::Int];
        // Snapshot classes get no implicit attribute nodes: their bodies' own.
        EXPECT_EQ(lookup_text(*g, integer, "__module__", false), "const builtins | const builtins");
        const ModId m = add_module(*g, "m", "class Plain: pass\n");
        // Plain writes no metaclass, yet `mro` is found on the builtin `type` and bound to Plain,
        // so the metaclass step also works for classes that declare none.
        const std::string mro = lookup_text(*g, class_in(*g, m, "Plain"), "mro", true);
        EXPECT_EQ(mro, "value bound:builtins.type.mro@ref:m.Plain");
        EXPECT_EQ(lookup_text(*g, class_in(*g, m, "Plain"), "", true), "error2");
    });
}

// Follows the number of cache entries through a chain of lookups. Each count is the baseline of
// the next check, so the order of the statements matters.
TEST(ClassGetattr, MetaclassCacheHitsAndCapacity) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const ModId m = add_module(*g, "m", kSource);
        const GNode c = class_in(*g, m, "C");
        // The size is copied out in one statement, so no read access to the cache is still held
        // when the lookup below enters something.
        const std::size_t before = g->class_model.meta_cache.read()->size();
        const std::string first = lookup_text(*g, c, "hello", true);
        const std::size_t after_first = g->class_model.meta_cache.read()->size();
        // Only growth is required, which leaves open how many entries a single lookup makes.
        EXPECT_GT(after_first, before);
        // Without a context the second lookup is a hit: nothing new is entered.
        EXPECT_EQ(lookup_text(*g, c, "hello", true), first);
        EXPECT_EQ(g->class_model.meta_cache.read()->size(), after_first);
        // Each context is a key of its own.
        const ContextRef a = new_inference_context(), b = new_inference_context();
        // The context changes the key but not the answer: the text must equal the one found
        // without a context, while the cache grows.
        EXPECT_EQ(lookup_text(*g, c, "hello", true, a), first);
        const std::size_t with_a = g->class_model.meta_cache.read()->size();
        EXPECT_GT(with_a, after_first);
        // The same context object asked again must be a hit, so the size stays at with_a.
        EXPECT_EQ(lookup_text(*g, c, "hello", true, a), first);
        EXPECT_EQ(g->class_model.meta_cache.read()->size(), with_a);
        EXPECT_EQ(lookup_text(*g, c, "hello", true, b), first);
        EXPECT_GT(g->class_model.meta_cache.read()->size(), with_a);
        // A metaclass step that finds nothing is kept too, and its hit adds nothing.
        const std::size_t before_nothing = g->class_model.meta_cache.read()->size();
        // Meta has no `attr`, so both definitions come from C and Base. The cache must still grow,
        // because the empty result of the metaclass step is stored as well.
        EXPECT_EQ(lookup_text(*g, c, "attr", true), "AssignName@13 | AssignName@10");
        const std::size_t with_nothing = g->class_model.meta_cache.read()->size();
        EXPECT_GT(with_nothing, before_nothing);
        EXPECT_EQ(lookup_text(*g, c, "attr", true), "AssignName@13 | AssignName@10");
        EXPECT_EQ(g->class_model.meta_cache.read()->size(), with_nothing);

        // A capacity of 0 still keeps the entry just made.
        *g->class_model.meta_cache.write() = MetaCache(0);
        // The cache was just replaced by an empty one with capacity 0. This lookup enters `hello`,
        // the next enters `make`, and a final size of 1 shows that the older entry gave way.
        EXPECT_EQ(lookup_text(*g, c, "hello", true), first);
        EXPECT_EQ(lookup_text(*g, c, "make", true), "value bound:m.Meta.make@ref:m.Meta");
        EXPECT_EQ(g->class_model.meta_cache.read()->size(), 1u);
    });
    // A leading plus sign is accepted, and 0 is a real capacity, not a request for the default.
    // Text that is no number, a negative number and an absent setting all give the fallback, here
    // 1024.
    EXPECT_EQ(cap_from_env_value("+5", 1024), 5u);
    EXPECT_EQ(cap_from_env_value("0", 1024), 0u);
    EXPECT_EQ(cap_from_env_value("abc", 1024), 1024u);
    EXPECT_EQ(cap_from_env_value("-1", 1024), 1024u);
    EXPECT_EQ(cap_from_env_value(std::nullopt, 1024), 1024u);
}

// Two metaclasses that name each other (through two modules importing each
// other): every lookup, metaclass search and order still ends.
TEST(ClassGetattr, MetaclassCycleEnds) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        // Module `ma` is finished before `mb` is registered, so its import of M2 can only be
        // followed later. Both modules must be added before the first lookup.
        const ModId a = add_module(*g, "ma",
                                   "from mb import M2\nclass M1(type, metaclass=M2):\n"
                                   "    def via_m1(cls): pass\n");
        const ModId b = add_module(*g, "mb",
                                   "from ma import M1\nclass M2(type, metaclass=M1):\n"
                                   "    def via_m2(cls): pass\n"
                                   "class C(metaclass=M1): pass\n");
        const GNode m1 = class_in(*g, a, "M1"), c = class_in(*g, b, "C");
        // A name that neither metaclass defines sends the search around the whole cycle, and it
        // must come back as an ordinary error.
        EXPECT_EQ(lookup_text(*g, c, "missing", true), "error2");
        // The method is found twice with different receivers: M1 is the metaclass of C, and it is
        // also the metaclass of M2, which the search reaches as the metaclass of M1.
        EXPECT_EQ(lookup_text(*g, c, "via_m1", true),
                  "value bound:ma.M1.via_m1@ref:mb.C | value bound:ma.M1.via_m1@ref:mb.M2");
        EXPECT_EQ(lookup_text(*g, m1, "via_m2", true), "value bound:mb.M2.via_m2@ref:ma.M1");
        std::optional<Value> meta = class_metaclass(*g, m1, {});
        // The value is dereferenced on the next line, so the test has to stop here if no metaclass
        // was found.
        ASSERT_TRUE(meta);
        EXPECT_EQ(node_qualified_name(*g, meta->node()), "mb.M2");
        // The result is either a list of classes or something else. Holding the list shows that an
        // order was computed for M1 despite the cycle.
        EXPECT_TRUE(std::holds_alternative<std::vector<GNode>>(compute_mro(*g, m1, {}, 0)));
        // Marks set while a metaclass search runs must be gone once it has ended, also when the
        // search ran into itself.
        EXPECT_TRUE(g->class_model.meta_in_progress.read()->empty());
    });
}

} // namespace
} // namespace vexorin::testing
