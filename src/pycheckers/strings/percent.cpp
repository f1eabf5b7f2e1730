/*
 * Checks a `%` operation whose left operand is a string literal: the template is parsed once and
 * its shape decides the path. Named keys send the right operand to the mapping checks, where a
 * dictionary literal has its keys and values compared; positional specifiers turn it into an
 * argument list whose count and types are compared. A template that fails to parse, or that has
 * neither or both forms, gets one message and goes no further. PercentSite carries the position of
 * the whole operation, so messages point there and not at the argument concerned. Arguments that
 * cannot be inferred are passed over in silence.
 */
#include "pycheckers/strings/percent.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <variant>

#include "pyast/pyrepr.h"
#include "pyast/unicode.h"
#include "pycheckers/common/call_values.h"
#include "pycheckers/common/format_parse.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/common/value_names.h"
#include "pycheckers/messages/msgstore.h"
#include "pycheckers/messages/msgtext.h"
#include "pycheckers/strings/checker.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/constfmt.h"

namespace vexorin {

namespace {

// Where the messages of one `%` operation go.
struct PercentSite {
    // Held by reference, so a site must not outlive the context it reports into.
    CheckerCtx& ctx;
    std::uint32_t line;
    std::int64_t column;

    // Const although it reports, since only the referenced context changes; report_unused_key
    // relies on this to take a const site.
    void report(MsgIndex id, const MessageArgs& args = {}) const {
        // The qualified name is needed: a plain `report` would find this member instead of the
        // free function.
        vexorin::report(ctx, id, line, column, args);
    }
};

// The pointer reaches into the node held by the graph, so it must not be kept past that node. Null
// means the node is not a literal constant.
const ConstValue* const_of_node(const ModuleGraph& graph, GNode g) {
    const Node& node = graph_node(graph, g);
    return node.kind == NodeKind::Const ? &node.as<nodes::Const>().value : nullptr;
}

// Null for a str held as code points too, not just for other constants, so a caller that accepts
// both forms must test StrCodePoints itself.
const ConstText* utf8_text(const ConstValue& c) {
    const auto* s = std::get_if<ConstValue::Str>(&c.data);
    return s ? &s->utf8 : nullptr;
}

// The value put in each entry is a mere placeholder: a reader has to test `node` first and infer
// it, as check_positional does. All the nodes must belong to module `m`.
PercentArguments node_entries(ModId m, std::span<const NodeId> nodes) {
    PercentArguments out;
    out.reserve(nodes.size());
    for (NodeId n : nodes)
        out.push_back({GNode{m, n}, Value::uninferable()});
    return out;
}

// A key of a dictionary literal that is a str: UTF-8 text, or code points when it
// holds a surrogate (such a key never equals a template key, which is UTF-8).
struct DictKey {
    std::string utf8;
    std::vector<std::uint32_t> code_points;
    // Tells which of the two fields above is filled, and takes part in equality, so the two forms
    // never compare equal.
    bool held_as_code_points = false;
    bool operator==(const DictKey&) const = default;
};

void report_unused_key(const PercentSite& site, const DictKey& key) {
    if (!key.held_as_code_points) {
        site.report(msg::unused_format_string_key, {key.utf8});
        return;
    }
    // A surrogate has no UTF-8 text to hand the table's "%r" slot: the repr goes in as built.
    site.report(msg::unused_format_string_key, {as_repr(python_code_points_repr(key.code_points))});
}

// `conversion` is empty when the key matches no specifier of the template. The value is inferred
// before that is tested, so moving the test up would change which values get inferred.
void check_dict_value_type(PercentSite& site, GNode value, std::optional<char> conversion) {
    ModuleGraph& graph = site.ctx.graph;
    std::optional<Value> v = infer_single_value_cached(graph, site.ctx.cache, value);
    if (!conversion || !v || v->is_uninferable() || arg_matches_format_type(graph, *v, *conversion))
        return;
    site.report(msg::bad_string_format_type,
                {value_type_qname(graph, *v).value_or(""), std::string_view(&*conversion, 1)});
}

// For `"%(a)d %(b)s" % {"a": "x", "c": 1}` the first loop collects a and c, the next two report b
// as missing and c as unused, and the last one reports the str under a, which does not suit `d`.
void check_mapping_dict(PercentSite& site, ModId m, const nodes::Dict& dict,
                        const PercentFormat& format) {
    const ModuleGraph& graph = site.ctx.graph;
    std::vector<DictKey> keys;
    bool keys_unknown = false;
    for (const nodes::DictItem& item : dict.items) {
        const ConstValue* c = const_of_node(graph, {m, item.key});
        if (!c) {
            // A key that is not a literal could turn out to be any name, so nothing can be called
            // missing any more. Unused keys and value types are still checked for the literal
            // keys.
            keys_unknown = true;
            continue;
        }
        DictKey key;
        if (const ConstText* s = utf8_text(*c)) {
            key.utf8 = s->str();
        } else if (const auto* cps = std::get_if<ConstValue::StrCodePoints>(&c->data)) {
            key.code_points = cps->code_points;
            key.held_as_code_points = true;
        } else {
            // Reported here and kept out of `keys`, or the same key would be reported again as
            // unused.
            site.report(msg::bad_format_string_key, {const_key_text(*c)});
            continue;
        }
        // A key written twice is kept once, so it gives at most one unused-key message.
        if (std::ranges::find(keys, key) == keys.end())
            keys.push_back(std::move(key));
    }
    // The flag must be tested because a code-point key leaves `utf8` empty and would otherwise
    // satisfy an empty template key, as in `%()s`. The unused-key loop below tests it for the same
    // reason.
    auto has_key = [&](const std::string& name) {
        return std::ranges::any_of(
            keys, [&](const DictKey& k) { return !k.held_as_code_points && k.utf8 == name; });
    };
    if (!keys_unknown)
        for (const std::string& required : format.keys)
            if (!has_key(required))
                site.report(msg::missing_format_string_key, {required});
    for (const DictKey& key : keys)
        if (key.held_as_code_points || !format.key_types.contains(key.utf8))
            report_unused_key(site, key);
    // Goes over the items again rather than over `keys`, so that both values are checked when a
    // key is written twice.
    for (const nodes::DictItem& item : dict.items) {
        const ConstValue* c = const_of_node(graph, {m, item.key});
        if (!c)
            continue;
        std::optional<char> conversion;
        if (const ConstText* s = utf8_text(*c))
            if (auto it = format.key_types.find(s->str()); it != format.key_types.end())
                conversion = it->second;
        check_dict_value_type(site, {m, item.value}, conversion);
    }
}

// Lists kinds that can be told from the syntax not to be mappings. A dictionary comprehension is
// left out because it is one, and names, calls and the like because their value may be one.
bool needs_mapping_reported(NodeKind kind) {
    switch (kind) {
    case NodeKind::FunctionDef:
    case NodeKind::Lambda:
    case NodeKind::ListComp:
    case NodeKind::SetComp:
    case NodeKind::GeneratorExp:
    case NodeKind::Const:
    case NodeKind::List:
    case NodeKind::Tuple:
        return true;
    default:
        return false;
    }
}

// Keys are compared for a dictionary literal only; a name bound to a dictionary gets no message
// from here.
void check_mapping(PercentSite& site, ModId m, NodeId right, const PercentFormat& format) {
    const Node& node = graph_node(site.ctx.graph, {m, right});
    if (node.kind == NodeKind::Dict) {
        check_mapping_dict(site, m, node.as<nodes::Dict>(), format);
        return;
    }
    if (needs_mapping_reported(node.kind))
        site.report(msg::format_needs_mapping, {node_kind_display_name(site.ctx.graph, m, right)});
}

// Kinds that count as one argument however many elements they hold: `"%s" % [1, 2]` supplies one.
// Tuple is absent because Python spreads it over the specifiers, and Name because it may hold a
// tuple; positional_arguments handles both apart.
bool is_single_argument_kind(NodeKind kind) {
    switch (kind) {
    case NodeKind::FunctionDef:
    case NodeKind::Lambda:
    case NodeKind::Dict:
    case NodeKind::ListComp:
    case NodeKind::SetComp:
    case NodeKind::DictComp:
    case NodeKind::GeneratorExp:
    case NodeKind::Const:
    case NodeKind::List:
        return true;
    default:
        return false;
    }
}

// With `args = (1, 2)` the name supplies two arguments and with `args = 5` one. For a value that
// is neither a tuple nor a constant the result is empty, which makes check_positional skip the
// operation.
std::optional<PercentArguments> name_arguments(CheckerCtx& ctx, GNode name) {
    std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, name);
    if (!v)
        return std::nullopt;
    // The elements are paired with the tuple's own module, which need not be the one the name
    // stands in.
    if (v->kind() == ValueKind::NodeRef && node_kind(ctx.graph, v->node()) == NodeKind::Tuple)
        return node_entries(v->node().m, graph_node(ctx.graph, v->node()).as<nodes::Elts>().elts);
    if (v->kind() == ValueKind::SequenceValue && v->sequence_kind() == SequenceKind::Tuple)
        return container_elements(ctx.graph, *v);
    if (is_const_value(ctx.graph, *v))
        return PercentArguments{{std::nullopt, *v}};
    return std::nullopt;
}

// The arguments the right operand supplies, when they can be told.
std::optional<PercentArguments> positional_arguments(CheckerCtx& ctx, ModId m, NodeId right) {
    const NodeKind kind = node_kind(ctx.graph, {m, right});
    if (is_single_argument_kind(kind))
        return PercentArguments{{GNode{m, right}, Value::uninferable()}};
    if (kind == NodeKind::Name)
        return name_arguments(ctx, {m, right});
    // Without a single inferred value the tuple yields nothing, and then even the argument count
    // goes unchecked.
    if (kind == NodeKind::Tuple) {
        std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, {m, right});
        if (!v)
            return std::nullopt;
        return container_elements(ctx.graph, *v);
    }
    return std::nullopt;
}

// A wrong count does not stop the type checks: `"%d %d" % ("a",)` is reported for too few
// arguments, and then again because its one str does not suit `d`.
void check_positional(PercentSite& site, ModId m, NodeId right, const PercentFormat& format) {
    std::optional<PercentArguments> args = positional_arguments(site.ctx, m, right);
    if (!args)
        return;
    if (args->size() > format.arg_count)
        site.report(msg::too_many_format_args);
    else if (args->size() < format.arg_count)
        site.report(msg::too_few_format_args);
    // Bounded by both lists, since after a count mismatch either may be the shorter and indexing
    // past its end would be undefined.
    const std::size_t paired = std::min(format.positional_types.size(), args->size());
    for (std::size_t i = 0; i < paired; ++i) {
        const PercentArgument& arg = (*args)[i];
        std::optional<Value> v = arg.value;
        // An entry with a node holds only a placeholder value, which inference replaces here; an
        // entry without one is used as it stands.
        if (arg.node)
            v = infer_single_value_cached(site.ctx.graph, site.ctx.cache, *arg.node);
        if (!v || v->is_uninferable())
            continue;
        const char conversion = format.positional_types[i];
        if (!arg_matches_format_type(site.ctx.graph, *v, conversion))
            site.report(msg::bad_string_format_type,
                        {value_type_qname(site.ctx.graph, *v).value_or(""),
                         std::string_view(&conversion, 1)});
    }
}

} // namespace

// An empty literal gives an empty list, which callers count as zero arguments; no result at all
// means the elements are unknown. The two must stay distinct.
std::optional<PercentArguments> container_elements(const ModuleGraph& graph, const Value& v) {
    if (v.kind() == ValueKind::NodeRef) {
        const Node& node = graph_node(graph, v.node());
        if (node.kind != NodeKind::List && node.kind != NodeKind::Set &&
            node.kind != NodeKind::Tuple)
            return std::nullopt;
        return node_entries(v.node().m, node.as<nodes::Elts>().elts);
    }
    // A sequence value may come without its elements, and is then treated as unknown rather than
    // as empty.
    if ((v.kind() != ValueKind::SequenceValue && v.kind() != ValueKind::FrozenSet) || !v.elements())
        return std::nullopt;
    PercentArguments out;
    out.reserve(v.elements()->size());
    for (const Value& e : *v.elements())
        out.push_back({std::nullopt, e});
    return out;
}

bool is_const_value(const ModuleGraph& graph, const Value& v) {
    if (v.kind() == ValueKind::Const)
        return true;
    return v.kind() == ValueKind::NodeRef && node_kind(graph, v.node()) == NodeKind::Const;
}

std::string_view node_kind_display_name(const ModuleGraph& graph, ModId m, NodeId n) {
    return node_kind_name(node_kind(graph, {m, n}));
}

std::string const_key_text(const ConstValue& key) {
    if (std::holds_alternative<ConstValue::NotImplementedT>(key.data))
        return "NotImplemented";
    if (const auto* big = std::get_if<ConstValue::BigInt>(&key.data))
        return big->digits; // str() would refuse past its digit limit; show the digits
    if (const auto* cps = std::get_if<ConstValue::StrCodePoints>(&key.data))
        return python_code_points_repr(cps->code_points);
    // A key that cannot be formatted is shown as empty text.
    return format_const(key, "").value_or("");
}

bool arg_matches_format_type(ModuleGraph& graph, const Value& v, char conversion) {
    // Python turns any object into text for these two, so they are accepted before the type is
    // looked at.
    if (conversion == 'r' || conversion == 's')
        return true;
    if (!value_is_instance(graph, v))
        return true;
    std::optional<std::string> type = value_type_qname(graph, v);
    if (!type)
        return false;
    // A float such as 1.5 suits `d` or `f` but not `x` or `c`.
    if (*type == "builtins.float")
        return std::string_view("deEfFgGn%").find(conversion) != std::string_view::npos;
    if (*type == "builtins.str")
        return conversion == 'c';
    // An int suits every conversion that gets this far; an instance of another known type, such as
    // a list, suits none of them.
    return *type == "builtins.int";
}

void strings_check_percent_format(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const Node& node = graph_node(ctx.graph, {m, n});
    if (node.kind != NodeKind::BinOp)
        return;
    const auto& op = node.as<nodes::BinOp>();
    if (op.op != BinOpKind::Mod)
        return;
    const ConstValue* left = const_of_node(ctx.graph, {m, op.left});
    // A template held as code points is passed over like an operand that is not a literal.
    const ConstText* text = left ? utf8_text(*left) : nullptr;
    if (!text)
        return;
    const std::string tmpl = text->str();
    const NodeId right = op.right;
    PercentSite site{ctx, node_lineno(ctx.graph, {m, n}), node_col_offset(ctx.graph, m, n)};
    PercentFormatResult parsed = parse_percent_format(tmpl);
    if (const auto* error = std::get_if<PercentFormatError>(&parsed)) {
        if (const auto* bad = std::get_if<PercentUnsupportedChar>(error)) {
            const ShownCharacter shown = template_character_at(tmpl, bad->index);
            site.report(msg::bad_format_character,
                        {shown.text, std::to_string(shown.code_point), std::to_string(bad->index)});
        } else {
            site.report(msg::truncated_format_string);
        }
        return;
    }
    const PercentFormat& format = std::get<PercentFormat>(parsed);
    // "abc" has neither form, "%(a)s" is named, "%s" is positional and "%s %(a)s" is both. Only
    // the two pure forms have their operand examined.
    const bool named = !format.keys.empty();
    const bool positional = format.arg_count > 0;
    if (!named && !positional)
        site.report(msg::format_string_without_interpolation);
    else if (named && positional)
        site.report(msg::mixed_format_string);
    else if (named)
        check_mapping(site, m, right, format);
    else
        check_positional(site, m, right, format);
}

} // namespace vexorin
