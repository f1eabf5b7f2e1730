// Enum classes after their transform (locals, member classes, the member maps and
// names, read through the class locals and the engine tables), and the source
// segments that the transform reads back from a module's file.
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pyast/source.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/asstr.h"
#include "pyinfer/loading/boot.h"
#include "pyinfer/loading/extenders.h"
#include "pyinfer/loading/loader.h"
#include "pyinfer/transforms/enum_class.h"
#include "pyinfer/transforms/node_source.h"
#include "support/engine.h"
#include "support/python.h"

namespace vexorin {
namespace {

using Texts = std::vector<std::string>;

constexpr std::string_view kEnumStub = "class Enum:\n"
                                       "    pass\n"
                                       "class IntEnum(int, Enum):\n"
                                       "    pass\n"
                                       "class Flag(Enum):\n"
                                       "    pass\n"
                                       "class IntFlag(int, Flag):\n"
                                       "    pass\n"
                                       "class Inner(Enum):\n"
                                       "    A = 1\n"
                                       "def auto():\n"
                                       "    return 0\n";

// `files` (relative path -> bytes) in a folder on the search path; the body gets
// the engine and the module "m" imported from m.py.
template <class F> void with_files(const std::map<std::string, std::string>& files, F&& body) {
    const std::string root = testing::make_temp_dir();
    testing::write_file(root + "/enum.py", std::string(kEnumStub));
    for (const auto& [path, bytes] : files)
        testing::write_file(root + "/" + path, bytes);
    testing::on_engine_thread([&] {
        testing::ScopedEnv probe("VEXORIN_PYENV_JSON",
                                 testing::fixture_probe("[\"" + root + "\"]"));
        auto graph = new_module_graph(root);
        // The module is imported from disk by name and not built from a string, because the value
        // texts are read back from the module's file. A module without a file has no segments to
        // read.
        const LoadOutcome loaded = import_module_by_name(*graph, "m", true);
        const auto* ok = std::get_if<Loaded>(&loaded);
        ASSERT_TRUE(ok);
        body(*graph, ok->id);
    });
}

// The walk meets nodes in text order for the sources here, and callers count on it: they take the
// last assignment, the last class or the class at a fixed index.
std::vector<GNode> nodes_of_kind(const ModuleGraph& graph, ModId m, NodeKind kind) {
    std::vector<GNode> out;
    for (NodeId n : module_nodes_preorder(graph, m))
        if (node_kind(graph, {m, n}) == kind)
            out.push_back({m, n});
    return out;
}

// ---- source segments ------------------------------------------------------

NodePosition positioned(std::uint32_t line, std::int32_t col, std::uint32_t end_line,
                        std::int32_t end_col) {
    // Lines count from 1; columns count from 0, in UTF-8 bytes and with the end exclusive, as in
    // the positions of Python's ast.
    return {.lineno = line, .col_offset = col, .end_lineno = end_line, .end_col_offset = end_col};
}

// Takes every 50th library file. The Python script prints positions together with the segment it
// gets for them, and the same positions are then fed to node_source_segment on the text as decoded
// here.
TEST(NodeSourceLines, AgreesWithCPythonOnLibrarySegments) {
    VEXORIN_REQUIRE_PYTHON();
    const auto& files = testing::cpython_lib_files();
    ASSERT_FALSE(files.empty());
    std::vector<std::string> args{testing::source_dir() +
                                  "/tests/pyinfer/transforms/node_source_oracle.py"};
    for (std::size_t i = 0; i < files.size(); i += 50)
        args.push_back(files[i]);
    args.insert(args.begin(), testing::python312());
    const testing::RunResult r = testing::run_command(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::map<std::string, ModuleSourceLines> sources;
    std::istringstream in(r.out);
    std::string row, failures;
    std::size_t rows = 0, failed = 0;
    while (std::getline(in, row)) {
        std::istringstream fields(row);
        std::string path, json_text;
        std::uint32_t line = 0, end_line = 0;
        std::int32_t col = 0, end_col = 0;
        std::getline(fields, path, '\t');
        // The four numbers are read up to the separator, ignore(1) drops that one character, and
        // the rest of the line is the JSON text. A segment may hold tabs and line breaks, but JSON
        // escapes them, so a row stays one line.
        fields >> line >> col >> end_line >> end_col;
        fields.ignore(1);
        std::getline(fields, json_text);
        // Rows of one file share its split text, so a file is read and decoded once. If decoding
        // fails the text is empty, and rows for which Python has a segment then count as
        // mismatches.
        if (!sources.contains(path)) {
            const std::string bytes = testing::read_file(path);
            sources.emplace(path, split_module_source(decode_with_codec(bytes, path).value_or("")));
        }
        const nlohmann::json expected = nlohmann::json::parse(json_text);
        const std::optional<std::string> got =
            node_source_segment(sources.at(path), positioned(line, col, end_line, end_col));
        const std::optional<std::string> want =
            expected.is_null() ? std::nullopt : std::optional(expected.get<std::string>());
        ++rows;
        if (got != want && ++failed <= 10)
            failures += row + "\n  got: " + got.value_or("<none>") + "\n";
    }
    EXPECT_GT(rows, 10000u);
    EXPECT_EQ(failed, 0u) << failures;
}

TEST(NodeSourceLines, PositionsOutsideTheTextOrBlankSegmentsGiveNone) {
    // In bytes the first line is 7 long, the second 8 because é takes two, at 5 and 6, and the
    // third 5 with no break after it. A start at 6 thus lands on the second byte of é; that lone
    // byte becomes U+FFFD, and the closing quote at 7 follows.
    const ModuleSourceLines source = split_module_source("x =    \ny = '\xc3\xa9'\nz = 1");
    struct Row {
        NodePosition node;
        std::optional<std::string> want;
    } rows[] = {
        {positioned(1, 3, 1, 7), std::nullopt},    // all spaces
        {positioned(2, 6, 2, 8), "\xef\xbf\xbd'"}, // starts inside the two-byte é
        {positioned(3, 4, 3, 5), "1"},             // a last line without a break
        {positioned(3, 4, 4, 1), std::nullopt},    // past the last line
        {positioned(2, 5, 2, 4), std::nullopt},    // end before start
        {positioned(2, 0, 2, 11), std::nullopt},   // the line is shorter
        {positioned(0, 0, 1, 1), std::nullopt},    // no line
        {positioned(1, -1, 2, 1), "x =    \ny"},   // a negative column is 0
    };
    for (const Row& row : rows)
        EXPECT_EQ(node_source_segment(source, row.node), row.want)
            << row.node.lineno << ":" << row.node.col_offset;
}

// The value of the module's last assignment, read back from files as written.
TEST(NodeSourceLines, ReadsTheFileAsTheModuleWasDecoded) {
    // Line breaks are expected as in the file: CRLF stays inside a segment over two lines, and a
    // lone CR ends a line as well. Brackets around a value are not part of its position, but a
    // comment between its operands is. The Latin-1 byte E9 comes back as the two UTF-8 bytes of é,
    // and a byte order mark does not shift the columns of the first line.
    struct Row {
        std::string name, bytes, want;
    } rows[] = {
        {"crlf_one", "x = 0\r\ny = f(1)\r\n", "f(1)"},
        {"crlf_two", "y = f(1,\r\n      2)\r\n", "f(1,\r\n      2)"},
        {"comment", "y = (1 +  # note\n     2)\n", "1 +  # note\n     2"},
        {"latin1", "# -*- coding: latin-1 -*-\ny = g('caf\xe9')\n", "g('caf\xc3\xa9')"},
        {"bom", "\xef\xbb\xbfy = h(1)\n", "h(1)"},
        {"lone_cr", "x = 1\ry = k(2)\r", "k(2)"},
    };
    for (const Row& row : rows) {
        with_files({{"m.py", row.bytes}}, [&](ModuleGraph& graph, ModId m) {
            const std::vector<GNode> assigns = nodes_of_kind(graph, m, NodeKind::Assign);
            ASSERT_FALSE(assigns.empty()) << row.name;
            const NodeId value = graph_node(graph, assigns.back()).as<nodes::Assign>().value;
            EXPECT_EQ(node_source_lines(graph, m, value), row.want) << row.name;
        });
    }
}

TEST(NodeSourceLines, ModulesWithoutAFileHaveNoSegments) {
    testing::on_engine_thread([] {
        auto graph = testing::boot_fixture_engine();
        const std::optional<ModId> m = build_module_from_source(*graph, "x = f(1)\n", "t");
        ASSERT_TRUE(m);
        const GNode assign = nodes_of_kind(*graph, *m, NodeKind::Assign).front();
        // The module was built from a string, so no file stands behind it. The builder had the
        // text, yet the expected answer is none.
        EXPECT_EQ(
            node_source_lines(*graph, *m, graph_node(*graph, assign).as<nodes::Assign>().value),
            std::nullopt);
    });
}

// ---- templates ------------------------------------------------------------

TEST(EnumTemplates, MemberClassTextsAreExact) {
    // The value text looks like a format slot itself. It has to arrive unchanged in both value
    // properties, so inserted text must not be searched for slots again.
    EXPECT_EQ(format_enum_template(kEnumMemberTemplate, "RED", "Enum", "'{1}'"),
              "\nclass RED(Enum):\n"
              "    @property\n    def value(self):\n        return '{1}'\n"
              "    @property\n    def _value_(self):\n        return '{1}'\n"
              "    @property\n    def name(self):\n        return \"RED\"\n"
              "    @property\n    def _name_(self):\n        return \"RED\"\n");
    const std::string flags = format_enum_template(kEnumIntFlagMethods, "R");
    EXPECT_EQ(std::count(flags.begin(), flags.end(), '\n'), 14);
    EXPECT_NE(
        flags.find("    def __div__(self, other):\n        return R(self.value / other.value)\n"),
        std::string::npos);
    EXPECT_EQ(kEnumNameStub.size(), 40u);
    EXPECT_EQ(kEnumUnparseFallback.size(), 28u);
}

// ---- the transform --------------------------------------------------------

std::string render(const ModuleGraph& graph, GNode g) {
    // The text is rebuilt from the tree, not cut from the file, so quoting may differ from the
    // source: 'a\'b' comes out as "a'b".
    const BareTree tree(module_by_id(graph, g.m)->tree);
    return node_as_string(tree, 0, g.n);
}

// Returns the first node bound to the name. A class without a table, an unknown name and a name
// with an empty node list give none; the last case occurs when a member class could not be built.
std::optional<GNode> local_of(const ModuleGraph& graph, GNode cls, std::string_view name) {
    const Rc<GraphModule> mod = module_by_id(graph, cls.m);
    auto tables = mod->scope_locals.read();
    auto body = tables->find(cls.n);
    if (!body)
        return std::nullopt;
    for (const auto& [sym, nodes] : *body)
        if (name_text(graph, sym) == name && !nodes.empty())
            return nodes.front();
    return std::nullopt;
}

// "RED(Enum)=1": a member class with its bases and the value its property returns.
std::string member_text(const ModuleGraph& graph, GNode member) {
    const auto& def = graph_node(graph, member).as<nodes::ClassDef>();
    std::string out = node_name_string(graph, member).value_or("?") + "(";
    for (std::size_t i = 0; i < def.bases.size(); ++i)
        out += (i ? ", " : "") + render(graph, {member.m, def.bases[i]});
    out += ")=";
    const std::optional<GNode> value = local_of(graph, member, "value");
    if (!value || graph_node(graph, *value).kind != NodeKind::FunctionDef)
        return out + "?";
    // The ids in the body are looked up in the member's own module, so this fits a value method
    // made from the template, whose first statement is the return.
    const auto& body = graph_node(graph, *value).as<nodes::FunctionDef>().body;
    const auto& ret = graph_node(graph, {member.m, body.front()}).as<nodes::OptValue>();
    return out + (ret.value ? render(graph, {member.m, *ret.value}) : "");
}

// One defining node: a member placeholder ("RED(Enum)=1", "*" when not directly
// answered), a map placeholder ("{A,B}", "!" when directly answered), a node of the
// class's module (its line), or a function of another module ("def").
std::string defining_text(const ModuleGraph& graph, GNode cls, GNode g) {
    // The bound value is looked at before the node's module, so a placeholder is shown by its
    // value and not by a line. It is copied out in a block of its own, which ends the read access
    // before member_text reads other tables. An entry that holds something other than a Value
    // leaves bound empty.
    std::optional<Value> bound;
    {
        auto table = graph.overlays.bound_values.read();
        if (auto it = table->find(g); it != table->end())
            if (const Value* v = std::get_if<Value>(&it->second))
                bound = *v;
    }
    // In the expected texts below members carry no star and maps no exclamation mark: the members
    // have to be in this table of marks, the maps must not be.
    const bool direct = graph.overlays.bound_value_marks.read()->contains(g);
    if (bound && bound->kind() == ValueKind::Instance)
        return member_text(graph, bound->node()) + (direct ? "" : "*");
    if (bound && bound->kind() == ValueKind::Dict) {
        std::string out = "{";
        for (const auto& [key, value] : *bound->entries()) {
            out += out.size() > 1 ? "," : "";
            out += std::get<ConstValue::Str>(key.constant()->data).utf8;
        }
        return out + (direct ? "}!" : "}");
    }
    if (g.m == cls.m)
        return std::to_string(graph_position(graph, g).lineno);
    return !bound && graph_node(graph, g).kind == NodeKind::FunctionDef ? "def" : "?";
}

// Names are separated by blanks and the nodes of a name by semicolons, as in A=[3; 4]; a name left
// without nodes gives A=[]. The order of the scope table is part of the comparison.
std::string locals_text(const ModuleGraph& graph, GNode cls) {
    std::string out;
    for (const auto& [sym, nodes] : scope_entries(graph, cls).value_or(ScopeEntries{})) {
        out += out.empty() ? "" : " ";
        out += name_text(graph, sym) + "=[";
        for (std::size_t i = 0; i < nodes.size(); ++i)
            out += (i ? "; " : "") + defining_text(graph, cls, nodes[i]);
        out += "]";
    }
    return out;
}

std::string member_names_text(const ModuleGraph& graph, GNode cls) {
    auto table = graph.transforms.enum_member_names.read();
    auto it = table->find(cls);
    if (it == table->end())
        return "<none>";
    std::string out;
    for (const std::string& name : it->second)
        out += (out.empty() ? "" : ",") + name;
    return out;
}

GNode last_class(const ModuleGraph& graph, ModId m) {
    return nodes_of_kind(graph, m, NodeKind::ClassDef).back();
}

// For A, B = 1, 2 both locals get both members, and both members have the whole tuple as their
// value. The recorded names take the last member of each local, hence B,B, while __members__ has
// one key per local, hence {A,B}.
TEST(EnumClass, LocalsAndTablesAfterTheTransform) {
    // Further rules in the rows: a bare x: int gives a member with the value None that neither the
    // names nor __members__ list; _ignore_ stays a plain local; a name that is also defined as a
    // method is left as written, with both nodes; a class with a name member of its own gets no
    // name function.
    struct Row {
        std::string body, locals, names;
    } rows[] = {
        {"from enum import Enum\nclass Color(Enum):\n    RED = 1\n",
         "RED=[RED(Enum)=1] _value2member_map_=[{}] __members__=[{RED}] name=[def]", "RED"},
        {"from enum import Enum\nclass P(Enum):\n    A, B = 1, 2\n",
         "A=[A(Enum)=(1, 2); B(Enum)=(1, 2)] B=[A(Enum)=(1, 2); B(Enum)=(1, 2)] "
         "_value2member_map_=[{}] "
         "__members__=[{A,B}] name=[def]",
         "B,B"},
        {"from enum import Enum\nclass P(Enum):\n    A = B = 3\n",
         "A=[A(Enum)=3; B(Enum)=3] B=[A(Enum)=3; B(Enum)=3] _value2member_map_=[{}] "
         "__members__=[{A,B}] name=[def]",
         "B,B"},
        {"import enum\nclass P(enum.Enum):\n    x: int\n    y: int = f()\n",
         "x=[x(enum.Enum)=None] y=[y(enum.Enum)=f()] _value2member_map_=[{}] __members__=[{y}] "
         "name=[def]",
         "y"},
        {"from enum import Enum\nclass P(Enum):\n    _ignore_ = ['t']\n    A = 1.5\n",
         "_ignore_=[3] A=[A(Enum)=1.5] _value2member_map_=[{}] __members__=[{A}] name=[def]", "A"},
        {"from enum import Enum\nclass P(Enum):\n    A = 1\n    def A(self): pass\n",
         "A=[3; 4] _value2member_map_=[{}] __members__=[{}] name=[def]", ""},
        {"from enum import Enum\nclass P(Enum):\n    name = 'n'\n",
         "name=[name(Enum)='n'] _value2member_map_=[{}] __members__=[{name}]", "name"},
        {"from enum import Enum\nclass P(Enum):\n    pass\n",
         "_value2member_map_=[{}] __members__=[{}] name=[def]", ""},
        {"from enum import Enum\nclass M(type): pass\nclass P(Enum, metaclass=M):\n    A = 2j\n",
         "A=[A(Enum)=0j] _value2member_map_=[{}] __members__=[{A}] name=[def]", "A"},
        {"from enum import Enum\nclass P(Enum):\n    A = b'x'\n    B = True\n    C = 'a\\'b'\n",
         "A=[A(Enum)=b''] B=[B(Enum)=True] C=[C(Enum)=\"a'b\"] _value2member_map_=[{}] "
         "__members__=[{A,B,C}] name=[def]",
         "A,B,C"},
        // A value over two lines without its brackets (a BinOp's segment leaves them
        // out) does not build as a member class: the local is left without members.
        {"from enum import Enum\nclass P(Enum):\n    A = (1 +\n         2)  # two\n",
         "A=[] _value2member_map_=[{}] __members__=[{}] name=[def]", ""},
        {"from enum import Enum\nclass P(Enum):\n    for i in range(2): pass\n    A, *B = 1, 2\n",
         // B is bound inside a Starred: its statement's targets are A and the
         // Starred, so B lists A's member.
         "i=[3] A=[A(Enum)=(1, 2)] B=[A(Enum)=(1, 2)] _value2member_map_=[{}] __members__=[{A,B}] "
         "name=[def]",
         "A,A"},
        // Where CPython's enum differs: a private name is no member there and a
        // sunder name is refused, but both are members here; an alias is a member
        // in both.
        {"from enum import Enum\nclass P(Enum):\n    A = 1\n    B = 1\n    __p = 2\n    _s_ = 3\n",
         "A=[A(Enum)=1] B=[B(Enum)=1] __p=[__p(Enum)=2] _s_=[_s_(Enum)=3] _value2member_map_=[{}] "
         "__members__=[{A,B,__p,_s_}] name=[def]",
         "A,B,__p,_s_"},
        // A string holding a lone surrogate has the empty value text: the property
        // returns None.
        {"from enum import Enum\nclass P(Enum):\n    S = '\\udc80'\n",
         "S=[S(Enum)=] _value2member_map_=[{}] __members__=[{S}] name=[def]", "S"},
    };
    for (const Row& row : rows) {
        with_files({{"m.py", row.body}}, [&](ModuleGraph& graph, ModId m) {
            const GNode cls = last_class(graph, m);
            EXPECT_EQ(locals_text(graph, cls), row.locals) << row.body;
            EXPECT_EQ(member_names_text(graph, cls), row.names) << row.body;
        });
    }
}

TEST(EnumClass, ClassesOfTheEnumModuleStayAsWritten) {
    with_files({{"m.py", "import enum\n"}}, [&](ModuleGraph& graph, ModId) {
        const LoadOutcome loaded = import_module_by_name(graph, "enum", true);
        const ModId e = std::get<Loaded>(loaded).id;
        const GNode inner = nodes_of_kind(graph, e, NodeKind::ClassDef)[4];
        EXPECT_EQ(locals_text(graph, inner), "A=[10]");
        EXPECT_EQ(member_names_text(graph, inner), "<none>");
    });
}

// The extra methods depend on how the first base is written. IntFlag and enum.IntFlag both count;
// C derives from A, which is an IntFlag, but its base reads A, so its member gets no __div__.
TEST(EnumClass, IntFlagByTheFirstDottedBase) {
    with_files({{"m.py", "import enum\nfrom enum import IntFlag\n"
                         "class A(IntFlag):\n    X = 1\n"
                         "class B(enum.IntFlag):\n    X = 1\n"
                         "class C(A):\n    X = 1\n"}},
               [&](ModuleGraph& graph, ModId m) {
                   const std::vector<GNode> classes = nodes_of_kind(graph, m, NodeKind::ClassDef);
                   const std::vector<bool> want{true, true, false};
                   for (std::size_t i = 0; i < 3; ++i) {
                       const std::optional<GNode> x = local_of(graph, classes[i], "X");
                       ASSERT_TRUE(x);
                       // at() and std::get throw if X has no bound Value, so a class left
                       // untransformed fails here. The value is copied, because the read access
                       // ends with the statement.
                       const Value member =
                           std::get<Value>(graph.overlays.bound_values.read()->at(*x));
                       EXPECT_EQ(local_of(graph, member.node(), "__div__").has_value(), want[i])
                           << i;
                   }
               });
}

// The member class has the four properties of the template and takes over the functions of the
// enum class. value is defined in both: P's function replaces the template's in its place, so the
// order stays value, _value_, name, _name_, and describe is appended.
TEST(EnumClass, MemberClassesGetTheEnumMethodsAndTheTargetParent) {
    with_files({{"m.py", "from enum import Enum\n"
                         "class P(Enum):\n"
                         "    A = 1\n"
                         "    def value(self): return 2\n"
                         "    def describe(self): return 3\n"}},
               [&](ModuleGraph& graph, ModId m) {
                   const GNode cls = last_class(graph, m);
                   const GNode a = *local_of(graph, cls, "A");
                   const GNode member =
                       std::get<Value>(graph.overlays.bound_values.read()->at(a)).node();
                   std::string names;
                   {
                       const Rc<GraphModule> mod = module_by_id(graph, member.m);
                       // The member lives in a module of its own, named after the enum class, and
                       // not in m; nodes printed with @m are therefore the functions taken from P.
                       EXPECT_EQ(mod->name, "m.P");
                       for (const auto& [sym, nodes] :
                            scope_entries(graph, member).value_or(ScopeEntries{}))
                           names += name_text(graph, sym) + (nodes.front().m == m ? "@m " : " ");
                   }
                   EXPECT_EQ(names, "value@m _value_ name _name_ describe@m ");
                   const std::optional<GNode> parent = node_parent(graph, member);
                   ASSERT_TRUE(parent);
                   EXPECT_EQ(node_kind(graph, *parent), NodeKind::Assign);
                   EXPECT_EQ(parent->m, m);
               });
}

// Single targets with distinct constant values: the member names are CPython's
// `list(E.__members__)`.
TEST(EnumClass, MemberNamesAgreeWithCPython) {
    VEXORIN_REQUIRE_PYTHON();
    std::string source = "from enum import Enum\n";
    // A class uses at most eight of these nine values in a row, so no text repeats within a class.
    // E5 holds both M4 = 1 and m7 = True, which are equal: Python makes m7 an alias, and
    // __members__ lists aliases too, so the names still agree.
    const char* values[] = {"1", "'a'", "2.5", "True", "None", "-3", "'b'", "10**30", "0.1"};
    for (int e = 0; e < 6; ++e) {
        source += "class E" + std::to_string(e) + "(Enum):\n";
        for (int k = 0; k <= e + 2 && k < 9; ++k)
            source += "    " + std::string(k % 2 ? "m" : "M") + std::to_string(k) + " = " +
                      values[(k + e) % 9] + "\n";
    }
    const testing::RunResult r =
        testing::run_python(source + "import sys\nfor i in range(6):\n"
                                     "    print(','.join(globals()['E%d' % i].__members__))\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    with_files({{"m.py", source}}, [&](ModuleGraph& graph, ModId m) {
        std::string got;
        for (GNode cls : nodes_of_kind(graph, m, NodeKind::ClassDef))
            got += member_names_text(graph, cls) + "\n";
        EXPECT_EQ(got, r.out);
    });
}

} // namespace
} // namespace vexorin
