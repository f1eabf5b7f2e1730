// The short value texts of the dumps and traces.
#include <cmath>

#include "pyast/const_value.h"
#include "pyast/pyrepr.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/infer/dump_text.h"

namespace vexorin {

namespace {

// Constant texts are cut to this many characters, so one huge literal cannot flood
// a dump line.
constexpr std::size_t kConstTextChars = 40;

// Indexed by the numeric value of ConstTag, so the order must follow that enum; two tags share the
// name "str".
constexpr std::string_view kConstTypeNames[] = {
    "NoneType", "NotImplementedType", "ellipsis", "bool", "int", "float", "complex", "str", "str",
    "bytes",
};

// The first `chars` characters of UTF-8 text (continuation bytes ride along).
std::string_view first_chars(std::string_view text, std::size_t chars) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes have the form 10xxxxxx and belong to the character already
        // counted.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        // Cuts at the first byte of the character after the last one wanted, never inside a
        // character. For "aéb" and 2 characters, the bytes of "é" are 1 and 2, and the cut falls
        // at byte 3, leaving "aé".
        if (seen == chars)
            return text.substr(0, i);
        ++seen;
    }
    return text;
}

// Unlike repr(), the sign of the imaginary part is "-" only when it compares below
// zero, so -0.0 and NaN imaginary parts print "+".
std::string complex_dump_text(double re, double im) {
    // Only a positive zero real part is left out, along with the parentheses; a real part of -0.0
    // takes the long form.
    if (re == 0.0 && !std::signbit(re))
        return float_repr_text(im) + "j";
    std::string out = "(" + float_repr_text(re);
    out += im < 0.0 ? '-' : '+';
    // The sign has been written already, so the magnitude is printed without one; otherwise an
    // imaginary part of -0.0 would show both "+" and "-".
    out += float_repr_text(std::fabs(im));
    out += "j)";
    return out;
}

// repr() of the constant, but the ellipsis by its name and complex numbers by the
// dump's own sign rule.
std::string const_text(const ConstValue& c) {
    if (c.tag() == ConstTag::Ellipsis)
        return "Ellipsis";
    if (const auto* z = std::get_if<ConstValue::Complex>(&c.data))
        return complex_dump_text(z->real, z->imag);
    return const_repr(c);
}

std::string counted(std::string_view prefix, std::size_t n) {
    std::string out(prefix);
    out += std::to_string(n);
    return out;
}

// The module at the top of the node's parent chain (overrides followed).
std::string top_module_name(const ModuleGraph& graph, GNode g) {
    // The name comes from the last node reached and not from `g.m`, since a parent override may
    // lead the climb elsewhere.
    while (auto p = node_parent(graph, g))
        g = *p;
    return module_by_id(graph, g.m)->name;
}

// Literal nodes get the same texts as synthesised values: a list display with three elements and a
// built list of three both read "List:3". A dump therefore does not tell the two apart.
std::string node_ref_text(const ModuleGraph& graph, GNode g) {
    const Node& node = graph_node(graph, g);
    switch (node.kind) {
    case NodeKind::Module:
        return "Module:" + module_by_id(graph, g.m)->name;
    case NodeKind::FunctionDef:
    case NodeKind::AsyncFunctionDef:
        return "Func:" + node_qualified_name(graph, g);
    case NodeKind::ClassDef:
        return "Class:" + node_qualified_name(graph, g);
    case NodeKind::Lambda:
        return "Lambda:" + top_module_name(graph, g) + ":" + std::to_string(node_lineno(graph, g));
    case NodeKind::Dict:
        // Counts the items as written, so a ** entry adds one however many keys it would merge in.
        return counted("Dict:", node.as<nodes::Dict>().items.size());
    case NodeKind::Set:
        return counted("Set:", node.as<nodes::Elts>().elts.size());
    case NodeKind::List:
        return counted("List:", node.as<nodes::Elts>().elts.size());
    case NodeKind::Tuple:
        return counted("Tuple:", node.as<nodes::Elts>().elts.size());
    case NodeKind::Const:
        return const_dump_text(node.as<nodes::Const>().value);
    case NodeKind::Slice:
        return "Slice";
    case NodeKind::EmptyNode:
        return "Empty";
    case NodeKind::Unknown:
        return "Unknown";
    default:
        return "Other:" + std::string(node_kind_short_name(node.kind));
    }
}

std::string generator_text(const ModuleGraph& graph, const Value& v) {
    std::string out = v.is_async() ? "AGen:" : "Gen:";
    // Generators recorded as coming from a partial call are recognised by payload serial and print
    // a fixed name in place of the function's; the async prefix is kept either way.
    const bool from_partial =
        graph.objects.partial_call_generators.read()->contains(v.payload_serial());
    out += from_partial ? "PartialFunction" : node_qualified_name(graph, v.node());
    return out;
}

std::string sequence_text(const Value& v) {
    static constexpr std::string_view kPrefix[] = {"List:", "Tuple:", "Set:"};
    // The clamp keeps the index inside the table: any sequence kind numbered 2 or higher prints as
    // "Set:".
    const auto k = std::min<std::size_t>(static_cast<std::size_t>(v.sequence_kind()), 2);
    // A sequence without an element record is shown with length 0.
    return counted(kPrefix[k], v.elements() ? v.elements()->size() : 0);
}

} // namespace

std::string_view const_type_name(const ConstValue& c) {
    return kConstTypeNames[static_cast<std::size_t>(c.tag())];
}

std::string const_dump_text(const ConstValue& c) {
    std::string out = "Const:";
    out += const_type_name(c);
    out += ':';
    // The view returned by `first_chars` points into the temporary from `const_text`, which lives
    // until the end of this statement; storing the view for later would leave it dangling. The
    // limit covers the constant's text only, not the type prefix, and a cut text gets no closing
    // quote or other sign of the cut.
    out += first_chars(const_text(c), kConstTextChars);
    return out;
}

std::string value_dump_text(const ModuleGraph& graph, const Value& v) {
    switch (v.kind()) {
    case ValueKind::Uninferable:
        return "U";
    case ValueKind::NodeRef:
        return node_ref_text(graph, v.node());
    case ValueKind::Const:
        // Dereferenced without a test: a value of kind Const must carry its constant.
        return const_dump_text(*v.constant());
    case ValueKind::SequenceValue:
        return sequence_text(v);
    case ValueKind::Dict:
        return counted("Dict:", v.entries() ? v.entries()->size() : 0);
    case ValueKind::Slice:
        return "Slice";
    case ValueKind::FrozenSet:
        return "Frozen";
    case ValueKind::EvaluatedObject:
        return "Other:EvaluatedObject";
    case ValueKind::Instance:
        return "Inst:" + node_qualified_name(graph, v.node());
    case ValueKind::ExceptionInstance:
        return "ExcInst:" + node_qualified_name(graph, v.node());
    case ValueKind::BoundMethod:
    // A deferred bound method prints just like an ordinary one.
    case ValueKind::BoundMethodDeferred:
        return "BM:" + node_qualified_name(graph, v.node());
    case ValueKind::UnboundMethod:
        return "UM:" + node_qualified_name(graph, v.node());
    case ValueKind::Generator:
        return generator_text(graph, v);
    case ValueKind::Property:
        // A synthetic property gets a fixed text, and its node is not consulted.
        return v.is_synthetic() ? "Prop:__nimbrel_synthetic.<property>"
                                : "Prop:" + node_qualified_name(graph, v.node());
    case ValueKind::PartialFunction:
        return "Partial:PartialFunction";
    case ValueKind::Super:
        return "Super";
    case ValueKind::UnionType:
        return "Union";
    case ValueKind::DictItems:
        return "DictItems";
    case ValueKind::DictKeys:
        return "DictKeys";
    case ValueKind::DictValues:
        return "DictValues";
    }
    return "U";
}

std::string_view inference_error_name(InferenceErrorKind k) {
    // Indexed by the numeric value of InferenceErrorKind: a new kind needs its name at the
    // matching position, or the lookup names the wrong error or runs past the end.
    static constexpr std::string_view kNames[] = {
        "Inference",    "NameError",    "Attribute",  "Recursion",     "NimbrelType",
        "NimbrelIndex", "NimbrelValue", "NoDefault",  "TooManyLevels", "Mro",
        "Super",        "Building",     "UseDefault",
    };
    return kNames[static_cast<std::size_t>(k)];
}

// An empty span gives an empty string, and a single value carries no separator; Uninferable
// followed by a slice reads "U | Slice".
std::string dump_values_joined(const ModuleGraph& graph, std::span<const Value> values) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0)
            out += " | ";
        out += value_dump_text(graph, values[i]);
    }
    return out;
}

std::string dump_values_field(const ModuleGraph& graph, std::span<const Value> values,
                              InferOutcome outcome) {
    // Once the outcome is an error, `values` is ignored: values gathered before the failure do not
    // appear in the field.
    if (!is_raised(outcome))
        return dump_values_joined(graph, values);
    // Inference and NameError are folded into one "ERR" text, and Attribute has a longer spelling
    // than `inference_error_name` gives. Kinds without a case use that name, so Mro becomes
    // "CRASH:Mro".
    switch (const InferenceErrorKind k = raised_kind(outcome)) {
    case InferenceErrorKind::Inference:
    case InferenceErrorKind::NameError:
        return "ERR";
    case InferenceErrorKind::Attribute:
        return "CRASH:AttributeInferenceError";
    case InferenceErrorKind::Recursion:
        return "RECURSION";
    default:
        return "CRASH:" + std::string(inference_error_name(k));
    }
}

} // namespace vexorin
