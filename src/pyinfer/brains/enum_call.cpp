/*
 * Infers a functional enum call to an instance of a class built on the spot. brain_enum_call first
 * confirms that the callee can be `enum.Enum`, then reads the type name and member names from the
 * call and binds them to a synthetic class whose base is the `EnumMeta` stub. Member names come
 * from one string, split into words, or from a literal through enum_names_of_value. An empty
 * optional means there is no answer here, while an error raised by the callee's inference is
 * handed back as a result.
 */
#include "pyinfer/brains/enum_call.h"

#include <algorithm>

#include "pyast/embedded_data.h"
#include "pyast/unicode.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/synthetic.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/brains/stub_bindings.h"
#include "pyinfer/getattr/getattr.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/infer/shortcuts.h"
#include "pyinfer/loading/extenders.h"

namespace vexorin {

namespace {

// Takes null so that a failed constant lookup can be passed straight in. The result points into
// `c` and lasts no longer than it.
const ConstValue::Str* utf8_str_of(const ConstValue* c) {
    return c ? std::get_if<ConstValue::Str>(&c->data) : nullptr;
}

// The class found among the callee's values: `enum.Enum` itself only.
struct EnumClassFinder {
    const ModuleGraph& graph;
    // A reference, because the finder is passed as a temporary and brain_enum_call reads the flag
    // once it is gone.
    bool& found;
    Flow operator()(Value v) {
        if (v.kind() == ValueKind::NodeRef && node_kind(graph, v.node()) == NodeKind::ClassDef &&
            node_qualified_name(graph, v.node()) == "enum.Enum") {
            found = true;
            return Flow::Stop;
        }
        return Flow::Go;
    }
};

std::optional<std::vector<std::string>> names_of_elements(ModuleGraph& graph, ModId m,
                                                          std::span<const NodeId> elts,
                                                          const ContextRef& ctx) {
    // Pairs are recognised only if every element is a tuple literal: `[("RED", 1), ("BLUE", 2)]`
    // gives RED and BLUE. In a mixed list the tuples themselves are read as strings. No elements
    // gives an empty list, which brain_enum_call turns down.
    const bool pairs = std::all_of(elts.begin(), elts.end(), [&](NodeId e) {
        return node_kind(graph, GNode{m, e}) == NodeKind::Tuple;
    });
    std::vector<std::string> names;
    for (NodeId e : elts) {
        GNode item{m, e};
        if (pairs) {
            const IdList& inner = graph_node(graph, item).as<nodes::Elts>().elts;
            if (inner.empty())
                return std::nullopt;
            item = GNode{m, inner[0]};
        }
        std::optional<std::string> name = string_constant_of_node(graph, item, ctx);
        if (!name)
            return std::nullopt;
        names.push_back(std::move(*name));
    }
    return names;
}

std::string commas_to_spaces(std::string text) {
    std::replace(text.begin(), text.end(), ',', ' ');
    return text;
}

} // namespace

// `start` is the byte offset of the open word, or npos between words. For "red  green" with two
// spaces, offset 3 closes "red", offset 4 finds no open word and adds nothing, and offset 5 opens
// "green". Bytes that do not decode count as part of a word.
std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t start = std::string_view::npos;
    for (std::size_t at = 0; at < text.size();) {
        const unicode::Utf8Char c = unicode::decode_utf8(text, at);
        if (c.valid && unicode::is_white_space(c.cp)) {
            if (start != std::string_view::npos)
                words.emplace_back(text.substr(start, at - start));
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = at;
        }
        at += c.len;
    }
    // A word that runs to the end of the text has no white space after it to close it.
    if (start != std::string_view::npos)
        words.emplace_back(text.substr(start));
    return words;
}

// This matters for names taken from a literal, since split_words leaves no U+0020 in its words.
// Other white space, such as a tab, does not drop a name.
std::vector<std::string> drop_names_with_space(std::vector<std::string> names) {
    std::erase_if(names, [](const std::string& n) { return n.find(' ') != std::string::npos; });
    return names;
}

std::optional<Value> call_argument_value(ModuleGraph& graph, const CallNodeArguments& args,
                                         std::size_t position, std::string_view keyword,
                                         const ContextRef& ctx) {
    std::optional<GNode> node;
    // A positional argument settles the matter: if its value is missing or Uninferable, the
    // keyword is not tried.
    if (args.positional.size() > position) {
        node = args.positional[position];
    } else {
        const SymId name = intern_name(graph, keyword);
        for (const KeywordArgNode& k : args.keywords)
            if (k.has_name && k.name == name) {
                node = GNode{k.module, k.value};
                break;
            }
    }
    if (!node)
        return std::nullopt;
    NodeFirstValue first = first_value_of_node(graph, node->m, node->n, ctx);
    if (!first.value || first.value->is_uninferable())
        return std::nullopt;
    return std::move(first.value);
}

std::optional<std::string> string_constant_of_node(ModuleGraph& graph, GNode node,
                                                   const ContextRef& ctx) {
    const NodeFirstValue first = first_value_of_node(graph, node.m, node.n, ctx);
    if (!first.value || first.value->is_uninferable())
        return std::nullopt;
    const ConstValue::Str* s = utf8_str_of(value_constant_ptr(graph, *first.value));
    if (!s)
        return std::nullopt;
    return s->utf8.str();
}

std::optional<std::vector<std::string>> enum_names_of_value(ModuleGraph& graph, const Value& v,
                                                            const ContextRef& ctx) {
    if (v.kind() != ValueKind::NodeRef)
        return std::nullopt;
    const GNode g = v.node();
    const Node& node = graph_node(graph, g);
    switch (node.kind) {
    case NodeKind::Dict: {
        std::vector<std::string> names;
        // Keys are read as written, not inferred, and one that is no str constant is skipped:
        // `{"RED": 1, 2: 3}` gives just RED. In a list, tuple or set such an element fails the
        // whole lookup instead.
        for (const nodes::DictItem& item : node.as<nodes::Dict>().items) {
            const Node& key = graph_node(graph, GNode{g.m, item.key});
            if (key.kind != NodeKind::Const)
                continue;
            if (const auto* s = std::get_if<ConstValue::Str>(&key.as<nodes::Const>().value.data))
                names.push_back(s->utf8.str());
        }
        return names;
    }
    case NodeKind::List:
    case NodeKind::Tuple:
    case NodeKind::Set: {
        const NodeList elts = node.as<nodes::Elts>().elts;
        return names_of_elements(graph, g.m, elts, ctx);
    }
    default:
        return std::nullopt;
    }
}

std::optional<InferredValues> brain_enum_call(ModuleGraph& graph, ModId m, NodeId n,
                                              const ContextRef& ctx) {
    const GNode call{m, n};
    if (node_kind(graph, call) != NodeKind::Call)
        return std::nullopt;
    const NodeId func = graph_node(graph, call).as<nodes::Call>().func;
    bool found = false;
    const InferOutcome outcome = infer_node(graph, m, func, ctx, EnumClassFinder{graph, found});
    // `found` is tested before the outcome, so a match counts even if the outcome is an error.
    // Without a match, a raised error is passed on.
    if (!found) {
        if (is_raised(outcome))
            return InferredValues{{}, outcome};
        return std::nullopt;
    }
    const std::optional<std::string_view> stub = embedded_file("brains/enum_meta.py");
    if (!stub)
        return std::nullopt;
    const std::optional<GNode> meta =
        stub_binding(graph, *stub, "", "EnumMeta", BindingPick::First);
    if (!meta)
        return std::nullopt;
    const CallNodeArguments args = call_node_arguments(graph, m, n);
    const std::optional<Value> type_name = call_argument_value(graph, args, 0, "typename", ctx);
    if (!type_name)
        return std::nullopt;
    const std::optional<Value> fields = call_argument_value(graph, args, 1, "field_names", ctx);
    if (!fields)
        return std::nullopt;
    const std::optional<ConstValue> type_const = value_constant(graph, *type_name);
    if (!type_const)
        return std::nullopt;
    std::vector<std::string> names;
    // A str without words still goes on and gives a class with no members, whereas an empty
    // literal ends the tip below.
    if (const ConstValue::Str* s = utf8_str_of(value_constant_ptr(graph, *fields))) {
        names = split_words(commas_to_spaces(s->utf8.str()));
    } else {
        std::optional<std::vector<std::string>> listed = enum_names_of_value(graph, *fields, ctx);
        if (!listed || listed->empty())
            return std::nullopt;
        names = std::move(*listed);
    }
    names = drop_names_with_space(std::move(names));
    const auto* type_text = std::get_if<ConstValue::Str>(&type_const->data);
    if (!type_text)
        return std::nullopt;
    // An empty type name is replaced, so the class is not built with an empty name.
    const std::string class_name = type_text->utf8.empty() ? "Uninferable" : type_text->utf8.str();
    const SyntheticBasedClass cls = build_one_base_class(graph, call, class_name);
    // Binds the base node to the stub class, so that following the synthetic class's base leads to
    // `EnumMeta`.
    graph.overlays.bound_values.write()->insert_or_assign(cls.base, ValueEntry{*meta});
    bind_field_placeholders(graph, cls.class_node, names);
    return single_value_result(instance_of_class(graph, cls.class_node));
}

} // namespace vexorin
