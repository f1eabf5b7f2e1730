#include "pyinfer/getattr/getattr.h"

#include <span>
#include <string>

#include <gtest/gtest.h>

#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/loading/finish.h"
#include "pyinfer/transforms/wipe.h"
#include "support/engine.h"

namespace vexorin::testing {
namespace {

// A definition as text: "Kind@line" for a node, the constant's text or the value
// kind for a value.
std::string definition_text(const ModuleGraph& g, const Definition& d) {
    const GNode* n = d.as_node();
    if (!n)
        return "value";
    auto bound = g.overlays.bound_values.read();
    auto it = bound->find(*n);
    if (it == bound->end() || !std::holds_alternative<Value>(it->second))
        return std::string(node_kind_name(node_kind(g, *n))) + "@" +
               std::to_string(node_lineno(g, *n));
    const Value& v = std::get<Value>(it->second);
    if (v.kind() == ValueKind::Const)
        if (const auto* s = std::get_if<ConstValue::Str>(&v.constant()->data))
            return "'" + s->utf8.str() + "'";
    return "kind" + std::to_string(static_cast<int>(v.kind()));
}

std::string definitions_text(const ModuleGraph& g, std::span<const Definition> defs) {
    std::string out;
    for (const Definition& d : defs)
        out += (out.empty() ? "" : " ") + definition_text(g, d);
    return out;
}

// The answer as text; the inline list that a caller inferring and dropping the
// answer fills must hold the same.
std::string lookup_text(ModuleGraph& g, ModId m, std::string_view name) {
    const SymId sym = intern_name(g, name);
    AttributeLookup r = module_getattr(g, m, sym, false);
    ModuleDefinitions held;
    EXPECT_EQ(module_definitions(g, m, sym, false, held), r.error) << name;
    if (!r.found()) {
        EXPECT_TRUE(held.empty()) << name;
        return "error" + std::to_string(static_cast<int>(*r.error));
    }
    EXPECT_EQ(definitions_text(g, held), definitions_text(g, r.definitions)) << name;
    return definitions_text(g, r.definitions);
}

TEST(ModuleAttributes, OwnNamesSpecialNamesAndDeletions) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const ModId plain = register_source(
            *g, "pkg.mod",
            "a = 1\nb = 2\na = 3\nc = 1\ndel c\ndel d\ne = 1\ne = 2\ndel e\ne = 3\n");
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
            // More bindings than stand inline, a deletion among them.
            {plain, "e", "AssignName@7 AssignName@8 AssignName@10"},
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

// The values of the module's attribute asked with no context, as text: "U" for an
// Uninferable, "L" and the line for a node.
std::string attribute_values_text(ModuleGraph& g, ModId m, SymId name) {
    std::string out;
    infer_value_attribute(g, Value::node_ref({m, 0}), name, {}, [&](Value v) {
        std::string text = "other";
        if (v.is_uninferable())
            text = "U";
        else if (v.kind() == ValueKind::NodeRef)
            text = "L" + std::to_string(node_lineno(g, v.node()));
        out += (out.empty() ? "" : " ") + text;
        return Flow::Go;
    });
    return out;
}

GNode assign_name_on_line(const ModuleGraph& g, ModId m, std::uint32_t line) {
    const Rc<GraphModule> mod = module_by_id(g, m);
    const Tree& tree = mod->tree;
    for (NodeId n = 0; n < tree.nodes.size(); ++n)
        if (tree.node(n).kind == NodeKind::AssignName && tree.position(n).lineno == line)
            return {m, n};
    return {m, 0};
}

// A name asked about again and again is answered from a kept copy once its answer
// replays stored results; a cache wipe drops the copy, and a binding that changes
// is inferred afresh, never answered from the copy.
TEST(ModuleAttributes, KeptAnswersGoWithWipesAndChangedBindings) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const ModId m = register_source(*g, "rebound", "a = 1\na = 2\nb = missing\nb = 3\n");
        const SymId a = intern_name(*g, "a");
        const SymId b = intern_name(*g, "b");
        const std::string b_values = attribute_values_text(*g, m, b);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(attribute_values_text(*g, m, a), "L1 L2");
            EXPECT_FALSE(module_attribute_has_uninferable(*g, {m, 0}, a));
            EXPECT_EQ(attribute_values_text(*g, m, b), b_values);
            EXPECT_EQ(module_attribute_has_uninferable(*g, {m, 0}, b),
                      b_values.find('U') != std::string::npos);
        }
        EXPECT_TRUE(g->kept.module_attributes.read()->contains(std::pair(m, a)));

        wipe_inference_caches(*g);
        EXPECT_TRUE(g->kept.module_attributes.read()->empty());
        EXPECT_EQ(attribute_values_text(*g, m, a), "L1 L2");
        EXPECT_EQ(attribute_values_text(*g, m, a), "L1 L2");
        EXPECT_EQ(g->kept.module_attributes.read()->size(), 1u);

        add_scope_definition(*g, {m, 0}, a, assign_name_on_line(*g, m, 4));
        EXPECT_EQ(attribute_values_text(*g, m, a), "L1 L2 L4");
        EXPECT_FALSE(module_attribute_has_uninferable(*g, {m, 0}, a));
    });
}

} // namespace
} // namespace vexorin::testing
