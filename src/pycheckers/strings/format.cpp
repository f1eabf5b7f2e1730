/*
 * Checks a str.format call against its template: the syntax, the number and names of the
 * arguments, names passed twice, and the attributes and indexes that fields read.
 * `check_str_format_call` drives the rest: it first rules out calls it can't judge, then gathers
 * the arguments, parses the template and compares counts before it looks at single fields. For a
 * field such as `{x.a[0]}`, the argument is found and inferred, and a FieldWalk follows the steps
 * from value to value. Where inference gives no answer the check in hand stops without a report.
 */
#include "pycheckers/strings/format.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "pyast/pyrepr.h"
#include "pycheckers/common/builtin_names.h"
#include "pycheckers/common/call_values.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/messages/msgstore.h"
#include "pycheckers/messages/msgtext.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/calls.h"
#include "pyinfer/getattr/instattr.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/lookup.h"
#include "pyinfer/protocols/subscript.h"

namespace vexorin {

namespace {

const ConstText* utf8_str_of_const(const ConstValue& c) {
    const auto* s = std::get_if<ConstValue::Str>(&c.data);
    return s ? &s->utf8 : nullptr;
}

std::optional<std::string> utf8_str_of_node(const ModuleGraph& graph, GNode g) {
    const Node& node = graph_node(graph, g);
    if (node.kind != NodeKind::Const)
        return std::nullopt;
    const ConstText* s = utf8_str_of_const(node.as<nodes::Const>().value);
    return s ? std::optional<std::string>(s->str()) : std::nullopt;
}

// The first value of a node, or none.
std::optional<Value> first_value(ModuleGraph& graph, GNode g) {
    std::optional<Value> kept;
    infer_node(graph, g.m, g.n, new_inference_context(graph), KeepFirstValue{kept});
    return kept;
}

// The template a bound object stands for: a str literal, directly or through the
// first value of the node it refers to.
std::optional<std::string> template_text(ModuleGraph& graph, const Value& object) {
    if (object.kind() == ValueKind::Const) {
        const ConstText* s = utf8_str_of_const(*object.constant());
        return s ? std::optional<std::string>(s->str()) : std::nullopt;
    }
    if (object.kind() != ValueKind::NodeRef)
        return std::nullopt;
    // The reference is inferred once. The result must be a str constant or a node that is one; a
    // further reference is not followed.
    std::optional<Value> v = first_value(graph, object.node());
    if (!v)
        return std::nullopt;
    if (v->kind() == ValueKind::Const) {
        const ConstText* s = utf8_str_of_const(*v->constant());
        return s ? std::optional<std::string>(s->str()) : std::nullopt;
    }
    if (v->kind() == ValueKind::NodeRef)
        return utf8_str_of_node(graph, v->node());
    return std::nullopt;
}

// Whether anything in the call's arguments is unpacked at run time.
bool has_unpacking(const ModuleGraph& graph, const CallNodeParts& parts) {
    for (GNode a : parts.args)
        if (node_kind(graph, a) == NodeKind::Starred)
            return true;
    // `**kw` is a keyword entry without a name. Once it or a starred argument is present, the
    // number and names of the arguments can't be read from the call, and the count and key checks
    // would have nothing firm to compare.
    for (GNode k : parts.keywords)
        if (!keyword_parts(graph, k).name)
            return true;
    return false;
}

// A method taken off a variable (`t.format(...)`) is left alone; one taken off a
// literal, or reached through a name, is checked.
bool callee_is_checked(const ModuleGraph& graph, GNode func) {
    const Node& callee = graph_node(graph, func);
    if (callee.kind != NodeKind::Attribute)
        return true;
    // So `"{}".format(x)` is checked, while `self.t.format(x)` and `make().format(x)` are not.
    const NodeId object = callee.as<nodes::Attribute>().value;
    return node_kind(graph, {func.m, object}) == NodeKind::Const;
}

// The text keys of the named fields, each once, in template order.
std::vector<std::string> named_field_keys(const std::vector<FieldName>& fields) {
    std::vector<std::string> out;
    for (const FieldName& f : fields) {
        const auto* key = std::get_if<std::string>(&f.first);
        if (key && std::find(out.begin(), out.end(), *key) == out.end())
            out.push_back(*key);
    }
    return out;
}

bool contains(const std::vector<std::string>& texts, std::string_view t) {
    return std::find(texts.begin(), texts.end(), t) != texts.end();
}

// What the call passes (`positional`) against what the template asks for. The caller has already
// turned away templates with both automatic and numbered fields, so at most one of the other two
// counts is above zero.
struct CountFacts {
    std::uint64_t positional = 0; // P
    std::uint64_t automatic = 0;  // A
    std::uint64_t explicit_ = 0;  // M
};

// The keyword checks and the count check; false when the check ends here.
bool check_counts(CheckerCtx& ctx, ModId m, NodeId call, const std::vector<std::string>& named,
                  const std::vector<std::string>& keyword_names, const CountFacts& f) {
    // Named fields are compared with the keywords in both directions, and positional arguments
    // with the unnamed fields by number alone. A wrong count is reported but still returns true,
    // so the later checks run as well.
    const bool has_empty = contains(named, "");
    std::uint64_t n = f.automatic + (has_empty ? 1 : 0);
    if (!named.empty()) {
        for (const std::string& field : named)
            if (!field.empty() && !contains(keyword_names, field))
                report(ctx, msg::missing_format_argument_key, {m, call}, Where::Stored, {field});
        for (const std::string& name : keyword_names)
            if (!contains(named, name))
                report(ctx, msg::unused_format_string_argument, {m, call}, Where::Stored, {name});
        if (n == 0)
            n = f.explicit_;
        // The template has only named fields and the call passes no positional argument, so no
        // count is left to compare.
        if (n == 0 && f.positional == 0)
            return true;
        // Next to named fields, the counts are compared only if the call passes a keyword or some
        // field has an empty key. `"{a} {}".format(1)` therefore ends here, with the missing key
        // `a` as its one report.
        if (!has_empty && keyword_names.empty())
            return true;
    }
    // Numbered fields count when there are no automatic ones: `"{0} {1}".format(5)` gives k = 2
    // against one positional argument, which is too few.
    const std::uint64_t k = n != 0 ? n : f.explicit_;
    // Here no field takes a positional argument, as in `"text".format(x)`. False tells the caller
    // to leave out the remaining checks.
    if (k == 0) {
        report(ctx, msg::format_string_without_interpolation, {m, call}, Where::Stored);
        return false;
    }
    if (f.positional > k)
        report(ctx, msg::too_many_format_args, {m, call}, Where::Stored);
    else if (f.positional < k)
        report(ctx, msg::too_few_format_args, {m, call}, Where::Stored);
    return true;
}

// ---- Field access ---------------------------------------------------------------------

bool is_digits(std::string_view t) {
    // Empty text is not a number; all_of alone would accept it.
    return !t.empty() &&
           std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The argument a field reads, as a call argument entry; none when the call has none.
std::optional<Definition> field_argument(ModuleGraph& graph, GNode call, const FieldName& field,
                                         const CallArguments& arguments) {
    const auto* text = std::get_if<std::string>(&field.first);
    // A text key is looked up among the keywords. A number is a position in the call, and an empty
    // key, as in `{.real}`, stands for position 0.
    if (text && !text->empty()) {
        for (const auto& [name, entry] : inferable_keyword_arguments(arguments))
            if (name_view(graph, name) == *text)
                return entry;
        return std::nullopt;
    }
    const std::int64_t k = text ? 0 : std::get<std::int64_t>(field.first);
    std::optional<CallNodeParts> parts = call_node_parts(graph, call);
    // The sign is tested before the cast, which would turn a negative number into a huge one.
    // `{2}` with two arguments gives none, and the caller then skips the field.
    if (!parts || k < 0 || static_cast<std::uint64_t>(k) >= parts->args.size())
        return std::nullopt;
    return Definition::node(parts->args[static_cast<std::size_t>(k)]);
}

// The definition may be the whole Arguments node, where only the parameter names can be compared,
// or the parameter's own AssignName, which is matched by node id. Node ids mean something only
// within one module, hence the module test on the parent.
bool is_star_parameter_definition(ModuleGraph& graph, GNode def, std::string_view name) {
    const Node& node = graph_node(graph, def);
    if (node.kind == NodeKind::Arguments) {
        const auto& a = node.as<nodes::Arguments>();
        const Tree& tree = module_tree(graph, def.m);
        return (a.vararg && atom_view(tree, *a.vararg) == name) ||
               (a.kwarg && atom_view(tree, *a.kwarg) == name);
    }
    if (node.kind != NodeKind::AssignName)
        return false;
    std::optional<GNode> parent = node_parent(graph, def);
    if (!parent || parent->m != def.m || node_kind(graph, *parent) != NodeKind::Arguments)
        return false;
    const auto& a = graph_node(graph, *parent).as<nodes::Arguments>();
    return a.vararg_node == std::optional<NodeId>(def.n) ||
           a.kwarg_node == std::optional<NodeId>(def.n);
}

// A name bound by the `*` or `**` parameter of an enclosing function.
bool names_star_parameter(ModuleGraph& graph, GNode name_node) {
    std::optional<SymId> sym = node_name_id(graph, name_node);
    if (!sym)
        return false;
    const std::string_view name = name_view(graph, *sym);
    LookupResultRef found = cached_name_lookup(graph, name_node.m, name_node.n, *sym);
    // One star parameter among the possible definitions is enough, since the name may then hold
    // that parameter's value.
    for (const Definition& d : found->definitions)
        if (const GNode* g = d.as_node(); g && is_star_parameter_definition(graph, *g, name))
            return true;
    return false;
}

// Decides which path index_step takes: these kinds go through the subscript protocol, the others
// are only asked whether they have `__getitem__`. A kind listed here may still refuse an index,
// and the protocol's error then decides. A reference is judged by its node, so one to a class
// passes and one to a function does not.
bool is_subscriptable_kind(const ModuleGraph& graph, const Value& v) {
    switch (v.kind()) {
    case ValueKind::Const:
    case ValueKind::SequenceValue:
    case ValueKind::Dict:
    case ValueKind::FrozenSet:
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance:
        return true;
    case ValueKind::NodeRef:
        switch (node_kind(graph, v.node())) {
        case NodeKind::ClassDef:
        case NodeKind::Dict:
        case NodeKind::Set:
        case NodeKind::Const:
        case NodeKind::List:
        case NodeKind::Tuple:
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}

using FieldKey = std::variant<std::int64_t, std::string>;

// A field without a name before its first step reads the first positional argument.
FieldKey path_key(const FieldKey& key) {
    const auto* text = std::get_if<std::string>(&key);
    return text && text->empty() ? FieldKey(std::int64_t{0}) : key;
}

// Follows the steps of one field from the value of its argument and reports at most one failing
// step. Each step is added to `path_` before it is resolved, so a message shows the path up to and
// including the step that failed. The path is not reset, so an object serves for one run, and the
// FieldName is held by reference and must outlive it.
class FieldWalk {
  public:
    FieldWalk(CheckerCtx& ctx, ModId m, NodeId call, const FieldName& field)
        : ctx_(ctx), m_(m), call_(call), field_(field), key_(path_key(field.first)) {}

    void run(Value current) {
        for (const FieldAccessor& step : field_.accessors) {
            if (current.is_uninferable())
                return;
            // The accessor's type picks the `step` overload. `this->` is needed because the loop
            // variable has the same name and hides the method.
            std::optional<Value> next =
                std::visit([&](const auto& s) { return this->step(current, s); }, step);
            if (!next)
                return;
            // A reference found by a step is inferred to a value before the next step reads from
            // it. The result may again be a reference, for example to a class, and is then used as
            // it is.
            if (next->kind() == ValueKind::NodeRef) {
                next = first_value(ctx_.graph, next->node());
                if (!next)
                    return;
            }
            current = std::move(*next);
        }
    }

  private:
    // No result from the lookup means the member is missing and can be reported; an empty list of
    // definitions ends the walk in silence. Of several definitions only the first is followed.
    std::optional<Value> step(const Value& current, const FieldAttribute& a) {
        path_.emplace_back(true, a.name);
        ModuleGraph& graph = ctx_.graph;
        std::optional<Definitions> members =
            lookup_value_member(graph, current, intern_name(graph, a.name));
        if (!members) {
            // The failing name is already in the path: if `b` is missing in `{0.a.b}`, the message
            // gets `b` and `0.a.b`.
            if (!has_user_getattr(current))
                report(ctx_, msg::missing_format_attribute, {m_, call_}, Where::Stored,
                       {a.name, format_access_path(key_, path_)});
            return std::nullopt;
        }
        if (members->empty())
            return std::nullopt;
        return definition_as_value(members->front());
    }

    // The path keeps the index as text, while the lookup gets a real integer, so `[0]` can match a
    // list position or an integer key.
    std::optional<Value> step(const Value& current, const FieldIndexNumber& i) {
        return index_step(current, std::to_string(i.index),
                          Value::constant(make_rc<ConstValue>(ConstValue::integer(i.index))),
                          IndexShown::Bare);
    }

    // A template writes text keys without quotes: `{d[k]}` looks up the string "k", not a
    // variable.
    std::optional<Value> step(const Value& current, const FieldIndexText& t) {
        return index_step(current, t.text,
                          Value::constant(make_rc<ConstValue>(ConstValue::str(t.text))),
                          IndexShown::Quoted);
    }

    // How a missing index is shown: as the field writes it, a number bare, a text quoted.
    enum class IndexShown : std::uint8_t { Bare, Quoted };

    std::optional<Value> index_step(const Value& current, std::string path_text, Value index,
                                    IndexShown shown) {
        path_.emplace_back(false, std::move(path_text));
        ModuleGraph& graph = ctx_.graph;
        // For other kinds the result of an index is not worked out. A missing `__getitem__` is
        // reported, and in either case the walk ends.
        if (!is_subscriptable_kind(graph, current)) {
            if (!lookup_value_member(graph, current, intern_name(graph, "__getitem__")))
                report_invalid_index(shown);
            return std::nullopt;
        }
        SubscriptResult r = subscript_protocol(graph, current, index, new_inference_context(graph));
        if (r.failed()) {
            // Only these kinds of error are blamed on the index; after any other failure the walk
            // stops without a report.
            if (r.error == InferenceErrorKind::Attribute ||
                r.error == InferenceErrorKind::NimbrelType ||
                r.error == InferenceErrorKind::NimbrelIndex)
                report_invalid_index(shown);
            return std::nullopt;
        }
        // The protocol answers with either a node or a finished value. A node is wrapped as a
        // reference, which `run` then infers.
        Value next = r.form == SubscriptResult::Form::Node ? Value::node_ref(r.node) : r.value;
        if (next.is_uninferable())
            return std::nullopt;
        return next;
    }

    // The index is the last step of the path.
    void report_invalid_index(IndexShown shown) {
        // There is always a last step here, because index_step adds one before it calls this. For
        // a missing key in `{d[k]}` the index is `k` and the path `d['k']`.
        const std::string& index = path_.back().second;
        const std::string path = format_access_path(key_, path_);
        // The table quotes the index; a number index goes in bare.
        const MessageArg shown_index =
            shown == IndexShown::Quoted ? MessageArg(index) : as_repr(index);
        report(ctx_, msg::invalid_format_index, {m_, call_}, Where::Stored, {shown_index, path});
    }

    // A class of the user's that answers any attribute makes a missing one no fault.
    bool has_user_getattr(const Value& v) {
        // Only instances are asked; for a class, a constant or another kind of value a missing
        // attribute is reported.
        if (v.kind() != ValueKind::Instance && v.kind() != ValueKind::ExceptionInstance)
            return false;
        std::uint8_t answer = class_attribute_user_defined(
            ctx_.graph, v.node(), new_inference_context(ctx_.graph), "__getattr__");
        // An answer of 2 for `__getattr__` leads on to `__getattribute__`. Any other answer is
        // final, and only 1 holds back the report.
        if (answer == 2)
            answer = class_attribute_user_defined(
                ctx_.graph, v.node(), new_inference_context(ctx_.graph), "__getattribute__");
        return answer == 1;
    }

    CheckerCtx& ctx_;
    ModId m_;
    NodeId call_;
    const FieldName& field_;
    FieldKey key_;
    // The flag is true for an attribute and false for an index. The text is stored without dot,
    // brackets or quotes, which format_access_path adds.
    std::vector<FormatPathStep> path_;
};

void check_field_access(CheckerCtx& ctx, ModId m, NodeId call, const FieldName& field,
                        const CallArguments& arguments) {
    ModuleGraph& graph = ctx.graph;
    std::optional<Definition> argument = field_argument(graph, {m, call}, field, arguments);
    if (!argument || is_uninferable_entry(*argument))
        return;
    const GNode* node = argument->as_node();
    // An argument written in the call is inferred from its node; an entry without a node already
    // carries its value.
    std::optional<Value> inferred =
        node ? infer_single_value_cached(graph, ctx.cache, *node) : *argument->as_value();
    if (field.accessors.empty() || !inferred)
        return;
    // A node directly below a parameter list, such as a default value, does not tell what callers
    // really pass, so no step is judged against it.
    if (inferred->kind() == ValueKind::NodeRef) {
        std::optional<GNode> parent = node_parent(graph, inferred->node());
        if (parent && node_kind(graph, *parent) == NodeKind::Arguments)
            return;
    }
    // What `*args` or `**kw` holds is known only at run time, so a step like `{0[1]}` into such a
    // name can't be called wrong.
    if (node && node_kind(graph, *node) == NodeKind::Name && names_star_parameter(graph, *node))
        return;
    FieldWalk(ctx, m, call, field).run(std::move(*inferred));
}

} // namespace

// The key `a` with an attribute `b`, an index `0` and an index `k` gives `a.b[0]['k']`; a numeric
// key is written as its digits.
std::string format_access_path(const std::variant<std::int64_t, std::string>& key,
                               const std::vector<FormatPathStep>& path) {
    std::string out = std::visit(
        [](const auto& k) -> std::string {
            if constexpr (std::is_same_v<std::decay_t<decltype(k)>, std::string>)
                return k;
            else
                return std::to_string(k);
        },
        key);
    for (const auto& [attribute, text] : path) {
        if (attribute) {
            out += '.';
            out += text;
            continue;
        }
        out += '[';
        // Only an index made of digits alone stays bare. `-1` is shown as `'-1'`, which matches
        // how str.format reads it: as a text key.
        out += is_digits(text) ? text : python_str_repr(text);
        out += ']';
    }
    return out;
}

void check_duplicate_format_argument(CheckerCtx& ctx, ModId m, NodeId call,
                                     const std::vector<Definition>& positional) {
    // A vector with a linear search keeps the names in the order of the call, so the reports come
    // out in that order too.
    std::vector<std::pair<std::string, std::size_t>> counts; // first appearance first
    for (const Definition& d : positional) {
        const GNode* g = d.as_node();
        // Only plain names are compared; a repeated literal, call or attribute is not counted.
        if (!g || node_kind(ctx.graph, *g) != NodeKind::Name)
            continue;
        std::optional<SymId> sym = node_name_id(ctx.graph, *g);
        if (!sym)
            continue;
        std::string name = name_text(ctx.graph, *sym);
        auto it = std::find_if(counts.begin(), counts.end(),
                               [&](const auto& c) { return c.first == name; });
        if (it == counts.end())
            counts.emplace_back(std::move(name), 1);
        else
            ++it->second;
    }
    // One report for each repeated name, however often it occurs: for the arguments `a, b, a, a`
    // the counts are a = 4 - 1 = 3 and b = 1, and only `a` is reported.
    for (const auto& [name, count] : counts)
        if (count != 1)
            report(ctx, msg::duplicate_string_formatting_argument, {m, call}, Where::Stored,
                   {name});
}

void check_format_attribute_access(CheckerCtx& ctx, ModId m, NodeId call,
                                   const std::vector<FieldName>& fields,
                                   const CallArguments& arguments) {
    for (const FieldName& field : fields)
        check_field_access(ctx, m, call, field, arguments);
}

void check_str_format_call(CheckerCtx& ctx, ModId m, NodeId call, const Value& object) {
    ModuleGraph& graph = ctx.graph;
    std::optional<CallNodeParts> parts = call_node_parts(graph, {m, call});
    // These tests come first because they need no inference, and the later checks rely on them:
    // past this point no argument is unpacked.
    if (!parts || !callee_is_checked(graph, parts->func) || has_unpacking(graph, *parts))
        return;
    std::optional<std::string> tmpl = template_text(graph, object);
    if (!tmpl)
        return;
    Rc<CallContext> site = call_context_of_node(graph, {m, call}, std::nullopt);
    const CallArguments arguments =
        build_call_arguments_fresh(graph, *site, new_inference_context(graph));
    std::optional<BraceFormat> format = parse_brace_format(*tmpl);
    // A template that can't be parsed has no fields to compare, so this is its only report.
    if (!format) {
        report(ctx, msg::bad_format_string, {m, call}, Where::Stored);
        return;
    }
    const std::vector<Definition> positional = inferable_positional_arguments(arguments);
    std::vector<std::string> keyword_names;
    for (const auto& [name, entry] : inferable_keyword_arguments(arguments))
        keyword_names.push_back(name_text(graph, name));
    const std::vector<std::string> named = named_field_keys(format->fields);
    // str.format refuses to mix automatic and numbered fields, as in `{} {0}`. Stopping here also
    // keeps the promise that check_counts gets at most one of the two counts above zero.
    if (format->auto_count > 0 && format->explicit_count > 0) {
        report(ctx, msg::format_combined_specification, {m, call}, Where::Stored);
        return;
    }
    const CountFacts facts{positional.size(), format->auto_count, format->explicit_count};
    if (!check_counts(ctx, m, call, named, keyword_names, facts))
        return;
    check_duplicate_format_argument(ctx, m, call, positional);
    check_format_attribute_access(ctx, m, call, format->fields, arguments);
}

} // namespace vexorin
