// The node arena, its queries, the child order and the dump on small hand-made trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "pyast/build.h"
#include "pyast/children.h"
#include "pyast/tree.h"
#include "pyast/treedump.h"
#include "support/python.h"

namespace vexorin {
namespace {

// Nodes are numbered in the order of add, so the first one added is node 0, which the tests take
// as the root and module scope. A parent must be added before its children, because add needs the
// parent's id. Only the parent link is set here; the child ids inside a payload stay empty until
// the test fills them in, and the two directions have to agree.
struct TreeMaker {
    Tree t;
    NodeId add(NodeKind kind, Payload payload, NodeId parent, std::uint32_t line, std::int32_t col,
               std::uint32_t end_line, std::int32_t end_col) {
        Node n;
        n.kind = kind;
        n.payload = std::move(payload);
        n.parent = parent;
        // The end line is given twice: the last field is the block end, which starts out equal to
        // the node's own end line and is changed by set_block_end where the two differ.
        return t.nodes.append(std::move(n), {line, col, end_line, end_col, end_line});
    }
    void set_block_end(NodeId id, std::uint32_t line) {
        // The position is read whole, changed in one field and written back, so the line, the
        // columns and the end line keep their values.
        NodePosition at = t.position(id);
        at.block_end_line = line;
        t.set_position(id, at);
    }
    Atom atom(std::string_view s) { return intern_atom(t.atoms, s); }
};

// x = {**a, 'k': 1.5}
TEST(Tree, DumpAndChildOrderOfAHandMadeTree) {
    TreeMaker m;
    nodes::Module mod;
    mod.name = "mod";
    m.add(NodeKind::Module, Box<nodes::Module>(mod), 0, 0, 0, 0, -1);
    m.set_block_end(0, 1);
    // Columns count from 0 and the end column is one past the last character: in the source above,
    // x spans 0 to 1 and the braces span 4 to 19.
    NodeId assign = m.add(NodeKind::Assign, nodes::Assign{}, 0, 1, 0, 1, 19);
    NodeId x = m.add(NodeKind::AssignName, nodes::Name{m.atom("x")}, assign, 1, 0, 1, 1);
    NodeId dict = m.add(NodeKind::Dict, nodes::Dict{}, assign, 1, 4, 1, 19);
    // The entry **a has no key, so a DictUnpack node takes the key's place in the pair. It carries
    // the position of a, since it has no text of its own in this tree.
    NodeId unpack = m.add(NodeKind::DictUnpack, nodes::Empty{}, dict, 1, 7, 1, 8);
    NodeId a = m.add(NodeKind::Name, nodes::Name{m.atom("a")}, dict, 1, 7, 1, 8);
    NodeId k = m.add(NodeKind::Const, nodes::Const{ConstValue::str("k")}, dict, 1, 10, 1, 13);
    NodeId v = m.add(NodeKind::Const, nodes::Const{ConstValue::floating(1.5)}, dict, 1, 15, 1, 18);
    // The child lists can be written only now, when the ids of the children are known. Each link
    // repeats, from the parent's side, the parent id passed to add.
    m.t.nodes[0].as<nodes::Module>().body = {assign};
    m.t.nodes[assign].as<nodes::Assign>() = {{x}, dict};
    m.t.nodes[dict].as<nodes::Dict>().items = {{unpack, a}, {k, v}};
    ScopeMaps scopes;
    // The key 0 is the module's node id, used as the scope. This one binding is what the dump
    // prints as locals=[x].
    scopes[0][m.atom("x")].push_back(x);
    m.t.scope_locals = ScopeLocals(scopes);

    std::vector<NodeId> kids;
    node_children(m.t, dict, kids);
    // The pairs are flattened one after the other, key before value, rather than all keys and then
    // all values.
    EXPECT_EQ(kids, (std::vector<NodeId>{unpack, a, k, v}));
    kids.clear();
    node_children(m.t, x, kids);
    EXPECT_TRUE(kids.empty());

    // The parent of v is the dict and the dict's parent is the assignment, which is the nearest
    // statement. The module has no statement around it and gives itself.
    EXPECT_EQ(statement_of(m.t, v), assign);
    EXPECT_EQ(statement_of(m.t, 0), 0u);
    EXPECT_EQ(scope_of(m.t, a), 0u);
    EXPECT_EQ(tree_node_kind_name(m.t, unpack), "DictUnpack");

    std::string out;
    dump_tree(m.t, 0, 0, out);
    EXPECT_EQ(out, "Module 0:0-1(-):- name=mod package=False locals=[x]\n"
                   "  Assign 1:0-1(1):19\n"
                   "    AssignName 1:0-1(1):1 name=x\n"
                   "    Dict 1:4-1(1):19\n"
                   "      DictUnpack 1:7-1(1):8\n"
                   "      Name 1:7-1(1):8 name=a\n"
                   "      Const 1:10-1(1):13 const=str:1:'k'\n"
                   "      Const 1:15-1(1):18 const=float:1.5\n");
}

// The empty text is an atom like any other, so two distinct texts give a size of 2 however often
// they are interned. Atoms are numbered from 0, which makes "b" atom 1 in the second table.
TEST(Tree, AtomsAreInternedOnce) {
    AtomTable t;
    Atom x = intern_atom(t, "x");
    EXPECT_EQ(intern_atom(t, "x"), x);
    Atom empty = intern_atom(t, "");
    EXPECT_NE(empty, x);
    EXPECT_EQ(t.size(), 2u);
    AtomTable s = atom_table_from_strings({"a", "b"});
    EXPECT_EQ(find_atom(s, "b"), OptAtom(1u));
}

// The open-addressed index against a map of texts to first-seen numbers, through many
// growths, with texts that share prefixes, long texts and repeats.
TEST(Tree, AtomIndexAgreesWithAMapOfTexts) {
    AtomTable table;
    std::unordered_map<std::string, Atom> reference;
    // Numbers repeat after 3000, multiples of 7 get a long tail and multiples of 11 give the empty
    // text. So 7 gives name_7 with forty x's, 3007 gives plain name_7, and 22 gives the empty
    // text.
    auto text_of = [](int i) {
        std::string t = "name_" + std::to_string(i % 3000);
        if (i % 7 == 0)
            t += std::string(40, 'x');
        return i % 11 == 0 ? std::string() : t;
    };
    for (int i = 0; i < 9000; ++i) {
        // 7919 and 9001 share no factor, so the 9000 arguments are distinct and come in scattered
        // order. Repeated texts therefore come from text_of alone: i = 1 gives 7919 and the text
        // name_1919.
        std::string text = text_of((i * 7919) % 9001);
        // The size is taken before the insertion, so a new text gets the next free number. For a
        // text already present the offered number is ignored and the first one stays.
        auto [it, added] = reference.try_emplace(text, static_cast<Atom>(reference.size()));
        ASSERT_EQ(intern_atom(table, text), it->second) << text;
    }
    EXPECT_EQ(table.size(), reference.size());
    for (const auto& [text, atom] : reference) {
        EXPECT_EQ(find_atom(table, text), OptAtom(atom)) << text;
        EXPECT_EQ(table.text(atom), text);
    }
    // These are near misses: a bare prefix, the first number that the remainder by 3000 cannot
    // reach, a piece of the long tail, and a tail of one x instead of forty. A lookup that
    // compared only part of a text would find some of them.
    for (std::string_view absent : {"name_", "name_3000", "x", "name_1x"})
        EXPECT_EQ(find_atom(table, absent), std::nullopt) << absent;
    EXPECT_EQ(find_atom(AtomTable{}, "x"), std::nullopt);

    // A copy is a table of its own.
    AtomTable copy = table;
    // Both tables hold the same texts at this point, so the next number in the copy equals the
    // size of the original, which must not grow with it.
    Atom added = intern_atom(copy, "only_in_copy");
    EXPECT_EQ(added, table.size());
    EXPECT_EQ(find_atom(table, "only_in_copy"), std::nullopt);
    EXPECT_EQ(find_atom(copy, "name_5"), find_atom(table, "name_5"));
}

// A text taken from the table itself, interned as a new atom while the table grows: the
// view it came from may move during the insertion.
TEST(Tree, AtomFromAViewOfTheSameTable) {
    // Each round interns the last text without its first character, so 100 letters become 99, then
    // 98, and every text is new to the table.
    AtomTable t;
    Atom last = intern_atom(t, std::string(100, 'a'));
    for (int i = 0; i < 200; ++i) {
        const std::string_view whole = t.text(last);
        // The comparison text has to own its characters, because the view may no longer point at
        // them after the insertion below.
        const std::string expected(whole.substr(1));
        last = intern_atom(t, whole.substr(1));
        ASSERT_EQ(t.text(last), expected) << i;
        // Only the length is read here, and that is held in the view itself, not in the table. At
        // i = 98 the view has length 2, the single letter "a" has just been interned, and the
        // chain starts again with 100 times 't'.
        if (whole.size() <= 2)
            last = intern_atom(t, std::string(100, static_cast<char>('b' + i % 20)));
    }
    // Atoms run from 0 to size minus 1, so the size itself is the first number without a text.
    EXPECT_THROW((void)t.text(static_cast<Atom>(t.size())), std::out_of_range);
}

// A long text with an owner is kept as a view into the owner's storage, which the
// table keeps alive; short or ownerless texts are copied.  Atoms on either side of a
// shared one, and the empty identifier, still read as they were given.
TEST(Tree, SharedAtomsViewTheirOwner) {
    // The owned flag says whether the text is handed over with its owner, and shared says whether
    // the table is expected to keep a view instead of a copy.
    struct Case {
        std::size_t length;
        bool owned;
        bool shared;
    };
    // The rows at 4096 and 4095 pin the length at which sharing starts. The last row shows that
    // length alone is not enough: a long text without an owner is copied.
    const Case cases[] = {
        {1 << 20, true, true}, {4096, true, true}, {4095, true, false}, {1 << 20, false, false}};
    for (const Case& c : cases) {
        AtomTable t;
        const Atom before = intern_atom(t, "before");
        const Atom empty = intern_atom(t, "");
        auto text = std::make_shared<const std::string>(c.length, 'T');
        // A weak pointer watches the string without keeping it alive, so it can tell later whether
        // the table holds a reference.
        std::weak_ptr<const std::string> alive = text;
        const Atom long_atom =
            c.owned ? intern_shared_atom(t, SharedText(*text, text)) : intern_shared_atom(t, *text);
        // Equal data pointers mean a view and different ones a copy. This has to be checked before
        // the reset, while text still points at the string.
        EXPECT_EQ(t.text(long_atom).data() == text->data(), c.shared) << c.length;
        // This drops the test's own reference, and the temporary SharedText is already gone. From
        // here on the string lives only if the table keeps it, which must be so in exactly the
        // shared cases.
        text.reset();
        const Atom after = intern_atom(t, "after");
        EXPECT_EQ(alive.expired(), !c.shared) << c.length;
        EXPECT_EQ(t.text(long_atom), std::string(c.length, 'T')) << c.length;
        EXPECT_EQ(t.text(before), "before");
        EXPECT_EQ(t.text(empty), "");
        EXPECT_EQ(t.text(after), "after");
        // The lookup text is a fresh string at another address, so the atom has to be found by
        // content. Interning it again adds nothing, and the size stays at 4: before, the empty
        // text, the long text and after.
        EXPECT_EQ(find_atom(t, std::string(c.length, 'T')), OptAtom(long_atom));
        EXPECT_EQ(intern_atom(t, std::string(c.length, 'T')), long_atom);
        EXPECT_EQ(t.size(), 4u);
    }
}

// Unlike interning, building from a list keeps one atom for each position, repeats included. The
// text "a" stands at 0 and 2 and is found as 2, "b" at 1 and 4 is found as 4, and the first new
// text gets 6, the length of the list.
TEST(Tree, AtomTableFromStringsFindsARepeatedTextAsItsLast) {
    AtomTable t = atom_table_from_strings({"a", "b", "a", "", "b", "c"});
    EXPECT_EQ(find_atom(t, "a"), OptAtom(2u));
    EXPECT_EQ(find_atom(t, "b"), OptAtom(4u));
    EXPECT_EQ(find_atom(t, ""), OptAtom(3u));
    EXPECT_EQ(intern_atom(t, "c"), 5u);
    EXPECT_EQ(intern_atom(t, "d"), 6u);
    EXPECT_EQ(t.size(), 7u);
}

// Every edit against the same edit of a vector, including the ones that empty the list.
TEST(Tree, CompactListEditsAsAVector) {
    // The list goes through 1 9 2 3, then 1 9 2 3 4, then 9 2 3 4, then 9 alone, and at last
    // nothing. The vector gets the same edit each time before the two are compared.
    IdList list{1, 2, 3};
    std::vector<NodeId> ref{1, 2, 3};
    // A failed ASSERT leaves only this lambda, not the test. It still keeps the element comparison
    // from running on lists of different length.
    auto same = [&] {
        ASSERT_EQ(list.size(), ref.size());
        EXPECT_EQ(list.empty(), ref.empty());
        EXPECT_EQ(std::vector<NodeId>(list), ref);
    };
    list.insert(list.begin() + 1, 9);
    ref.insert(ref.begin() + 1, 9);
    same();
    list.push_back(4);
    ref.push_back(4);
    same();
    list.erase(list.begin());
    ref.erase(ref.begin());
    same();
    list.erase(list.begin() + 1, list.end());
    ref.erase(ref.begin() + 1, ref.end());
    same();
    // The copy is taken while the list holds just 9. Erasing that element from the original must
    // leave the copy as it was, so the two cannot share storage that an edit changes.
    IdList copy = list;
    list.erase(list.begin());
    ref.erase(ref.begin());
    same();
    EXPECT_EQ(copy, IdList{9});
    // An emptied list must take elements again, and its single element is both front and back. The
    // vector is not edited from here on, so same() no longer applies.
    list.push_back(7);
    EXPECT_EQ(list.front(), 7u);
    EXPECT_EQ(list.back(), 7u);
    list.clear();
    EXPECT_TRUE(list.empty());
    // The same kind of list with ids that may be missing: a write through the index fills one slot
    // and leaves its neighbours empty.
    OptIdList opts;
    opts.assign(3, std::nullopt);
    opts[1] = 5u;
    EXPECT_EQ(std::vector<OptNodeId>(opts),
              (std::vector<OptNodeId>{std::nullopt, 5u, std::nullopt}));
}

// The flat table keeps each scope's names in the order of their first binding, a scope
// recorded without names, and finds neither an absent scope nor an absent name.
TEST(Tree, NodeValuesAgreeWithAMap) {
    // Entries in any order, some nodes given twice: the later value stays.
    std::mt19937 rng(3);
    // 500 entries over 300 possible nodes must contain repeats. The value k grows with each entry,
    // so a wrong choice between two entries of one node shows up as a smaller number than the map
    // holds. The fixed seed gives the same entries in every run.
    std::vector<std::pair<NodeId, int>> entries;
    std::map<NodeId, int> expected;
    for (int k = 0; k < 500; ++k) {
        const NodeId n = rng() % 300;
        entries.emplace_back(n, k);
        expected[n] = k;
    }
    NodeValues<int> values(entries);
    // The size counts distinct nodes, not the entries passed in.
    ASSERT_EQ(values.size(), expected.size());
    for (NodeId n = 0; n < 300; ++n) {
        const auto it = expected.find(n);
        ASSERT_EQ(values.contains(n), it != expected.end()) << n;
        if (it != expected.end())
            EXPECT_EQ(values.at(n), it->second) << n;
        else
            EXPECT_THROW(values.at(n), std::out_of_range) << n;
    }
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));

    // Edits keep the order.
    values[1000] = 7;
    // Node 1000 is above every drawn id and belongs at the end, while 0 is the lowest id and
    // belongs at the front, whether it is new or replaces a drawn value.
    values[0] = 8;
    // The result is the number of entries removed, so erasing the same node again gives 0 and is
    // no error.
    EXPECT_EQ(values.erase(1000), 1u);
    EXPECT_EQ(values.erase(1000), 0u);
    EXPECT_EQ(values.at(0), 8);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_EQ(values.find(1000), values.end());
}

// A tree's extras are made on the first write, and a copied tree owns its own.
TEST(Tree, ExtrasAreMadeOnWriteAndCopiedDeep) {
    // Nothing has been written to this tree, yet its read accessors must give empty containers to
    // look into.
    Tree empty;
    EXPECT_TRUE(empty.type_comments().empty());
    EXPECT_TRUE(empty.position_overrides().empty());
    EXPECT_TRUE(empty.u_prefixed_consts().empty());
    EXPECT_TRUE(empty.draw_stripped_functions().empty());

    Tree original;
    original.extras.write().u_prefixed_consts.insert(4);
    original.extras.write().position_overrides[2] = {7, 1};
    Tree copy = original;
    // Both kinds of change are tried on the copy: a new element in the set and a new value under
    // the existing key 2. The original must keep {4} and {7, 1}, which would fail if the two trees
    // shared one set of extras.
    copy.extras.write().u_prefixed_consts.insert(5);
    copy.extras.write().position_overrides[2] = {9, 0};
    EXPECT_EQ(original.u_prefixed_consts(), (std::unordered_set<NodeId>{4}));
    EXPECT_EQ(copy.u_prefixed_consts(), (std::unordered_set<NodeId>{4, 5}));
    EXPECT_EQ(original.position_overrides().at(2), (KeywordPosition{7, 1}));
    EXPECT_EQ(copy.position_overrides().at(2), (KeywordPosition{9, 0}));

    // Assigning an empty tree's extras drops the ones held.
    copy = empty;
    EXPECT_TRUE(copy.u_prefixed_consts().empty());
    EXPECT_TRUE(empty.u_prefixed_consts().empty());
}

TEST(Tree, ScopeLocalsKeepTheBindingOrder) {
    // Scopes are entered as 7, 0, 4 and come back sorted as 0, 4, 7, while the names of scope 7
    // come back as 3, 1, 2, the order of entry. Indexing a map without assigning creates the
    // entry, which gives name 2 no bindings and scope 4 no names.
    ScopeMaps maps;
    maps[7][3] = {10, 11};
    maps[7][1] = {12};
    maps[7][2];
    maps[0][5] = {1};
    maps[4];
    ScopeLocals locals(maps);
    std::string out;
    for (const auto& [scope, names] : locals) {
        out += std::to_string(scope) + ":";
        for (const auto& [name, defs] : names) {
            out += " " + std::to_string(name) + "=";
            for (NodeId d : defs)
                out += std::to_string(d) + ",";
        }
        out += "\n";
    }
    EXPECT_EQ(out, "0: 5=1,\n4:\n7: 3=10,11, 1=12, 2=\n");
    // A scope that was recorded without names is found and empty, while scope 5 was never recorded
    // and is not found. Callers can tell the two apart.
    ASSERT_TRUE(locals.find(4));
    EXPECT_TRUE(locals.find(4)->empty());
    EXPECT_FALSE(locals.find(5));
    auto seven = locals.find(7);
    ASSERT_TRUE(seven);
    ASSERT_TRUE(seven->find(1));
    EXPECT_EQ(seven->find(1)->defs.front(), 12u);
    EXPECT_FALSE(seven->find(5));
    EXPECT_TRUE(seven->contains(2));
}

// Each shape of a name's bindings reads back as given, in every scope: a lone node (also
// one with the top bit set), none, several, and lists on both sides of lone nodes.
TEST(Tree, ScopeLocalsReadBackEveryShapeOfBindings) {
    struct Case {
        NodeId scope;
        Atom name;
        std::vector<NodeId> defs;
    };
    // 0x7FFFFFFF is the largest id without the top bit, and 0x80000000 and 0x80000005 have it set.
    // They appear alone and inside a list, so a form that used that bit as a mark would have to
    // keep such ids apart from its marks.
    const Case cases[] = {
        {0, 1, {4}},           {0, 2, {}},     {0, 3, {0x80000005u}}, {0, 4, {7, 8, 9}},
        {2, 1, {0x7FFFFFFFu}}, {2, 6, {0, 1}}, {9, 1, {3}},           {9, 2, {0x80000000u, 2}},
    };
    ScopeMaps maps;
    for (const Case& c : cases)
        for (NodeId d : c.defs)
            maps[c.scope][c.name].push_back(d);
    // The loop above does nothing for a case without nodes, so its name has to be created here by
    // indexing. Name 2 of scope 0 is thus entered after name 4, which does not matter to lookups
    // by name.
    for (const Case& c : cases)
        if (c.defs.empty())
            maps[c.scope][c.name];
    ScopeLocals locals(maps);
    for (const Case& c : cases) {
        auto names = locals.find(c.scope);
        ASSERT_TRUE(names) << c.scope;
        auto binding = names->find(c.name);
        ASSERT_TRUE(binding) << c.scope << " " << c.name;
        EXPECT_EQ(std::vector<NodeId>(binding->defs.begin(), binding->defs.end()), c.defs)
            << c.scope << " " << c.name;
    }
}

// Only these six kinds are checked, so a kind added later is not covered until it gets a line of
// its own.
TEST(Tree, KindNamesFollowTheNumbering) {
    EXPECT_EQ(node_kind_name(NodeKind::Module), "Module");
    EXPECT_EQ(node_kind_name(NodeKind::MatchCase), "MatchCase");
    EXPECT_EQ(node_kind_name(NodeKind::Const), "Const");
    EXPECT_EQ(node_kind_name(NodeKind::Arguments), "Arguments");
    EXPECT_EQ(node_kind_name(NodeKind::TypeVarTuple), "TypeVarTuple");
    EXPECT_EQ(node_kind_name(NodeKind::Unknown), "Unknown");
}

// Every column is -1 and both end lines are 0, so each prints as a dash, while the start line
// still prints as 0. The run of three dashes is the column, the separator and the block end. Depth
// 1 gives the two leading spaces.
TEST(Tree, UnknownPlaceholderDumpsDashes) {
    TreeMaker m;
    m.add(NodeKind::Unknown, nodes::Empty{}, 0, 0, -1, 0, -1);
    m.set_block_end(0, 0);
    std::string out;
    dump_tree(m.t, 0, 1, out);
    EXPECT_EQ(out, "  Unknown 0:---(-):-\n");
}

// Constant texts against CPython's own repr.
TEST(Tree, ConstantTextsMatchCPythonRepr) {
    VEXORIN_REQUIRE_PYTHON();
    // The values sit around the points where repr changes form: 1e15 prints in full but 1e16 as
    // 1e+16, and 0.0001 in full but 1e-5 as 1e-05. The sum 0.1 + 0.2 needs 17 digits, and -0.0
    // must keep its sign.
    std::vector<double> floats = {0.0,  1.5,    -2.25, 1e16,     1e15,      123456789012345678.0,
                                  1e-5, 0.0001, 1e300, 2.5e-300, 0.1 + 0.2, 1e22,
                                  -0.0, 3.0,    1e100, 12345.678};
    // These cover the choice of quote, escapes, a printable letter outside ASCII, and two
    // characters that repr escapes, U+2028 and U+00A0. The alphabet is longer than the 20
    // characters shown, so its text is str:26:'abcdefghijklmnopqrst'.
    std::vector<std::string> strs = {"abc",          "it's",      "say \"x\" 'y'",
                                     "tab\there\n",  "\x01\x7f",  "caf\xc3\xa9",
                                     "\xe2\x80\xa8", "\xc2\xa0x", "abcdefghijklmnopqrstuvwxyz",
                                     "\\back"};
    std::string code = "import sys\nfor f in sys.argv[1].split(','):\n    print(repr(float(f)))\n"
                       "for s in sys.argv[2:]:\n    s = bytes.fromhex(s).decode()\n"
                       "    print(f'str:{len(s)}:{s[:20]!r}')\n";
    std::vector<std::string> args;
    std::string fl;
    for (double f : floats) {
        char buf[64];
        // Seventeen significant digits are enough for Python to read back the very same double.
        std::snprintf(buf, sizeof buf, "%.17g", f);
        fl += (fl.empty() ? "" : ",") + std::string(buf);
    }
    args.push_back(fl);
    for (const auto& s : strs) {
        std::string hex;
        // The bytes travel as hex so that quotes, newlines and control characters pass through the
        // argument list unchanged. The unsigned type matters: a negative char would print as more
        // than two digits.
        for (unsigned char c : s) {
            char buf[3];
            std::snprintf(buf, sizeof buf, "%02x", c);
            hex += buf;
        }
        args.push_back(hex);
    }
    auto r = testing::run_python(code, args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The script prints one line for each value, floats first, in the order of the arguments. A
    // repr escapes newlines, so each text stays on one line and the two loops can read in step.
    std::istringstream lines(r.out);
    std::string line;
    for (double f : floats) {
        std::getline(lines, line);
        EXPECT_EQ(tree_const_text(ConstValue::floating(f)), "float:" + line);
    }
    for (const auto& s : strs) {
        std::getline(lines, line);
        EXPECT_EQ(tree_const_text(ConstValue::str(s)), line);
    }
    // Fifteen digits are printed in full and sixteen are not. The next value, one above the
    // largest signed 64-bit integer, has to be given as text.
    EXPECT_EQ(tree_const_text(ConstValue::integer(999999999999999)), "int:999999999999999");
    EXPECT_EQ(tree_const_text(ConstValue::integer(1000000000000000)), "int:big");
    EXPECT_EQ(tree_const_text(ConstValue::big_integer("9223372036854775808")), "int:big");
    // A lone surrogate counts as one code point and is shown as an escape, so the length is 2.
    EXPECT_EQ(tree_const_text(ConstValue::str_code_points({0xD800, 'a'})), "str:2:'\\ud800a'");
    EXPECT_EQ(tree_const_text(ConstValue::bytes("abc")), "bytes:3");
    EXPECT_EQ(tree_const_text(ConstValue::none()), "NoneType");
    EXPECT_EQ(tree_const_text(ConstValue::ellipsis()), "ellipsis");
    EXPECT_EQ(tree_const_text(ConstValue::boolean(true)), "bool:True");
    EXPECT_EQ(tree_const_text(ConstValue::complex(0, 2)), "complex");
}

TEST(Tree, FirstChildFollowsTheChildOrder) {
    BuildOutcome built = parse_and_build("x = y\npass\n", ModuleFacts{});
    ASSERT_TRUE(built.tree) << built.error_message;
    const Tree& tree = *built.tree;
    const NodeId assign = tree.node(0).as<nodes::Module>().body[0];
    const NodeId pass = tree.node(0).as<nodes::Module>().body[1];
    // The assignment gives its target rather than its value, because targets come first in child
    // order. A pass statement has no children and gives no id at all.
    EXPECT_EQ(first_child(tree, 0), assign);
    EXPECT_EQ(first_child(tree, assign), tree.node(assign).as<nodes::Assign>().targets[0]);
    EXPECT_EQ(first_child(tree, pass), std::nullopt);
}

// The post-order lists a recursion's order: children in child order, then the node.
TEST(Tree, PostOrderIsTheRecursiveOne) {
    for (std::string_view source :
         {"x = 1\n", "def f(a, b=2):\n    return [a for a in b if a]\n",
          "class C(B):\n    @d\n    def m(self): pass\nif a:\n    pass\nelse:\n    f(*a, **k)\n"}) {
        BuildOutcome built = parse_and_build(source, ModuleFacts{});
        ASSERT_TRUE(built.tree) << built.error_message;
        const Tree& tree = *built.tree;
        std::vector<NodeId> expected;
        // A lambda cannot call itself by name here, so it is passed to itself as self. Pushing the
        // node after the loop over its children puts the module last: for x = 1 the order is the
        // target, the constant, the assignment, the module.
        const auto visit = [&](const auto& self, NodeId n) -> void {
            for_each_child(tree, n, [&](NodeId child) { self(self, child); });
            expected.push_back(n);
        };
        visit(visit, 0);
        EXPECT_EQ(post_order(tree), expected) << source;
    }
    // An empty tree has no node 0 to start from, so the result must be empty too.
    EXPECT_TRUE(post_order(Tree{}).empty());
}

} // namespace
} // namespace vexorin
