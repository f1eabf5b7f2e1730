/*
 * Boots an engine and checks what its module graph then holds: the search path and limits, the
 * well-known classes, the scopes and names of registered modules, and the C modules loaded from
 * snapshots. Engine work is done inside on_engine_thread, with environment switches set before the
 * graph is made. Some expected values are asked of Python itself at run time. Faults that end the
 * process are tested as exits with code 70, and a few checks run a whole child process and read
 * its output.
 */
#include "pyinfer/base/state/graph.h"

#include <filesystem>
#include <sstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "pyinfer/base/state/node_lookup.h"
#include "pyinfer/base/synthetic.h"
#include "pyinfer/base/trace_context.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/loading/boot.h"
#include "pyinfer/loading/cmodule.h"
#include "pyinfer/loading/settings.h"
#include "pyinfer/snapshot/snapshot_table.h"
#include "support/engine.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

std::vector<std::string> scope_names(const ModuleGraph& g, ModId m, NodeId scope) {
    std::vector<std::string> out;
    // Held in a local so that the module outlives the read guard taken from it.
    Rc<GraphModule> mod = module_by_id(g, m);
    auto scopes = mod->scope_locals.read();
    // No scope and an empty scope are different answers: the first gives the marker text, the
    // second an empty list.
    auto names = scopes->find(scope);
    if (!names)
        return {"<no scope>"};
    for (const auto& [sym, defs] : *names)
        out.push_back(name_text(g, sym));
    return out;
}

std::vector<std::string> python_lines(const std::string& code) {
    // A failed run is reported but its lines are still returned, so a caller must check how many
    // it got before it indexes them.
    RunResult r = run_python(code);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(EngineBoot, SearchPathAndLimits) {
    on_engine_thread([] {
        const std::string root = make_temp_dir();
        // The search path holds the resolved form of the root, which differs from the given one
        // when the temporary directory is reached through a link.
        const std::string canonical = std::filesystem::canonical(root).string();
        {
            ScopedEnv extra("VEXORIN_EXTRA_SYSPATH", ":a::b:");
            ScopedEnv probe("VEXORIN_PYENV_JSON", fixture_probe("[\"" + canonical + "\", \"/p\"]"));
            auto g = new_module_graph(root);
            // The order is the root, then the extra paths, then those of the probe. Empty parts of
            // ":a::b:" are dropped, but the root is kept a second time when the probe lists it
            // too.
            EXPECT_EQ(g->env.search_path,
                      (std::vector<std::string>{canonical, "a", "b", canonical, "/p"}));
            EXPECT_EQ(g->env.snapshot_dir, std::nullopt);
            EXPECT_EQ(g->env.max_depth, 350u);
            EXPECT_TRUE(g->env.probe_builtin.contains("sys"));
            EXPECT_EQ(module_names(*g), std::vector<std::string>{"builtins"});
        }
        // An optional plus and then digits is accepted, up to 4294967295, the largest 32-bit
        // value. Anything else falls back to 350: a sign of minus, a space, trailing letters, no
        // text, or one past the limit. A plain 0 is a real value, not a request for the default.
        const std::pair<std::optional<std::string>, std::uint32_t> depths[] = {
            {"+20", 20},        {"0", 0},  {"-1", 350},         {"20x", 350},
            {" 20", 350},       {"", 350}, {"4294967296", 350}, {"4294967295", 4294967295u},
            {std::nullopt, 350}};
        // The switch is read once per process: its rule is asked directly.
        for (const auto& [value, want] : depths)
            EXPECT_EQ(max_depth_from_env_value(value), want) << value.value_or("<unset>");
    });
}

TEST(EngineBoot, EmptySnapshotDirectoryIsTheCurrentOne) {
    const std::string dir = make_temp_dir();
    // Once a snapshot directory is set, the boot takes builtins from there, so the file has to be
    // in place first.
    write_file(dir + "/builtins.bin", std::string(*find_module_snapshot("builtins")));
    // The working directory belongs to the whole process, so it is put back below for the tests
    // that follow.
    const std::string old = std::filesystem::current_path().string();
    std::filesystem::current_path(dir);
    on_engine_thread([] {
        ScopedEnv snap("VEXORIN_SNAPSHOT_DIR", "");
        auto g = boot_fixture_engine();
        // Set but empty is kept as a directory name and is not the same as unset, which gives
        // nullopt.
        EXPECT_EQ(g->env.snapshot_dir, std::optional<std::string>(""));
    });
    std::filesystem::current_path(old);
}

TEST(EngineBootDeathTest, NoBuiltinsSnapshotEndsTheProgram) {
    const std::string dir = make_temp_dir();
    EXPECT_EXIT(on_engine_thread([&] {
                    // The directory is empty, and a set directory stands in place of the embedded
                    // snapshots, so there is no builtins to fall back on.
                    ScopedEnv snap("VEXORIN_SNAPSHOT_DIR", dir);
                    boot_fixture_engine();
                }),
                ::testing::ExitedWithCode(70), "internal error: builtins snapshot must exist");
}

TEST(WellKnownBuiltins, QualifiedNamesAndTheSyntheticUnionType) {
    VEXORIN_REQUIRE_PYTHON();
    // Python prints the names the engine should give. Its own name for the type of ... is
    // "ellipsis", which the script turns into the "Ellipsis" used by the engine.
    const auto want = python_lines(
        "import types\n"
        "async def ag(): yield 1\n"
        "def g(): yield 1\n"
        "try:\n    raise ValueError\nexcept ValueError as e:\n    tb = type(e.__traceback__)\n"
        "ts = [object, type, int, float, complex, str, bytes, bool, list, tuple, dict, set,\n"
        "      frozenset, slice, super, type(g()), type(ag()), types.FunctionType,\n"
        "      type(len), types.MethodType, type(types), type(None),\n"
        "      type(NotImplemented), type(...), types.UnionType, tb]\n"
        "for t in ts:\n"
        "    n = t.__name__\n"
        "    print('builtins.' + ('Ellipsis' if n == 'ellipsis' else n))\n"
        "ms = sorted(set(dir(types.UnionType)) - {'__class__', '__doc__', '__module__'})\n"
        "print(' '.join(['__module__', '__qualname__', '__annotations__'] + ms + ['__class__']))\n"
        "print(len(types.UnionType.__doc__.encode()), repr(types.UnionType.__doc__))\n");
    // One line for each of the 26 types in ts, then the member list and the docstring line, 28 in
    // all. Line i is compared with class i, so ts must stay in the order of kWellKnownNames.
    ASSERT_EQ(want.size(), kWellKnownCount + 2);
    on_engine_thread([&] {
        auto g = boot_fixture_engine();
        auto wk = well_known_builtins(*g);
        for (std::size_t i = 0; i < kWellKnownCount; ++i)
            EXPECT_EQ(node_qualified_name(*g, wk->classes[i]), want[i]) << kWellKnownNames[i];
        const GNode none = (*wk)[WellKnown::NoneType];
        EXPECT_EQ(none.n, 1u);
        const GNode union_type = (*wk)[WellKnown::UnionType];
        // Joined by spaces like the line Python printed, so the order of the members is compared
        // along with their names.
        std::string members;
        for (const std::string& n : scope_names(*g, union_type.m, 4))
            members += (members.empty() ? "" : " ") + n;
        EXPECT_EQ(members, want[kWellKnownCount]);
        // Only node 4 has a scope table; the module scope finds none of the classes.
        EXPECT_EQ(scope_names(*g, union_type.m, 0), std::vector<std::string>{"<no scope>"});
        EXPECT_EQ(module_global_first_def(*g, union_type.m, "NoneType"), (GNode{union_type.m, 0}));
        // Node 0 of the module asked is the answer for a name without a definition; a caller has
        // to test for it, as nothing is thrown.
        EXPECT_EQ(module_global_first_def(*g, g->builtins_mod, "no_such_name"),
                  (GNode{g->builtins_mod, 0}));
        const Node& doc = graph_node(*g, {union_type.m, 9});
        const std::string text =
            std::get<ConstValue::Str>(doc.as<nodes::Const>().value.data).utf8.str();
        // Python printed the byte count and then the repr, so line breaks show as backslash and n.
        // The count is 30 for the first line, 2 for the breaks and 18 for the rest, 50 in all, and
        // the engine's own string is then measured against it.
        EXPECT_EQ(want[kWellKnownCount + 1],
                  "50 " + std::string("'") +
                      "Represent a PEP 604 union type\\n\\nE.g. for int | str'");
        EXPECT_EQ(text.size(), 50u);
        EXPECT_FALSE(module_by_id(*g, union_type.m)->pure_python);
    });
}

TEST(ModuleRegistration, EdgeCases) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        // Bindings made by from-imports are left out of the scope: b has no other and disappears,
        // while c stays through its assignment. The remaining names come in source order.
        const ModId a = register_source(*g, "a",
                                        "from m import b\n"
                                        "c = 1\n"
                                        "from m import c\n"
                                        "def f():\n    from m import only\n"
                                        "_x = 1\ny = 2\n__all__ = ['y']\n");
        EXPECT_EQ(scope_names(*g, a, 0),
                  (std::vector<std::string>{"c", "f", "_x", "y", "__all__"}));
        {
            Rc<GraphModule> mod = module_by_id(*g, a);
            auto scopes = mod->scope_locals.read();
            EXPECT_EQ(scopes->find(0)->find(intern_name(*g, "c"))->size(),
                      1u); // the ImportFrom left
            // The function's scope holds only a from-import: an empty entry stays.
            const NodeId f = scopes->find(0)->first(intern_name(*g, "f"))->n;
            ASSERT_TRUE(scopes->find(f));
            EXPECT_TRUE(scopes->find(f)->empty());
            // atom_syms runs parallel to the atoms of the tree: entry i is the graph-wide id for
            // the text of atom i. Asking past the end throws.
            EXPECT_EQ(mod->atom_syms.size(), mod->tree.atoms.size());
            for (std::size_t i = 0; i < mod->atom_syms.size(); ++i)
                EXPECT_EQ(name_text(*g, mod->atom_syms[i]),
                          mod->tree.atoms.text(static_cast<Atom>(i)));
            EXPECT_THROW(mod->atom_syms.at(mod->atom_syms.size()), std::out_of_range);
        }
        std::vector<std::string> public_names;
        // Names that start with an underscore are left out, and the module's __all__, which lists
        // only y, does not narrow the answer.
        for (SymId s : module_public_names(*g, a))
            public_names.push_back(name_text(*g, s));
        EXPECT_EQ(public_names, (std::vector<std::string>{"c", "f", "y"}));
        // A text seen before keeps its id.
        const SymId y = intern_name(*g, "y");
        const ModId b = register_source(*g, "b", "y = 3\n");
        EXPECT_EQ(scope_entries(*g, {b, 0})->front().first, y);

        // Two modules of one name at two paths: the index keeps the first.
        const ModId p1 = register_module_tree(*g, "pkg.mod", "/one.py", Tree{}, false, true);
        // Registering a module does not make it findable by name here; indexing is a step of its
        // own, done after it.
        index_module_name(*g, "pkg.mod", p1);
        const ModId p2 = register_module_tree(*g, "pkg.mod", "/two.py", Tree{}, false, true);
        index_module_name(*g, "pkg.mod", p2);
        EXPECT_NE(p1, p2);
        // A tree with no atoms has no ids, and one asked for is a fault as any other.
        EXPECT_TRUE(module_by_id(*g, p1)->atom_syms.empty());
        EXPECT_THROW(module_by_id(*g, p1)->atom_syms.at(0), std::out_of_range);
        EXPECT_EQ(module_by_id(*g, p1)->snapshot(), nullptr);
        EXPECT_EQ(find_loaded_module(*g, "pkg.mod", "/one.py"), p1);
        // The name leads to p1, whose path is another one, so the answer is none. p2 is registered
        // all the same, but only its id reaches it.
        EXPECT_EQ(find_loaded_module(*g, "pkg.mod", "/two.py"), std::nullopt);
        EXPECT_EQ(find_loaded_module(*g, "nope", "/one.py"), std::nullopt);
    });
}

// The per-module arrays the engine reads in place stay each module's own across
// the blocks they are held in: a run registers tens of thousands of modules.
TEST(ModuleRegistration, InPlaceArraysFollowEveryModule) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        std::vector<std::pair<GNode, std::string>> functions;
        std::vector<GNode> placeholders;
        // Functions and placeholders take turns, so neighbouring modules hold different trees and
        // an entry read from the wrong module shows up as a wrong kind.
        for (int i = 0; i < 2500; ++i) {
            if (i % 2 == 0) {
                const std::string name = "f" + std::to_string(i);
                functions.emplace_back(new_synthetic_function(*g, name, GNode{0, 0}), name);
            } else {
                // i is odd here, so i % 4 is 1 or 3 and the module gets 2 or 4 nodes. The last
                // node is then number 1 or 3, one less than the size checked below.
                placeholders.push_back(new_placeholder_nodes(*g, 1 + i % 4).back());
            }
        }
        // Everything is checked after the last module was registered, so the arrays have done all
        // their growing by then.
        for (const auto& [fn, name] : functions) {
            // The addresses are compared: the in-place array must lead to the module's own tree,
            // not to a copy.
            EXPECT_EQ(&registered_tree(*g, fn.m), &module_by_id(*g, fn.m)->tree);
            EXPECT_EQ(node_lookup::node_kind(*g, fn), NodeKind::FunctionDef);
            // An atom has meaning only within its module; atom_sym turns it into the id that the
            // graph's names go by.
            const Atom atom =
                registered_tree(*g, fn.m).nodes.at(fn.n).as<nodes::FunctionDef>().name;
            EXPECT_EQ(name_text(*g, atom_sym(*g, fn.m, atom)), name);
        }
        for (GNode last : placeholders) {
            EXPECT_EQ(node_lookup::node_kind(*g, last), NodeKind::Unknown);
            EXPECT_EQ(registered_tree(*g, last.m).nodes.size(), last.n + 1);
        }
    });
}

// A module's extender names are made on the first write; until then a read sees an
// empty table and borrows nothing, and once made a read and a write conflict as in
// any engine table.
TEST(ExtenderNamesDeathTest, MadeOnFirstWriteAndBorrowedAsACell) {
    ExtenderNames names;
    {
        // Both guards stay alive across the first write. That is allowed only because reading a
        // table not yet made borrows nothing.
        auto r1 = names.read();
        auto r2 = names.read();
        EXPECT_EQ(r1->size() + r2->size(), 0u);
        (*names.write())[7].push_back(GNode{1, 2});
        EXPECT_TRUE(r1->empty()); // still the empty table it was given
    }
    ASSERT_EQ(names.read()->size(), 1u);
    EXPECT_EQ(std::get<GNode>(names.read()->at(7).front()), (GNode{1, 2}));
    // The second guard ends the process while the first is still held, and their order decides
    // which message is printed. Each death runs in a child process, so the parent's table keeps no
    // guard from it.
    EXPECT_EXIT(
        {
            auto w = names.write();
            auto r = names.read();
        },
        ::testing::ExitedWithCode(70), "`module.value_attributes` read while it is being written");
    EXPECT_EXIT(
        {
            auto r = names.read();
            auto w = names.write();
        },
        ::testing::ExitedWithCode(70), "`module.value_attributes` written while it is being read");
}

TEST(ModuleRegistrationDeathTest, ModbuildTracesTheNamedModulesOnly) {
    auto run = [](std::optional<std::string> value) {
        on_engine_thread([&] {
            // The switch is read once per process, so it is set before the engine boots.
            ScopedEnv trace("VEXORIN_TRACE_MODBUILD", value);
            auto g = boot_fixture_engine();
            set_trace_context("f.py");
            for (const char* name : {"a", "pkg", "pkg.mod", ""})
                register_module_tree(*g, name, "<?>", Tree{}, false, true);
        });
        // Marks the end of the output, so the anchored patterns below can show that nothing else
        // was printed, even when no module is traced.
        std::fputs("END\n", stderr);
        // Ends the child at once with code 0, running no destructors or exit handlers that could
        // add output.
        std::_Exit(0);
    };
    // Whole names are matched, so pkg is not traced for pkg.mod. The empty part after the last
    // comma does not select the module with the empty name.
    EXPECT_EXIT(
        run("a,pkg.mod,"), ::testing::ExitedWithCode(0),
        "^MODBUILD a during lint_file=f.py\nMODBUILD pkg.mod during lint_file=f.py\nEND\n$");
    EXPECT_EXIT(run(""), ::testing::ExitedWithCode(0), "^END\n$");
    EXPECT_EXIT(run("\xff"), ::testing::ExitedWithCode(0), "^END\n$");
}

// The module-level binding `name` of a module, as the first defining node.
const Node& first_def_node(ModuleGraph& g, ModId m, std::string_view name) {
    // A missing name gives the module's node 0, which list_strings then reports as not being a
    // list.
    return graph_node(g, module_global_first_def(g, m, name));
}

std::vector<std::string> list_strings(ModuleGraph& g, ModId m, std::string_view name) {
    std::vector<std::string> out;
    const Node& list = first_def_node(g, m, name);
    if (list.kind != NodeKind::List)
        return {"<not a list>"};
    // Elements are node numbers within this module, so each needs m beside it. They must be
    // constants; one that is not a string gets a marker and keeps its place.
    for (NodeId e : list.as<nodes::Elts>().elts) {
        const Node& c = graph_node(g, {m, e});
        const auto* s = std::get_if<ConstValue::Str>(&c.as<nodes::Const>().value.data);
        out.push_back(s ? s->utf8.str() : "<not a str>");
    }
    return out;
}

TEST(CModules, SysFollowsTheRunRoot) {
    on_engine_thread([] {
        // Under this root, argv and orig_argv are filled from the root as well, and its last part,
        // proj, goes into the name of the .jsonl file. The root used further down changes the
        // first path entry, but argv does not start with the harness script.
        auto g = boot_fixture_engine("/w/corpora/proj");
        auto sys = load_c_module(*g, "sys");
        ASSERT_TRUE(sys);
        EXPECT_EQ(list_strings(*g, *sys, "path").front(), "/w/corpora/proj");
        EXPECT_EQ(list_strings(*g, *sys, "argv"),
                  (std::vector<std::string>{"/w/harness/dump_infer.py", "/w/corpora/proj",
                                            "/tmp/warmitems_proj.jsonl"}));
        EXPECT_EQ(
            list_strings(*g, *sys, "orig_argv"),
            (std::vector<std::string>{"/w/.venv-tevlor/bin/python", "/w/harness/dump_infer.py",
                                      "/w/corpora/proj", "/tmp/warmitems_proj.jsonl"}));

        auto other = boot_fixture_engine("/w/elsewhere/proj");
        auto sys2 = load_c_module(*other, "sys");
        ASSERT_TRUE(sys2);
        auto snap = decode_binary_module_snapshot(*find_module_snapshot("sys"));
        ASSERT_TRUE(snap);
        const auto path = list_strings(*other, *sys2, "path");
        EXPECT_EQ(path.front(), "/w/elsewhere/proj");
        auto argv = list_strings(*other, *sys2, "argv");
        // The list may be empty, and front() on an empty vector is undefined, so emptiness is
        // asked first.
        EXPECT_TRUE(argv.empty() || argv.front() != "/w/harness/dump_infer.py");

        // Two loads, two modules; the index keeps the first.
        auto again = load_c_module(*g, "sys");
        ASSERT_TRUE(again);
        EXPECT_NE(*again, *sys);
        // Modules loaded from a snapshot all carry this fixed text as their path, so a lookup by
        // name has to give it too.
        EXPECT_EQ(find_loaded_module(*g, "sys", "<snapshot>"), sys);
        EXPECT_TRUE(module_by_id(*g, *sys)->finished);
        EXPECT_EQ(load_c_module(*g, "no_such_module"), std::nullopt);
    });
}

TEST(CModules, SnapshotDirectory) {
    const std::string dir = make_temp_dir();
    write_file(dir + "/builtins.bin", std::string(*find_module_snapshot("builtins")));
    const std::string json = read_file(source_dir() + "/data/gen/snapshots/errno.json");
    write_file(dir + "/errno.json", json);
    // The .bin file is taken before the .json beside it, and when it cannot be decoded the load
    // answers none. The .json text, which does load under the name errno, is not used in its
    // place.
    write_file(dir + "/corrupt.bin", "not a snapshot");
    write_file(dir + "/corrupt.json", json);
    // A snapshot that decodes but fails validation: a parent cycle.
    auto snap = decode_binary_module_snapshot(*find_module_snapshot("errno"));
    ASSERT_TRUE(snap && snap->module_tree.nodes.size() > 1);
    // Node 1 becomes its own parent. The encoder writes this without complaint, so the file
    // decodes and is turned down only by the check of the tree.
    snap->module_tree.nodes[1].parent = 1;
    write_file(dir + "/invalid.bin", encode_binary_module_snapshot(*snap));
    on_engine_thread([&] {
        ScopedEnv env("VEXORIN_SNAPSHOT_DIR", dir);
        auto g = boot_fixture_engine();
        EXPECT_TRUE(load_c_module(*g, "errno"));
        EXPECT_EQ(load_c_module(*g, "corrupt"), std::nullopt);
        EXPECT_EQ(load_c_module(*g, "invalid"), std::nullopt);
        EXPECT_EQ(load_c_module(*g, "sys"), std::nullopt); // embedded, but not consulted
    });
}

TEST(EngineSettings, CapsTraceContextAndStatistics) {
    // The same rule as for the depth limit, but in 64 bits: twenty nines are too large and give
    // the default of 128. A lone plus has no digits and does too, while 0 is kept as a real cap.
    const std::pair<std::optional<std::string_view>, std::uint64_t> caps[] = {
        {"+64", 64},
        {"0", 0},
        {"", 128},
        {"+", 128},
        {"-5", 128},
        {"12a", 128},
        {"99999999999999999999", 128},
        {std::nullopt, 128}};
    for (const auto& [value, want] : caps)
        EXPECT_EQ(cap_from_env_value(value, 128), want) << value.value_or("<unset>");
    on_engine_thread([] {
        EXPECT_EQ(trace_context(), "");
        set_trace_context("one.py");
        EXPECT_EQ(trace_context(), "one.py");
    });
    // The context set on the engine thread does not show on this one.
    EXPECT_EQ(trace_context(), "");
}

TEST(EngineSettings, CacheStatLineOfARun) {
    const std::string dir = make_temp_dir();
    write_file(dir + "/m.py", "x = 1\n");
    // The naming checks would infer the assigned value: keep the run free of lookups.
    RunResult r =
        run_command({vexorin_binary(), "--disable=C0103,C0104,C0105,C0131,C0132", dir + "/m.py"},
                    {}, {"VEXORIN_CACHESTAT=", "VEXORIN_LOOKUP_CAP=50"});
    // The line is printed although its switch has an empty value, and the lookup cap reads 128
    // with 50 given in the environment. All counts are 0, which holds only while the enabled
    // checks look nothing up.
    EXPECT_NE(r.err.find("CACHESTAT lookup=0/128 accesses=0 | meta=0/1024 accesses=0 | inf=0 | "
                         "tip=0\n"),
              std::string::npos)
        << r.err;
}

} // namespace
} // namespace vexorin::testing
