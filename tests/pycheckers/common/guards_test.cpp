/*
 * Checks the questions asked about the code around a node: whether two nodes sit in exclusive
 * branches, whether an enclosing try or suppress call deals with an exception, and whether a node
 * lies under an import guard, a type-checking test, an annotation or a parameter default. Each
 * case pairs a Python source with the expected answer, and the callback finds its nodes by
 * assigned name, read name, or kind and order. The questions that need inference share the
 * fixture's cache, and the suppress tests also check that repeated questions reuse it correctly.
 */
#include <gtest/gtest.h>

#include "pycheckers/checker_fixture.h"
#include "pycheckers/common/guards.h"

namespace vexorin {
namespace {

using testing::CheckerFixture;
using testing::with_checker_module;

struct PairCase {
    const char* source;
    // The expected answer. Later tests reuse this struct for other yes-or-no questions, where the
    // value has nothing to do with exclusive branches.
    bool exclusive;
};

// The AssignName a and the AssignName b of each source.
TEST(ExclusiveBranches, OnlyTheNearestCommonAncestorDecides) {
    // A try body and its else clause run one after the other, so they are not exclusive; a body
    // and a handler are, as are two handlers or a handler and the else clause. A finally clause
    // goes with all of them. With nested statements the branches of the shared ancestor count: in
    // "if t" holding "if u: a" followed by b, both nodes are in the body of the outer if, so the
    // answer is false. Loops, conditional expressions and match cases also give false.
    const PairCase cases[] = {
        {"if t:\n    a = 1\nelse:\n    b = 1\n", true},
        {"if t:\n    a = 1\n    b = 1\n", false},
        {"try:\n    a = 1\nexcept E:\n    pass\nelse:\n    b = 1\n", false},
        {"try:\n    a = 1\nexcept E:\n    b = 1\n", true},
        {"try:\n    pass\nexcept E:\n    a = 1\nexcept F:\n    b = 1\n", true},
        {"try:\n    pass\nexcept E:\n    a = 1\n    b = 1\n", false},
        {"try:\n    pass\nexcept E:\n    a = 1\nelse:\n    b = 1\n", true},
        {"try:\n    pass\nexcept E:\n    a = 1\nfinally:\n    b = 1\n", false},
        {"try:\n    pass\nexcept* E:\n    a = 1\nexcept* F:\n    b = 1\n", true},
        {"try:\n    pass\nexcept* E:\n    a = 1\nfinally:\n    b = 1\n", false},
        {"if t:\n    if u:\n        a = 1\n    b = 1\nelse:\n    pass\n", false},
        {"if t:\n    a = 1\nelse:\n    if u:\n        pass\n    else:\n        b = 1\n", true},
        {"while t:\n    a = 1\nelse:\n    b = 1\n", false},
        {"x = (a := 1) if t else (b := 2)\n", false},
        {"match t:\n    case 1:\n        a = 1\n    case 2:\n        b = 1\n", false},
    };
    for (const PairCase& c : cases)
        with_checker_module(c.source, [&](CheckerFixture& f) {
            GNode a = f.assigned("a"), b = f.assigned("b");
            EXPECT_EQ(are_exclusive_branches(f.graph, a, b), c.exclusive) << c.source;
            // The question is symmetric, so swapping the nodes must not change the answer.
            EXPECT_EQ(are_exclusive_branches(f.graph, b, a), c.exclusive) << c.source;
        });
    with_checker_module("if a:\n    b = 1\n", [&](CheckerFixture& f) {
        GNode test = f.named("a"), body = f.assigned("b");
        // The test expression belongs to neither branch. A node compared with itself, or with a
        // statement that contains it, is not exclusive either.
        EXPECT_FALSE(are_exclusive_branches(f.graph, test, body));
        EXPECT_FALSE(are_exclusive_branches(f.graph, body, body));
        EXPECT_FALSE(are_exclusive_branches(f.graph, f.nth(NodeKind::If), body));
    });
}

TEST(ExclusiveBranches, TryBodyAndHandlerCatchingANamedException) {
    // Between body and handler, the handler must name one of the given exceptions, alone or in a
    // tuple, or be a bare except. Two handlers of one try give true whatever they name, as the
    // ValueError and KeyError row shows. An except* handler and the branches of an if give false
    // here, although the previous test counts both kinds as exclusive.
    const PairCase cases[] = {
        {"try:\n    a = 1\nexcept ImportError:\n    b = 1\n", true},
        {"try:\n    a = 1\nexcept (ValueError, ImportError):\n    b = 1\n", true},
        {"try:\n    a = 1\nexcept ValueError:\n    b = 1\n", false},
        {"try:\n    a = 1\nexcept:\n    b = 1\n", true},
        {"try:\n    pass\nexcept ValueError:\n    a = 1\nexcept KeyError:\n    b = 1\n", true},
        {"try:\n    a = 1\nexcept* ImportError:\n    b = 1\n", false},
        {"if t:\n    a = 1\nelse:\n    b = 1\n", false},
    };
    for (const PairCase& c : cases)
        with_checker_module(c.source, [&](CheckerFixture& f) {
            GNode a = f.assigned("a"), b = f.assigned("b");
            EXPECT_EQ(in_try_body_and_handler(f.graph, a, b, {"ImportError"}), c.exclusive)
                << c.source;
            // Either node may be the one in the body, so the order of the arguments must not
            // matter.
            EXPECT_EQ(in_try_body_and_handler(f.graph, b, a, {"ImportError"}), c.exclusive)
                << c.source;
        });
}

TEST(Handlers, CatchesAnyAndCatchesName) {
    with_checker_module("try:\n    pass\nexcept:\n    pass\nexcept socket.error:\n    pass\n"
                        "except wrap(KeyError):\n    pass\n",
                        [&](CheckerFixture& f) {
                            GNode bare = f.nth(NodeKind::ExceptHandler);
                            GNode attr = f.nth(NodeKind::ExceptHandler, 1);
                            GNode call = f.nth(NodeKind::ExceptHandler, 2);
                            // A bare except catches any exception, but it names none, so the two
                            // questions part ways here.
                            EXPECT_TRUE(handler_catches_any(f.graph, bare, {"X"}));
                            EXPECT_FALSE(handler_catches_name(f.graph, bare, "X"));
                            // Matching goes by the plain names inside the type expression. In
                            // socket.error that is socket, not the attribute error, and in
                            // wrap(KeyError) the argument is found as well.
                            EXPECT_TRUE(handler_catches_name(f.graph, attr, "socket"));
                            EXPECT_FALSE(handler_catches_name(f.graph, attr, "error"));
                            EXPECT_TRUE(handler_catches_name(f.graph, call, "KeyError"));
                            // A node that is not a handler gives false rather than failing.
                            EXPECT_FALSE(handler_catches_any(f.graph, f.nth(NodeKind::Try), {"X"}));
                        });
}

// Module name and source pairs that are registered beside the main source, so that
// contextlib.suppress has a class to resolve to.
const std::vector<std::pair<std::string, std::string>> kContextlib = {
    {"contextlib", "class suppress:\n    def __init__(self, *exceptions):\n        pass\n"}};

TEST(Handlers, ExceptionHandledByTryOrSuppress) {
    struct Case {
        const char* source;
        const char* name;
        bool handled;
    };
    // A node in the finally clause still counts as handled by the try's handlers, but a node
    // inside a handler does not. A bare except gives false, since it does not name the exception.
    // For suppress, exceptions may be separate arguments or one tuple, and another item may come
    // first in the with statement. An async with gives false, and so does a suppress that was
    // never imported.
    const Case cases[] = {
        {"try:\n    pass\nexcept KeyError:\n    pass\nfinally:\n    a = 1\n", "KeyError", true},
        {"try:\n    a = 1\nexcept (KeyError, OSError):\n    pass\n", "OSError", true},
        {"try:\n    a = 1\nexcept:\n    pass\n", "KeyError", false},
        {"try:\n    pass\nexcept KeyError:\n    a = 1\n", "KeyError", false},
        {"import contextlib\nwith contextlib.suppress(KeyError, ValueError):\n    a = 1\n",
         "ValueError", true},
        {"import contextlib\nwith contextlib.suppress(KeyError, ValueError):\n    a = 1\n",
         "TypeError", false},
        {"import contextlib\nwith contextlib.suppress((KeyError, ValueError)):\n    a = 1\n",
         "KeyError", true},
        {"import contextlib\nwith open(f), contextlib.suppress(KeyError):\n    a = 1\n", "KeyError",
         true},
        {"import contextlib\nasync def f():\n    async with contextlib.suppress(KeyError):\n"
         "        a = 1\n",
         "KeyError", false},
        {"with suppress(KeyError):\n    a = 1\n", "KeyError", false},
    };
    for (const Case& c : cases)
        with_checker_module(
            c.source,
            [&](CheckerFixture& f) {
                EXPECT_EQ(is_exception_handled(f.graph, f.cache, f.assigned("a"), c.name),
                          c.handled)
                    << c.source << c.name;
            },
            kContextlib);
}

// Questions about one with statement share what earlier questions read of its items:
// each later question must still find a suppress call that an earlier one stopped short
// of, and must not lose one that it read.
TEST(Handlers, SuppressQuestionsInOneWithStatement) {
    struct Ask {
        const char* name;
        bool handled;
    };
    struct Case {
        const char* source;
        std::vector<Ask> asks;
    };
    // In the first case, KeyError is answered by the first item, so ValueError must carry on past
    // open(f) to the third. TypeError then goes through all items without a match, and the
    // repeated questions must still find both calls. The second case starts with the miss instead.
    // The third spreads the calls over two nested statements, so a question the inner one cannot
    // answer has to move outwards. The last has no suppress call to find.
    const Case cases[] = {
        {"import contextlib\n"
         "with contextlib.suppress(KeyError), open(f), contextlib.suppress(ValueError):\n"
         "    a = 1\n",
         {{"KeyError", true},
          {"ValueError", true},
          {"TypeError", false},
          {"KeyError", true},
          {"ValueError", true}}},
        {"import contextlib\n"
         "with contextlib.suppress(KeyError), open(f), contextlib.suppress(ValueError):\n"
         "    a = 1\n",
         {{"TypeError", false}, {"ValueError", true}, {"KeyError", true}}},
        {"import contextlib\nwith contextlib.suppress(KeyError):\n"
         "    with open(f), contextlib.suppress(ValueError):\n        a = 1\n",
         {{"ValueError", true}, {"KeyError", true}, {"NameError", false}, {"KeyError", true}}},
        {"import contextlib\nwith c0(), c1(), c2():\n    a = 1\n",
         {{"NameError", false}, {"NameError", false}}},
    };
    for (const Case& c : cases)
        with_checker_module(
            c.source,
            [&](CheckerFixture& f) {
                // The questions run in order on one fixture and therefore one cache. A fresh
                // fixture per question would hide any mistake in what they share.
                for (const Ask& ask : c.asks)
                    EXPECT_EQ(is_exception_handled(f.graph, f.cache, f.assigned("a"), ask.name),
                              ask.handled)
                        << c.source << ask.name;
            },
            kContextlib);
}

// A with statement's item callees are inferred once, however many names are asked in
// it, and an item past the first suppress call that answers is left unread until a
// question reaches it.
TEST(Handlers, SuppressScanReadsEachItemOnce) {
    with_checker_module("with c0(), c1(), c2():\n    a = 1\n", [&](CheckerFixture& f) {
        EXPECT_FALSE(is_exception_handled(f.graph, f.cache, f.assigned("a"), "NameError"));
        // The clock of the inference cache serves as the measure: if it does not move during the
        // second question, no item callee was inferred anew. The second question asks for a
        // different name, so the reuse cannot depend on an identical question.
        const std::uint64_t after_first = f.cache.single_value.read()->clock();
        EXPECT_FALSE(is_exception_handled(f.graph, f.cache, f.assigned("a"), "KeyError"));
        EXPECT_EQ(f.cache.single_value.read()->clock(), after_first);
    });
    with_checker_module(
        "import contextlib\nwith contextlib.suppress(KeyError), c1():\n    a = 1\n",
        [&](CheckerFixture& f) {
            // The suppress call answers KeyError, so c1 must not be in the cache yet. OSError
            // finds no match there and has to read on, after which c1 is present.
            const GNode later_callee = f.named("c1");
            EXPECT_TRUE(is_exception_handled(f.graph, f.cache, f.assigned("a"), "KeyError"));
            EXPECT_FALSE(f.cache.single_value.read()->contains(later_callee));
            EXPECT_FALSE(is_exception_handled(f.graph, f.cache, f.assigned("a"), "OSError"));
            EXPECT_TRUE(f.cache.single_value.read()->contains(later_callee));
        },
        kContextlib);
}

TEST(Guards, ImportFallbacks) {
    // A handler for ImportError or ModuleNotFoundError is enough even if it does nothing. Under
    // except Exception the other side must hold an import too, and this works in both directions:
    // the guarded import may be in the body or in the handler. A bare except with just pass is no
    // guard.
    const PairCase cases[] = {
        {"try:\n    import a\nexcept Exception:\n    pass\n", false},
        {"try:\n    import a\nexcept Exception:\n    import b\n", true},
        {"try:\n    import a\nexcept ImportError:\n    pass\n", true},
        {"try:\n    import a\nexcept ModuleNotFoundError:\n    pass\n", true},
        {"try:\n    import a\nexcept:\n    pass\n", false},
        {"try:\n    pass\nexcept Exception:\n    import a\n", false},
        {"try:\n    import b\nexcept Exception:\n    import a\n", true},
        {"import a\n", false},
    };
    // The import of a is the second Import node only when "import b" comes first in the text.
    // Without an "import b", find returns npos, the largest value, so the comparison is false and
    // the first Import is taken.
    for (const PairCase& c : cases)
        with_checker_module(c.source, [&](CheckerFixture& f) {
            // The import of the name a.
            GNode import = f.nth(NodeKind::Import, std::string(c.source).find("import b") <
                                                           std::string(c.source).find("import a")
                                                       ? 1
                                                       : 0);
            EXPECT_EQ(is_import_error_guarded(f.graph, import), c.exclusive) << c.source;
        });
}

TEST(Guards, TypeCheckingTests) {
    // The else branch counts as under the test, but a name bound inside the test expression does
    // not, and a while loop never qualifies. A module-level TYPE_CHECKING = False is accepted,
    // whereas 0 is not. In nested ifs an unrelated inner test such as x lets the outer one decide,
    // but an inner TYPE_CHECKING that is bound nowhere gives false.
    const PairCase cases[] = {
        {"from typing import TYPE_CHECKING\nif TYPE_CHECKING:\n    pass\nelse:\n    a = 1\n", true},
        {"import typing\nif typing.TYPE_CHECKING:\n    a = 1\n", true},
        {"import typing as t\nif t.TYPE_CHECKING:\n    a = 1\n", true},
        {"import other\nif other.TYPE_CHECKING:\n    a = 1\n", false},
        {"TYPE_CHECKING = False\nif TYPE_CHECKING:\n    a = 1\n", true},
        {"TYPE_CHECKING = 0\nif TYPE_CHECKING:\n    a = 1\n", false},
        {"import typing\nif typing.TYPE_CHECKING:\n    if TYPE_CHECKING:\n        a = 1\n", false},
        {"import typing\nif typing.TYPE_CHECKING:\n    if x:\n        a = 1\n", true},
        {"from typing import TYPE_CHECKING\nwhile TYPE_CHECKING:\n    a = 1\n", false},
        {"from typing import TYPE_CHECKING\nif (a := TYPE_CHECKING):\n    pass\n", false},
        {"from typing import TYPE_CHECKING\nif TYPE_CHECKING or (a := 1):\n    pass\n", false},
    };
    // The modules typing and other get identical contents, so their differing answers can come
    // only from the module's identity and not from the value False.
    for (const PairCase& c : cases)
        with_checker_module(
            c.source,
            [&](CheckerFixture& f) {
                EXPECT_EQ(under_type_checking_test(f.graph, f.cache, f.assigned("a")), c.exclusive)
                    << c.source;
            },
            {{"typing", "TYPE_CHECKING = False\n"}, {"other", "TYPE_CHECKING = False\n"}});
}

TEST(Guards, VersionChecks) {
    // The check goes by the form of the test. sys.version_info has to be the left side of a
    // comparison, directly or through an index, so the swapped comparison, the bare imported name
    // and the plain truth test all give false. six.PY2 and six.PY3 suffice on their own, even
    // though these sources never import six.
    const PairCase cases[] = {
        {"import sys\nif sys.version_info[0] >= 3:\n    pass\n", true},
        {"import sys\nif sys.version_info >= (3, 8):\n    pass\n", true},
        {"if (3, 8) <= sys.version_info:\n    pass\n", false},
        {"if six.PY3:\n    pass\n", true},
        {"if six.PY2:\n    pass\n", true},
        {"from sys import version_info\nif version_info >= (3,):\n    pass\n", false},
        {"if sys.version_info:\n    pass\n", false},
    };
    for (const PairCase& c : cases)
        with_checker_module(c.source, [&](CheckerFixture& f) {
            EXPECT_EQ(is_python_version_check(f.graph, f.nth(NodeKind::If)), c.exclusive)
                << c.source;
        });
    with_checker_module("while six.PY3:\n    pass\n", [&](CheckerFixture& f) {
        // The same test in a while statement does not count, since the question concerns if
        // statements.
        EXPECT_FALSE(is_python_version_check(f.graph, f.nth(NodeKind::While)));
    });
}

TEST(Guards, TypeParamsAnnotationsAndDefaults) {
    with_checker_module(
        "def f[T: bound](a: list[inner], *args: star, b=dflt, c=y.z, **kw: kwa) -> ret:\n"
        "    local: ann = body\n"
        "type Alias = aliased\n"
        "plain\n",
        [&](CheckerFixture& f) {
            // The bound of a type parameter and the value of a type alias both count, while an
            // ordinary annotation such as list[inner] does not.
            EXPECT_TRUE(inside_type_params(f.graph, f.named("bound")));
            EXPECT_TRUE(inside_type_params(f.graph, f.named("aliased")));
            EXPECT_FALSE(inside_type_params(f.graph, f.named("inner")));
            // Covers a name nested in a subscript, both starred parameters, the return type and a
            // local variable's annotation. In "local: ann = body" the assigned value is not part
            // of the annotation.
            for (const char* name : {"inner", "star", "kwa", "ret", "ann"})
                EXPECT_TRUE(is_annotation_node(f.graph, f.named(name))) << name;
            EXPECT_TRUE(is_annotation_node(f.graph, f.nth(NodeKind::Subscript)));
            for (const char* name : {"dflt", "body", "plain", "y"})
                EXPECT_FALSE(is_annotation_node(f.graph, f.named(name))) << name;
            GNode def = f.nth(NodeKind::FunctionDef);
            EXPECT_TRUE(in_parameter_defaults(f.graph, f.named("dflt"), def));
            EXPECT_TRUE(in_parameter_defaults(f.graph, f.named("y"), def));
            // The name y inside the default y.z counts, but the Attribute node that forms the
            // whole default does not, unlike the plain name dflt above.
            EXPECT_FALSE(in_parameter_defaults(f.graph, f.nth(NodeKind::Attribute), def));
            EXPECT_FALSE(in_parameter_defaults(f.graph, f.named("inner"), def));
            // A default's own scope is its function.
            EXPECT_TRUE(in_parameter_defaults(f.graph, f.named("dflt")));
            EXPECT_FALSE(in_parameter_defaults(f.graph, f.named("body")));
            EXPECT_FALSE(in_parameter_defaults(f.graph, f.named("plain")));
        });
    // Lambda parameters have defaults too, so the same question must work with a Lambda as the
    // owner.
    with_checker_module("g = lambda a=dflt: a\n", [&](CheckerFixture& f) {
        EXPECT_TRUE(in_parameter_defaults(f.graph, f.named("dflt"), f.nth(NodeKind::Lambda)));
    });
}

} // namespace
} // namespace vexorin
