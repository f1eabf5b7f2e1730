/*
 * Pins down how the arguments of a call, as written in source, are flattened into positional
 * entries, keyword entries and duplicated names. A snippet is parsed as a module, its first call
 * goes through arguments_of_call, and the result is compared as text or handed to the scans that
 * separate inferable entries from Uninferable ones. The last test calls the build with a context
 * of its own, to look at the map left in it.
 */
#include "pyinfer/getattr/callargs.h"

#include <string>

#include <gtest/gtest.h>

#include "pyinfer/base/intern.h"
#include "pyinfer/getattr/call_support.h"

namespace vexorin::testing {

namespace {

// "pos=[...] kw=[name:entry ...] dup=[...]" of the module's first call.
std::string arguments_text(std::string_view source) {
    std::string out;
    with_source_module(source, [&](ModuleGraph& g, ModId m) {
        CallArguments a = arguments_of_call(g, first_node(g, m, NodeKind::Call));
        out = "pos=[";
        for (std::size_t i = 0; i < a.positional.size(); ++i)
            out += (i ? " " : "") + entry_repr(g, a.positional[i]);
        out += "] kw=[";
        // Entries form a sequence and are not keyed by name, so two unresolved `**` show as two
        // `**:U`.
        for (std::size_t i = 0; i < a.keywords.size(); ++i)
            out += (i ? " " : "") + name_text(g, a.keywords[i].first) + ":" +
                   entry_repr(g, a.keywords[i].second);
        out += "] dup=[";
        for (std::size_t i = 0; i < a.duplicated.size(); ++i)
            out += (i ? " " : "") + name_text(g, a.duplicated[i]);
        out += "]";
    });
    return out;
}

// The order of writing decides a clash. In `f(a=1, **{'a': 2})` the unpacked key meets a name
// already there, so the value turns to U and the name lands in dup; in `f(**{'a': 1}, a=2)` the
// written keyword replaces the entry. A third `a` from another `**` does not list the name twice.
TEST(CallArguments, Flattening) {
    struct Row {
        const char* source;
        const char* expected;
    } rows[] = {
        {"f(1, *[2, 3], 4)\n", "pos=[N(1) N(2) N(3) N(4)] kw=[] dup=[]"},
        {"f(*{1, 2})\n", "pos=[N(1) N(2)] kw=[] dup=[]"},
        {"f(*())\n", "pos=[] kw=[] dup=[]"},
        // Nothing, an int, or more than one value: one Uninferable.
        {"f(*x)\n", "pos=[U] kw=[] dup=[]"},
        {"f(*5)\n", "pos=[U] kw=[] dup=[]"},
        {"f(*([1] if x else [2]))\n", "pos=[U] kw=[] dup=[]"},
        {"f(a=1, **{'a': 2})\n", "pos=[] kw=[a:U] dup=[a]"},
        {"f(**{'a': 1}, a=2)\n", "pos=[] kw=[a:N(2)] dup=[]"},
        {"f(a=1, a=2)\n", "pos=[] kw=[a:N(2)] dup=[]"},
        {"f(**{1: 2})\n", "pos=[] kw=[**:U] dup=[]"},
        {"f(**d, **e)\n", "pos=[] kw=[**:U **:U] dup=[]"},
        {"f(**{'a': 1, 'b': x})\n", "pos=[] kw=[a:N(1) b:N(x)] dup=[]"},
        {"f(a=1, **{'a': 2}, **{'a': 3})\n", "pos=[] kw=[a:U] dup=[a]"},
        {"f(**{'a': 1, 2: 3, 'c': 4})\n", "pos=[] kw=[a:N(1) **:U c:N(4)] dup=[]"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(arguments_text(row.source), row.expected) << row.source;
}

TEST(CallArguments, InferableScans) {
    with_source_module("f(1, *x, 2, a=1, **y)\n", [](ModuleGraph& g, ModId m) {
        CallArguments a = arguments_of_call(g, first_node(g, m, NodeKind::Call));
        // The flattened positionals are 1, U, 2; the scan drops the middle one and keeps the order
        // of the rest.
        std::vector<Definition> p = inferable_positional_arguments(a);
        ASSERT_EQ(p.size(), 2u);
        EXPECT_EQ(entry_repr(g, p[0]) + entry_repr(g, p[1]), "N(1)N(2)");
        EXPECT_TRUE(has_uninferable_positional_argument(a));
        auto k = inferable_keyword_arguments(a);
        ASSERT_EQ(k.size(), 1u);
        EXPECT_EQ(name_text(g, k[0].first), "a");
        EXPECT_TRUE(has_uninferable_keyword_argument(a));
    });
    with_source_module("f(1, a=2)\n", [](ModuleGraph& g, ModId m) {
        CallArguments a = arguments_of_call(g, first_node(g, m, NodeKind::Call));
        EXPECT_FALSE(has_uninferable_positional_argument(a));
        EXPECT_FALSE(has_uninferable_keyword_argument(a));
    });
}

// The extra-context map given to the build becomes the context's own.
TEST(CallArguments, InstallsTheExtraContextMap) {
    with_source_module("f(1)\n", [](ModuleGraph& g, ModId m) {
        Rc<CallContext> site = call_context_of_node(g, first_node(g, m, NodeKind::Call), {});
        ContextRef ctx = new_inference_context();
        auto map = make_rc<const NodeContextMap>();
        build_call_arguments(g, *site, ctx, map);
        EXPECT_TRUE(ctx->node_contexts.read()->same(map));
    });
}

} // namespace
} // namespace vexorin::testing
