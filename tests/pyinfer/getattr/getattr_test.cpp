#include "pyinfer/getattr/getattr.h"

#include <string>

#include <gtest/gtest.h>

#include "pyinfer/graph/intern.h"
#include "pyinfer/graph/treeutil.h"
#include "support/engine.h"

namespace vexorin::testing {
namespace {

// A definition as text: "Kind@line" for a node, the constant's text or the value
// kind for a value.
std::string definition_text(const ModuleGraph& g, const Definition& d) {
    const GNode* n = d.as_node();
    if (!n)
        return "value";
    auto bound = g.bound_values.read();
    auto it = bound->find(*n);
    if (it == bound->end() || !std::holds_alternative<Value>(it->second))
        return std::string(node_kind_name(node_kind(g, *n))) + "@" +
               std::to_string(node_lineno(g, *n));
    const Value& v = std::get<Value>(it->second);
    if (v.kind() == ValueKind::Const)
        if (const auto* s = std::get_if<ConstValue::Str>(&v.constant()->data))
            return "'" + s->utf8 + "'";
    return "kind" + std::to_string(static_cast<int>(v.kind()));
}

std::string lookup_text(ModuleGraph& g, ModId m, std::string_view name) {
    AttributeLookup r = module_getattr(g, m, intern_name(g, name), false);
    if (!r.found())
        return "error" + std::to_string(static_cast<int>(*r.error));
    std::string out;
    for (const Definition& d : r.definitions)
        out += (out.empty() ? "" : " ") + definition_text(g, d);
    return out;
}

TEST(ModuleAttributes, OwnNamesSpecialNamesAndDeletions) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const ModId plain =
            register_source(*g, "pkg.mod", "a = 1\nb = 2\na = 3\nc = 1\ndel c\ndel d\n");
        const ModId named = register_source(*g, "named", "__name__ = 'x'\n'''doc'''\n");
        const std::string attribute_error =
            "error" + std::to_string(static_cast<int>(InferenceErrorKind::Attribute));
        struct Row {
            ModId m;
            const char* name;
            std::string expected;
        } rows[] = {
            {plain, "a", "AssignName@1 AssignName@3"},
            {plain, "__name__", "'pkg.mod' '__main__'"},
            {named, "__name__", "AssignName@1"},
            {plain, "__file__", "'/t/pkg.mod.py'"},
            {plain, "__package__", "''"},
            {plain, "__path__", "kind0"}, // Uninferable: no package
            {plain, "__spec__", "kind0"},
            {plain, "__dict__", "kind4"},
            {plain, "c", "AssignName@4"},  // the deletion is no answer
            {plain, "d", attribute_error}, // deletions only
            {plain, "missing", attribute_error},
            {plain, "", attribute_error},
        };
        for (const Row& r : rows)
            EXPECT_EQ(lookup_text(*g, r.m, r.name), r.expected) << r.name;
    });
}

TEST(ModuleAttributes, DictHoldsFirstDefinitionsInBindingOrder) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const ModId m = register_source(*g, "m", "b = 1\na = 2\nb = 3\n");
        Value dict = module_dict_value(*g, m);
        ASSERT_EQ(dict.kind(), ValueKind::Dict);
        const DictEntries& items = *dict.entries();
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(std::get<ConstValue::Str>(items[0].first.constant()->data).utf8, "b");
        EXPECT_EQ(node_lineno(*g, items[0].second.node()), 1u);
        EXPECT_EQ(std::get<ConstValue::Str>(items[1].first.constant()->data).utf8, "a");
    });
}

} // namespace
} // namespace vexorin::testing
