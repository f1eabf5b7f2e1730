#include "pyinfer/loading/extenders.h"

#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "pyast/embedded_data.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/loading/boot.h"
#include "pyinfer/loading/loader.h"
#include "support/engine.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

std::vector<GNode> module_binding(ModuleGraph& g, ModId m, std::string_view name) {
    const SymId sym = intern_name(g, name);
    Rc<GraphModule> mod = module_by_id(g, m);
    auto scopes = mod->scope_locals.read();
    if (auto s = scopes->find(0))
        if (auto d = s->find(sym))
            return {d->begin(), d->end()};
    return {};
}

std::vector<std::string> module_scope_names(ModuleGraph& g, ModId m) {
    std::vector<SymId> syms;
    {
        Rc<GraphModule> mod = module_by_id(g, m);
        auto scopes = mod->scope_locals.read();
        if (auto s = scopes->find(0))
            for (const auto& [sym, defs] : *s)
                syms.push_back(sym);
    }
    std::vector<std::string> out;
    for (SymId s : syms)
        out.emplace_back(g.interner.read()->view(s));
    return out;
}

// Whether the name is bound by one node of a stub module alone.
bool bound_by_stub_only(ModuleGraph& g, ModId m, std::string_view name) {
    const auto defs = module_binding(g, m, name);
    if (defs.size() != 1 || defs[0].m == m)
        return false;
    Rc<GraphModule> stub = module_by_id(g, defs[0].m);
    return stub->path == "<?>" && stub->name.empty();
}

// An engine over this machine's own library, probed by its interpreter.
std::unique_ptr<ModuleGraph> library_engine() {
    ScopedEnv python("VEXORIN_PYTHON", python312());
    ScopedEnv no_fixture("VEXORIN_PYENV_JSON", std::nullopt);
    return new_module_graph(make_temp_dir());
}

ModId import_library_module(ModuleGraph& g, std::string_view name) {
    LoadOutcome got = import_module_by_name(g, name, true);
    EXPECT_TRUE(std::holds_alternative<Loaded>(got)) << name;
    return std::holds_alternative<Loaded>(got) ? std::get<Loaded>(got).id : 0;
}

TEST(ModuleExtenders, TableRowsAndTheirStubs) {
    ASSERT_EQ(MODULE_EXTENDERS.size(), 21u);
    EXPECT_EQ(MODULE_EXTENDERS.front().module, "hashlib");
    EXPECT_EQ(MODULE_EXTENDERS[8].module, "re");
    EXPECT_EQ(MODULE_EXTENDERS.back().module, "unittest");
    for (const ModuleExtender& row : MODULE_EXTENDERS) {
        EXPECT_EQ(row.stub_file, "stubs/" + std::string(row.module) + ".py");
        EXPECT_TRUE(embedded_file(row.stub_file)) << row.module;
    }
}

// Which module names get which extender: names are compared whole and exactly, and a
// module built from text is never extended.
TEST(ModuleExtenders, SelectionByExactName) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        struct Row {
            const char* module;
            const char* stub_name; // a name the stub binds, or null: no extender
        } rows[] = {
            {"re", "NOFLAG"},
            {"threading", "Lock"},
            {"typing", "Generic"},
            {"collections", "defaultdict"},
            {"numpy.core.umath", "FakeUfunc"},
            {"numpy.random.mtrand", "randint"},
            {"curses", "KEY_MIN"},
            {"numpy.core.umathx", nullptr},
            {"numpy.core.umath.more", nullptr},
            {"numpy.core", nullptr},
            {"RE", nullptr},
            {"Threading", nullptr},
            {"re.", nullptr},
            {"", nullptr},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.module);
            const ModId m = register_source(*g, row.module, "own = 1\n");
            apply_module_extender(*g, m);
            const auto names = module_scope_names(*g, m);
            EXPECT_EQ(names.front(), "own");
            if (row.stub_name) {
                EXPECT_TRUE(bound_by_stub_only(*g, m, row.stub_name));
            } else {
                EXPECT_EQ(names, std::vector<std::string>{"own"});
            }
        }
        for (std::string_view name : {"re", "threading", "collections"}) {
            const auto text = build_module_from_source(*g, "own = 1\n", name);
            ASSERT_TRUE(text) << name;
            EXPECT_EQ(module_scope_names(*g, *text), std::vector<std::string>{"own"}) << name;
            apply_module_extender(*g, *text);
            EXPECT_EQ(module_scope_names(*g, *text), std::vector<std::string>{"own"}) << name;
        }
    });
}

// A stub name replaces the module's list in place, a new one is appended, only
// top-level statements of the stub hang under the target's root afterwards, and
// names the stub does not bind are left alone.
TEST(ModuleExtenders, MergeReplacesInPlaceAndReparentsTopLevelOnly) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const ModId m = register_source(*g, "re", "A = 'own'\nkeep = 1\nNOFLAG = 'own'\n");
        const GNode own_keep = module_binding(*g, m, "keep").at(0);
        const auto stub = merge_stub_source(*g, m, stub_source_text("stubs/re.py"));
        ASSERT_TRUE(stub);
        EXPECT_EQ(module_by_id(*g, *stub)->path, "<?>");
        EXPECT_EQ(module_by_id(*g, *stub)->name, "");
        EXPECT_TRUE(module_by_id(*g, *stub)->finished);

        const std::vector<std::string> want = {
            "A",       "keep",      "NOFLAG", "_compiler", "ASCII",    "IGNORECASE", "LOCALE",
            "UNICODE", "MULTILINE", "DOTALL", "VERBOSE",   "TEMPLATE", "DEBUG",      "I",
            "L",       "U",         "M",      "S",         "X",        "T"};
        EXPECT_EQ(module_scope_names(*g, m), want);
        EXPECT_EQ(module_binding(*g, m, "keep"), std::vector<GNode>{own_keep});
        for (std::string_view name : {"A", "NOFLAG", "IGNORECASE", "I", "T", "_compiler"})
            EXPECT_TRUE(bound_by_stub_only(*g, m, name)) << name;

        // The import statement is a top-level binding: it now hangs under the target.
        const GNode import = module_binding(*g, m, "_compiler").at(0);
        EXPECT_EQ(node_kind(*g, import), NodeKind::Import);
        EXPECT_EQ(node_parent(*g, import), (GNode{m, 0}));
        // An assigned name is merged but keeps its own statement as parent, and that
        // statement stays under the stub's root.
        const GNode noflag = module_binding(*g, m, "NOFLAG").at(0);
        EXPECT_EQ(node_kind(*g, noflag), NodeKind::AssignName);
        const auto assign = node_parent(*g, noflag);
        ASSERT_TRUE(assign);
        EXPECT_EQ(node_kind(*g, *assign), NodeKind::Assign);
        EXPECT_EQ(node_parent(*g, *assign), (GNode{*stub, 0}));
    });
}

TEST(ModuleExtenders, StubsThatBuildNothingLeaveTheTarget) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const ModId m = register_source(*g, "t", "own = 1\n");
        const std::size_t before = module_count(*g);
        EXPECT_EQ(merge_stub_source(*g, m, "def (:\n"), std::nullopt);
        EXPECT_EQ(merge_stub_source(*g, m, "# coding: no-such-codec\nx = 1\n"), std::nullopt);
        EXPECT_EQ(module_count(*g), before);
        const auto empty = merge_stub_source(*g, m, "\n");
        ASSERT_TRUE(empty);
        EXPECT_EQ(module_scope_names(*g, m), std::vector<std::string>{"own"});
    });
}

TEST(TextBuilds, FinishedBuildsAndTemplates) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const std::string_view text = "\xEF\xBB\xBF"
                                      "class C:\n    x = 1\r\ny = C\n";
        const auto built = build_module_from_source(*g, text, "made");
        const auto tmpl = build_template_module(*g, text, "made");
        ASSERT_TRUE(built && tmpl);
        EXPECT_NE(*built, *tmpl) << "every build registers a module";
        for (ModId m : {*built, *tmpl}) {
            Rc<GraphModule> mod = module_by_id(*g, m);
            EXPECT_EQ(mod->path, "<?>");
            EXPECT_EQ(mod->name, "made");
            EXPECT_FALSE(mod->package);
            EXPECT_TRUE(mod->pure_python);
            EXPECT_EQ(module_scope_names(*g, m), (std::vector<std::string>{"C", "y"}));
        }
        EXPECT_TRUE(module_by_id(*g, *built)->finished);
        EXPECT_FALSE(module_by_id(*g, *tmpl)->finished);
        EXPECT_FALSE(g->name_index.read()->contains("made")) << "text builds are not indexed";
        // One text is parsed once per name: its later builds share the tree.
        const auto again = build_module_from_source(*g, text, "made");
        const auto renamed = build_module_from_source(*g, text, "other");
        ASSERT_TRUE(again && renamed);
        EXPECT_EQ(&module_by_id(*g, *again)->tree, &module_by_id(*g, *built)->tree);
        EXPECT_EQ(&module_by_id(*g, *tmpl)->tree, &module_by_id(*g, *built)->tree);
        EXPECT_NE(&module_by_id(*g, *renamed)->tree, &module_by_id(*g, *built)->tree);
        EXPECT_EQ(module_scope_names(*g, *again), (std::vector<std::string>{"C", "y"}));

        const std::size_t before = module_count(*g);
        for (std::string_view bad : {"x = (\n", "# coding: no-such-codec\nx = 1\n", "\xff\xfe"}) {
            EXPECT_EQ(build_module_from_source(*g, bad, "bad"), std::nullopt) << bad;
            EXPECT_EQ(build_template_module(*g, bad, "bad"), std::nullopt) << bad;
            EXPECT_EQ(build_module_from_source(*g, bad, "bad"), std::nullopt) << "and again";
        }
        EXPECT_EQ(module_count(*g), before);
    });
}

TEST(ModuleExtenders, MultiprocessingStopsQuietlyWithoutAContextInstance) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const ModId m = register_source(*g, "multiprocessing", "own = 1\n");
        apply_module_extender(*g, m);
        const auto names = module_scope_names(*g, m);
        ASSERT_GE(names.size(), 2u);
        EXPECT_EQ(names[0], "own");
        EXPECT_EQ(names[1], "Manager");
        EXPECT_TRUE(bound_by_stub_only(*g, m, "Manager"));
        EXPECT_TRUE(module_by_id(*g, m)->read_value_attributes()->empty());
    });
}

// One entry of a value attribute: a method bound to an instance (the function's and
// the instance class's qualified names) or a binding node (its kind and the qualified
// name of the scope it binds in).
std::string entry_text(ModuleGraph& g, const ValueEntry& entry) {
    if (const GNode* node = std::get_if<GNode>(&entry)) {
        const auto parent = node_parent(g, *node);
        return std::string(node_kind_name(node_kind(g, *node))) + " in " +
               (parent ? node_qualified_name(g, node_scope(g, *parent)) : "no scope");
    }
    const Value& v = std::get<Value>(entry);
    if (v.kind() != ValueKind::BoundMethod || v.receiver()->kind() != ValueKind::Instance)
        return "another value";
    return node_qualified_name(g, v.node()) + " bound to " +
           node_qualified_name(g, v.receiver()->node());
}

using EntryTexts = std::vector<std::pair<std::string, std::vector<std::string>>>;

// The module's value attributes, in their order, each entry as its text.
EntryTexts value_attribute_texts(ModuleGraph& g, ModId m) {
    std::vector<std::pair<SymId, std::vector<ValueEntry>>> attributes;
    {
        Rc<GraphModule> mod = module_by_id(g, m);
        auto read = mod->read_value_attributes();
        for (const auto& [sym, entries] : *read)
            attributes.emplace_back(sym, entries);
    }
    EntryTexts out;
    for (const auto& [sym, entries] : attributes) {
        std::vector<std::string> texts;
        for (const ValueEntry& e : entries)
            texts.push_back(entry_text(g, e));
        out.emplace_back(g.interner.read()->view(sym), std::move(texts));
    }
    return out;
}

std::vector<std::string>& entries_of(EntryTexts& names, const std::string& name) {
    for (auto& [n, entries] : names)
        if (n == name)
            return entries;
    return names.emplace_back(name, std::vector<std::string>{}).second;
}

// From CPython: "own NAME" for each name the top-level statements of multiprocessing's
// own file bind, then "CLASS NAME def|node" for each public name of DefaultContext and
// then BaseContext in the order the class body defines them, "def" when the body's
// first binding of the name is a function definition.
constexpr const char* kContextFacts = R"(
import ast, multiprocessing, multiprocessing.context as context
def tree(module):
    with open(module.__file__, encoding="utf-8") as f:
        return ast.parse(f.read())
for stmt in tree(multiprocessing).body:
    if isinstance(stmt, (ast.Import, ast.ImportFrom)):
        for alias in stmt.names:
            print("own", alias.asname or alias.name.split(".")[0])
    elif isinstance(stmt, ast.Assign):
        for target in stmt.targets:
            if isinstance(target, ast.Name):
                print("own", target.id)
body = {n.name: n for n in tree(context).body if isinstance(n, ast.ClassDef)}
for cls in (context.DefaultContext, context.BaseContext):
    for name in vars(cls):
        if name.startswith("_"):
            continue
        first = next(s for s in body[cls.__name__].body
                     if getattr(s, "name", None) == name or
                     any(getattr(t, "id", None) == name for t in getattr(s, "targets", [])))
        kind = "def" if isinstance(first, (ast.FunctionDef, ast.AsyncFunctionDef)) else "node"
        print(cls.__name__, name, kind)
)";

// The multiprocessing rule over this machine's library: the name map starts with the
// stub's names in its binding order (its function, then its import-only name), then
// takes each public name of the default context's class and then of the base class,
// a method bound to an instance of its class or a binding node; the module's own
// names stay first, the map's names follow, and a name's module-scope list keeps its
// nodes alone.
TEST(ModuleExtenders, MultiprocessingContextMethodsBecomeModuleAttributes) {
    VEXORIN_REQUIRE_PYTHON();
    const RunResult facts = run_python(kContextFacts);
    ASSERT_EQ(facts.exit_code, 0) << facts.err;
    std::set<std::string> own;
    EntryTexts want = {{"Manager", {"FunctionDef in multiprocessing"}},
                       {"SyncManager", {"ImportFrom in multiprocessing"}}};
    std::istringstream rows(facts.out);
    for (std::string head, name; rows >> head >> name;) {
        if (head == "own") {
            own.insert(name);
            continue;
        }
        std::string kind;
        rows >> kind;
        const std::string cls = "multiprocessing.context." + head;
        entries_of(want, name)
            .push_back(kind == "def" ? cls + "." + name + " bound to " + cls
                                     : "AssignName in " + cls);
    }
    ASSERT_GT(want.size(), 2u) << "CPython listed no names of the context classes: " << facts.out;

    on_engine_thread([&] {
        auto g = library_engine();
        const ModId mp = import_library_module(*g, "multiprocessing");
        EXPECT_EQ(value_attribute_texts(*g, mp), want);

        const auto names = module_scope_names(*g, mp);
        ASSERT_EQ(names.size(), own.size() + want.size());
        EXPECT_EQ(std::set<std::string>(names.begin(), names.begin() + own.size()), own);
        for (std::size_t i = 0; i < want.size(); ++i) {
            const auto& [name, entries] = want[i];
            SCOPED_TRACE(name);
            EXPECT_EQ(names[own.size() + i], name);
            std::vector<std::string> nodes;
            for (GNode n : module_binding(*g, mp, name))
                nodes.push_back(entry_text(*g, n));
            std::vector<std::string> want_nodes;
            for (const std::string& e : entries)
                if (e.find(" bound to ") == std::string::npos)
                    want_nodes.push_back(e);
            EXPECT_EQ(nodes, want_nodes);
        }
    });
}

TEST(LibraryExtenders, ReAndThreadingFromThisMachinesLibrary) {
    VEXORIN_REQUIRE_PYTHON();
    on_engine_thread([] {
        auto g = library_engine();
        const ModId re = import_library_module(*g, "re");
        EXPECT_NE(module_by_id(*g, re)->path, "<?>");
        for (std::string_view name :
             {"NOFLAG", "IGNORECASE", "A", "I", "L", "U", "M", "S", "X", "T"})
            EXPECT_TRUE(bound_by_stub_only(*g, re, name)) << name;
        EXPECT_FALSE(module_binding(*g, re, "compile").empty());
        EXPECT_EQ(module_binding(*g, re, "compile").at(0).m, re) << "the module's own names stay";

        const ModId threading = import_library_module(*g, "threading");
        ASSERT_TRUE(bound_by_stub_only(*g, threading, "Lock"));
        const GNode lock = module_binding(*g, threading, "Lock").at(0);
        EXPECT_EQ(node_kind(*g, lock), NodeKind::FunctionDef);
        EXPECT_EQ(node_parent(*g, lock), (GNode{threading, 0}));
        EXPECT_EQ(node_qualified_name(*g, lock), "threading.Lock");
        EXPECT_EQ(module_binding(*g, threading, "Thread").at(0).m, threading);
    });
}

} // namespace
} // namespace vexorin::testing
