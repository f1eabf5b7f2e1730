/*
 * Checks the short name, qualified name and type name given for inferred values. One small Python
 * source is parsed, nodes are looked up in it by position and wrapped as values, and constants and
 * special values are built directly. A table pairs each value with its three expected names, and
 * one loop runs the three queries over it.
 */
#include <gtest/gtest.h>

#include "pycheckers/common/value_names.h"
#include "support/infer_at.h"

namespace vexorin {
namespace {

using testing::NodeAt;

Value constant(ConstValue c) {
    return Value::constant(Rc<ConstValue>::make(std::move(c)));
}

std::string text(const std::optional<std::string>& s) {
    return s ? *s : "<none>";
}

const char* kSource = "import os\n"
                      "class C:\n"
                      "    @staticmethod\n"
                      "    def s(): pass\n"
                      "def f(): pass\n"
                      "x = lambda: 0\n"
                      "y = {1: 2}\n"
                      "z = a[1:2]\n"
                      "w = [1]\n";

TEST(ValueNames, ShortQualifiedAndTypeNames) {
    testing::with_source_module(kSource, [&](ModuleGraph& graph, ModId m) {
        // A failed lookup is reported with its position and falls back to node 0, the module, so
        // the remaining rows still run.
        auto node = [&](NodeAt at) {
            auto n = testing::find_node_at(graph, m, at);
            EXPECT_TRUE(n) << at.line << ":" << at.col;
            return Value::node_ref({m, n.value_or(0)});
        };
        Value cls = node({2, 0, NodeKind::ClassDef});
        Value method = node({4, 4, NodeKind::FunctionDef});
        Value function = node({5, 0, NodeKind::FunctionDef});
        Value lambda = node({6, 4, NodeKind::Lambda});
        Value dict = node({7, 4, NodeKind::Dict});
        Value slice = node({8, 6, NodeKind::Slice});
        Value list = node({9, 4, NodeKind::List});
        Value module = Value::node_ref({m, 0});
        struct Row {
            const char* what;
            Value v;
            const char *name, *qualified, *type;
        };
        // The three names need not agree: a slice has a short name but no qualified one, and a
        // partial keeps the name "f" while its qualified name is "PartialFunction".
        const Row rows[] = {
            {"Ellipsis", constant(ConstValue::ellipsis()), "Ellipsis", "builtins.Ellipsis",
             "builtins.Ellipsis"},
            {"None", constant(ConstValue::none()), "NoneType", "builtins.NoneType",
             "builtins.NoneType"},
            {"int", constant(ConstValue::integer(3)), "int", "builtins.int", "builtins.int"},
            {"Uninferable", Value::uninferable(), "<none>", "<none>", "<none>"},
            {"class", cls, "C", "m.C", "builtins.type"},
            {"static method", method, "s", "m.C.s", "builtins.instancemethod"},
            {"function", function, "f", "m.f", "builtins.function"},
            {"lambda", lambda, "<lambda>", "m.<lambda>", "builtins.function"},
            {"dict literal", dict, "dict", "builtins.dict", "builtins.dict"},
            {"slice node", slice, "slice", "<none>", "builtins.slice"},
            {"list literal", list, "list", "builtins.list", "builtins.list"},
            {"module", module, "m", "m", "builtins.module"},
            {"instance", Value::instance(cls.node(), 1), "C", "m.C", "m.C"},
            {"bound method", Value::bound_method(method.node(), Rc<Value>::make(cls)), "s", "m.C.s",
             "builtins.instancemethod"},
            {"partial", Value::partial_function(function.node(), Rc<PartialPayload>::make()), "f",
             "PartialFunction", "builtins.function"},
            {"property", Value::property(function.node(), false), "f", "m.f", "builtins.property"},
            {"union", Value::union_type(), "UnionType", "builtins.UnionType", "types.UnionType"},
        };
        for (const Row& r : rows) {
            EXPECT_EQ(text(value_name(graph, r.v)), r.name) << r.what;
            EXPECT_EQ(text(value_qualified_name(graph, r.v)), r.qualified) << r.what;
            EXPECT_EQ(text(value_type_qname(graph, r.v)), r.type) << r.what;
        }
        // The owner is the module "m", although the method sits inside class C.
        EXPECT_EQ(owning_module_name(graph, method.node()), "m");
    });
}

} // namespace
} // namespace vexorin
