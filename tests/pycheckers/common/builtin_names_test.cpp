/*
 * Tests the shared helpers for builtin names, decorators, calls that never return and member
 * lookup. The builtin name table and the exception test are compared with the output of a real
 * Python interpreter, so they are tied to the version that runs. The other tests build a small
 * module in a fixture engine and ask about nodes found by kind and position, and those that need
 * typing register a tiny module of that name first.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "pycheckers/checker_fixture.h"
#include "pycheckers/common/builtin_names.h"
#include "pycheckers/oracle.h"
#include "pyinfer/base/intern.h"

namespace vexorin {
namespace {

using testing::CheckerFixture;
using testing::with_checker_module;

TEST(BuiltinNames, TheTableIsDirOfBuiltinsThenTheModuleName) {
    VEXORIN_REQUIRE_PYTHON();
    std::vector<std::string> names =
        testing::python_output_lines("import builtins\nprint('\\n'.join(dir(builtins)))");
    // dir() is sorted, and this name comes after the whole of it rather than in its sorted place;
    // the comparison checks order as well as content.
    names.push_back("__builtins__");
    EXPECT_EQ(std::vector<std::string>(BUILTIN_NAMES.begin(), BUILTIN_NAMES.end()), names);
}

TEST(BuiltinNames, ExceptionNamesAreTheBuiltinsExceptionClassesUnderTheirOwnNames) {
    VEXORIN_REQUIRE_PYTHON();
    // The check on __name__ drops aliases: IOError is bound to the class OSError, so it is not
    // printed under its own name. isinstance comes first because issubclass raises TypeError on a
    // value that is not a class.
    const std::vector<std::string> want = testing::python_output_lines(
        "import builtins\n"
        "for n in dir(builtins):\n"
        "    v = getattr(builtins, n)\n"
        "    if isinstance(v, type) and issubclass(v, BaseException) and v.__name__ == n:\n"
        "        print(n)\n");
    std::vector<std::string> got;
    // Keeps the table's own order, which the test above ties to dir(), so the two lists can be
    // compared directly.
    for (std::string_view name : BUILTIN_NAMES)
        if (is_builtin_exception_name(name))
            got.emplace_back(name);
    EXPECT_EQ(got, want);
    for (const char* other : {"MyError", "Exception_", "", "exception"})
        EXPECT_FALSE(is_builtin_exception_name(other)) << other;
}

TEST(BuiltinNames, IdsAreInternedOnceAndShared) {
    with_checker_module("x = 1\n", [&](CheckerFixture& f) {
        auto ids = builtin_name_ids(f.cache, f.graph);
        EXPECT_EQ(ids->size(), 158u);
        for (const char* name : {"True", "__builtins__", "exit"})
            EXPECT_TRUE(ids->contains(intern_name(f.graph, name))) << name;
        EXPECT_FALSE(ids->contains(intern_name(f.graph, "__file__")));
        // The second call must hand back the set already in the cache, not build an equal one; the
        // serial tells them apart.
        EXPECT_EQ(builtin_name_ids(f.cache, f.graph).serial(), ids.serial());
    });
}

// Registered under the name typing before the tested source, so that its imports reach these
// definitions.
const std::vector<std::pair<std::string, std::string>> kTyping = {
    {"typing", "def overload(f):\n    return f\nclass NoReturn:\n    pass\n"
               "class Never:\n    pass\n"}};

TEST(Decorators, NodesAndDecoratedWith) {
    with_checker_module("def deco(*a):\n    return a\nclass D:\n    pass\nd = D()\n"
                        "@deco()\n@d\ndef f():\n    pass\n"
                        "@deco\nclass C:\n    pass\n"
                        "def g():\n    pass\n",
                        [&](CheckerFixture& f) {
                            // deco is def 0 and D is class 0, so the decorated ones start at index
                            // 1.
                            GNode fn = f.nth(NodeKind::FunctionDef, 1);
                            GNode cls = f.nth(NodeKind::ClassDef, 1);
                            GNode plain = f.nth(NodeKind::FunctionDef, 2);
                            EXPECT_EQ(decorator_nodes(f.graph, fn).size(), 2u);
                            EXPECT_EQ(decorator_nodes(f.graph, cls).size(), 1u);
                            EXPECT_TRUE(decorator_nodes(f.graph, plain).empty());
                            EXPECT_TRUE(decorator_nodes(f.graph, f.nth(NodeKind::Assign)).empty());
                            // A decorator call is judged by its callee.
                            EXPECT_TRUE(is_decorated_with(f.graph, fn, {"deco"}));
                            // The fixture registers the source as module m, which makes the
                            // qualified name m.deco.
                            EXPECT_TRUE(is_decorated_with(f.graph, fn, {"m.deco"}));
                            EXPECT_TRUE(is_decorated_with(f.graph, cls, {"x", "deco"}));
                            // An instance never matches, whatever its class is called.
                            EXPECT_FALSE(is_decorated_with(f.graph, fn, {"d", "D", "m.D"}));
                            EXPECT_FALSE(is_decorated_with(f.graph, fn, {}));
                            EXPECT_FALSE(is_decorated_with(f.graph, plain, {"deco"}));
                        });
}

TEST(Decorators, TypingOverloadByShortName) {
    // The name overload decides, not where the function comes from: c counts although its
    // decorator is a local function. d does not, since neither overload3 nor overload2, the
    // function behind it, has that name.
    with_checker_module(
        "from typing import overload\ndef overload2(f):\n    return f\n"
        "overload3 = overload2\n"
        "@overload\ndef a():\n    pass\n"
        "def b():\n    pass\n"
        "def local():\n    def overload(f):\n        return f\n"
        "    @overload\n    def c():\n        pass\n"
        "@overload3\ndef d():\n    pass\n",
        [&](CheckerFixture& f) {
            // Finds a def by name; the loop ends only on a match, so the name must be in the
            // source above.
            auto fn = [&](const char* name) {
                for (int i = 0;; ++i) {
                    GNode g = f.nth(NodeKind::FunctionDef, i);
                    if (node_name_string(f.graph, g) == name)
                        return g;
                }
            };
            EXPECT_TRUE(is_typing_overload(f.cache, f.graph, fn("a")));
            EXPECT_FALSE(is_typing_overload(f.cache, f.graph, fn("b")));
            EXPECT_TRUE(is_typing_overload(f.cache, f.graph, fn("c")));
            EXPECT_FALSE(is_typing_overload(f.cache, f.graph, fn("d")));
            const auto memo = f.cache.overload_memo.read();
            // A negative answer is remembered too, so a stored false has to be told from a missing
            // entry before the values are read.
            ASSERT_TRUE(memo->find(fn("a")) && memo->find(fn("b")));
            EXPECT_TRUE(*memo->find(fn("a")));
            EXPECT_FALSE(*memo->find(fn("b")));
        },
        kTyping);
}

TEST(NeverReturning, CalleesAndAnnotations) {
    struct Case {
        const char* source; // the call is the first Call node
        bool never;
    };
    // The annotation is recognised through a from-import, even renamed to N, but not when written
    // typing.NoReturn. The async def counts when its call is awaited, as a bare call just makes a
    // coroutine and returns. An undefined callee gives false.
    const Case cases[] = {
        {"import sys\nsys.exit(1)\n", true},
        {"import sys\nsys.exit()\n", true},
        {"import sys\nf = lambda: sys.exit()\n", false},
        {"from typing import NoReturn\ndef stop() -> NoReturn:\n    pass\nstop()\n", true},
        {"import typing\ndef stop() -> typing.NoReturn:\n    pass\nstop()\n", false},
        {"from typing import NoReturn as N\ndef stop() -> N:\n    pass\nstop()\n", true},
        {"def stop() -> None:\n    pass\nstop()\n", false},
        {"from typing import Never\nasync def stop() -> Never:\n    pass\n"
         "async def main():\n    await stop()\n",
         true},
        {"from typing import Never\nasync def stop() -> Never:\n    pass\n"
         "async def main():\n    stop()\n",
         false},
        {"undefined()\n", false},
        {"(lambda: 1)()\n", false},
    };
    for (const Case& c : cases)
        with_checker_module(
            c.source,
            [&](CheckerFixture& f) {
                EXPECT_EQ(is_never_returning_call(f.graph, f.cache, f.nth(NodeKind::Call)), c.never)
                    << c.source;
            },
            kTyping);
}

TEST(MemberLookup, ClassesModulesAndValues) {
    with_checker_module(
        "import other\nclass A:\n    x = 1\nclass B(A):\n    pass\n",
        [&](CheckerFixture& f) {
            SymId x = intern_name(f.graph, "x");
            Value b = Value::node_ref(f.nth(NodeKind::ClassDef, 1));
            // B has no x of its own, so the lookup must reach its base A and give the AssignName
            // there.
            auto found = lookup_value_member(f.graph, b, x);
            ASSERT_TRUE(found);
            ASSERT_EQ(found->size(), 1u);
            EXPECT_EQ(graph_node(f.graph, *found->front().as_node()).kind, NodeKind::AssignName);
            // A miss gives no result at all, not an empty list.
            EXPECT_FALSE(lookup_value_member(f.graph, b, intern_name(f.graph, "nope")));
            EXPECT_TRUE(lookup_value_member(f.graph, Value::instance(b.node(), 1), x));
        },
        {{"other", "y = 2\n"}});
}

} // namespace
} // namespace vexorin
