// Exact texts of the node renderer for the cases where its templates decide
// something: blocks, docstrings, precedence, f-string quotes, parameters, patterns.
#include <gtest/gtest.h>

#include "pyast/build.h"
#include "pyinfer/infer/asstr.h"
#include "pyinfer/snapshot/snapshot.h"
#include "pyinfer/snapshot/snapshot_table.h"

namespace vexorin {
namespace {

using namespace std::string_literals;

// Parses under a fixed module name and path. A failure is recorded with EXPECT, since ASSERT
// cannot be used in a function that returns a value, and the caller gets an empty Tree. ExactTexts
// skips such a tree; the other tests read node 0 at once, so their sources have to parse.
Tree build(std::string_view source) {
    BuildOutcome built = parse_and_build(source, {"mod", "mod.py", false});
    EXPECT_TRUE(built.tree) << source << ": " << built.error_message;
    return built.tree ? std::move(*built.tree) : Tree{};
}

// The node to render: the first top-level statement, or the last statement of the
// first function's body (for code that must stand inside a function).
NodeId target(const Tree& tree) {
    NodeId first = tree.node(0).as<nodes::Module>().body.at(0);
    const Node& node = tree.node(first);
    // Both kinds share the nodes::FunctionDef payload, so one name test serves them. Only the name
    // _ marks a wrapper: a return inside def _() is rendered alone, while def f() is rendered
    // whole.
    bool wrapper = node.kind == NodeKind::FunctionDef || node.kind == NodeKind::AsyncFunctionDef;
    if (wrapper && atom_view(tree, node.as<nodes::FunctionDef>().name) == "_")
        return node.as<nodes::FunctionDef>().body.back();
    return first;
}

struct Case {
    const char* source;
    // The exact text with its blank lines: a class starts with two line breaks and ends with one,
    // a function starts with one, and other statements have neither. A docstring is put into
    // triple quotes ahead of the body, so a class holding only 'doc' ends in an indented empty
    // line where its body would be.
    const char* text;
};

// Sources whose first statement is `def _():` (or `async def`) are rendered by the
// last statement of that function.
const Case kCases[] = {
    // Blocks and docstrings.
    {"class A:\n    'doc'\n", "\n\nclass A:\n    \"\"\"doc\"\"\"\n    \n"},
    {"def f():\n    '''a\n  b'''\n    pass\n", "\ndef f():\n    \"\"\"a\n  b\"\"\"\n    pass"},
    {"class C:\n    def f():\n        '''a\n  b'''\n",
     "\n\nclass C:\n    \n    def f():\n        \"\"\"a\n  b\"\"\"\n        \n"},
    {"def f():\n    b'not a docstring'\n", "\ndef f():\n    b'not a docstring'"},
    {"def f():\n    '\\ud800'\n", "\ndef f():\n    "},
    {"@d\n@e.f(1)\ndef g(): pass\n", "\n@d\n@e.f(1)\ndef g():\n    pass"},
    {"async def f() -> int: pass\n", "\nasync def f() -> int:\n    pass"},
    {"def f[T](x: T) -> T: pass\n", "\ndef f[T](x: T) -> T:\n    pass"},
    {"class A(x=1, metaclass=M): pass\n", "\n\nclass A(metaclass=M, x=1):\n    pass\n"},
    {"class A(B, *C, **D): pass\n", "\n\nclass A(B, *C, **D):\n    pass\n"},
    {"class A[T: int, *Ts, **P]: ...\n", "\n\nclass A[T: int, *Ts, **P]:\n    ...\n"},
    {"if a:\n    pass\nelif b:\n    pass\nelse:\n    pass\n",
     "if a:\n    pass\nelif b:\n    pass\nelse:\n    pass"},
    {"if a:\n    pass\nelse:\n    if b:\n        pass\n    x = 1\n",
     "if a:\n    pass\nelse:\n    if b:\n        pass\n    x = 1"},
    {"for a, b in c:\n    pass\nelse:\n    pass\n", "for (a, b) in c:\n    pass\nelse:\n    pass"},
    {"while x:\n    break\nelse:\n    continue\n", "while x:\n    break\nelse:\n    continue"},
    {"with a as b, c: pass\n", "with a as b, c:\n    pass"},
    {"async def _():\n    async with a: pass\n", "async with a:\n    pass"},
    {"async def _():\n    async for x in y: pass\n", "async for x in y:\n    pass"},
    {"try:\n    pass\nexcept E as e:\n    pass\nexcept:\n    pass\nelse:\n    pass\nfinally:\n"
     "    pass\n",
     "try:\n    pass\nexcept E as e:\n    pass\nexcept:\n    pass\nelse:\n    pass\nfinally:\n"
     "    pass"},
    {"try:\n    pass\nexcept* E:\n    pass\n", "try:\n    pass\nexcept* E:\n    pass"},
    {"def _():\n    return 1, 2\n", "return 1, 2"},
    {"def _():\n    return (1,)\n", "return (1, )"},
    {"def _():\n    return\n", "return"},
    {"from .. import a as b\n", "from .. import a as b"},
    {"from .m import *\n", "from .m import *"},
    {"import a.b as c, d\n", "import a.b as c, d"},
    {"def _():\n    global a, b\n", "global a, b"},
    {"def _():\n    nonlocal a\n", "nonlocal a"},
    {"del a, b[0]\n", "del a, b[0]"},
    {"x = y = 1\n", "x = y = 1"},
    {"x //= 1\n", "x //= 1"},
    {"x: int = 1\n", "x: int = 1"},
    {"(x): int\n", "x: int"},
    {"type X[T] = list[T]\n", "type X[T] = list[T]"},
    {"raise E from C\n", "raise E from C"},
    {"raise\n", "raise"},
    {"assert x, 'm'\n", "assert x, 'm'"},
    // Precedence and operand sides.
    {"a - (b - c)\n", "a - (b - c)"},
    {"(a - b) - c\n", "a - b - c"},
    {"a ** b ** c\n", "a**b**c"},
    {"(a ** b) ** c\n", "(a**b)**c"},
    {"-x ** 2\n", "-x**2"},
    {"(-x) ** 2\n", "(-x)**2"},
    {"2 ** -1\n", "2**(-1)"},
    {"-(-x)\n", "--x"},
    {"a < (b < c)\n", "a < (b < c)"},
    {"(a < b) < c\n", "a < b < c"},
    {"not a == b\n", "not a == b"},
    {"(not a) == b\n", "(not a) == b"},
    {"a is not b not in c\n", "a is not b not in c"},
    {"(a if b else c) if d else e\n", "(a if b else c) if d else e"},
    {"a if b else (c if d else e)\n", "a if b else c if d else e"},
    {"a if (b if c else d) else e\n", "a if (b if c else d) else e"},
    {"a if b else (lambda: c)\n", "a if b else (lambda: c)"},
    {"(lambda: 1)()\n", "(lambda: 1)()"},
    {"(a + b).c\n", "(a + b).c"},
    {"f(x)(y)\n", "f(x)(y)"},
    {"a.b.c\n", "a.b.c"},
    {"1 .real\n", "(1).real"},
    {"(1).real\n", "(1).real"},
    {"(-1).real\n", "(-1).real"},
    {"1.5.real\n", "1.5.real"},
    {"a or (b or c)\n", "a or b or c"},
    {"(a or b) and c\n", "(a or b) and c"},
    {"a and not b or c\n", "a and not b or c"},
    {"(x := 1) + 2\n", "x := 1 + 2"},
    {"async def _():\n    (await x) ** 2 + await y\n", "await x**2 + await y"},
    {"async def _():\n    await (a + b)\n", "await a + b"},
    {"def _():\n    x = yield\n", "x = yield"},
    {"def _():\n    yield x\n", "yield x"},
    {"def _():\n    print((yield))\n", "print((yield))"},
    {"def _():\n    1 + (yield)\n", "1 + (yield)"},
    {"def _():\n    return (yield from x)\n", "return yield from x"},
    // Displays, calls, subscripts, constants.
    {"{**a, 'b': 1}\n", "{**a, 'b': 1}"},
    {"{a: b for a, b in c if a if b}\n", "{a: b for (a, b) in c if a if b}"},
    {"[x async for x in y]\n", "[x async for x in y]"},
    {"{x for x in y}\n", "{x for x in y}"},
    {"f(x for x in y)\n", "f((x for x in y))"},
    {"f(a, *b, c=1, **d)\n", "f(a, *b, c=1, **d)"},
    {"x[1:2, 3]\n", "x[1:2, 3]"},
    {"x[::2]\n", "x[::2]"},
    {"x[1:2:]\n", "x[1:2]"},
    {"x[:]\n", "x[:]"},
    {"x[1,]\n", "x[1, ]"},
    {"x[()]\n", "x[()]"},
    {"x[*a]\n", "x[*a, ]"},
    {"(1,)\n", "(1, )"},
    {"()\n", "()"},
    {"[*a, b]\n", "[*a, b]"},
    {"lambda: 0\n", "lambda: 0"},
    {"lambda x, /, y=1, *a, z, **k: x\n", "lambda x, /, y=1, *a, z, **k: x"},
    {"x = \"it's\"\n", "x = \"it's\""},
    {"b'x\\x00'\n", "b'x\\x00'"},
    {"...\n", "..."},
    {"1e400\n", "inf"},
    {"1e400j\n", "infj"},
    {"0x10\n", "16"},
    {"None, True, 1.5, 2j\n", "(None, True, 1.5, 2j)"},
    {"x = u'x'\n", "x = 'x'"},
    // F-strings.
    {"f'a{b}c'\n", "f'a{b}c'"},
    {"f'{x!r:>10}'\n", "f'{x!r:>10}'"},
    {"f'{x:{w}.{p}}'\n", "f'{x:{w}.{p}}'"},
    {"f'{{a}}'\n", "f'{{a}}'"},
    {"f\"{x['k']}\"\n", "f\"{x['k']}\""},
    {"f'a\\n{b}'\n", "f'a\\n{b}'"},
    {"f'{x!s}'\n", "f'{x!s}'"},
    {"f'{x!a}'\n", "f'{x!a}'"},
    {"f'{x:3}'\n", "f'{x:3}'"},
    {"f'{x:}'\n", "f'{x:}'"},
    {"f'{x=}'\n", "f'x={x!r}'"},
    {"f'''a'b\"c{x}'''\n", "f\"\"\"a\\'b\"c{x}\"\"\""},
    {"f'''{x + \"'''\"}{y + '\"\"\"'}'''\n", "f'{x + \"'''\"}{y + '\"\"\"'}'"},
    {"f''\n", "f''"},
    // Parameters.
    {"def f(a, b: int = 1, /, c=2, *args, d, e: str = 'x', **kw): pass\n",
     "\ndef f(a, b: int = 1, /, c=2, *args, d, e: str = 'x', **kw):\n    pass"},
    {"def f(*, a=1): pass\n", "\ndef f(*, a=1):\n    pass"},
    {"def f(*a, b): pass\n", "\ndef f(*a, b):\n    pass"},
    {"def f(a, /): pass\n", "\ndef f(a, /):\n    pass"},
    {"def f(a=1, /, b=2): pass\n", "\ndef f(a=1, /, b=2):\n    pass"},
    {"def f(*, a, b=2): pass\n", "\ndef f(*, a, b=2):\n    pass"},
    {"def f(*args: int, **kw: str): pass\n", "\ndef f(*args, **kw):\n    pass"},
    // Patterns.
    {"match x:\n    case [1, x as y, *rest]:\n        pass\n    case 1 | 2 as z:\n        pass\n"
     "    case (1, 2):\n        pass\n    case Point(1, x=0, y=_):\n        pass\n"
     "    case {'a': 1, **rest}:\n        pass\n    case x:\n        pass\n    case _:\n"
     "        pass\n    case None:\n        pass\n    case [*_] if y:\n        pass\n",
     "match x:\n    case [1, y, *rest]:\n        pass\n    case 1 | 2 as z:\n        pass\n"
     "    case [1, 2]:\n        pass\n    case Point(1, x=0, y=_):\n        pass\n"
     "    case {'a': 1, **rest}:\n        pass\n    case _ as x:\n        pass\n    case _:\n"
     "        pass\n    case None:\n        pass\n    case [*_] if y:\n        pass"},
};

// Compares each row exactly, spacing and quotes included. Parentheses follow from the tree: a - (b
// - c) keeps them because the right operand of a left-associative operator needs them, while (a -
// b) - c becomes a - b - c. A run of one boolean operator is flattened, so a or (b or c) gives a
// or b or c. Number spellings come out in one form: 0x10 as 16, and 1e400, which overflows a
// double, as inf.
TEST(Asstr, ExactTexts) {
    for (const Case& c : kCases) {
        Tree tree = build(c.source);
        // build has already recorded the failure; target would read node 0 of a tree that has
        // none.
        if (tree.nodes.empty())
            continue;
        BareTree trees(tree);
        EXPECT_EQ(node_as_string(trees, 0, target(tree)), c.text) << c.source;
    }
}

// render_node_source leaves a NUL where a line break stood inside the function's docstring. For a
// docstring of the same shape, node_as_string gives a line break in that place, as the table
// shows.
TEST(Asstr, PlaceholderStaysThroughRenderNodeSource) {
    Tree tree = build("def f():\n    '''a\n  b'''\n");
    BareTree trees(tree);
    RenderContext ctx{trees, "    "};
    // The s suffix on the expected text keeps its full length. As a plain C string it would end at
    // the NUL, right after the a, and could not equal the rendered text.
    EXPECT_EQ(render_node_source(ctx, 0, target(tree)),
              "\ndef f():\n    \"\"\"a\0  b\"\"\"\n    "s);
    // A module docstring keeps its line breaks; the module text ends in a blank line.
    Tree mod = build("'''doc\nline'''\nx = 1\n");
    BareTree mods(mod);
    EXPECT_EQ(render_node_source({mods, "    "}, 0, 0), "\"\"\"doc\nline\"\"\"\n\nx = 1\n\n");
}

// A graph whose parent links can be cut, as a module graph's overrides could.
class CutParents final : public RenderTrees {
  public:
    // Keeps only a reference, so the tree has to outlive this object.
    explicit CutParents(const Tree& tree) : tree_(tree) {}
    const Tree& tree(ModId) const override { return tree_; }
    std::optional<GNode> node_parent(ModId, NodeId) const override { return std::nullopt; }

  private:
    const Tree& tree_;
};

// Three texts depend on the node above. The star of except* is known from the try statement, so a
// handler alone prints except E. A yield drops its parentheses only below certain parents, such as
// a statement, and without one it keeps them. A capture inside a sequence pattern prints as a, but
// as _ as a when nothing says where it stands.
TEST(Asstr, ParentDependentTextsWithoutParents) {
    Tree tree = build("try:\n    pass\nexcept* E:\n    pass\n");
    NodeId handler =
        tree.node(tree.node(0).as<nodes::Module>().body[0]).as<nodes::Try>().handlers[0];
    Tree y = build("def f():\n    yield x\n");
    NodeId yield_stmt =
        y.node(y.node(0).as<nodes::Module>().body[0]).as<nodes::FunctionDef>().body[0];
    NodeId yield_node = y.node(yield_stmt).as<nodes::Value>().value;
    Tree p = build("match x:\n    case [a]:\n        pass\n");
    // Starts one past the last node and steps back before each look. The loop has no lower bound,
    // so the source must hold a MatchAs; the only one here is the capture a.
    NodeId capture = static_cast<NodeId>(p.nodes.size());
    while (p.node(--capture).kind != NodeKind::MatchAs) {
    }
    EXPECT_EQ(node_as_string(CutParents(tree), 0, handler), "except E:\n    pass");
    EXPECT_EQ(node_as_string(CutParents(y), 0, yield_node), "(yield x)");
    EXPECT_EQ(node_as_string(BareTree(p), 0, capture), "a");
    EXPECT_EQ(node_as_string(CutParents(p), 0, capture), "_ as a");
}

// Trees that no source gives: empty texts, a cause without an exception, a handler
// name without a type, an unknown conversion, an empty slice step.
TEST(Asstr, TextsOfEditedTrees) {
    Tree tree = build("class A:\n    x = 1\n    y = 2\nz = 1\nw = 2\n");
    // A reference into node 0. The edits below overwrite other nodes in place and add none, so it
    // stays valid.
    const auto& body = tree.node(0).as<nodes::Module>().body;
    NodeId x = tree.node(body[0]).as<nodes::ClassDef>().body[0];
    // The last field is the parent's id, so each replacement keeps the link of the node it
    // removes: the class for x, the module for z.
    tree.node(x) = Node{nodes::Empty{}, NodeKind::EmptyNode, body[0]};
    tree.node(body[1]) = Node{nodes::Empty{}, NodeKind::Unknown, 0};
    BareTree trees(tree);
    // An empty text leaves no line in a class body, so only y = 2 follows the header. At module
    // level its separators remain: the class ends with a line break, then one comes before and one
    // after the missing z, which makes three in front of w.
    EXPECT_EQ(node_as_string(trees, 0, 0), "\n\nclass A:\n    y = 2\n\n\nw = 2\n\n");

    Tree r =
        build("raise E from C\ntry:\n    pass\nexcept E as e:\n    pass\nf'{x!r}'\nx[a:b:c]\n");
    const auto& rb = r.node(0).as<nodes::Module>().body;
    // The cause C is still set, yet the expected text is a bare raise, because from has no place
    // without an exception.
    r.node(rb[0]).as<nodes::Raise>().exc.reset();
    NodeId handler = r.node(rb[1]).as<nodes::Try>().handlers[0];
    // The name e stays in the node but is dropped from the text too, as a name without a type is
    // not valid Python.
    r.node(handler).as<nodes::ExceptHandler>().type.reset();
    NodeId joined = r.node(rb[2]).as<nodes::Value>().value;
    NodeId field = r.node(joined).as<nodes::JoinedStr>().values[0];
    // A lone surrogate value, so none of the conversions s, r and a. The expected text falls back
    // to !r.
    r.node(field).as<nodes::FormattedValue>().conversion = 0xD800;
    NodeId sub = r.node(rb[3]).as<nodes::Value>().value;
    NodeId slice = r.node(sub).as<nodes::Subscript>().slice;
    NodeId step = *r.node(slice).as<nodes::Slice>().step;
    // With an empty text for the step, the second colon goes too: x[a:b:c] becomes x[a:b], the
    // same form the table expects for x[1:2:].
    r.node(step) = Node{nodes::Empty{}, NodeKind::EmptyNode, slice};
    BareTree rt(r);
    EXPECT_EQ(node_as_string(rt, 0, rb[0]), "raise");
    EXPECT_EQ(node_as_string(rt, 0, rb[1]), "try:\n    pass\nexcept:\n    pass");
    EXPECT_EQ(node_as_string(rt, 0, rb[2]), "f'{x!r}'");
    EXPECT_EQ(node_as_string(rt, 0, rb[3]), "x[a:b]");
}

TEST(Asstr, SnapshotPlaceholdersRenderEmpty) {
    bool empty_node = false, unknown = false;
    for (const auto& entry : MODULE_SNAPSHOT_TABLE) {
        auto snap = decode_binary_module_snapshot(entry.blob);
        ASSERT_TRUE(snap) << entry.name;
        const Tree& tree = snap->module_tree;
        BareTree trees(tree);
        node_as_string(trees, 0, 0); // every kind a snapshot holds renders
        for (NodeId id = 0; id < tree.nodes.size(); ++id) {
            NodeKind k = tree.node(id).kind;
            if (k != NodeKind::EmptyNode && k != NodeKind::Unknown)
                continue;
            (k == NodeKind::EmptyNode ? empty_node : unknown) = true;
            EXPECT_EQ(node_as_string(trees, 0, id), "") << entry.name << " node " << id;
        }
    }
    // Without these two checks the test would pass even if the table held no placeholder of one
    // kind, leaving that case untried.
    EXPECT_TRUE(empty_node);
    EXPECT_TRUE(unknown);
}

// Removes one character, not one byte, from each end of UTF-8 text. In the second case the six
// bytes are é with two, x with one and € with three, so five bytes go and x is left. A single
// character is both first and last, so nothing remains, and an empty text stays empty.
TEST(Asstr, HelperTexts) {
    EXPECT_EQ(strip_outer_chars("'abc'"), "abc");
    EXPECT_EQ(strip_outer_chars("\xC3\xA9x\xE2\x82\xAC"), "x"); // é x €
    EXPECT_EQ(strip_outer_chars("a"), "");
    EXPECT_EQ(strip_outer_chars(""), "");
}

} // namespace
} // namespace vexorin
