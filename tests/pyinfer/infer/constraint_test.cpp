/*
 * Checks which constraints the tests of enclosing if statements and if expressions put on the use
 * of a name, and when two constants count as equal. Each row of the constraint table becomes a
 * module of its own; the use is found by name, and its constraints are turned into a short text
 * that is compared with the expected one. The same question then goes to name_constraint_list,
 * which must give no list where that text is empty.
 */
#include "pyinfer/infer/constraint.h"

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "pyinfer/base/treeutil.h"
#include "support/engine.h"

namespace vexorin::testing {
namespace {

// The last Name node reading `name` in pre-order: the use in each case below.
GNode last_use(const ModuleGraph& g, ModId m, std::string_view name) {
    std::optional<GNode> found;
    for (NodeId n : module_nodes_preorder(g, m)) {
        GNode at{m, n};
        if (node_kind(g, at) == NodeKind::Name && node_name_string(g, at) == name)
            found = at;
    }
    // A missing use fails the test without stopping it: node 0 of the module is returned so that
    // the caller can go on.
    EXPECT_TRUE(found) << "no use of " << name;
    return found.value_or(GNode{m, 0});
}

// "line:kind[!]" per entry, innermost first; "!" marks a negated constraint.
std::string entries_text(const ModuleGraph& g, const std::vector<ConstraintEntry>& entries) {
    std::string out;
    for (const ConstraintEntry& e : entries) {
        // The space goes only between entries, so two nested tests read as "2:True 1:None".
        out += (out.empty() ? "" : " ") + std::to_string(node_lineno(g, e.node)) + ":";
        for (const Constraint& c : e.constraints)
            out += std::string(c.kind == ConstraintKind::IsNone ? "None" : "True") +
                   (c.negated ? "!" : "");
    }
    return out;
}

struct Case {
    const char* what;
    const char* source; // the use is the last `x` (or the last `b` for attribute chains)
    // For an attribute chain this names the root, such as self; the test climbs from that Name to
    // the outermost Attribute before it asks for constraints.
    const char* use;
    const char* expected;
};

// An orelse branch flips the test, so "x is None" gives 1:None! there, the same as "x is not None"
// in the body. An empty expected text means that no constraint may be derived, as for a use inside
// the test itself, in a nested function, or under a comparison form that is not matched.
const Case kCases[] = {
    {"is not None in the body", "if x is not None:\n    f(x)\n", "x", "1:None!"},
    {"is None, used in else", "if x is None:\n    pass\nelse:\n    f(x)\n", "x", "1:None!"},
    {"is None in the body", "if x is None:\n    f(x)\n", "x", "1:None"},
    {"not x", "if not x:\n    f(x)\n", "x", "1:True!"},
    {"x itself, used in else", "if x:\n    pass\nelse:\n    f(x)\n", "x", "1:True!"},
    {"an if expression's body", "y = f(x) if x else 0\n", "x", "1:True"},
    {"an if expression's orelse", "y = 0 if x is None else f(x)\n", "x", "1:None!"},
    {"attribute chains match", "if self.a.b is not None:\n    f(self.a.b)\n", "self", "1:None!"},
    {"other attributes do not", "if self.b is not None:\n    f(self.a)\n", "self", ""},
    {"None is x", "if None is x:\n    f(x)\n", "x", ""},
    {"== None", "if x == None:\n    f(x)\n", "x", ""},
    {"a bool op", "if x is None or y:\n    f(x)\n", "x", ""},
    {"a chain", "if x is None is y:\n    f(x)\n", "x", ""},
    {"the use in the test", "if x is None:\n    pass\n", "x", ""},
    {"nested tests, innermost first", "if x is None:\n    if x:\n        f(x)\n", "x",
     "2:True 1:None"},
    {"no reach into a function", "if x is not None:\n    def g():\n        return x\n", "x", ""},
};

TEST(Constraints, FromEnclosingTests) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        int index = 0;
        for (const Case& c : kCases) {
            const ModId m = register_source(*g, "c" + std::to_string(index++), c.source);
            GNode use = last_use(*g, m, c.use);
            // Attribute chains: the use is the outermost Attribute around the name.
            for (auto p = node_parent(*g, use); p && node_kind(*g, *p) == NodeKind::Attribute;
                 p = node_parent(*g, *p))
                use = *p;
            const GNode scope = node_scope(*g, use);
            EXPECT_EQ(entries_text(*g, name_constraints(*g, use, scope)), c.expected) << c.what;
            // A context keeps no list at all for a use nothing constrains.
            const Rc<ConstraintList> list = name_constraint_list(*g, use, scope);
            EXPECT_EQ(static_cast<bool>(list), std::string_view(c.expected) != "") << c.what;
            if (list)
                EXPECT_EQ(entries_text(*g, *list), c.expected) << c.what;
        }
    });
}

TEST(Constraints, ConstantEquality) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Equality needs the same kind on both sides, so True and 1, or 1 and 1.0, differ here
    // although Python's == calls them equal. Within floats the comparison is numeric: 0.0 equals
    // -0.0, and NaN differs from itself, also as one part of a complex.
    struct Row {
        ConstValue a, b;
        bool equal;
    } rows[] = {
        {ConstValue::none(), ConstValue::none(), true},
        {ConstValue::none(), ConstValue::ellipsis(), false},
        {ConstValue::boolean(true), ConstValue::integer(1), false},
        {ConstValue::integer(1), ConstValue::floating(1.0), false},
        {ConstValue::floating(0.0), ConstValue::floating(-0.0), true},
        {ConstValue::floating(nan), ConstValue::floating(nan), false},
        {ConstValue::complex(1, nan), ConstValue::complex(1, nan), false},
        {ConstValue::complex(1, 2), ConstValue::complex(1, 2), true},
        {ConstValue::big_integer("9223372036854775808"),
         ConstValue::big_integer("9223372036854775808"), true},
        {ConstValue::str("\xed\xa0\x80"), ConstValue::str_code_points({0xD800}), false},
        {ConstValue::str("a"), ConstValue::bytes("a"), false},
        {ConstValue::bytes("ab"), ConstValue::bytes("ab"), true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(const_values_equal(r.a, r.b), r.equal);
}

} // namespace
} // namespace vexorin::testing
