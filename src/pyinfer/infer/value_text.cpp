/*
 * Turns an inferred value into the text the inference library prints for it. value_repr chooses by
 * value kind and gives a fixed text, a node-style text built field by field, or nothing. Elements
 * inside a container get the shorter form of simple_value_repr or node_repr, so nesting stops
 * after one level. Containers share one chain: the element texts come first, then pformat_list
 * chooses between one line and many, then indent_continuation_lines moves the later lines under
 * the opening. No state is kept between calls.
 */
#include "pyinfer/infer/value_text.h"

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/dump_text.h"
#include "pyinfer/infer/node_repr.h"

namespace vexorin {

namespace {

constexpr std::string_view kDictItemsText = "<nimbrel.objects.DictItems object at 0x10";
constexpr std::string_view kDictKeysText = "<nimbrel.objects.DictKeys object at 0x10";
constexpr std::string_view kDictValuesText = "<nimbrel.objects.DictValues object at 0x10";

// Widths of the pretty-printed element lists and the longest dict item on one line.
constexpr std::size_t kFrozenSetWidth = 56;
// The length of "FrozenSet.frozenset(", 9 + 1 + 9 + 1 = 20, so that later lines are indented from
// the column where "elts=" starts.
constexpr std::size_t kFrozenSetAlignment = 20;
constexpr std::size_t kSequenceWidth = 76;
constexpr std::size_t kDictWidth = 65;
// The length of "Dict.dict(", 4 + 1 + 4 + 1 = 10. It must change together with the opening that
// dict_items_text writes.
constexpr std::size_t kDictAlignment = 10;
constexpr std::size_t kDictItemOneLine = 61;

std::string spaces(std::size_t n) {
    return std::string(n, ' ');
}

std::string module_name(const ModuleGraph& graph, ModId m) {
    return module_by_id(graph, m)->name;
}

std::string_view context_name(ExprContext ctx) {
    switch (ctx) {
    case ExprContext::Store:
        return "Store";
    case ExprContext::Del:
        return "Del";
    default:
        return "Load";
    }
}

std::string_view context_number(std::string_view context) {
    if (context == "Store")
        return "2";
    if (context == "Del")
        return "3";
    return "1";
}

// "<class>.<name>(name='<name>'," then each further field on a line of its own,
// aligned under the first.
std::string named_node_text(std::string_view class_name, std::string_view name,
                            std::span<const std::string_view> fields) {
    // Two more than both names, for the dot and the parenthesis: "ClassDef.Foo(" takes 8 + 3 + 2 =
    // 13 bytes, so each later field starts right under "name=".
    const std::string pad = spaces(class_name.size() + name.size() + 2);
    std::string out;
    out += class_name;
    out += '.';
    out += name;
    out += "(name='";
    out += name;
    out += '\'';
    for (std::string_view f : fields) {
        out += ",\n";
        out += pad;
        out += f;
    }
    return out;
}

std::vector<std::string> simple_reprs(const ModuleGraph& graph, const ValueList* values) {
    std::vector<std::string> out;
    // A null list gives no texts, just as an empty one does, so callers can pass the pointer on
    // unchecked.
    if (!values)
        return out;
    out.reserve(values->size());
    for (const Value& v : *values)
        out.push_back(simple_value_repr(graph, v));
    return out;
}

// The module a class belongs to by its parents: a parent override can lead the
// climb out of the class's own module.
ModId climbed_module(const ModuleGraph& graph, GNode start) {
    // The climb ends at the first node without a parent, and that node's module is the answer.
    // merge_stub_source points the parent of a merged stub class at node 0 of the target module,
    // so such a class is printed under the target's name and not the stub's.
    ParentClimb climb(graph, start);
    GNode at = start;
    while (std::optional<GNode> up = climb.parent(at))
        at = *up;
    return at.m;
}

std::string instance_text(const ModuleGraph& graph, GNode cls) {
    return "Instance of " + module_name(graph, climbed_module(graph, cls)) + "." +
           node_name_string(graph, cls).value_or("");
}

std::optional<std::string> method_text(const ModuleGraph& graph, std::string_view word,
                                       GNode function) {
    std::string name = node_name_string(graph, function).value_or("");
    ParentClimb climb(graph, function);
    std::optional<GNode> up = climb.parent(function);
    // Without a parent there is no owner to name, so the method has no text at all.
    if (!up)
        return std::nullopt;
    // Starting at the parent keeps the function from being taken as its own frame. Nodes that are
    // no frame are passed over; if the climb runs out first, the last node reached supplies the
    // qualified name.
    GNode frame = *up;
    while (!node_is_frame(graph, frame)) {
        std::optional<GNode> next = climb.parent(frame);
        if (!next)
            break;
        frame = *next;
    }
    std::string out = "<";
    out += word;
    out += ' ';
    out += name;
    out += " of ";
    out += node_qualified_name(graph, frame);
    out += " at 0x";
    out += kObjectAddressDigits;
    return out;
}

// Handles values that are tree nodes. Modules, functions, classes and the dict, set, list and
// tuple displays have a text here; other node kinds give none, and value_repr passes that on.
std::optional<std::string> node_value_text(const ModuleGraph& graph, GNode g) {
    const Node& node = graph_node(graph, g);
    switch (node.kind) {
    case NodeKind::Module: {
        std::string name = module_name(graph, g.m);
        const std::string_view fields[] = {"file=None"};
        return named_node_text("Module", name, fields);
    }
    case NodeKind::FunctionDef:
    case NodeKind::AsyncFunctionDef: {
        std::string name = node_name_string(graph, g).value_or("");
        const std::string_view fields[] = {"position=None"};
        return named_node_text(
            node.kind == NodeKind::FunctionDef ? "FunctionDef" : "AsyncFunctionDef", name, fields);
    }
    case NodeKind::ClassDef: {
        std::string name = node_name_string(graph, g).value_or("");
        // The flag comes from a set kept with the graph's transforms, not from the class node, so
        // the text depends on that set being filled before the class is printed.
        const bool dataclass = graph.transforms.dataclass_classes.read()->contains(g);
        const std::string_view fields[] = {dataclass ? "is_dataclass=True" : "is_dataclass=False",
                                           "position=None"};
        return named_node_text("ClassDef", name, fields);
    }
    case NodeKind::Dict: {
        std::vector<std::pair<NodeId, NodeId>> pairs;
        for (const nodes::DictItem& item : node.as<nodes::Dict>().items)
            pairs.emplace_back(item.key, item.value);
        return dict_items_text(node_pair_reprs(graph, g.m, pairs));
    }
    case NodeKind::Set: {
        const nodes::Elts& elts = node.as<nodes::Elts>();
        // The context is left empty because sequence_node_repr writes no context field for a set.
        return sequence_node_repr(SequenceKind::Set, "", node_reprs(graph, g.m, elts.elts));
    }
    case NodeKind::List:
    case NodeKind::Tuple: {
        const nodes::Elts& elts = node.as<nodes::Elts>();
        // A display in the tree carries its own context, so a list that is read prints
        // "ctx=<Context.Load: 1>". An inferred sequence has no such node behind it, and value_repr
        // passes "None" instead.
        return sequence_node_repr(node.kind == NodeKind::List ? SequenceKind::List
                                                              : SequenceKind::Tuple,
                                  context_name(elts.ctx), node_reprs(graph, g.m, elts.elts));
    }
    default:
        return std::nullopt;
    }
}

std::string frozen_set_text(const ModuleGraph& graph, const Value& v) {
    std::vector<std::string> items = simple_reprs(graph, v.elements().get());
    // The width limits the bracketed list alone; neither "elts=" nor the opening is counted
    // against the 56 bytes.
    return "FrozenSet.frozenset(elts=" +
           indent_continuation_lines(pformat_list(items, kFrozenSetWidth), kFrozenSetAlignment) +
           ")";
}

std::string dict_value_text(const ModuleGraph& graph, const Value& v) {
    std::vector<std::pair<std::string, std::string>> pairs;
    // Null entries leave the pairs empty, which prints as "Dict.dict(items=[])".
    if (const DictEntries* entries = v.entries().get()) {
        pairs.reserve(entries->size());
        for (const auto& [key, value] : *entries)
            pairs.emplace_back(simple_value_repr(graph, key), simple_value_repr(graph, value));
    }
    return dict_items_text(pairs);
}

} // namespace

std::optional<std::string> value_repr(const ModuleGraph& graph, const Value& v) {
    switch (v.kind()) {
    case ValueKind::Uninferable:
        return "Uninferable";
    case ValueKind::NodeRef:
        return node_value_text(graph, v.node());
    case ValueKind::SequenceValue:
        return sequence_node_repr(v.sequence_kind(), "None",
                                  simple_reprs(graph, v.elements().get()));
    case ValueKind::Dict:
        return dict_value_text(graph, v);
    case ValueKind::FrozenSet:
        return frozen_set_text(graph, v);
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance:
        return instance_text(graph, v.node());
    case ValueKind::BoundMethod:
        return method_text(graph, "BoundMethod", v.node());
    case ValueKind::UnboundMethod:
        return method_text(graph, "UnboundMethod", v.node());
    case ValueKind::Generator:
        return std::string(v.is_async() ? "AsyncGenerator(async_generator)"
                                        : "Generator(generator)");
    case ValueKind::UnionType:
        return "UnionType(UnionType)";
    case ValueKind::DictItems:
        return std::string(kDictItemsText);
    case ValueKind::DictKeys:
        return std::string(kDictKeysText);
    case ValueKind::DictValues:
        return std::string(kDictValuesText);
    // These kinds give no text, unlike in simple_value_repr, where the default is a generic node
    // text because an element cannot be dropped from its container.
    default: // Const, Slice, EvaluatedObject, BoundMethodDeferred, Property, ...
        return std::nullopt;
    }
}

std::string simple_value_repr(const ModuleGraph& graph, const Value& v) {
    switch (v.kind()) {
    case ValueKind::Uninferable:
        return "Uninferable";
    case ValueKind::NodeRef:
        return node_repr(graph, v.node().m, v.node().n);
    case ValueKind::Const:
        // Only the type name of the constant goes into the text, not its value, so two different
        // integers as elements look the same.
        return "<Const." + std::string(const_type_name(*v.constant())) + " l.0 at " +
               std::string(kNodeReprAddress) + ">";
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance:
        // The class's own module is named here, without the climb that instance_text makes. An
        // instance of a class merged from a stub can therefore show one module as an element and
        // another when printed by itself.
        return "<Instance of " + module_name(graph, v.node().m) + "." +
               node_name_string(graph, v.node()).value_or("") + " at 0x" +
               std::string(kObjectAddressDigits) + ">";
    default:
        return "<NodeNG l.0 at " + std::string(kNodeReprAddress) + ">";
    }
}

std::string sequence_node_repr(SequenceKind kind, std::string_view context,
                               std::span<const std::string> elements) {
    std::string_view class_name = "Set", repr_name = "set";
    if (kind == SequenceKind::List)
        class_name = "List", repr_name = "list";
    else if (kind == SequenceKind::Tuple)
        class_name = "Tuple", repr_name = "tuple";
    // The length of the opening: 4 + 4 + 2 = 10 for a list, 5 + 5 + 2 = 12 for a tuple, 3 + 3 + 2
    // = 8 for a set. The same number comes off the width below, which leaves 66, 64 and 68 bytes
    // for the bracketed elements.
    const std::size_t alignment = class_name.size() + repr_name.size() + 2;
    std::string out;
    out += class_name;
    out += '.';
    out += repr_name;
    out += '(';
    // The context takes the first line and moves "elts=" to a second one, padded by hand because
    // this line break does not pass through indent_continuation_lines.
    if (kind == SequenceKind::List || kind == SequenceKind::Tuple) {
        if (context == "None") {
            out += "ctx=None";
        } else {
            out += "ctx=<Context.";
            out += context;
            out += ": ";
            out += context_number(context);
            out += '>';
        }
        out += ",\n";
        out += spaces(alignment);
    }
    out += "elts=";
    out += indent_continuation_lines(pformat_list(elements, kSequenceWidth - alignment), alignment);
    out += ')';
    return out;
}

std::string dict_items_text(std::span<const std::pair<std::string, std::string>> pairs) {
    std::vector<std::string> items;
    items.reserve(pairs.size());
    for (const auto& [key, value] : pairs) {
        std::string item = "(" + key + ", " + value + ")";
        // The one-line form is four bytes longer than key and value together, so 30 + 27 gives 61
        // and stays, while 30 + 28 gives 62 and is split. The four spaces put the value under the
        // key: two for the list's own indent, two for "( ". A split item has at least 67 bytes, or
        // 69 with brackets, so its list always exceeds kDictWidth and goes one item a line.
        if (item.size() > kDictItemOneLine)
            item = "( " + key + ",\n    " + value + ")";
        items.push_back(std::move(item));
    }
    return "Dict.dict(items=" +
           indent_continuation_lines(pformat_list(items, kDictWidth), kDictAlignment) + ")";
}

// Builds the one-line form first and measures it, brackets and separators included. Items "a" and
// "b" make "[a, b]", 6 bytes: width 6 keeps it, width 5 gives "[ a," and then "  b]". A single
// item that is too wide still gets the "[ " opening.
std::string pformat_list(std::span<const std::string> items, std::size_t width) {
    std::string one_line = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i)
            one_line += ", ";
        one_line += items[i];
    }
    one_line += ']';
    // An empty list is "[]" at any width, as there is nothing to spread over lines.
    if (items.empty() || one_line.size() <= width)
        return one_line;
    std::string out = "[ ";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += ",\n  ";
        out += items[i];
    }
    out += ']';
    return out;
}

std::string indent_continuation_lines(std::string_view text, std::size_t alignment) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find('\n', start);
        // The start is zero only on the first pass, since later ones begin after a newline, so the
        // first line alone goes without a break and padding.
        if (start)
            out += '\n' + spaces(alignment);
        // After a trailing newline the start equals the text's size, which substr accepts and
        // answers with an empty piece.
        out += text.substr(start,
                           end == std::string_view::npos ? std::string_view::npos : end - start);
        if (end == std::string_view::npos)
            return out;
        start = end + 1;
    }
}

} // namespace vexorin
