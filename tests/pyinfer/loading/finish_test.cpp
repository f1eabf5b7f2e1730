/*
 * Checks what finishing a module leaves in the module graph: which nodes define a name in a scope,
 * which attribute assignments are recorded and where, and which slots a class allows. A test
 * registers Python source or loads it from a temporary directory, in most cases finishes it, then
 * reads the tables back through the helpers below or asks class_slots and can_assign_attribute.
 * Engine work runs inside on_engine_thread on a graph booted within that call, so tests share no
 * graph. Definitions are expected as kind and line, so the newlines in a source string matter.
 * Tests that depend on inference first run small probe modules and skip when these give no result.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/mro.h"
#include "pyinfer/getattr/slots.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/loading/finish.h"
#include "pyinfer/loading/loader.h"
#include "support/engine.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

// "Kind@line" for each definition of `name` in the scope, in list order.
std::vector<std::string> defs_of(const ModuleGraph& g, GNode scope, std::string_view name) {
    // An empty result has three possible causes: the name was never interned, the scope has no
    // table, or the table lacks the name. A row expecting {} accepts any of them. The name is
    // looked up and not interned, so asking does not change the graph.
    std::vector<std::string> out;
    auto sym = g.interner.read()->find(name);
    if (!sym)
        return out;
    Rc<GraphModule> mod = module_by_id(g, scope.m);
    // `names` and `d` are reached through this table, so the handle from read() is kept in a local
    // until the list has been built.
    auto scopes = mod->scope_locals.read();
    auto names = scopes->find(scope.n);
    if (!names)
        return out;
    auto d = names->find(*sym);
    if (!d)
        return out;
    for (GNode n : *d)
        out.push_back(std::string(node_kind_name(node_kind(g, n))) + "@" +
                      std::to_string(node_lineno(g, n)));
    return out;
}

// Names come out in the table's own iteration order and are not sorted here, because tests compare
// that order: {"b", "c", "a"} is a different answer from {"a", "b", "c"}.
std::vector<std::string> names_of(const ModuleGraph& g, GNode scope) {
    std::vector<std::string> out;
    Rc<GraphModule> mod = module_by_id(g, scope.m);
    auto scopes = mod->scope_locals.read();
    if (auto names = scopes->find(scope.n))
        for (const auto& [sym, list] : *names)
            out.push_back(std::string(name_view(g, sym)));
    return out;
}

// The first node of a kind with that name (a def, class or the module).
GNode find_named(const ModuleGraph& g, ModId m, NodeKind kind, std::string_view name) {
    for (NodeId n : module_nodes_preorder(g, m))
        if (node_kind(g, {m, n}) == kind && node_name_string(g, {m, n}) == std::string(name))
            return {m, n};
    ADD_FAILURE() << "no " << node_kind_name(kind) << " " << name;
    // ADD_FAILURE does not stop the test, so a node must still be returned. Node 0 is the module
    // node, a valid id the caller can go on with.
    return {m, 0};
}

// Takes the earliest match in preorder, so for "x = 1" followed by "y = 2" the Assign found is
// that of x. A miss is reported and answered with node 0, as in find_named.
GNode first_of_kind(const ModuleGraph& g, ModId m, NodeKind kind) {
    for (NodeId n : module_nodes_preorder(g, m))
        if (node_kind(g, {m, n}) == kind)
            return {m, n};
    ADD_FAILURE() << "no " << node_kind_name(kind);
    return {m, 0};
}

using Defs = std::vector<std::string>;

// Each row: a module, the scope asked (a def or class name, or "" for the module),
// a name and its definitions after finishing.
struct ScopeRow {
    const char* label;
    const char* source;
    NodeKind scope_kind;
    // Read for def and class scopes; a row with NodeKind::Module goes straight to node 0 and
    // leaves this empty.
    const char* scope_name;
    const char* name;
    Defs expected;
};

TEST(FinishImportBindings, FromImportsJoinTheirScopes) {
    const std::vector<ScopeRow> rows = {
        {"import before a later assignment",
         "\n\n\n\nfrom m import x\n\n\n\n\nx = 1\n",
         NodeKind::Module,
         "",
         "x",
         {"ImportFrom@5", "AssignName@10"}},
        {"import after an assignment on the same line",
         "x = 1; from m import x\n",
         NodeKind::Module,
         "",
         "x",
         {"AssignName@1", "ImportFrom@1"}},
        {"an alias binds the alias",
         "from m import x as y\n",
         NodeKind::Module,
         "",
         "y",
         {"ImportFrom@1"}},
        {"an alias does not bind the name",
         "from m import x as y\n",
         NodeKind::Module,
         "",
         "x",
         {}},
        {"global in the function moves the binding",
         "def f():\n    global x\n    from m import x\n",
         NodeKind::Module,
         "",
         "x",
         {"ImportFrom@3"}},
        {"global in the function: not in the function",
         "def f():\n    global x\n    from m import x\n",
         NodeKind::FunctionDef,
         "f",
         "x",
         {}},
        {"global in a nested function does not count",
         "def f():\n    def g():\n        global x\n    from m import x\n",
         NodeKind::FunctionDef,
         "f",
         "x",
         {"ImportFrom@4"}},
        {"global in a class body inside the function counts",
         "def f():\n    class C:\n        global x\n    from m import x\n",
         NodeKind::Module,
         "",
         "x",
         {"ImportFrom@4"}},
        {"global in the function covers an import in its class body",
         "def f():\n    global x\n    class C:\n        from m import x\n",
         NodeKind::Module,
         "",
         "x",
         {"ImportFrom@4"}},
        {"a class body keeps its import",
         "class C:\n    from m import x\n",
         NodeKind::ClassDef,
         "C",
         "x",
         {"ImportFrom@2"}},
        {"a star import of an unknown module binds nothing",
         "from nowhere_at_all import *\n",
         NodeKind::Module,
         "",
         "*",
         {}},
    };
    on_engine_thread([&] {
        for (const ScopeRow& row : rows) {
            // A fresh engine for each row lets every source be registered under the same name "t"
            // and keeps definitions from earlier rows out of the tables.
            auto g = boot_fixture_engine();
            ModId m = register_source(*g, "t", row.source);
            finish_module(*g, m);
            GNode scope = row.scope_kind == NodeKind::Module
                              ? GNode{m, 0}
                              : find_named(*g, m, row.scope_kind, row.scope_name);
            EXPECT_EQ(defs_of(*g, scope, row.name), row.expected) << row.label;
            EXPECT_TRUE(module_by_id(*g, m)->finished) << row.label;
        }
    });
}

TEST(FinishImportBindings, ImportOnlyNamesComeLastAssignedNamesKeepTheirPlace) {
    on_engine_thread([&] {
        auto g = boot_fixture_engine();
        ModId m = register_source(*g, "t", "from m import a, b\nb = 1\nc = 2\n");
        finish_module(*g, m);
        EXPECT_EQ(names_of(*g, {m, 0}), (std::vector<std::string>{"b", "c", "a"}));
        EXPECT_EQ(defs_of(*g, {m, 0}, "b"), (Defs{"ImportFrom@1", "AssignName@2"}));
    });
}

TEST(FinishImportBindings, StarImportBindsThePublicNamesOfTheModule) {
    std::string d = make_temp_dir();
    // `__all__` lists _hidden and leaves out b, yet the test expects exactly b: the leading
    // underscore decides, not `__all__`. The same rule keeps `__all__` itself out of the importing
    // module.
    write_file(d + "/starred.py", "_hidden = 1\nb = 2\n__all__ = ['_hidden']\n");
    write_file(d + "/user.py", "from starred import *\n");
    on_engine_thread([&] {
        auto g = boot_fixture_engine(d);
        LoadOutcome r = load_module_by_name(*g, d + "/user.py", "user", true);
        ASSERT_TRUE(std::holds_alternative<Loaded>(r));
        ModId m = std::get<Loaded>(r).id;
        EXPECT_EQ(names_of(*g, {m, 0}), (std::vector<std::string>{"b"}));
        EXPECT_EQ(defs_of(*g, {m, 0}, "b"), (Defs{"ImportFrom@1"}));
    });
}

TEST(FinishImportBindings, StarImportInACycleSeesThePartialModule) {
    std::string d = make_temp_dir();
    // Loading one reaches two through the star import, and two imports one back before one is
    // complete. `late` stands below that import and is still expected in two, so the partial
    // module must already hold its plain assignments, not just those above the import.
    write_file(d + "/one.py", "early = 1\nfrom two import *\nlate = 2\n");
    write_file(d + "/two.py", "from one import *\nown = 3\n");
    on_engine_thread([&] {
        auto g = boot_fixture_engine(d);
        LoadOutcome one = load_module_by_name(*g, d + "/one.py", "one", true);
        ASSERT_TRUE(std::holds_alternative<Loaded>(one));
        LoadOutcome two = import_module_by_name(*g, "two", true);
        ASSERT_TRUE(std::holds_alternative<Loaded>(two));
        ModId m2 = std::get<Loaded>(two).id;
        // Both names of one were bound when two finished: one is finished first.
        EXPECT_EQ(names_of(*g, {m2, 0}), (std::vector<std::string>{"own", "early", "late"}));
        ModId m1 = std::get<Loaded>(one).id;
        EXPECT_EQ(defs_of(*g, {m1, 0}, "own"), (Defs{"ImportFrom@2"}));
    });
}

TEST(FinishScopeDefinitions, SortIsStableByLineAcrossModules) {
    on_engine_thread([&] {
        auto g = boot_fixture_engine();
        ModId a = register_source(*g, "a", "x = 1\n\n\ny = 2\n");
        ModId b = register_source(*g, "b", "\nz = 3\nw = 4\n");
        GNode x = first_of_kind(*g, a, NodeKind::Assign);
        GNode z = first_of_kind(*g, b, NodeKind::Assign);
        GNode y{a, static_cast<NodeId>(module_nodes_preorder(*g, a).back())};
        std::vector<GNode> list = {y, z, x, GNode{b, 0}};
        sort_nodes_by_position(*g, list);
        // Lines 4, 2, 1 and the module's 0: the module node first, stable otherwise.
        EXPECT_EQ(list, (std::vector<GNode>{GNode{b, 0}, x, z, y}));

        const SymId name = intern_name(*g, "n");
        std::vector<GNode> many;
        for (int i = 0; i < 30; ++i) {
            GNode def = (i % 3 == 0) ? y : (i % 3 == 1 ? x : z);
            add_scope_definition(*g, {a, 0}, name, def);
            many.push_back(def);
        }
        // Sorting once at the end gives the expected list: ten times x, ten times z, ten times y.
        // add_scope_definition sees the same nodes one at a time and must arrive at the same
        // order.
        std::stable_sort(many.begin(), many.end(),
                         [&](GNode l, GNode r) { return node_lineno(*g, l) < node_lineno(*g, r); });
        Rc<GraphModule> mod = module_by_id(*g, a);
        // The span is a view into the scope's own list, so nothing may be added to that list
        // before the comparison is done.
        const std::span<const GNode> defs = *mod->scope_locals.read()->find(0)->find(name);
        EXPECT_TRUE(std::ranges::equal(defs, many));
    });
}

// Assignments recorded from owner values made by hand.
TEST(FinishAttributes, RecordsEachOwnerWhereLookupReadsIt) {
    on_engine_thread([&] {
        auto g = boot_fixture_engine();
        ModId other = register_source(*g, "other", "v = 1\n");
        ModId m = register_source(*g, "t",
                                  "class C:\n    attr = 0\n\ndef f():\n    pass\n\nobj.attr = 1\n");
        GNode cls = find_named(*g, m, NodeKind::ClassDef, "C");
        GNode fn = find_named(*g, m, NodeKind::FunctionDef, "f");
        GNode assign = first_of_kind(*g, m, NodeKind::AssignAttr);
        const SymId attr = intern_name(*g, "attr");
        // Each call passes the same assignment node and changes just the owner, so a list longer
        // than one entry would mean a duplicate was stored. Flow::Go is expected even for owners
        // that record nothing.
        auto record = [&](const Value& v) {
            EXPECT_EQ(record_assigned_attribute(*g, assign, attr, v), Flow::Go);
        };
        // Returns a copy of the list, so the result stays valid after the table handle in the
        // calling expression is gone. An owner without a table and a table without `attr` both
        // give an empty list.
        auto listed = [&](const AttributeTable& t, GNode owner) {
            auto it = t.find(owner);
            return it == t.end() || !it->second.contains(attr) ? std::vector<GNode>{}
                                                               : it->second.at(attr);
        };
        const std::vector<GNode> once{assign};

        // Instances 7 and 8 and the exception instance 9 are different values of one class. They
        // share the class's entry, where the assignment is listed once.
        record(Value::instance(cls, 7));
        record(Value::instance(cls, 8));
        EXPECT_EQ(listed(*g->objects.instance_attributes.read(), cls), once);
        record(Value::exception_instance(cls, 9));
        EXPECT_EQ(listed(*g->objects.instance_attributes.read(), cls), once);

        // An attribute set on a function goes into the instance table too, with the function node
        // itself as the owner.
        record(Value::node_ref(fn));
        EXPECT_EQ(listed(*g->objects.instance_attributes.read(), fn), once);

        // An attribute set on the class itself becomes a definition in the class scope, next to
        // the one from the class body. Recording it twice adds one entry, placed by line: 2, then
        // 7.
        record(Value::node_ref(cls));
        record(Value::node_ref(cls));
        EXPECT_EQ(defs_of(*g, cls, "attr"), (Defs{"AssignName@2", "AssignAttr@7"}));

        // A module as owner works like a class, through its scope table. The recorded node still
        // belongs to "t", which is why the line is 7 although the source of "other" has a single
        // line.
        record(Value::node_ref(GNode{other, 0}));
        EXPECT_EQ(defs_of(*g, {other, 0}, "attr"), (Defs{"AssignAttr@7"}));

        auto wk = well_known_builtins(*g);
        const GNode object = (*wk)[WellKnown::Object];
        // Nothing is recorded for a plain instance of `object`; otherwise the attribute would be
        // stored on the class that all others derive from.
        record(Value::instance(object, 1));
        EXPECT_TRUE(listed(*g->objects.instance_attributes.read(), object).empty());

        // An instance of the function class is recorded under the pair of class and instance id,
        // here 42. The per-class table stays empty, so one such object's attribute does not show
        // up on the others.
        const GNode function = (*wk)[WellKnown::Function];
        record(Value::instance(function, 42));
        EXPECT_TRUE(listed(*g->objects.instance_attributes.read(), function).empty());
        {
            auto by_id = g->objects.instance_id_attributes.read();
            auto it = by_id->find({function, 42});
            ASSERT_NE(it, by_id->end());
            EXPECT_EQ(it->second.at(attr), once);
        }
        // The synthetic classes' exception instances are recorded per class.
        record(Value::exception_instance(function, 43));
        EXPECT_EQ(listed(*g->objects.instance_attributes.read(), function), once);

        // The table's size counts owners, so it would grow if the uninferable value or the
        // constant (the 0 of `attr = 0`) had been given an entry.
        const std::size_t tables = g->objects.instance_attributes.read()->size();
        record(Value::uninferable());
        record(Value::node_ref(first_of_kind(*g, m, NodeKind::Const)));
        EXPECT_EQ(g->objects.instance_attributes.read()->size(), tables);
    });
}

TEST(FinishAttributes, OnlyTheCallableClassesAreSynthetic) {
    on_engine_thread([&] {
        auto g = boot_fixture_engine();
        auto wk = well_known_builtins(*g);
        // Going through the whole enum checks both directions: the four callable classes must
        // answer true and every other well-known class false.
        for (std::size_t i = 0; i < kWellKnownCount; ++i) {
            const auto w = static_cast<WellKnown>(i);
            const bool expected = w == WellKnown::Function ||
                                  w == WellKnown::BuiltinFunctionOrMethod ||
                                  w == WellKnown::Method || w == WellKnown::Module;
            EXPECT_EQ(is_synthetic_callable_type(*g, (*wk)[w]), expected) << kWellKnownNames[i];
        }
    });
}

// A class whose bases repeat has no order: its slots are not looked at, so even a
// class that declares them takes any attribute.
TEST(FinishSlots, FailedOrderIsRememberedAndRestrictsNothing) {
    on_engine_thread([&] {
        auto g = boot_fixture_engine();
        ModId m = register_source(*g, "t",
                                  "class A:\n    __slots__ = ()\nclass C(A, A):\n"
                                  "    __slots__ = ('x',)\nd = {'a': 1, 'b': 2}\n");
        GNode cls = find_named(*g, m, NodeKind::ClassDef, "C");
        // The rest of the test rests on the order having failed, so this is an ASSERT: `class C(A,
        // A)` repeats a base and must give an MroError.
        ASSERT_TRUE(std::holds_alternative<MroError>(compute_mro(*g, cls, ContextRef(), 0)));
        ClassSlots s = class_slots(*g, cls);
        EXPECT_TRUE(s.failed);
        EXPECT_FALSE(s.names);
        // at() throws when the class has no entry, so this line checks both that the result was
        // stored and that it was stored as failed.
        EXPECT_TRUE(g->class_model.slots_memo.read()->at(cls).failed);
        // C declares just 'x', so 'y' would be refused if the declared slots counted. It is
        // accepted because the failed order leaves them out.
        EXPECT_TRUE(can_assign_attribute(*g, cls, intern_name(*g, "y")));

        // The dict holds four constants, two keys and two values. Two nodes are expected back,
        // constants in rising id order, so "a" comes before "b".
        GNode dict = first_of_kind(*g, m, NodeKind::Dict);
        auto keys = dict_key_items(graph_node(*g, dict).as<nodes::Dict>().items, m);
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_EQ(node_kind(*g, keys[0]), NodeKind::Const);
        EXPECT_LT(keys[0].n, keys[1].n);
    });
}

// Whether names infer yet: a name bound to a constant infers to it once the
// name rules stand (constants alone infer earlier).
// The values of the last Name node of the source.
ValueList last_name_values(ModuleGraph& g, std::string_view name, std::string_view source) {
    ModId m = register_source(g, name, source);
    GNode use{};
    for (NodeId n : module_nodes_preorder(g, m))
        if (node_kind(g, {m, n}) == NodeKind::Name)
            use = {m, n};
    return infer_all_values(g, use, new_inference_context()).values;
}

// Registers a probe module in the caller's graph. Its name differs from those the tests register,
// so the probe does not take the place of a module under test.
bool inference_stands(ModuleGraph& g) {
    return !last_name_values(g, "probe_infer", "x = 1\nx\n").empty();
}

// Whether parameters infer yet: `self` in a method infers to an instance of its
// class once the parameter rules stand.
bool parameters_stand(ModuleGraph& g) {
    // Looks for any instance among the values and does not compare its class, since `self` can
    // have several values and one instance is enough to show that parameters infer.
    for (const Value& v :
         last_name_values(g, "probe_params", "class C:\n    def m(self):\n        self\n"))
        if (v.kind() == ValueKind::Instance)
            return true;
    return false;
}

// Whether class orders are computed yet.
bool class_orders_stand(ModuleGraph& g) {
    ModId m = register_source(g, "probe_mro", "class C:\n    pass\n");
    GNode cls = first_of_kind(g, m, NodeKind::ClassDef);
    return !std::holds_alternative<MroError>(compute_mro(g, cls, new_inference_context(), 0));
}

TEST(FinishAttributes, SelfAssignmentsAreRecordedUnderTheClass) {
    on_engine_thread([&] {
        auto g = boot_fixture_engine();
        // GTEST_SKIP returns from the lambda, not from the test function. Nothing follows
        // on_engine_thread, so the test still ends here.
        if (!inference_stands(*g) || !parameters_stand(*g))
            GTEST_SKIP() << "needs the inference rules for names and arguments";
        ModId m = register_source(*g, "t",
                                  "class C:\n    def m(self):\n        self.attr = 1\n"
                                  "        self.attr = 2\n"
                                  "try:\n    pass\nexcept E:\n    pass\n"
                                  "def f():\n    pass\nf.tag = 1\nC.klass = 2\n");
        finish_module(*g, m);
        GNode cls = find_named(*g, m, NodeKind::ClassDef, "C");
        GNode fn = find_named(*g, m, NodeKind::FunctionDef, "f");
        auto table = g->objects.instance_attributes.read();
        const AttributeNames& of_c = table->at(cls);
        ASSERT_TRUE(of_c.contains(intern_name(*g, "attr")));
        // Two assignments on different lines are two nodes, so both are kept; just a repeated
        // record of the same node is dropped.
        EXPECT_EQ(of_c.at(intern_name(*g, "attr")).size(), 2u);
        EXPECT_TRUE(table->at(fn).contains(intern_name(*g, "tag")));
        EXPECT_EQ(defs_of(*g, cls, "klass"), (Defs{"AssignAttr@12"}));
    });
}

// The slot union of the last class of each source, against CPython's `__slots__`
// over `__mro__` ("None" when some class leaves its slots open).
TEST(FinishSlots, SlotUnionsAgreeWithCPython) {
    VEXORIN_REQUIRE_PYTHON();
    // In the second source B has no `__slots__`, so the answer is None even though C declares 'x'.
    // In the fourth the union is an empty list, which is a different answer. A bare string counts
    // as one name, a dict gives its keys, and an 'x' declared by both B and C appears once.
    const std::vector<std::string> sources = {
        "class C:\n    __slots__ = ['b', 'a']\n",
        "class B:\n    pass\nclass C(B):\n    __slots__ = ('x',)\n",
        "class B:\n    __slots__ = ('x',)\nclass C(B):\n    __slots__ = ()\n",
        "class C:\n    __slots__ = ()\n",
        "class C:\n    __slots__ = 'x'\n",
        "class C:\n    __slots__ = {'k': 'doc', 'j': 'doc'}\n",
        "class B:\n    __slots__ = ('x',)\nclass C(B):\n    __slots__ = ('x', 'y')\n",
        "class A:\n    __slots__ = ('a',)\nclass B:\n    __slots__ = ()\n"
        "class C(B, A):\n    __slots__ = {'c'}\n",
    };
    // Dicts keep insertion order, so the last type in the namespace is the class defined last.
    // `object` is skipped because it has no `__slots__` and would make every class look open.
    std::string script = "import json, sys\nout = []\nfor src in json.load(sys.stdin):\n"
                         "    ns = {}\n    exec(src, ns)\n"
                         "    cls = [v for v in ns.values() if isinstance(v, type)][-1]\n"
                         "    names, open_ = [], False\n"
                         "    for k in cls.__mro__:\n"
                         "        if k is object: continue\n"
                         "        if '__slots__' not in k.__dict__: open_ = True; continue\n"
                         "        s = k.__dict__['__slots__']\n"
                         "        names += [s] if isinstance(s, str) else list(s)\n"
                         "    out.append(None if open_ else sorted(set(names)))\n"
                         "print(json.dumps(out))\n";
    // The JSON input is put together by hand and escapes just newlines. A source with a double
    // quote or a backslash would break it, which is why the sources use single quotes.
    std::string input = "[";
    for (std::size_t i = 0; i < sources.size(); ++i) {
        input += i ? "," : "";
        input += '"';
        for (char c : sources[i])
            input += c == '\n' ? std::string("\\n") : std::string(1, c);
        input += '"';
    }
    input += "]";
    RunResult py = run_python(script, {}, input);
    ASSERT_EQ(py.exit_code, 0) << py.err;
    on_engine_thread([&] {
        auto g = boot_fixture_engine();
        if (!inference_stands(*g) || !class_orders_stand(*g))
            GTEST_SKIP() << "needs class orders and class attribute inference";
        std::string got = "[";
        for (std::size_t i = 0; i < sources.size(); ++i) {
            std::string name = "s";
            name += std::to_string(i);
            ModId m = register_source(*g, name, sources[i]);
            finish_module(*g, m);
            // The classes stand at the top level, so the last ClassDef in preorder is the same
            // class the script picks as the last type.
            GNode last{m, 0};
            for (NodeId n : module_nodes_preorder(*g, m))
                if (node_kind(*g, {m, n}) == NodeKind::ClassDef)
                    last = {m, n};
            ClassSlots slots = class_slots(*g, last);
            // The comparison is on text, so the separators must be those of json.dumps, a comma
            // and a space, with `null` for None and the newline that print adds at the end.
            got += i ? ", " : "";
            if (!slots.names) {
                got += "null";
                continue;
            }
            got += "[";
            // The names are written in the order class_slots gives them, while the script sorts.
            // ['b', 'a'] therefore agrees only if class_slots returns a before b.
            for (std::size_t k = 0; k < (*slots.names)->size(); ++k) {
                got += k ? ", " : "";
                got += '"';
                got += (**slots.names)[k];
                got += '"';
            }
            got += "]";
        }
        got += "]\n";
        EXPECT_EQ(got, py.out);
    });
}

// Rows CPython would refuse to build, and `object` itself.
TEST(FinishSlots, OwnRows) {
    on_engine_thread([&] {
        auto g = boot_fixture_engine();
        if (!inference_stands(*g) || !class_orders_stand(*g))
            GTEST_SKIP() << "needs class orders and class attribute inference";
        // An empty string and a number cannot be slot names. The class still has a valid order, so
        // `failed` stays false, but no set of names is given.
        ModId m = register_source(*g, "t", "class C:\n    __slots__ = ['', 1]\n");
        finish_module(*g, m);
        ClassSlots c = class_slots(*g, find_named(*g, m, NodeKind::ClassDef, "C"));
        EXPECT_FALSE(c.failed);
        EXPECT_FALSE(c.names);
        auto wk = well_known_builtins(*g);
        ClassSlots object = class_slots(*g, (*wk)[WellKnown::Object]);
        // For `object` there is a set of names and it is empty, unlike the absent set just above.
        ASSERT_TRUE(object.names);
        EXPECT_TRUE((*object.names)->empty());
        // A non-empty list restricts recording; an empty one does not.
        ModId r = register_source(
            *g, "r", "class S:\n    __slots__ = ('x',)\nclass E:\n    __slots__ = ()\n");
        finish_module(*g, r);
        EXPECT_FALSE(can_assign_attribute(*g, find_named(*g, r, NodeKind::ClassDef, "S"),
                                          intern_name(*g, "attr")));
        EXPECT_TRUE(can_assign_attribute(*g, find_named(*g, r, NodeKind::ClassDef, "S"),
                                         intern_name(*g, "x")));
        EXPECT_TRUE(can_assign_attribute(*g, find_named(*g, r, NodeKind::ClassDef, "E"),
                                         intern_name(*g, "attr")));
    });
}

} // namespace
} // namespace vexorin::testing
