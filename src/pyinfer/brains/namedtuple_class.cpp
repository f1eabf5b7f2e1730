/*
 * Builds the class that a `namedtuple` call creates. infer_namedtuple_call reads the type name and
 * field names, finds out whether `rename` is on, and has the names checked and, if asked, renamed.
 * synthesise_class then makes a class based on `tuple`, parses Python source generated from a
 * template, and copies the helper methods and field properties from the parsed class into the
 * synthetic one. The checks must come before the source is generated, because the names are pasted
 * into it as code. If a needed step fails, the call gets no class.
 */
#include "pyinfer/brains/namedtuple_class.h"

#include <algorithm>
#include <unordered_set>

#include "platform/text.h"
#include "pyast/pyrepr.h"
#include "pyast/regex.h"
#include "pyast/unicode.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/synthetic.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/brains/call_helpers.h"
#include "pyinfer/brains/enum_call.h"
#include "pyinfer/brains/stub_bindings.h"
#include "pyinfer/getattr/binding.h"
#include "pyinfer/getattr/callargs.h"
#include "pyinfer/infer/dump_text.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/loading/extenders.h"
#include "pyinfer/transforms/class_queries.h"

namespace vexorin {

namespace {

// Leads to the real function definition, whose parameters rename_requested binds the call against.
constexpr std::string_view kNamedtupleStub = "import collections; collections.namedtuple\n";
constexpr std::string_view kTupleStub = "tuple\n";

// ASCII is settled by ranges and invalid sequences are refused before any table is asked. `at`
// must be the offset of `c` in `text`, because the regex test cuts the character's bytes out
// again.
bool is_alphabetic(std::string_view text, const unicode::Utf8Char& c, std::size_t at) {
    if (c.cp < 0x80)
        return (c.cp >= 'a' && c.cp <= 'z') || (c.cp >= 'A' && c.cp <= 'Z');
    if (!c.valid)
        return false;
    if (unicode::is_alpha(c.cp))
        return true;
    // Alphabetic characters outside the letter categories (combining vowel signs,
    // letter numbers, circled letters) come from the regex engine's tables.
    static const Regex other_alphabetic(R"(\p{Alphabetic})");
    return other_alphabetic.match_at(text.substr(at, c.len), 0);
}

// Wider than decimal digits: letter numbers and other numbers count too, so "²" passes.
bool is_numeric_char(const unicode::Utf8Char& c) {
    if (c.cp < 0x80)
        return c.cp >= '0' && c.cp <= '9';
    if (!c.valid)
        return false;
    using unicode::Category;
    const Category cat = unicode::general_category(c.cp);
    return cat == Category::Nd || cat == Category::Nl || cat == Category::No;
}

// Every character Alphabetic, numeric or "_" (an empty text passes).
bool only_word_characters(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const unicode::Utf8Char c = unicode::decode_utf8(text, at);
        if (c.cp != '_' && !is_alphabetic(text, c, at) && !is_numeric_char(c))
            return false;
        at += c.len;
    }
    return true;
}

bool is_keyword(std::string_view text) {
    return std::find(PYTHON_KEYWORDS.begin(), PYTHON_KEYWORDS.end(), text) != PYTHON_KEYWORDS.end();
}

// "{}" of a template replaced by the arguments in order.
std::string fill_template(std::string_view tmpl, const std::vector<std::string>& args) {
    // `tmpl` shrinks past each marker, so inserted text is not searched for markers. A marker
    // without an argument vanishes: "{}-{}" with the single argument "a" gives "a-". Surplus
    // arguments are ignored.
    std::string out;
    std::size_t next = 0;
    for (std::size_t at; (at = tmpl.find("{}")) != std::string_view::npos;) {
        out += tmpl.substr(0, at);
        if (next < args.size())
            out += args[next++];
        tmpl.remove_prefix(at + 2);
    }
    out += tmpl;
    return out;
}

// The name one field element gives: a str's text, or the text part of the dump
// text of any other constant.
std::string field_name_of_constant(const ModuleGraph& graph, const ConstValue& c) {
    if (const auto* s = std::get_if<ConstValue::Str>(&c.data))
        return s->utf8.str();
    const std::string dump = value_dump_text(graph, Value::constant(make_rc<ConstValue>(c)));
    // The text part lies between the second and third colon, or runs to the end if there is no
    // third. In "a:b:c:d" the colons are at 1, 3 and 5, so one character from offset 4 is taken,
    // "c". With fewer than two colons the name is empty, which the later checks refuse or rename.
    const std::size_t first = dump.find(':');
    if (first == std::string::npos)
        return {};
    const std::size_t second = dump.find(':', first + 1);
    if (second == std::string::npos)
        return {};
    const std::size_t end = dump.find(':', second + 1);
    return dump.substr(second + 1, end == std::string::npos ? std::string::npos : end - second - 1);
}

// One element of a field-names sequence reduced to its constant.
std::optional<ConstValue> field_element_constant(const ModuleGraph& graph, const Value& element) {
    // Accepts a constant, or a list or tuple of exactly two items whose first is a constant, as in
    // `("x", int)`. Nothing is inferred here, so a variable in place of the name fails.
    Value v = element;
    if (v.kind() == ValueKind::NodeRef) {
        const Node& node = graph_node(graph, v.node());
        if (node.kind == NodeKind::List || node.kind == NodeKind::Tuple) {
            const IdList& elts = node.as<nodes::Elts>().elts;
            if (elts.size() != 2)
                return std::nullopt;
            v = Value::node_ref(GNode{v.node().m, elts[0]});
        } else if (node.kind != NodeKind::Const) {
            return std::nullopt;
        }
    } else if (v.kind() == ValueKind::SequenceValue) {
        const ValueList& elements = *v.elements();
        if (elements.size() != 2)
            return std::nullopt;
        v = elements[0];
    } else if (v.kind() != ValueKind::Const) {
        return std::nullopt;
    }
    // Looks at what the first step left, which may be the first item of a pair and has not been
    // checked yet.
    if (v.kind() == ValueKind::NodeRef) {
        const Node& node = graph_node(graph, v.node());
        if (node.kind != NodeKind::Const)
            return std::nullopt;
        return node.as<nodes::Const>().value;
    }
    if (v.kind() == ValueKind::Const)
        return *v.constant();
    return std::nullopt;
}

// The field-names value when it is no string: the second positional argument
// inferred afresh, or the `field_names` keyword.
std::optional<Value> field_names_sequence_value(ModuleGraph& graph, const CallNodeArguments& args) {
    if (args.positional.size() >= 2) {
        std::optional<Value> first;
        const GNode arg = args.positional[1];
        // Uses a new context rather than the caller's. An error makes the lookup fail even if a
        // value came first.
        const InferOutcome outcome =
            infer_node(graph, arg.m, arg.n, new_inference_context(graph), KeepFirstValue{first});
        if (!first || is_raised(outcome))
            return std::nullopt;
        // An Uninferable positional value does not end the search; the keyword is tried next,
        // unlike in call_argument_value.
        if (!first->is_uninferable())
            return first;
    }
    const SymId name = intern_name(graph, "field_names");
    for (const KeywordArgNode& k : args.keywords)
        if (k.has_name && k.name == name) {
            FirstValue first = first_value_fresh_context(graph, GNode{k.module, k.value});
            if (!first.value || first.error)
                return std::nullopt;
            return std::move(first.value);
        }
    return std::nullopt;
}

// Dict views are refused outright. Set, list and tuple literals give references to their element
// nodes, not inferred values, and other nodes, dict literals included, give nothing.
std::optional<ValueList> field_elements(const ModuleGraph& graph, const Value& v) {
    switch (v.kind()) {
    case ValueKind::DictItems:
    case ValueKind::DictKeys:
    case ValueKind::DictValues:
        return std::nullopt;
    case ValueKind::NodeRef: {
        const Node& node = graph_node(graph, v.node());
        if (node.kind != NodeKind::Set && node.kind != NodeKind::List &&
            node.kind != NodeKind::Tuple)
            return std::nullopt;
        ValueList out;
        for (NodeId e : node.as<nodes::Elts>().elts)
            out.push_back(Value::node_ref(GNode{v.node().m, e}));
        return out;
    }
    default:
        return sequence_elements(graph, v);
    }
}

std::optional<std::vector<std::string>> listed_field_names(ModuleGraph& graph,
                                                           const CallNodeArguments& args) {
    const std::optional<Value> value = field_names_sequence_value(graph, args);
    if (!value)
        return std::nullopt;
    const std::optional<ValueList> elements = field_elements(graph, *value);
    if (!elements)
        return std::nullopt;
    std::vector<std::string> names;
    for (const Value& e : *elements) {
        const std::optional<ConstValue> c = field_element_constant(graph, e);
        // One unreadable element fails the whole list; leaving it out would shift the index of
        // each field after it.
        if (!c)
            return std::nullopt;
        names.push_back(field_name_of_constant(graph, *c));
    }
    return names;
}

// `fields` serves to recognise the string form: "x, y" becomes "x  y" and splits into x and y. For
// any other value the argument is looked up again through listed_field_names. The names are not
// validated yet.
std::optional<std::vector<std::string>>
namedtuple_field_names(ModuleGraph& graph, const CallNodeArguments& args, const Value& fields) {
    std::vector<std::string> names;
    const ConstValue* c = value_constant_ptr(graph, fields);
    if (const auto* s = c ? std::get_if<ConstValue::Str>(&c->data) : nullptr) {
        std::string text = s->utf8.str();
        std::replace(text.begin(), text.end(), ',', ' ');
        names = split_words(text);
    } else {
        std::optional<std::vector<std::string>> listed = listed_field_names(graph, args);
        if (!listed)
            return std::nullopt;
        names = std::move(*listed);
    }
    return names;
}

// Whether the call passes a true `rename` to collections.namedtuple.
bool rename_requested(ModuleGraph& graph, GNode call, const ContextRef& ctx) {
    const std::optional<GNode> ref = stub_source_value(graph, kNamedtupleStub);
    if (!ref)
        return false;
    const std::optional<Value> function =
        infer_only_value(graph, *ref, new_inference_context(graph));
    if (!function)
        return false;
    // The kind is tested before node() is called, and the node must turn out to be a function,
    // since its parameters are needed next.
    const ValueKind k = function->kind();
    if (k != ValueKind::NodeRef && k != ValueKind::BoundMethod && k != ValueKind::UnboundMethod)
        return false;
    const GNode def = function->node();
    const NodeKind dk = node_kind(graph, def);
    if (dk != NodeKind::FunctionDef && dk != NodeKind::AsyncFunctionDef)
        return false;
    const CallArguments arguments = inferred_call_arguments(graph, call.m, call.n, ctx);
    std::optional<Value> rename;
    // The outcome is ignored: what counts is whether a first value arrived. No value means no
    // renaming.
    infer_bound_argument(graph, arguments, def, intern_name(graph, "rename"), ctx,
                         KeepFirstValue{rename});
    // Only a definite true turns renaming on; a truth value that cannot be determined counts as
    // false.
    return rename &&
           truth_value_of(graph, *rename, new_inference_context(graph)) == TruthValue::True;
}

// The synthetic class with its base, fields and members in place.
std::optional<GNode> synthesise_class(ModuleGraph& graph, GNode call, const std::string& type_name,
                                      const std::vector<std::string>& names) {
    const SyntheticBasedClass cls = build_one_base_class(graph, call, type_name);
    const GNode base = cls.base;
    // Binds the base to the stub's `tuple` expression, or directly to the builtin class if that
    // stub gives nothing.
    if (const std::optional<GNode> tuple = stub_source_value(graph, kTupleStub))
        graph.overlays.bound_values.write()->insert_or_assign(base, ValueEntry{*tuple});
    else
        graph.overlays.bound_values.write()->insert_or_assign(
            base, ValueEntry{Value::node_ref((*well_known_builtins(graph))[WellKnown::Tuple])});
    // Each field gets a placeholder first. The symbols returned are used below to fetch the
    // matching properties from the parsed class.
    const std::vector<SymId> syms = bind_field_placeholders(graph, cls.class_node, names);
    const std::optional<ModId> parsed =
        build_module_from_source(graph, namedtuple_class_source(type_name, names), "");
    if (!parsed)
        return std::nullopt;
    // The generated class is found by its own name, which works because the template is filled
    // with the same `type_name`.
    const std::optional<std::vector<GNode>> defs = module_level_binding(graph, *parsed, type_name);
    if (!defs)
        return std::nullopt;
    const GNode parsed_class = defs->front();
    std::vector<SymId> copied;
    for (std::string_view name : {"_asdict", "_make", "_replace", "_fields"})
        copied.push_back(intern_name(graph, name));
    // Copying the fields as well lets their property definitions replace the placeholders bound
    // above.
    copied.insert(copied.end(), syms.begin(), syms.end());
    std::vector<std::pair<SymId, std::vector<GNode>>> members;
    {
        // Members are collected under read access to the parsed module, which ends with this block
        // before write access to the other module is taken. Names without an entry are skipped.
        const Rc<GraphModule> mod = module_by_id(graph, parsed_class.m);
        auto tables = mod->scope_locals.read();
        auto body = tables->find(parsed_class.n);
        if (!body)
            return std::nullopt;
        for (SymId name : copied)
            if (std::optional<std::vector<GNode>> entry = locals_entry(name, *body))
                members.emplace_back(name, std::move(*entry));
    }
    {
        const Rc<GraphModule> mod = module_by_id(graph, cls.class_node.m);
        auto tables = mod->scope_locals.write();
        ScopeNames& scope = tables->edit(cls.class_node.n);
        // Existing entries are overwritten. The copied nodes still belong to the parsed module;
        // only references to them enter the synthetic class.
        for (auto& [name, nodes] : members)
            scope.insert_or_assign(name, std::move(nodes));
    }
    return cls.class_node;
}

} // namespace

// Numbers are allowed after the first character but not as the first: "x1" passes, "1x" does not.
// Python keywords pass too, so callers have to test for them separately.
bool is_identifier_text(std::string_view text) {
    if (text.empty())
        return false;
    const unicode::Utf8Char first = unicode::decode_utf8(text, 0);
    if (first.cp != '_' && !is_alphabetic(text, first, 0))
        return false;
    return only_word_characters(text.substr(first.len));
}

// The repr supplies quotes and escapes, so each name can stand as a string literal in the
// generated source.
std::vector<std::string> field_repr_texts(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const std::string& n : names)
        out.push_back(python_str_repr(n));
    return out;
}

// Gives every field a default, so that x and y become "x=None" and "y=None" and a caller may leave
// out either.
std::vector<std::string> replace_parameter_texts(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const std::string& n : names)
        out.push_back(n + "=None");
    return out;
}

// The four spaces place each line in the class body. With names x, y and `first_index` 0, the
// second line is `y = property(lambda self: self[1], doc='Alias for field number 1')`.
std::vector<std::string> field_property_lines(const std::vector<std::string>& names,
                                              std::size_t first_index) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string index = std::to_string(first_index + i);
        out.push_back("    " + names[i] + " = property(lambda self: self[" + index +
                      "], doc='Alias for field number " + index + "')");
    }
    return out;
}

// Replaces an unusable name with "_" and its position: a, class, a becomes a, _1, _2, the last
// because it repeats the first. Originals that begin with "_" are replaced as well, so a generated
// name cannot clash with a kept one.
std::vector<std::string> rename_field_names(std::vector<std::string> names) {
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string original = names[i];
        // The test for an empty name must stay first, because the later ones read `original[0]`.
        const bool bad = original.empty() || !only_word_characters(original) ||
                         is_keyword(original) || original[0] == '_' ||
                         (original[0] >= '0' && original[0] <= '9') || seen.contains(original);
        if (bad)
            names[i] = "_" + std::to_string(i);
        // Remembers the name as it was given, not its replacement, since duplicates are judged on
        // the input.
        seen.insert(original);
    }
    return names;
}

bool namedtuple_names_valid(std::string_view type_name, const std::vector<std::string>& names,
                            bool rename) {
    if (!is_identifier_text(type_name) || is_keyword(type_name))
        return false;
    for (const std::string& n : names)
        if (!is_identifier_text(n) || is_keyword(n))
            return false;
    std::unordered_set<std::string> seen;
    for (const std::string& n : names) {
        // With `rename` on, a leading underscore has to be allowed, because the generated names
        // start with one.
        if (!rename && n.starts_with('_'))
            return false;
        // insert reports false for a name already present, so a duplicate makes the whole set
        // invalid.
        if (!seen.insert(n).second)
            return false;
    }
    return true;
}

// Dropping comes before renaming, so positions count the names that remain: "a b", "class" shrinks
// to "class" and becomes "_0". Validation still runs after renaming, since the type name is not
// renamed and a name starting with a character such as "²" gets through rename_field_names
// unchanged.
std::optional<std::vector<std::string>>
namedtuple_fields_checked(std::string_view type_name, std::vector<std::string> names, bool rename) {
    names = drop_names_with_space(std::move(names));
    if (rename)
        names = rename_field_names(std::move(names));
    if (!namedtuple_names_valid(type_name, names, rename))
        return std::nullopt;
    return names;
}

std::string namedtuple_class_source(std::string_view type_name,
                                    const std::vector<std::string>& names) {
    // A single field needs the trailing comma, because `('x')` is just a string in Python while
    // `('x',)` is a tuple. No fields give `()`.
    const std::string fields = names.size() == 1 ? "(" + python_str_repr(names[0]) + ",)"
                                                 : "(" + join(field_repr_texts(names), ", ") + ")";
    // The arguments fill the markers by position, so their order must match the template: type
    // name, fields tuple, parameters with defaults, property lines.
    return fill_template(NAMEDTUPLE_CLASS_TEMPLATE, {std::string(type_name), fields,
                                                     join(replace_parameter_texts(names), ", "),
                                                     join(field_property_lines(names, 0), "\n")});
}

std::optional<GNode> infer_namedtuple_call(ModuleGraph& graph, GNode call, const ContextRef& ctx) {
    const CallNodeArguments args = call_node_arguments(graph, call.m, call.n);
    const std::optional<Value> type_value = call_argument_value(graph, args, 0, "typename", ctx);
    if (!type_value)
        return std::nullopt;
    // Points at a constant reached through `type_value`; the text is copied into `type_name`
    // before it is used further.
    const ConstValue* type_const = value_constant_ptr(graph, *type_value);
    const auto* type_text = type_const ? std::get_if<ConstValue::Str>(&type_const->data) : nullptr;
    if (!type_text)
        return std::nullopt;
    const std::string type_name = type_text->utf8.str();
    const std::optional<Value> fields = call_argument_value(graph, args, 1, "field_names", ctx);
    // A call without a readable field argument ends here, before the names are looked at.
    if (!fields)
        return std::nullopt;
    std::optional<std::vector<std::string>> names = namedtuple_field_names(graph, args, *fields);
    if (!names)
        return std::nullopt;
    const bool rename = rename_requested(graph, call, ctx);
    // Only the checked names are used from here on; `names` has been moved from.
    const std::optional<std::vector<std::string>> checked =
        namedtuple_fields_checked(type_name, std::move(*names), rename);
    if (!checked)
        return std::nullopt;
    return synthesise_class(graph, call, type_name, *checked);
}

} // namespace vexorin
