// The object model of instance-like values: instance attributes first, then the
// names each kind provides, then (when asked) the class's attributes.
#include "pyinfer/getattr/objmodel.h"

#include <string>

#include <gtest/gtest.h>

#include "class_model_support.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/getattr/getattr.h"
#include "pyinfer/infer/constfmt.h"

namespace vexorin::testing {
namespace {

// Turns a value into a short text that the expectations can compare. It calls itself for dict keys
// and for the receiver of a bound method, so a method bound to an instance reads
// "bound:builtins.object.__new__@inst:m.Holder". Kinds without a case of their own, exception
// instances among them, come out as "kind" plus their number.
std::string brief(const ModuleGraph& g, const Value& v) {
    switch (v.kind()) {
    case ValueKind::Const:
        return "const:" + format_const(*v.constant(), "").value_or("?");
    case ValueKind::SequenceValue:
        return "tuple" + std::to_string(v.elements()->size());
    case ValueKind::Dict: {
        // A key is printed by value but an entry by the line of its node, which tells apart two
        // assignments to the same attribute. A comma follows every entry, the last one too, so the
        // expected strings end in ",)".
        std::string out = "dict(";
        for (const auto& [k, val] : *v.entries())
            out += brief(g, k) + "=" + std::to_string(node_lineno(g, val.node())) + ",";
        return out + ")";
    }
    case ValueKind::Instance:
        return "inst:" + node_qualified_name(g, v.node());
    case ValueKind::NodeRef:
        return "ref:" + std::string(node_kind_name(node_kind(g, v.node()))) + ":" +
               node_qualified_name(g, v.node());
    case ValueKind::BoundMethod:
        return "bound:" + node_qualified_name(g, v.node()) + "@" + brief(g, *v.receiver());
    default:
        return "kind" + std::to_string(static_cast<int>(v.kind()));
    }
}

std::string special_text(ModuleGraph& g, const Value& owner, std::string_view name,
                         bool lookup_class = false) {
    // With lookup_class left false the class's own attributes are not consulted, so a name found
    // this way comes from the instance or from the object model.
    AttributeLookup r = special_attribute(g, owner, intern_name(g, name), {}, lookup_class);
    if (!r.found())
        return "error" + std::to_string(static_cast<int>(*r.error));
    std::string out;
    // A definition is either a computed value, shown through brief, or a node from source, shown
    // as "node@" and its line. Several definitions are joined with " | ", so an unexpected extra
    // one changes the text and fails the comparison.
    for (const Definition& d : r.definitions)
        out += (out.empty() ? "" : " | ") +
               (d.as_value() ? brief(g, *d.as_value())
                             : "node@" + std::to_string(node_lineno(g, *d.as_node())));
    return out;
}

constexpr const char* kSource = R"(class MyError(TimeoutError): pass
class WithArgs(Exception):
    def __init__(self):
        self.args = 1
class Holder:
    def __init__(self):
        self.a = 1
        self.a = 2
        self.b = 3
d = {}
l = []
)";

TEST(ObjectModel, ExceptionsDictsGeneratorsAndGenericNames) {
    on_engine_thread([] {
        auto g = boot_fixture_engine();
        const ModId m = add_module(*g, "m", kSource);
        auto builtin = [&](std::string_view name) {
            return module_global_first_def(*g, g->builtins_mod, name);
        };
        const Value not_found = instance_of_class(*g, builtin("FileNotFoundError"));
        const Value timeout = instance_of_class(*g, builtin("TimeoutError"));
        const Value mine = instance_of_class(*g, class_in(*g, m, "MyError"));
        const Value value_error = instance_of_class(*g, builtin("ValueError"));
        const Value with_args = instance_of_class(*g, class_in(*g, m, "WithArgs"));
        // The rows on MyError only say something about exception handling if its instance is
        // recognised as an exception through its base, so the test stops here otherwise.
        ASSERT_EQ(mine.kind(), ValueKind::ExceptionInstance);
        struct Row {
            const Value* owner;
            std::string_view name;
            std::string want;
        };
        // Rows hold pointers to the values above, which must stay alive until the loop below is
        // done.
        const std::vector<Row> rows = {
            {&not_found, "errno", "const:0"},
            {&timeout, "strerror", "const:"},
            {&not_found, "filename2", "const:"},
            {&value_error, "args", "tuple0"},
            // The family is matched by exact name: a subclass falls through.
            {&mine, "errno", "error2"},
            {&value_error, "text", "error2"},
            {&value_error, "__traceback__", "inst:builtins.traceback"},
            {&value_error, "__class__", "ref:ClassDef:builtins.ValueError"},
            // An attribute set on instances hides the object-model name.
            {&with_args, "args", "node@4"},
        };
        for (const Row& r : rows)
            EXPECT_EQ(special_text(*g, *r.owner, r.name), r.want) << r.name;

        const Value holder = instance_of_class(*g, class_in(*g, m, "Holder"));
        EXPECT_EQ(special_text(*g, holder, "__dict__"), "dict(const:a=8,const:b=9,)");
        EXPECT_EQ(special_text(*g, holder, "__module__"), "const:m");
        EXPECT_EQ(special_text(*g, holder, "__new__"),
                  "bound:builtins.object.__new__@inst:m.Holder");

        GNode dict_node{}, list_node{};
        // Each match overwrites the one before, so the last dict and the last list in the module
        // win. The source has one literal of each kind, which keeps the choice unambiguous.
        for (NodeId n : module_nodes_preorder(*g, m)) {
            if (node_kind(*g, {m, n}) == NodeKind::Dict)
                dict_node = {m, n};
            if (node_kind(*g, {m, n}) == NodeKind::List)
                list_node = {m, n};
        }
        const Value dict_literal = Value::node_ref(dict_node);
        // The method comes from builtins.dict, but the receiver is the literal node itself. A
        // literal has no name of its own, so its qualified name is that of the module, "m".
        EXPECT_EQ(special_text(*g, dict_literal, "keys"), "bound:builtins.dict.keys@ref:Dict:m");
        EXPECT_EQ(special_text(*g, dict_literal, "__doc__"), "error2");
        EXPECT_EQ(special_text(*g, Value::node_ref(list_node), "__module__"), "const:m");
        const Value one = Value::constant(make_rc<ConstValue>(ConstValue::integer(1)));
        // A bare constant has no node in module m, so it reports the module of its class, while
        // the list literal above reports the module it is written in.
        EXPECT_EQ(special_text(*g, one, "__module__"), "const:builtins");
        EXPECT_EQ(special_text(*g, one, "__class__"), "ref:ClassDef:builtins.int");
        // This name is reached only because the class lookup is switched on. Just the "node"
        // prefix is compared, since the line that follows it depends on the builtins source and
        // not on this test.
        EXPECT_EQ(special_text(*g, one, "real", true).substr(0, 4), "node");

        // Any node will do as the generator's origin here: the expected texts name only the
        // generator classes. The boolean decides between builtins.generator and
        // builtins.async_generator, and the receiver is that class, not the generator value.
        const GNode f = class_in(*g, m, "Holder");
        const Value sync = Value::generator(f, false, new_inference_context());
        const Value async = Value::generator(f, true, new_inference_context());
        EXPECT_EQ(special_text(*g, sync, "__enter__"),
                  "bound:builtins.object.__enter__@ref:ClassDef:builtins.generator");
        EXPECT_EQ(special_text(*g, async, "__exit__"),
                  "bound:builtins.object.__exit__@ref:ClassDef:builtins.async_generator");
    });
}

} // namespace
} // namespace vexorin::testing
