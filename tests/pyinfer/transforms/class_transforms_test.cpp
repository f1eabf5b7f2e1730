// The class transforms that change a class's scope: attrs classes and dataclasses
// (their locals and instance attributes, by name, order and parent), the source of
// a synthesized dataclass `__init__`, the io file classes and uuid.UUID.  The wipes
// of the chain are pinned by the trace goldens.
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/loading/boot.h"
#include "pyinfer/loading/extenders.h"
#include "pyinfer/transforms/dataclass.h"
#include "support/engine.h"
#include "support/python.h"

namespace vexorin {
namespace {

// Own library modules on the search path, so the tests need no standard library.
constexpr std::string_view kDataclassesStub =
    "class _KW_ONLY_TYPE:\n"
    "    pass\n"
    "KW_ONLY = _KW_ONLY_TYPE()\n"
    "def dataclass(cls=None, **kw): return cls\n"
    "def field(**kw): pass\n"
    "class InitVar:\n"
    "    def __init__(self, t): self.type = t\n"
    "    def __class_getitem__(cls, t): return InitVar(t)\n";
constexpr std::string_view kTypingStub = "class ClassVar:\n"
                                         "    def __class_getitem__(cls, t): return ClassVar()\n";
// define is imported here and not written here, so "from attr import define" leads to a function
// whose home is attr._next_gen, while s and ib belong to attr itself. AttrsClass expects bare
// annotations to count under the former and attr.ib() calls under the latter.
constexpr std::string_view kAttrInit = "from attr._next_gen import define\n"
                                       "def s(cls=None, **kw): return cls\n"
                                       "def ib(**kw): pass\n";
constexpr std::string_view kAttrNextGen = "def define(cls=None, **kw): return cls\n";

// Runs body with a graph and the module "m" built from source, with the library modules above on
// the search path. A new folder and a new graph per call keep one test's classes out of the next
// one's tables. The lambda holds root, source and body by reference, so the engine-thread call has
// to finish before this function returns.
template <class F> void with_module(std::string_view source, F&& body) {
    const std::string root = testing::make_temp_dir();
    testing::write_file(root + "/dataclasses.py", std::string(kDataclassesStub));
    testing::write_file(root + "/typing.py", std::string(kTypingStub));
    std::filesystem::create_directories(root + "/attr");
    testing::write_file(root + "/attr/__init__.py", std::string(kAttrInit));
    testing::write_file(root + "/attr/_next_gen.py", std::string(kAttrNextGen));
    testing::write_file(root + "/lib.py", "def define(cls): return cls\n");
    testing::on_engine_thread([&] {
        testing::ScopedEnv probe("VEXORIN_PYENV_JSON",
                                 testing::fixture_probe("[\"" + root + "\"]"));
        auto graph = new_module_graph(root);
        const std::optional<ModId> m = build_module_from_source(*graph, source, "m");
        ASSERT_TRUE(m);
        body(*graph, *m);
    });
}

// The module-level class of that name.
GNode class_named(const ModuleGraph& graph, ModId m, std::string_view name) {
    for (NodeId n : module_nodes_preorder(graph, m)) {
        const GNode g{m, n};
        if (node_kind(graph, g) == NodeKind::ClassDef && node_name_string(graph, g) == name)
            return g;
    }
    // ADD_FAILURE marks the test as failed but does not return. Node 0, the module itself, is
    // handed back so that callers still hold a node that exists and their later checks can run.
    ADD_FAILURE() << "no class " << name;
    return GNode{m, 0};
}

// "name=5" for a node of the class's own module at line 5; "name=P^5" for a
// placeholder parented to a node at line 5; "name=<path>^5" for a node of another
// module parented that way.
std::string entry_text(const ModuleGraph& graph, GNode cls, SymId name,
                       const std::vector<GNode>& nodes) {
    std::string out = name_text(graph, name) + "=";
    for (GNode g : nodes) {
        if (g.m == cls.m) {
            out += std::to_string(graph_position(graph, g).lineno);
            continue;
        }
        // For a node of another module the parent's line is shown, which ties it to the statement
        // or class it was made for.
        const std::string path = module_by_id(graph, g.m)->path;
        out += (path == "<synthetic>" ? std::string("P") : path) + "^";
        const std::optional<GNode> parent = node_parent(graph, g);
        out += parent ? std::to_string(graph_position(graph, *parent).lineno) : "-";
    }
    return out;
}

std::vector<std::string> class_locals(const ModuleGraph& graph, GNode cls) {
    std::vector<std::string> out;
    for (const auto& [name, nodes] : scope_entries(graph, cls).value_or(ScopeEntries{}))
        out.push_back(entry_text(graph, cls, name, nodes));
    return out;
}

// Reads the engine's table of instance attributes, keyed by the class node; a class that is not in
// it gives an empty list. The read access is held until the return because the iterator and the
// name lists point into the table.
std::vector<std::string> instance_attributes(const ModuleGraph& graph, GNode cls) {
    std::vector<std::string> out;
    auto table = graph.objects.instance_attributes.read();
    if (auto it = table->find(cls); it != table->end())
        for (const auto& [name, nodes] : it->second)
            out.push_back(entry_text(graph, cls, name, nodes));
    return out;
}

using Texts = std::vector<std::string>;

TEST(AttrsClass, DeclarationsBecomePlaceholders) {
    with_module(
        "import attr\n"
        "import other\n"
        "from attr import define\n"
        "from lib import define as plain\n"
        "@attr.s\n"
        "class A:\n"
        "    x = attr.ib()\n"
        "    y = 1\n"
        "    a = b = attr.ib()\n"
        "    z = other.ib()\n"
        "    w: int\n"
        "@define\n"
        "class B:\n"
        "    x: int\n"
        "    y: int = 5\n"
        "    z: ClassVar[int] = 0\n"
        "    def f(self): pass\n"
        "@plain\n"
        "class C:\n"
        "    x: int\n",
        [](ModuleGraph& graph, ModId m) {
            const GNode a = class_named(graph, m, "A");
            EXPECT_EQ(class_locals(graph, a), (Texts{"x=P^7", "y=8", "a=P^9", "b=P^9", "z=10",
                                                     "w=11", "__attrs_attrs__=P^6"}));
            EXPECT_EQ(instance_attributes(graph, a), (Texts{"x=P^7", "a=P^9", "b=P^9"}));
            // `define` lives in attr._next_gen: bare annotations count.
            const GNode b = class_named(graph, m, "B");
            EXPECT_EQ(class_locals(graph, b),
                      (Texts{"x=P^14", "y=P^15", "z=P^16", "f=17", "__attrs_attrs__=P^13"}));
            EXPECT_EQ(instance_attributes(graph, b), (Texts{"x=P^14", "y=P^15", "z=P^16"}));
            const GNode c = class_named(graph, m, "C");
            EXPECT_EQ(class_locals(graph, c), (Texts{"x=20"}));
            EXPECT_EQ(instance_attributes(graph, c), Texts{});
        });
}

TEST(AttrsClass, ClassVarAnnotationsAreSkipped) {
    with_module("from typing import ClassVar\n"
                "from attr import define\n"
                "@define\n"
                "class B:\n"
                "    x: int\n"
                "    z: ClassVar = 0\n",
                [](ModuleGraph& graph, ModId m) {
                    const GNode b = class_named(graph, m, "B");
                    EXPECT_EQ(instance_attributes(graph, b), (Texts{"x=P^5"}));
                });
}

TEST(DataclassFields, PlaceholdersForFieldsOnlyAndTheInitLast) {
    with_module("from dataclasses import dataclass, KW_ONLY, InitVar\n"
                "from typing import ClassVar\n"
                "@dataclass\n"
                "class D:\n"
                "    x: int\n"
                "    y: ClassVar = 0\n"
                "    z: InitVar = 0\n"
                "    _: KW_ONLY\n"
                "    w: int = 1\n"
                "    def __post_init__(self, z): self.q: int = 0\n",
                [](ModuleGraph& graph, ModId m) {
                    const GNode d = class_named(graph, m, "D");
                    EXPECT_EQ(instance_attributes(graph, d), (Texts{"q=10", "x=P^5", "w=P^9"}));
                    EXPECT_EQ(class_locals(graph, d),
                              (Texts{"x=5", "y=6", "z=7", "_=8", "w=9", "__post_init__=10",
                                     "__init__=<?>^4"}));
                    EXPECT_TRUE(graph.transforms.dataclass_classes.read()->count(d));
                    auto placeholders = graph.transforms.tip_placeholders.read();
                    std::vector<std::uint32_t> lines;
                    for (const auto& [p, stmt] : *placeholders)
                        lines.push_back(graph_position(graph, stmt).lineno);
                    std::sort(lines.begin(), lines.end());
                    EXPECT_EQ(lines, (std::vector<std::uint32_t>{5, 9}));
                });
}

// The parameter text of the class's `__init__` as the transform would write it
// now, and the parameter lists it recorded when it ran.
struct Synthesized {
    std::string source;
    DataclassInitParams recorded;
};

// Gives two views of one class: source comes from a second call of synthesize_dataclass_init,
// recorded is looked up from the first run. kw_only has to repeat what the decorator says, since
// it is passed on without a check. The class needs a locals table; without an __init__ in it,
// recorded stays empty.
Synthesized synthesized(ModuleGraph& graph, GNode cls, bool kw_only) {
    Synthesized out;
    // The nodes are copied into a vector because the span points into the locals table, whose read
    // access ends with the lambda. That way no access to the table is held when the synthesis runs
    // below.
    const std::vector<GNode> init = [&] {
        const SymId init_name = intern_name(graph, "__init__");
        const Rc<GraphModule> mod = module_by_id(graph, cls.m);
        auto tables = mod->scope_locals.read();
        const std::span<const GNode> e =
            tables->find(cls.n)->find(init_name).value_or(std::span<const GNode>());
        return std::vector<GNode>(e.begin(), e.end());
    }();
    if (!init.empty()) {
        auto params = graph.transforms.dataclass_init_params.read();
        if (auto it = params->find(init.front()); it != params->end())
            out.recorded = it->second;
    }
    // Read again as the transform did: the class's own record is not yet inherited.
    graph.transforms.dataclass_classes.write()->erase(cls);
    out.source = synthesize_dataclass_init(graph, cls.m, cls.n, kw_only).source;
    // The mark goes back so that a later call for a subclass, such as Point3 after Point, finds
    // its ancestor marked. The insert does not ask whether the mark was there before.
    graph.transforms.dataclass_classes.write()->insert(cls);
    return out;
}

// Cuts out the text between the parentheses. In "def __init__(self, ) -> None:" the head takes 13
// characters and the end is found at 19, so the 6 characters "self, " remain, with the comma and
// blank that are written when nothing is keyword-only.
std::string param_text(const std::string& source) {
    const std::string head = "def __init__(";
    const std::size_t end = source.find(") -> None:");
    if (!source.starts_with(head) || end == std::string::npos)
        return "<" + source + ">";
    return source.substr(head.size(), end - head.size());
}

std::string params_text(const std::vector<InitParam>& params) {
    std::string out;
    for (const std::string& t : param_record_texts(params))
        out += (out.empty() ? "" : "|") + t;
    return out;
}

struct InitRow {
    std::string_view body; // the class body, after "@dataclass" or its call
    std::string_view decorator;
    std::string_view params;
};

TEST(DataclassInit, ParameterTextsOfOwnFields) {
    // Options count as the literals True and False: kw_only=True puts a star before a but
    // kw_only=1 does not, and init=False drops x while init=0 keeps it. A field() call with both
    // default and default_factory, or with **options, leaves the parameter without a default. A
    // field under an if is not seen. A property of the same name supplies the default by its
    // inferred return value: 3 stays 3, an instance gives None, an unknown name gives Uninferable.
    // An explicit 4 wins over the property.
    const InitRow rows[] = {
        {"    pass\n", "dataclass", "self, "},
        {"    a: int\n", "dataclass(kw_only=True)", "self, *, a: int"},
        {"    a: int\n", "dataclass(kw_only=1)", "self, a: int, "},
        {"    a: int\n    b: int = field(kw_only=True)\n", "dataclass", "self, a: int, *, b: int"},
        {"    a: int = field(kw_only=False)\n", "dataclass(kw_only=True)", "self, a: int, "},
        {"    _: KW_ONLY\n    b: int\n", "dataclass", "self, b: int, "},
        // ClassVar is found by its node's name only: ClassVar[int] infers to the
        // typing tip's class named ClassVar, so it is no field.
        {"    v: InitVar[int] = 3\n", "dataclass", "self, v: int = 3, "},
        {"    v: InitVar = 3\n", "dataclass", "self, v = 3, "},
        {"    x: int = field(init=False)\n", "dataclass", "self, "},
        {"    x: int = field(init=0)\n", "dataclass", "self, x: int, "},
        {"    if True:\n        x: int = 1\n", "dataclass", "self, "},
        {"    y: ClassVar[int] = 0\n    x: 'int' = 1\n", "dataclass", "self, x: 'int' = 1, "},
        {"    y: ClassVar = 0\n    x: 'int' = 1\n", "dataclass", "self, x: 'int' = 1, "},
        {"    a: int = field(default=1, default_factory=list)\n", "dataclass", "self, a: int, "},
        {"    a: int = field(**options)\n", "dataclass", "self, a: int, "},
        {"    a: int = field(default=-1)\n", "dataclass", "self, a: int = -1, "},
        {"    self: int = 0\n", "dataclass", "self, self: int = 0, "},
        {"    @property\n    def x(self): return 3\n    x: int\n", "dataclass",
         "self, x: int = 3, "},
        {"    @property\n    def x(self): return D()\n    x: int\n", "dataclass",
         "self, x: int = None, "},
        {"    @property\n    def x(self): return unknown\n    x: int\n", "dataclass",
         "self, x: int = Uninferable, "},
        {"    @property\n    def x(self): return 3\n    x: int = 4\n", "dataclass",
         "self, x: int = 4, "},
    };
    for (const InitRow& row : rows) {
        const std::string source = "from dataclasses import dataclass, field, KW_ONLY, InitVar\n"
                                   "from typing import ClassVar\n"
                                   "@" +
                                   std::string(row.decorator) + "\nclass C:\n" +
                                   std::string(row.body) + "class D: pass\n";
        with_module(source, [&](ModuleGraph& graph, ModId m) {
            const GNode c = class_named(graph, m, "C");
            // The flag is an argument of the synthesis, so it is derived from the row: the exact
            // text dataclass(kw_only=True) gives true, while dataclass(kw_only=1) gives false like
            // the plain decorator.
            const bool kw_only = row.decorator == "dataclass(kw_only=True)";
            EXPECT_EQ(param_text(synthesized(graph, c, kw_only).source), row.params) << source;
        });
    }
}

// One hierarchy for the inheritance rules: the parameters gather inherited fields, and the body
// assigns the class's own fields alone. Plain has no decorator, so its w is missing from the
// parameters of OverPlain, though Point's fields still reach that class through Plain.
TEST(DataclassInit, SourcesAndRecordsAcrossAncestors) {
    with_module(
        "from dataclasses import dataclass, field\n"
        "@dataclass\n"
        "class Point:\n"
        "    x: int\n"
        "    y: int = 0\n"
        "    tags: list = field(default_factory=list)\n"
        "@dataclass\n"
        "class Point3(Point):\n"
        "    z: int = 0\n"
        "@dataclass\n"
        "class Again(Point3):\n"
        "    x: str = 's'\n"
        "    tags: list\n"
        "@dataclass(kw_only=True)\n"
        "class KwBase:\n"
        "    a: int\n"
        "    b: int\n"
        "@dataclass\n"
        "class Front(KwBase):\n"
        "    a: int\n"
        "    b: int\n"
        "@dataclass(kw_only=True)\n"
        "class Twice(Point):\n"
        "    x: int = 5\n"
        "@dataclass\n"
        "class Off(Point):\n"
        "    x: int = field(init=False)\n"
        "class Plain(Point):\n"
        "    w: int\n"
        "@dataclass\n"
        "class OverPlain(Plain):\n"
        "    v: int\n"
        "@dataclass\n"
        "class Own(Point):\n"
        "    q: int\n"
        "    def __init__(self): pass\n"
        "@dataclass\n"
        "class AfterOwn(Own):\n"
        "    r: int\n",
        [](ModuleGraph& graph, ModId m) {
            // source is compared with a second synthesis, positional and keyword_only with what
            // the transform recorded when it ran. The two can differ: a source that does not parse
            // still has a text but leaves both recorded lists empty.
            const auto check = [&](std::string_view name, bool kw_only, std::string_view source,
                                   std::string_view positional, std::string_view keyword_only) {
                const Synthesized s = synthesized(graph, class_named(graph, m, name), kw_only);
                EXPECT_EQ(s.source, source) << name;
                EXPECT_EQ(params_text(s.recorded.positional), positional) << name;
                EXPECT_EQ(params_text(s.recorded.keyword_only), keyword_only) << name;
            };
            // A default_factory is written as the sentinel in the parameter list, and the body
            // calls list() when the argument is that sentinel, so a left-out argument yields a new
            // list per call.
            check("Point", false,
                  "def __init__(self, x: int, y: int = 0, tags: list = "
                  "_HAS_DEFAULT_FACTORY, ) -> None:\n    self.x = x\n    self.y = y\n"
                  "    self.tags = list() if tags is _HAS_DEFAULT_FACTORY else tags",
                  "self|x: int|y: int = 0|tags: list = _HAS_DEFAULT_FACTORY", "");
            check("Point3", false,
                  "def __init__(self, x: int, y: int = 0, tags: list = "
                  "_HAS_DEFAULT_FACTORY, z: int = 0, ) -> None:\n    self.z = z",
                  "self|x: int|y: int = 0|tags: list = _HAS_DEFAULT_FACTORY|z: int = 0", "");
            // Inherited names keep their place with the newer texts; an inherited
            // factory default reads as its call.
            check("Again", false,
                  "def __init__(self, x: str = 's', y: int = 0, tags: list = list(), z: "
                  "int = 0, ) -> None:\n    self.x = x\n    self.tags = tags",
                  "self|x: str = 's'|y: int = 0|tags: list = list()|z: int = 0", "");
            check("KwBase", true,
                  "def __init__(self, *, a: int, b: int) -> None:\n    self.a = a\n"
                  "    self.b = b",
                  "self", "a: int|b: int");
            // Each redeclared keyword-only name goes to the front, bare.
            check("Front", false,
                  "def __init__(self, b, a, ) -> None:\n    self.a = a\n    self.b = b", "self|b|a",
                  "");
            // The redeclared x is keyword-only while Point's x is positional, so the two do not
            // merge: x: int keeps its place in front and x: int = 5 follows the star.
            check("Twice", true,
                  "def __init__(self, x: int, y: int = 0, tags: list = "
                  "_HAS_DEFAULT_FACTORY, *, x: int = 5) -> None:\n    self.x = x",
                  "self|x: int|y: int = 0|tags: list = _HAS_DEFAULT_FACTORY", "x: int = 5");
            // init=False in the subclass takes the inherited x out of the parameters as well. No
            // own field is left to assign, so the body is pass.
            check("Off", false,
                  "def __init__(self, y: int = 0, tags: list = _HAS_DEFAULT_FACTORY, ) "
                  "-> None:\n    pass",
                  "self|y: int = 0|tags: list = _HAS_DEFAULT_FACTORY", "");
            // A field without a default after inherited defaults: the source does
            // not parse, so nothing is installed or recorded.
            check("OverPlain", false,
                  "def __init__(self, x: int, y: int = 0, tags: list = "
                  "_HAS_DEFAULT_FACTORY, v: int, ) -> None:\n    self.v = v",
                  "", "");
            // Own is a dataclass with an __init__ of its own, and its field q is missing from the
            // parameters here while Point's fields are present. r has no default and follows
            // parameters that have one, so this text does not parse either.
            check("AfterOwn", false,
                  "def __init__(self, x: int, y: int = 0, tags: list = "
                  "_HAS_DEFAULT_FACTORY, r: int, ) -> None:\n    self.r = r",
                  "", "");
            // The sentinel is bound once at module level, under the module.
            const Rc<GraphModule> mod = module_by_id(graph, m);
            const SymId sentinel = intern_name(graph, "_HAS_DEFAULT_FACTORY");
            auto tables = mod->scope_locals.read();
            // Node 0 is the module, so this is the module's own scope. Several classes above name
            // the sentinel in their text, and the size check makes sure that they share one
            // definition.
            const auto defs = tables->find(0)->find(sentinel);
            ASSERT_TRUE(defs);
            ASSERT_EQ(defs->size(), 1u);
            const std::optional<GNode> stmt = enclosing_statement(graph, defs->front());
            ASSERT_TRUE(stmt);
            EXPECT_EQ(node_parent(graph, *stmt), std::optional<GNode>(GNode{m, 0}));
        });
}

// The parameters recorded for a synthesized `__init__`, after `self`, as CPython's
// inspect.signature lists them: [name, "pos" or "kw", has a default, default text].
nlohmann::json recorded_params(ModuleGraph& graph, GNode cls) {
    // A class without locals, without __init__ or without a record gives the empty array, so a
    // synthesis that installed nothing shows as missing parameters.
    nlohmann::json out = nlohmann::json::array();
    const Rc<GraphModule> mod = module_by_id(graph, cls.m);
    std::vector<GNode> init;
    const SymId init_name = intern_name(graph, "__init__");
    if (auto tables = mod->scope_locals.read(); auto body = tables->find(cls.n)) {
        if (auto e = body->find(init_name))
            init.assign(e->begin(), e->end());
    }
    DataclassInitParams recorded;
    if (!init.empty()) {
        auto params = graph.transforms.dataclass_init_params.read();
        if (auto it = params->find(init.front()); it != params->end())
            recorded = it->second;
    }
    auto add = [&](const InitParam& p, const char* kind) {
        out.push_back({p.name, kind, p.default_text.has_value(),
                       p.default_text ? nlohmann::json(*p.default_text) : nlohmann::json()});
    };
    for (std::size_t i = 1; i < recorded.positional.size(); ++i)
        add(recorded.positional[i], "pos");
    for (const InitParam& p : recorded.keyword_only)
        add(p, "kw");
    return out;
}

// Generated hierarchies that CPython accepts (defaults, field options, KW_ONLY,
// InitVar, ClassVar, class-level kw_only, up to three levels): the same
// parameters, kinds and default presence as inspect.signature, and constant
// defaults as CPython's repr of them.  A default made by a factory is the
// sentinel here, so only its presence is compared.
TEST(DataclassInit, ParametersAgreeWithCPythonSignatures) {
    VEXORIN_REQUIRE_PYTHON();
    const testing::RunResult r = testing::run_command(
        {testing::python312(),
         testing::source_dir() + "/tests/pyinfer/transforms/dataclass_init_oracle.py", "35",
         "120"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::istringstream in(r.out);
    std::string line, failures;
    std::size_t classes = 0, failed = 0;
    while (std::getline(in, line)) {
        const nlohmann::json row = nlohmann::json::parse(line);
        with_module(row["source"].get<std::string>(), [&](ModuleGraph& graph, ModId m) {
            for (const auto& [name, want] : row["classes"].items()) {
                nlohmann::json got = recorded_params(graph, class_named(graph, m, name));
                // A null default text in the expected row marks a text that is not compared, so it
                // is blanked here too: [tags, pos, true, _HAS_DEFAULT_FACTORY] then equals [tags,
                // pos, true, null]. The flag before it still counts. The loop stops at the shorter
                // list; a difference in length fails in the comparison below.
                for (std::size_t i = 0; i < got.size() && i < want.size(); ++i)
                    if (want[i][3].is_null())
                        got[i][3] = nullptr;
                ++classes;
                // The counter is raised in the condition, so mismatches past the fifth are counted
                // but no longer printed.
                if (got != want && ++failed <= 5)
                    failures += row["source"].get<std::string>() + name +
                                "\n  got:  " + got.dump() + "\n  want: " + want.dump() + "\n";
            }
        });
    }
    // Without a lower bound the test would pass on an empty output, since no classes would mean no
    // mismatches.
    EXPECT_GT(classes, 200u);
    EXPECT_EQ(failed, 0u) << failures;
}

} // namespace
} // namespace vexorin
