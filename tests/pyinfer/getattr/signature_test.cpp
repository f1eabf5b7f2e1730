/*
 * Checks the signatures built from function nodes against the parameter lists CPython's own ast
 * module reports. Each sample source goes to a Python process and to the engine, both sides print
 * one line in the same format, and the two lines must be equal. Since defaults are written as
 * positions, the comparison covers which expression each default is and not only how many there
 * are. Two further tests cover the order of parameter nodes and the node kinds that have no
 * signature.
 */
#include "pyinfer/getattr/signature.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pyinfer/base/intern.h"
#include "pyinfer/getattr/binding.h"
#include "pyinfer/getattr/call_support.h"
#include "support/python.h"

namespace vexorin::testing {
namespace {

// One line per signature, in the form the CPython side prints from `ast`:
// parameter names, defaults by "line:col", "-" for an absent entry.
const char* const kSignatureText = R"(
def names(ns):
    return "[" + ",".join(a.arg for a in ns) + "]"
def at(n):
    return "-" if n is None else f"{n.lineno}:{n.col_offset}"
def line(a):
    return " ".join([
        "po=" + names(a.posonlyargs), "args=" + names(a.args),
        "ko=" + names(a.kwonlyargs),
        "defaults=[" + ",".join(at(d) for d in a.defaults) + "]",
        "kwd=[" + ",".join(at(d) for d in a.kw_defaults) + "]",
        "va=" + (a.vararg.arg if a.vararg else "-"),
        "kw=" + (a.kwarg.arg if a.kwarg else "-")])
)";

// Each source holds one function or lambda, because both sides take the first they find. In "def
// f(a, b=2, /, c=3)" the defaults run across the slash as one list, giving po=[a,b], args=[c] and
// defaults=[1:11,1:19].
const char* const kSources[] = {
    "def f(a, /, b, *c, d, e=1, **g): pass\n",
    "def f(a, b=2, /, c=3): pass\n",
    "f = lambda: 0\n",
    "f = lambda x, *, y=1, z: x\n",
    "async def f(self, *args, **kwargs): pass\n",
    "def f(a, b=1, *, c, d=2, e, **k): pass\n",
    "def f(*, a=1): pass\n",
    "def f(x=(1, 2), /, *y): pass\n",
};

// Must stay in step with line() in the Python text, down to spaces and brackets, since the results
// are compared as whole strings.
std::string signature_line(const ModuleGraph& g, const Signature& s) {
    // These lists hold parameter nodes, so each name is looked up through its node, and a node
    // without a name would break the dereference. The vararg and kwarg fields printed below
    // already hold name ids.
    auto names = [&](std::span<const GNode> ns) {
        std::string out = "[";
        for (std::size_t i = 0; i < ns.size(); ++i)
            out += (i ? "," : "") + name_text(g, *assign_name_id(g, ns[i]));
        return out + "]";
    };
    auto at = [&](std::optional<GNode> n) {
        if (!n)
            return std::string("-");
        const NodePosition node = graph_position(g, *n);
        return std::to_string(node.lineno) + ":" + std::to_string(node.col_offset);
    };
    std::string defaults, kwd;
    for (GNode d : s.defaults)
        defaults += (defaults.empty() ? "" : ",") + at(d);
    // Keyword defaults run parallel to the keyword-only names, with a gap where a parameter has
    // none: "lambda x, *, y=1, z: x" gives ko=[y,z] and kwd=[1:19,-]. Even a gap adds "-", so an
    // empty string still means that no entry has been written yet.
    for (std::optional<GNode> d : s.kw_defaults)
        kwd += (kwd.empty() ? "" : ",") + at(d);
    return "po=" + names(s.posonlyargs) + " args=" + names(s.args) + " ko=" + names(s.kwonlyargs) +
           " defaults=[" + defaults + "] kwd=[" + kwd +
           "] va=" + (s.vararg ? name_text(g, *s.vararg) : "-") +
           " kw=" + (s.kwarg ? name_text(g, *s.kwarg) : "-");
}

TEST(Signatures, AgreeWithCPythonAst) {
    VEXORIN_REQUIRE_PYTHON();
    for (const char* source : kSources) {
        // The isinstance test in the script is needed because other ast nodes, calls for example,
        // also have an args field, but as a plain list.
        RunResult r = run_python(std::string(kSignatureText) +
                                     "import ast, sys\n"
                                     "t = ast.parse(sys.stdin.read())\n"
                                     "f = [n for n in ast.walk(t) if hasattr(n, 'args') and "
                                     "isinstance(n.args, ast.arguments)][0]\n"
                                     "print(line(f.args))\n",
                                 {}, source);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        with_source_module(source, [&](ModuleGraph& g, ModId m) {
            // The kinds are tried in turn, as plain, async and lambda functions are separate node
            // kinds.
            std::vector<GNode> defs = nodes_of_kind(g, m, NodeKind::FunctionDef);
            if (defs.empty())
                defs = nodes_of_kind(g, m, NodeKind::AsyncFunctionDef);
            if (defs.empty())
                defs = nodes_of_kind(g, m, NodeKind::Lambda);
            ASSERT_FALSE(defs.empty());
            std::optional<Signature> s = signature_of_node(g, defs[0].m, defs[0].n);
            ASSERT_TRUE(s);
            // Python's print ends its line with a newline, so one is added on this side.
            EXPECT_EQ(signature_line(g, *s) + "\n", r.out) << source;
            // Holds for "lambda: 0" too: an empty parameter list is not a missing one.
            EXPECT_FALSE(s->no_parameter_list);
        });
    }
}

TEST(Signatures, ParameterNodesInDeclarationOrder) {
    with_source_module("def f(a, /, b, *c, d, e=1, **g): pass\n", [](ModuleGraph& g, ModId m) {
        const GNode f = first_node(g, m, NodeKind::FunctionDef);
        Signature s = *signature_of_node(g, f.m, f.n);
        std::string names;
        for (GNode p : signature_parameter_nodes(s))
            names += name_text(g, *assign_name_id(g, p));
        // The starred parameters c and g take their places in the sequence, so the nodes follow
        // the source order.
        EXPECT_EQ(names, "abcdeg");
        // Only a and b count: positional-only and ordinary parameters together, without *c and
        // what follows it.
        EXPECT_EQ(positional_parameters(s).size(), 2u);
        EXPECT_EQ(s.arguments_node, (GNode{m, graph_node(g, f).as<nodes::FunctionDef>().args}));
    });
}

// The source contains a node of each kind tried. A call has arguments and a class can be called,
// yet both entry points must return nothing for them.
TEST(Signatures, OnlyForFunctionsAndArguments) {
    with_source_module("class C: pass\nx = C(1)\n", [](ModuleGraph& g, ModId m) {
        for (NodeKind k : {NodeKind::ClassDef, NodeKind::Call, NodeKind::Name}) {
            const GNode n = first_node(g, m, k);
            EXPECT_FALSE(signature_of_node(g, n.m, n.n)) << node_kind_name(k);
            EXPECT_FALSE(build_signature(g, n.m, n.n)) << node_kind_name(k);
        }
    });
}

} // namespace
} // namespace vexorin::testing
