// The builder's rules that CPython's ast cannot show: scope locals and their order, the
// assignment-expression rule, the build-time passes, type comments, deep trees.
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <sstream>

#include "pyast/build.h"
#include "pyast/parse.h"
#include "pyast/treedump.h"
#include "support/python.h"

namespace vexorin {
namespace {

// Goes through the combined parse_and_build path as a plain module named mod. A failed build is
// recorded with EXPECT, since ASSERT cannot be used in a function that returns a value, and the
// caller then goes on with an empty tree.
Tree build(const std::string& src) {
    BuildOutcome out = parse_and_build(src, {"mod", "m.py", false});
    EXPECT_TRUE(out.tree) << src << ": " << out.error_message;
    return out.tree ? std::move(*out.tree) : Tree{};
}

// Only functions and classes get a name, so a module, lambda or comprehension prints its kind
// alone, as in "ListComp:".
std::string scope_label(const Tree& t, NodeId id) {
    const Node& n = t.nodes[id];
    std::string label(node_kind_name(n.kind));
    // Both function kinds keep their data in nodes::FunctionDef, so one cast serves the async form
    // too.
    if (n.kind == NodeKind::FunctionDef || n.kind == NodeKind::AsyncFunctionDef)
        label += " " + atom_text(t, n.as<nodes::FunctionDef>().name);
    if (n.kind == NodeKind::ClassDef)
        label += " " + atom_text(t, n.as<nodes::ClassDef>().name);
    return label;
}

// Every scope in id order: "Kind [name]: a=AssignName b=Import+ImportFrom c=" (an empty
// binding list prints nothing after '=').
std::string scopes(const Tree& t) {
    std::string out;
    // Walking the ids gives id order whatever order scope_locals keeps its entries in, and the
    // expected strings rely on that.
    for (NodeId id = 0; id < t.nodes.size(); ++id) {
        auto it = t.scope_locals.find(id);
        // Nodes that open no scope have no entry and are skipped, while a scope that binds nothing
        // still has one and prints as "FunctionDef f:".
        if (!it)
            continue;
        out += scope_label(t, id) + ":";
        // Names print in the order the scope stores them, so a case fails on a wrong order as well
        // as on a missing name.
        for (const auto& [atom, defs] : *it) {
            out += " " + atom_text(t, atom) + "=";
            // A definition shows as the kind of its node, so two assignments to x give
            // "x=AssignName+AssignName".
            for (std::size_t i = 0; i < defs.size(); ++i)
                out += (i ? "+" : "") + std::string(node_kind_name(t.nodes[defs[i]].kind));
        }
        out += "\n";
    }
    return out;
}

// One source and the complete scopes() text expected for it. As the text covers every scope, a
// name that lands in the wrong one shows up twice, missing from one line and extra in another.
struct ScopeCase {
    const char* source;
    const char* expected;
};

void expect_scopes(const ScopeCase& c) {
    Tree t = build(c.source);
    EXPECT_EQ(scopes(t), c.expected) << "source:\n" << c.source;
}

// Names from "from" imports come after the scope's other names, and after other definitions of the
// same name: "from m import x" before "x = 1" still gives x=AssignName+ImportFrom. A plain import
// binds the first part of a dotted path, so os.path binds os, unless "as" gives another name.
// Ordinary parameters come first and keyword-only ones next; positional-only or star names follow
// those, and star names point at the Arguments node.
TEST(BuildLocals, OrderAndPlaceOfBindings) {
    // The global cases show how far that statement reaches. An assignment in the same function, in
    // a comprehension or in a class body inside it binds in the module. A nested function still
    // makes its own local, a def of that name stays in the function, and a global at class level
    // leaves the name in the class. A module name assigned from inside f is listed before f
    // itself.
    const ScopeCase cases[] = {
        {"def f(a, b=1, *c, d, e=2, **f): pass\n",
         "Module: f=FunctionDef\n"
         "FunctionDef f: a=AssignName b=AssignName d=AssignName e=AssignName c=Arguments "
         "f=Arguments\n"},
        {"def f(p, /, a, *, k): pass\n",
         "Module: f=FunctionDef\nFunctionDef f: a=AssignName k=AssignName p=AssignName\n"},
        {"def f():\n  x = 1\n  x = 2\n",
         "Module: f=FunctionDef\nFunctionDef f: x=AssignName+AssignName\n"},
        {"def f():\n  global x\n  x = 1\n", "Module: x=AssignName f=FunctionDef\nFunctionDef f:\n"},
        {"def f():\n  global x\n  def x(): pass\n",
         "Module: f=FunctionDef\nFunctionDef f: x=FunctionDef\nFunctionDef x:\n"},
        {"def f():\n  global x\n  def g():\n    x = 1\n",
         "Module: f=FunctionDef\nFunctionDef f: g=FunctionDef\nFunctionDef g: x=AssignName\n"},
        {"def f():\n  global x\n  [x for x in y]\n",
         "Module: x=AssignName f=FunctionDef\nFunctionDef f:\nListComp:\n"},
        {"class C:\n  global x\n  x = 1\n",
         "Module: C=ClassDef\nClassDef C: __module__= __qualname__= __annotations__= "
         "x=AssignName\n"},
        {"def f():\n  global x\n  class C:\n    x = 1\n",
         "Module: x=AssignName f=FunctionDef\nFunctionDef f: C=ClassDef\n"
         "ClassDef C: __module__= __qualname__= __annotations__=\n"},
        {"from m import x\nx = 1\nimport os.path\nimport a.b as c\n",
         "Module: x=AssignName+ImportFrom os=Import c=Import\n"},
        {"from __future__ import annotations as a\nb = 1\n", "Module: b=AssignName a=ImportFrom\n"},
        {"def f():\n  global x\n  from m import x\n",
         "Module: f=FunctionDef x=ImportFrom\nFunctionDef f:\n"},
        {"class C:\n  from m import a\n  b = 1\n",
         "Module: C=ClassDef\nClassDef C: __module__= __qualname__= __annotations__= "
         "b=AssignName a=ImportFrom\n"},
        {"from m import a, a\n", "Module: a=ImportFrom+ImportFrom\n"},
        {"from .os import *\nfrom mymod import *\n", "Module:\n"},
        {"try:\n  pass\nexcept E as e:\n  del e\n", "Module: e=AssignName+DelName\n"},
        {"match p:\n  case [a, *rest]: pass\n  case {'k': v, **others}: pass\n  case _: pass\n",
         "Module: a=AssignName rest=AssignName v=AssignName others=AssignName\n"},
        {"def f[T: int, *Ts, **P](x): pass\ntype Alias[U] = list[U]\n",
         "Module: f=FunctionDef Alias=AssignName U=AssignName\n"
         "FunctionDef f: x=AssignName T=AssignName Ts=AssignName P=AssignName\n"},
        {"lambda x, *a: x\n", "Module:\nLambda: x=AssignName a=Arguments\n"},
        {"with a as (b, c): pass\nfor i, j in k: pass\n",
         "Module: b=AssignName c=AssignName i=AssignName j=AssignName\n"},
    };
    for (const auto& c : cases)
        expect_scopes(c);
}

// The target skips the comprehension and binds in the scope around it. A default value is
// evaluated outside the function, so in "def f(a=(b := 1))" b goes to the scope that holds f and
// stands before it; yet once a comprehension in the default wraps the expression, b lands in f. A
// global statement sends the target to the module.
TEST(BuildLocals, AssignmentExpressionRule) {
    // The class case is text that only parses: CPython's compiler rejects an assignment expression
    // in a class-level comprehension, but its parser accepts it, so the builder still needs a rule
    // and binds z in the class.
    const ScopeCase cases[] = {
        {"[y := f(x) for x in data]\n", "Module: y=AssignName\nListComp: x=AssignName\n"},
        {"def g():\n  [y := f(x) for x in data]\n",
         "Module: g=FunctionDef\nFunctionDef g: y=AssignName\nListComp: x=AssignName\n"},
        {"def f(a=(b := 1)): pass\n",
         "Module: b=AssignName f=FunctionDef\nFunctionDef f: a=AssignName\n"},
        {"def g():\n  def f(a=(b := 1)): pass\n",
         "Module: g=FunctionDef\nFunctionDef g: b=AssignName f=FunctionDef\n"
         "FunctionDef f: a=AssignName\n"},
        {"def f(a=[(b := 1) for c in d]): pass\n",
         "Module: f=FunctionDef\nFunctionDef f: b=AssignName a=AssignName\nListComp: "
         "c=AssignName\n"},
        {"def g():\n  global y\n  (y := 2)\n",
         "Module: y=AssignName g=FunctionDef\nFunctionDef g:\n"},
        {"class C:\n  [z := 1 for q in r]\n",
         "Module: C=ClassDef\nClassDef C: __module__= __qualname__= __annotations__= "
         "z=AssignName\nListComp: q=AssignName\n"},
    };
    for (const auto& c : cases)
        expect_scopes(c);
}

TEST(BuildPasses, MembersAddedAtBuildTime) {
    // Names with an empty list are added without a defining node. A plain dataclass gets __init__,
    // but not with init=False or with an assignment expression in a field default. An enum that
    // defines name itself keeps that one and gets no second. Box gets __class_getitem__ because
    // IntBox subscripts it in its bases, while Other, which nothing subscripts, does not.
    const ScopeCase cases[] = {
        {"class C:\n  @classmethod\n  def m(cls): cls.x = 1\n  def n(self): self.y = 1\n",
         "Module: C=ClassDef\nClassDef C: __module__= __qualname__= __annotations__= m=FunctionDef "
         "n=FunctionDef x=AssignAttr\nFunctionDef m: cls=AssignName\nFunctionDef n: "
         "self=AssignName\n"},
        {"class M(type):\n  def m(self): self.x = 1\n",
         "Module: M=ClassDef\nClassDef M: __module__= __qualname__= __annotations__= m=FunctionDef "
         "x=AssignAttr\nFunctionDef m: self=AssignName\n"},
        {"class C: pass\nC.x = 1\nC.x = 2\n",
         "Module: C=ClassDef\nClassDef C: __module__= __qualname__= __annotations__= "
         "x=AssignAttr+AssignAttr\n"},
        {"class C:\n  def m(cls): cls.y = 1\n  m = classmethod(m)\n",
         "Module: C=ClassDef\nClassDef C: __module__= __qualname__= __annotations__= "
         "m=FunctionDef+AssignName y=AssignAttr\nFunctionDef m: cls=AssignName\n"},
        {"class C:\n  def __init_subclass__(cls): cls.registry = []\n",
         "Module: C=ClassDef\nClassDef C: __module__= __qualname__= __annotations__= "
         "__init_subclass__=FunctionDef registry=AssignAttr\nFunctionDef __init_subclass__: "
         "cls=AssignName\n"},
        {"class Engine: pass\nclass C:\n  def a(self): self.engine = Engine\n"
         "  def b(self): self.engine.count = 0\n",
         "Module: Engine=ClassDef C=ClassDef\nClassDef Engine: __module__= __qualname__= "
         "__annotations__= count=AssignAttr\nClassDef C: __module__= __qualname__= "
         "__annotations__= a=FunctionDef b=FunctionDef\nFunctionDef a: self=AssignName\n"
         "FunctionDef b: self=AssignName\n"},
        {"from dataclasses import dataclass\n@dataclass\nclass P:\n  x: int = 0\n",
         "Module: P=ClassDef dataclass=ImportFrom _HAS_DEFAULT_FACTORY=\nClassDef P: "
         "__module__= __qualname__= __annotations__= x=AssignName __init__=\n"},
        {"@dataclass(init=False)\nclass P:\n  x: int = 0\n",
         "Module: P=ClassDef\nClassDef P: __module__= __qualname__= __annotations__= "
         "x=AssignName\n"},
        {"@dataclass\nclass Q:\n  y: int = (z := 3)\n",
         "Module: Q=ClassDef\nClassDef Q: __module__= __qualname__= __annotations__= "
         "y=AssignName z=AssignName\n"},
        {"import enum\nclass Color(enum.Enum):\n  RED = 1\n",
         "Module: enum=Import Color=ClassDef\nClassDef Color: __module__= __qualname__= "
         "__annotations__= RED=AssignName _value2member_map_= __members__= name=\n"},
        {"from enum import IntFlag as F\nclass Bits(F):\n  name = 2\n",
         "Module: Bits=ClassDef F=ImportFrom\nClassDef Bits: __module__= __qualname__= "
         "__annotations__= name=AssignName _value2member_map_= __members__=\n"},
        {"class Box[T]: pass\nclass IntBox(Box[int]): pass\nclass Other[U]: pass\n",
         "Module: Box=ClassDef IntBox=ClassDef Other=ClassDef\nClassDef Box: __module__= "
         "__qualname__= __annotations__= T=AssignName __class_getitem__=\nClassDef IntBox: "
         "__module__= __qualname__= __annotations__=\nClassDef Other: __module__= __qualname__= "
         "__annotations__= U=AssignName\n"},
        {"@attr.s\nclass A: pass\nclass TextIOWrapper: pass\n",
         "Module: A=ClassDef TextIOWrapper=ClassDef\nClassDef A: __module__= __qualname__= "
         "__annotations__= __attrs_attrs__=\nClassDef TextIOWrapper: __module__= __qualname__= "
         "__annotations__= buffer=\n"},
    };
    for (const auto& c : cases)
        expect_scopes(c);
}

// A star import of a known module expands to one ImportFrom binding per name, and each name obeys
// global on its own: kwlist goes to the module while its siblings stay in f. A relative .json is
// not taken for the library's json.
TEST(BuildLocals, StarImportsOfLibraryModules) {
    const ScopeCase cases[] = {
        {"from json import *\nx = 1\n",
         "Module: x=AssignName codecs=ImportFrom dump=ImportFrom dumps=ImportFrom "
         "detect_encoding=ImportFrom load=ImportFrom loads=ImportFrom JSONDecoder=ImportFrom "
         "JSONDecodeError=ImportFrom JSONEncoder=ImportFrom\n"},
        {"def f():\n  global kwlist\n  from keyword import *\n",
         "Module: f=FunctionDef kwlist=ImportFrom\nFunctionDef f: softkwlist=ImportFrom "
         "iskeyword=ImportFrom issoftkeyword=ImportFrom\n"},
        {"from .json import *\nfrom concurrent import *\nfrom nosuchmodule import *\n",
         "Module:\n"},
    };
    for (const auto& c : cases)
        expect_scopes(c);
    // Null means an unknown module and an empty list a known one that adds no names, so the two
    // must stay apart. The ASSERT lines guard the dereference that follows them, and the last
    // check shows that lookup minds upper and lower case.
    ASSERT_NE(star_import_names("copy"), nullptr);
    EXPECT_EQ(star_import_names("copy")->size(), 9u);
    ASSERT_NE(star_import_names("xmlrpc"), nullptr);
    EXPECT_TRUE(star_import_names("xmlrpc")->empty());
    EXPECT_EQ(star_import_names("Copy"), nullptr);
}

// The table's generator resolves relative star sources as CPython's import system does.
TEST(BuildLocals, RelativeStarSourcesResolveLikeCPython) {
    VEXORIN_REQUIRE_PYTHON();
    // level is the number of leading dots and modname the part after them, empty for "from .
    // import *".
    struct Case {
        const char* module;
        bool is_package;
        std::uint32_t level;
        const char* modname;
    } cases[] = {
        {"asyncio", true, 1, "base_events"},
        {"asyncio.tasks", false, 1, "events"},
        {"a.b.c", false, 1, ""},
        {"a.b.c", false, 2, ""},
        {"a.b", true, 2, "x.y"},
        {"a.b", true, 3, "x"},
        {"mod", false, 1, "x"},
        {"pkg", true, 1, ""},
        {"pkg", true, 2, ""},
    };
    // Holds three strings per case, in the order in which the script slices them apart with a step
    // of three, so a new field means a change on both sides.
    std::vector<std::string> args;
    for (const auto& c : cases) {
        args.push_back(c.module);
        args.push_back(c.is_package ? "1" : "0");
        // Dots and name are joined into Python's spelling: level 2 with x.y becomes "..x.y".
        args.push_back(std::string(c.level, '.') + c.modname);
    }
    // A package resolves against its own name and a plain module against its parent. So level 2 in
    // module a.b.c starts from a.b and gives a, while level 3 in package a.b climbs past the top,
    // raises and prints a dash.
    auto r = testing::run_python("import sys, importlib.util\n"
                                 "a = sys.argv[1:]\n"
                                 "for name, pkg, rel in zip(a[::3], a[1::3], a[2::3]):\n"
                                 "    package = name if pkg == '1' else name.rpartition('.')[0]\n"
                                 "    try:\n"
                                 "        print(importlib.util.resolve_name(rel, package))\n"
                                 "    except (ImportError, ValueError):\n"
                                 "        print('-')\n",
                                 args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::istringstream expected(r.out);
    for (const auto& c : cases) {
        std::string want;
        std::getline(expected, want);
        auto got = relative_star_source({c.module, "m.py", c.is_package}, c.level, c.modname);
        // The dash stands for no result on both sides, so a case that must not resolve is compared
        // like the others.
        EXPECT_EQ(got.value_or("-"), want) << c.module << " level " << c.level << " " << c.modname;
    }
}

TEST(BuildLocals, GeneratorTableExpandsRelativeStarImportsOnlyWhenAsked) {
    // pkg.sub is a plain module, so ".a" means pkg.a and "." means pkg, both in the table, while
    // ".." climbs above pkg and adds nothing in either run.
    const StarImportTable table = {{"pkg", {"p"}}, {"pkg.a", {"x", "y"}}, {"json", {"j"}}};
    const char* source = "from .a import *\nfrom . import *\nfrom json import *\n"
                         "from .. import *\nz = 1\n";
    // The absolute json import expands in both runs; x, y and p may appear only when relative
    // expansion is on.
    for (bool relative : {false, true}) {
        ModuleFacts facts{"pkg.sub", "sub.py", false};
        // The facts hold only a pointer, so the table must live until the build is done.
        facts.star_imports = &table;
        facts.star_imports_relative = relative;
        BuildOutcome out = parse_and_build(source, facts);
        ASSERT_TRUE(out.tree);
        EXPECT_EQ(scopes(*out.tree), relative ? "Module: z=AssignName x=ImportFrom y=ImportFrom "
                                                "p=ImportFrom j=ImportFrom\n"
                                              : "Module: z=AssignName j=ImportFrom\n");
    }
}

// Hypothesis passes draw itself, so callers of the decorated function do not give it. The builder
// drops it for a plain decorator, bare or written as an attribute, and leaves the signature whole
// for a called decorator or an async function. So "s(draw, x)" ends with one argument and
// "s(draw)" with none.
TEST(BuildPasses, HypothesisCompositeDropsTheDrawParameter) {
    struct Case {
        const char* source;
        std::size_t args;
    } cases[] = {
        {"@st.composite\ndef s(draw, x): pass\n", 1},
        {"@composite\nasync def s(draw): pass\n", 1},
        {"@st.composite()\ndef s(draw): pass\n", 1},
        {"@composite\ndef s(draw): pass\n", 0},
    };
    for (const auto& c : cases) {
        Tree t = build(c.source);
        // Node 0 is the module, and its first statement is the function whose args id leads to the
        // Arguments node.
        const auto& f = t.nodes[t.nodes[0].as<nodes::Module>().body[0]].as<nodes::FunctionDef>();
        EXPECT_EQ(t.nodes[f.args].as<nodes::Arguments>().args.size(), c.args) << c.source;
    }
}

TEST(BuildPasses, DefinitionPositionsAndBlockEnds) {
    Tree t = build("@a\n@b\n\ndef f(): ...\n");
    NodeId f = t.nodes[0].as<nodes::Module>().body[0];
    EXPECT_EQ(t.position(f).lineno, 3u);
    EXPECT_EQ(t.position_overrides().at(f), std::make_pair(4u, 0u));
    const NodePosition args = t.position(t.nodes[f].as<nodes::FunctionDef>().args);
    EXPECT_EQ(args.lineno, 3u);
    EXPECT_EQ(args.block_end_line, 3u);

    Tree doc = build("'''a\nb\nc'''\n");
    EXPECT_EQ(doc.position(0).block_end_line, 3u);
    Tree empty = build("");
    EXPECT_EQ(empty.position(0).block_end_line, 0u);
    // Only a lower-case u on the first part counts, so U'b' and 'c' u'd' do not, which leaves one
    // of the three.
    Tree u = build("x = u'a'\ny = U'b'\nz = 'c' u'd'\n");
    EXPECT_EQ(u.u_prefixed_consts().size(), 1u);
    // The doubled backslashes reach Python as escapes. A lone surrogate has no valid UTF-8 form,
    // so that constant is kept as code points; the accented letter and the raw string, which is
    // plain ASCII, stay ordinary text.
    Tree s = build("x = '\\ud800'\ny = '\\u00e9'\nz = r'\\ud800'\n");
    std::vector<ConstTag> tags;
    for (const auto& n : s.nodes)
        if (n.kind == NodeKind::Const)
            tags.push_back(n.as<nodes::Const>().value.tag());
    EXPECT_EQ(tags, (std::vector<ConstTag>{ConstTag::StrCodePoints, ConstTag::Str, ConstTag::Str}));
    // The tree keeps the parser's code points: a pair over two parts stays two, a
    // named character beside a surrogate is one.
    Tree cps = build("x = '\\ud83d' '\\ude00'\ny = '\\N{BULLET}\\ud800' r'\\x'\n");
    // Only constants held as code points are collected, so one stored as ordinary text would be
    // missing here and fail the comparison.
    std::vector<std::vector<std::uint32_t>> points;
    for (const auto& n : cps.nodes)
        if (n.kind == NodeKind::Const)
            if (const auto* c =
                    std::get_if<ConstValue::StrCodePoints>(&n.as<nodes::Const>().value.data))
                points.push_back(c->code_points);
    // The raw part of the second value is not an escape, so it adds a backslash and an x as two
    // separate points.
    EXPECT_EQ(points, (std::vector<std::vector<std::uint32_t>>{{0xD83D, 0xDE00},
                                                               {0x2022, 0xD800, '\\', 'x'}}));
}

// The word ignore disqualifies a comment when it stands alone or a bracket follows. A letter or
// digit after it makes a longer type name, so ignored and ignore2 come back as text. Blank text
// after the colon is a type comment with empty text, not an absent one.
TEST(BuildTypeComments, ParseTypeComment) {
    struct Case {
        const char* text;
        const char* expected; // nullptr: not a type comment
    } cases[] = {
        {"# type: int", "int"},
        {"#type:int", "int"},
        {"#type:   ", ""},
        {"# typo: x", nullptr},
        {"# type: ignore", nullptr},
        {"# type: ignore[misc]", nullptr},
        {"# type: ignored", "ignored"},
        {"# type: ignore2", "ignore2"},
        {"type: int", nullptr},
    };
    for (const auto& c : cases) {
        auto r = parse_type_comment(c.text);
        // A null expected value has to be tested first, because it cannot be compared as a string.
        if (!c.expected)
            EXPECT_FALSE(r) << c.text;
        else
            EXPECT_EQ(r.value_or("<none>"), c.expected) << c.text;
    }
}

// Which nodes the "# type:" comments belong to, against CPython's own type_comments mode.
TEST(BuildTypeComments, AttachedAsCPythonAttachesThem) {
    VEXORIN_REQUIRE_PYTHON();
    // The sources cover what decides the owner of a comment: a statement over two lines, two
    // statements on one line, loop and with headers, a signature comment on the header or in the
    // body, and comments on single parameters.
    const std::vector<std::string> sources = {
        "a = 1  # type: int\n",
        "a = 1  # type: ignore\n",
        "a = []  # type:ignore[misc]\n",
        "a = (1,\n     2)  # type: T\n",
        "a = 1; b = 2  # type: int\n",
        "x = 1  # type: ignored\n",
        "for x in y:  # type: int\n  pass\n",
        "async def g():\n  async for x in y:  # type: int\n    pass\n"
        "  async with a as b:  # type: B\n    pass\n",
        "with open(f) as g, h:  # type: IO\n  pass\n",
        "def f(a,  # type: int\n      b):\n    # type: (...) -> None\n    pass\n",
        "def f(a, b):  # type: (int, str) -> None\n  pass\n",
        "def f(a,  # type: int\n      *,\n      b,  # type: str\n      ):\n  pass\n",
        "class C:\n  x = None  # type: int\n  def m(self):\n    y = []  # type: list\n",
    };
    // Writes each comment as node kind, comment kind and text. CPython hangs a parameter's comment
    // on ast.arg and the tree hangs it on the Arguments node, so the script renames it; 1 marks a
    // function signature and 0 the rest. A source without comments still prints an empty line,
    // which keeps lines and sources in step.
    std::string code = "import ast, sys\n"
                       "for src in sys.argv[1:]:\n"
                       "    out = []\n"
                       "    for n in ast.walk(ast.parse(src, type_comments=True)):\n"
                       "        t = getattr(n, 'type_comment', None)\n"
                       "        if t is None:\n"
                       "            continue\n"
                       "        if isinstance(n, ast.arg):\n"
                       "            out.append(f'Arguments 0 {t}')\n"
                       "        elif isinstance(n, (ast.FunctionDef, ast.AsyncFunctionDef)):\n"
                       "            out.append(f'{type(n).__name__} 1 {t}')\n"
                       "        else:\n"
                       "            out.append(f'{type(n).__name__} 0 {t}')\n"
                       "    print('|'.join(sorted(out)))\n";
    auto r = testing::run_python(code, sources);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::istringstream expected(r.out);
    for (const auto& src : sources) {
        std::string want;
        std::getline(expected, want);
        Tree t = build(src);
        std::vector<std::string> got;
        for (const auto& tc : t.type_comments())
            got.push_back(std::string(node_kind_name(t.nodes[tc.node].kind)) + " " +
                          std::to_string(static_cast<int>(tc.kind)) + " " + tc.text);
        // The two sides may list their nodes in different orders, so both are sorted before they
        // are joined.
        std::sort(got.begin(), got.end());
        std::string joined;
        for (std::size_t i = 0; i < got.size(); ++i)
            joined += (i ? "|" : "") + got[i];
        EXPECT_EQ(joined, want) << src;
    }
}

// The build takes its type comments from the parser's lex, which marks more comments
// than qualify; it must attach exactly what a pass over the token stream attaches, also
// where the parse was retried without type comments.
TEST(BuildTypeComments, ParserTokensAttachWhatTheTokenStreamAttaches) {
    // The list leans on borderline text: an ideographic space, tab or form feed around the type,
    // and a letter, digit or underscore right after ignore. CPython's grammar takes no type
    // comment after an "if" header, so that source exercises the retry.
    const std::string sources[] = {
        "a = 1  # type: int\n",
        "a = 1  # type:\u3000ignore\n",
        "a = 1  # type: ignore\u00e9\n",
        "a = 1  # type: ignore_x\n",
        "a = 1  # type: ignore2\n",
        "a = 1  #\ttype:\tint\n",
        "a = 1  # type:\x0cint\n",
        "a = 1  # type:  \u3000\n",
        "a = 1  # type:\n",
        "if x:  # type: int\n    a = 1  # type: str\n",
        "def f(a,  # type: int\n      b):\n    # type: (...) -> None\n    pass\n",
        "x = [  # type: ignore\n  1]  # type: List[int]\n",
    };
    // Comments are listed unsorted and with their node ids, so both builds must agree on order and
    // numbering as well as on text.
    auto listed = [](const Tree& t) {
        std::string out;
        for (const auto& tc : t.type_comments())
            out += std::to_string(tc.node) + " " + std::to_string(static_cast<int>(tc.kind)) + " " +
                   tc.text + "|";
        return out;
    };
    for (const auto& src : sources) {
        Tree shared = build(src);
        auto parsed = pyast::parse_module(src);
        ASSERT_TRUE(std::holds_alternative<pyast::Module>(parsed)) << src;
        // The module facts must equal those in build(), or the trees could differ for reasons that
        // have nothing to do with type comments.
        Tree own = build_module(std::get<pyast::Module>(parsed), src, {"mod", "m.py", false});
        attach_type_comments(own, src);
        EXPECT_EQ(listed(shared), listed(own)) << src;
        // The dumps compare the trees beyond their comment lists, so a node changed by either way
        // of attaching shows up as well.
        std::string shared_dump, own_dump;
        dump_tree(shared, 0, 0, shared_dump);
        dump_tree(own, 0, 0, own_dump);
        EXPECT_EQ(shared_dump, own_dump) << src;
    }
}

// Runs `f` on a thread with a stack of the given size (as small as a pool thread's).
template <class F> void on_small_stack(std::size_t bytes, F f) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, bytes);
    pthread_t thread;
    // pthread passes one untyped pointer, so the callable moves to the heap and the new thread
    // owns it: it runs the callable and then deletes it.
    auto* fn = new F(std::move(f));
    // The lambda captures nothing, since only then does it convert to the function pointer that
    // pthread_create takes.
    pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
            auto* g = static_cast<F*>(p);
            (*g)();
            delete g;
            return nullptr;
        },
        fn);
    // Joining before the return is what lets f capture the caller's locals by reference and lets
    // the caller read the results without a lock.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// Each source nests 2900 levels in its own way: calls through the callee, additions through the
// left operand, minus signs through their operand. Code that spends a large stack frame on every
// level would run out of stack here.
TEST(BuildDeep, DeepestAcceptedTreesBuildOnAPoolSizedStack) {
    std::vector<std::string> sources;
    std::string calls = "x = a", chain = "x = a", neg = "x = ";
    for (int i = 0; i < 2900; ++i) {
        calls += "()";
        chain += "+a";
        neg += "-";
    }
    // The minus signs need an operand, which is added only after the loop; the other two are
    // complete as they stand.
    sources = {calls + "\n", chain + "\n", neg + "a\n"};
    for (const auto& src : sources) {
        std::size_t nodes = 0, dumped = 0;
        // The stack is 4 MiB. Parsing, building, dumping and freeing the tree all happen inside
        // the lambda, so each of them has to manage with it.
        on_small_stack(4u << 20, [&] {
            BuildOutcome out = parse_and_build(src, {"mod", "m.py", false});
            // A failed build leaves both counts at zero, so the checks after the join report it.
            if (!out.tree)
                return;
            nodes = out.tree->nodes.size();
            std::string dump;
            dump_tree(*out.tree, 0, 0, dump);
            dumped = dump.size();
        });
        // The 2900 levels need at least one node each, and the module and the assignment come on
        // top.
        EXPECT_GT(nodes, 2900u);
        EXPECT_GT(dumped, 0u);
    }
}

} // namespace
} // namespace vexorin
