/*
 * Checks how the format string of a logging call is built and whether the argument count fits it.
 * Import statements fill the state with names bound to the logging module; each call then resolves
 * its callee to a method name, through those names first and through inference otherwise. The
 * method name fixes which argument is the format, and that argument's node kind selects the check.
 * The state holds plain names without their module, so it has to be cleared between modules.
 */
#include "pycheckers/logging/checker.h"
#include "pycheckers/common/call_values.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "platform/small_vec.h"
#include "pyast/pyrepr.h"
#include "pyast/unicode.h"
#include "pycheckers/common/format_parse.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/common/value_names.h"
#include "pycheckers/messages/msgstore.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/loading/settings.h"

namespace vexorin {

namespace {

// The methods whose first argument is the format; `log` is handled apart because a level precedes
// it.
constexpr std::array<std::string_view, 8> kLevelMethods = {
    "critical", "debug", "error", "exception", "fatal", "info", "warn", "warning"};

// The reference points into the graph's tables, which inference may move. Take out the ids that
// are needed before inferring, and fetch the node again afterwards.
const Node& node_at(const CheckerCtx& ctx, ModId m, NodeId n) {
    return graph_node(ctx.graph, {m, n});
}

const ConstValue::Str* str_const_of_node(const Node& node) {
    if (node.kind != NodeKind::Const)
        return nullptr;
    return std::get_if<ConstValue::Str>(&node.as<nodes::Const>().value.data);
}

// The str a value carries: a str constant, or a reference to a str literal.
std::optional<std::string> str_of_value(const ModuleGraph& graph, const Value& v) {
    if (v.kind() == ValueKind::Const) {
        if (const auto* s = std::get_if<ConstValue::Str>(&v.constant()->data))
            return s->utf8.str();
        return std::nullopt;
    }
    // Only a reference straight to a literal is read here; a reference to a variable needs
    // inferring first, as the callers do.
    if (v.kind() == ValueKind::NodeRef)
        if (const auto* s = str_const_of_node(graph_node(graph, v.node())))
            return s->utf8.str();
    return std::nullopt;
}

bool is_logger_class(ModuleGraph& graph, GNode cls) {
    // Settles the direct case without walking the ancestors; a subclass is recognised by the walk
    // below, which stops at the first match.
    if (node_qualified_name_is(graph, cls, "logging.Logger"))
        return true;
    trace_node(graph, "ANC", cls);
    bool found = false;
    walk_ancestors(graph, cls, true, new_inference_context(graph), 0, [&](ModId m, NodeId n) {
        if (node_qualified_name_is(graph, {m, n}, "logging.Logger")) {
            found = true;
            return Flow::Stop;
        }
        return Flow::Go;
    });
    return found;
}

// The method a callee names: through a name bound to the logging module, else
// through a method of a logger class.
std::optional<std::string> logging_method_name(LoggingState& state, CheckerCtx& ctx, ModId m,
                                               NodeId func) {
    const Node& callee = node_at(ctx, m, func);
    // A purely textual match that returns whatever attribute follows: `logging.getLogger` yields
    // getLogger, which logging_check_call then drops because it is not a log method.
    if (callee.kind == NodeKind::Attribute && !state.empty()) {
        const auto& attr = callee.as<nodes::Attribute>();
        const Node& object = node_at(ctx, m, attr.value);
        if (object.kind == NodeKind::Name) {
            const Tree& tree = module_tree(ctx.graph, m);
            if (state.contains(atom_text(tree, object.as<nodes::Name>().name)))
                return atom_text(tree, attr.attrname);
        }
    }
    // Reached when the callee is not an attribute of a recorded name, such as `self.log.info`. All
    // inferred values are tried, and the first bound method defined in a logger class wins.
    AllValues values = infer_all_values_cached(ctx.graph, ctx.cache, {m, func});
    if (!values.values)
        return std::nullopt;
    for (const Value& v : *values.values) {
        if (v.kind() != ValueKind::BoundMethod)
            continue;
        // The class tested is the one that contains the method's definition, not the class of the
        // object it is called on.
        std::optional<GNode> cls = node_parent(ctx.graph, v.node());
        if (!cls || node_kind(ctx.graph, *cls) != NodeKind::ClassDef)
            continue;
        if (is_logger_class(ctx.graph, *cls))
            return node_name_string(ctx.graph, v.node());
    }
    return std::nullopt;
}

std::string valid_formats_text(CheckerCtx& ctx, ModId m, NodeId n) {
    const std::uint32_t line = node_lineno(ctx.graph, {m, n});
    // With both messages enabled at the line the text stays "lazy %"; with both disabled it
    // becomes "lazy % or .format() or %".
    std::string out = "lazy %";
    if (!ctx.callbacks.enabled_at_line(msg::logging_format_interpolation, line))
        out += " or .format()";
    if (!ctx.callbacks.enabled_at_line(msg::logging_not_lazy, line))
        out += " or %";
    return out;
}

void report_lazy(CheckerCtx& ctx, MsgIndex id, ModId m, NodeId at) {
    report(ctx, id, {m, at}, Where::Stored, {valid_formats_text(ctx, m, at)});
}

// An operand counts only if inference gives it a single value and that value is a str; an operand
// that cannot be inferred adds nothing.
std::size_t count_str_operands(ModuleGraph& graph, CheckerCache& cache,
                               const std::vector<GNode>& nodes) {
    std::size_t count = 0;
    for (GNode g : nodes)
        if (std::optional<Value> v = infer_single_value_cached(graph, cache, g))
            count += str_of_value(graph, *v).has_value() ? 1 : 0;
    return count;
}

void check_binop(CheckerCtx& ctx, ModId m, NodeId call, NodeId f) {
    const auto& op = node_at(ctx, m, f).as<nodes::BinOp>();
    // Any % expression is reported, whatever its operands are.
    if (op.op == BinOpKind::Mod) {
        report_lazy(ctx, msg::logging_not_lazy, m, call);
        return;
    }
    // Joining literals only, as in `"a" + "b"`, is accepted. Other additions need at least one str
    // operand, so `"a" + name` is reported while `1 + 2` is not.
    if (op.op != BinOpKind::Add || is_explicit_str_concatenation(ctx.graph, m, f))
        return;
    if (count_str_operands(ctx.graph, ctx.cache, {{m, op.left}, {m, op.right}}) >= 1)
        report_lazy(ctx, msg::logging_not_lazy, m, call);
}

void check_format_call(CheckerCtx& ctx, ModId m, NodeId f) {
    const NodeId func = node_at(ctx, m, f).as<nodes::Call>().func;
    std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, {m, func});
    // The callee must be the `format` method bound to a str instance; a function or another
    // class's method of that name is left alone.
    if (!v || v->kind() != ValueKind::BoundMethod || !v->receiver())
        return;
    const Value& receiver = *v->receiver();
    std::optional<std::string> name = value_name(ctx.graph, receiver);
    if (!value_is_instance(ctx.graph, receiver) || !name || (*name != "str" && *name != "unicode"))
        return;
    if (node_name_view(ctx.graph, v->node()) != "format")
        return;
    // A receiver with a format spec, or one whose text is unknown, is not reported.
    if (is_complex_format_string(ctx.graph, ctx.cache, receiver))
        return;
    // Reported at the format call itself, so the disabled styles are looked up at its line; the
    // other checks report at the logging call.
    report_lazy(ctx, msg::logging_format_interpolation, m, f);
}

void check_fstring(CheckerCtx& ctx, ModId m, NodeId call, NodeId f) {
    for (NodeId part : node_at(ctx, m, f).as<nodes::JoinedStr>().values) {
        const ConstValue::Str* s = str_const_of_node(node_at(ctx, m, part));
        if (!s || s->utf8.find('%') == std::string::npos)
            continue;
        // One of these four in a literal part exempts the whole f-string: `f"{x} %s"` is not
        // reported, while `f"50% {x}"` is, as its percent sign starts none of them.
        for (std::string_view spec : {"%s", "%d", "%f", "%r"})
            if (s->utf8.find(spec) != std::string::npos)
                return;
    }
    report_lazy(ctx, msg::logging_fstring_interpolation, m, call);
}

void check_constant(CheckerCtx& ctx, ModId m, NodeId call, NodeId f, std::uint64_t supplied) {
    const ConstValue& c = node_at(ctx, m, f).as<nodes::Const>().value;
    // Stays 0 for a constant that is neither str nor bytes, so `logging.info(5, x)` supplies 1
    // against 0 and has too many arguments.
    std::uint64_t required = 0;
    std::optional<std::string> tmpl;
    if (const auto* s = std::get_if<ConstValue::Str>(&c.data)) {
        tmpl = s->utf8;
    } else if (const auto* b = std::get_if<ConstValue::Bytes>(&c.data)) {
        // Bytes that are not UTF-8 cannot be treated as template text: the abort flag is raised
        // and nothing is reported for the call.
        if (!unicode::is_valid_utf8(b->bytes)) {
            ctx.abort_flag = true;
            return;
        }
        tmpl = b->bytes;
    }
    if (tmpl) {
        PercentFormatResult parsed = parse_percent_format(*tmpl);
        if (const auto* error = std::get_if<PercentFormatError>(&parsed)) {
            if (const auto* bad = std::get_if<PercentUnsupportedChar>(error)) {
                // Without arguments an unsupported character is not reported. A truncated format,
                // handled below, is reported whatever the count.
                if (supplied < 1)
                    return;
                const ShownCharacter shown = template_character_at(*tmpl, bad->index);
                report(ctx, msg::logging_unsupported_format, {m, call}, Where::Stored,
                       {shown.text, std::to_string(shown.code_point), std::to_string(bad->index)});
                return;
            }
            report(ctx, msg::logging_format_truncated, {m, call}, Where::Stored);
            return;
        }
        const PercentFormat& format = std::get<PercentFormat>(parsed);
        // Keyed specifiers such as `%(name)s` take their values from a mapping, so the number of
        // positional arguments says nothing about them.
        if (!format.keys.empty())
            return;
        required = format.arg_count;
    }
    // Equal counts report nothing. A format that asks for two values but is supplied one has too
    // few.
    if (supplied > required)
        report(ctx, msg::logging_too_many_args, {m, call}, Where::Stored);
    else if (supplied < required)
        report(ctx, msg::logging_too_few_args, {m, call}, Where::Stored);
}

// Only a constant uses the supplied count. A format held in a variable falls to the default case
// and is not checked.
void check_format_argument(CheckerCtx& ctx, ModId m, NodeId call, NodeId f,
                           std::uint64_t supplied) {
    switch (node_at(ctx, m, f).kind) {
    case NodeKind::BinOp:
        check_binop(ctx, m, call, f);
        return;
    case NodeKind::Call:
        check_format_call(ctx, m, f);
        return;
    case NodeKind::JoinedStr:
        check_fstring(ctx, m, call, f);
        return;
    case NodeKind::Const:
        check_constant(ctx, m, call, f, supplied);
        return;
    default:
        return;
    }
}

} // namespace

void logging_record_import(LoggingState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const Node& node = node_at(ctx, m, n);
    if (node.kind != NodeKind::Import)
        return;
    const Tree& tree = module_tree(ctx.graph, m);
    for (const nodes::Alias& alias : node.as<nodes::Import>().names) {
        // The whole name must be equal, so `import logging as log` records log, while an import of
        // a dotted submodule records nothing.
        if (atom_view(tree, alias.name) != "logging")
            continue;
        state.insert(alias.asname ? atom_text(tree, *alias.asname) : std::string("logging"));
    }
}

void logging_check_call(LoggingState& state, CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const Node& node = node_at(ctx, m, n);
    if (node.kind != NodeKind::Call)
        return;
    const auto& call = node.as<nodes::Call>();
    const NodeId func = call.func;
    // Copied (inline for the usual few) before the inference, which may move the tables.
    SmallVec<NodeId, 8> args;
    for (NodeId a : call.args)
        args.push_back(a);
    // A Keyword without a name is a `**mapping`. Ordinary keywords such as exc_info neither stop
    // the check nor count as format arguments.
    bool named_keywords = true;
    for (NodeId k : call.keywords) {
        const Node& kw = node_at(ctx, m, k);
        if (kw.kind == NodeKind::Keyword && !kw.as<nodes::Keyword>().arg)
            named_keywords = false;
    }
    std::optional<std::string> method = logging_method_name(state, ctx, m, func);
    if (!method)
        return;
    bool starred = false;
    for (NodeId a : args)
        starred = starred || node_at(ctx, m, a).kind == NodeKind::Starred;
    std::size_t position = 0;
    // For `log` the level is argument 0 and the format argument 1.
    if (*method == "log") {
        position = 1;
    } else if (std::ranges::find(kLevelMethods, *method) == kLevelMethods.end()) {
        return;
    }
    // Starred arguments and `**` mappings make the real count unknown, so such calls are skipped.
    // The size test also keeps the unsigned subtraction below from wrapping: `log(level, "%s %s",
    // a)` has 3 arguments and supplies 3 - 2 = 1.
    if (starred || !named_keywords || args.size() < position + 1)
        return;
    check_format_argument(ctx, m, n, args[position], args.size() - (position + 1));
}

void clear_logging_names(LoggingState& state) {
    state.clear();
}

std::string logging_valid_formats_text(CheckerCtx& ctx, ModId m, NodeId n) {
    return valid_formats_text(ctx, m, n);
}

bool is_explicit_str_concatenation(const ModuleGraph& graph, ModId m, NodeId n) {
    // A long chain nests as deep as it is long: walk it with a stack, not by
    // recursion.
    std::vector<NodeId> pending{n};
    // Set for the root only, which must be a BinOp: a lone str literal is not a concatenation.
    // Below the root, literals are accepted.
    bool top = true;
    while (!pending.empty()) {
        const NodeId at = pending.back();
        pending.pop_back();
        const Node& node = graph_node(graph, {m, at});
        // The operator is not examined at any depth, so a caller that means addition must test the
        // root's operator itself, as check_binop does.
        if (node.kind == NodeKind::BinOp) {
            const auto& op = node.as<nodes::BinOp>();
            pending.push_back(op.right);
            pending.push_back(op.left);
        } else if (top || !str_const_of_node(node)) {
            return false;
        }
        top = false;
    }
    return true;
}

bool is_complex_format_string(ModuleGraph& graph, CheckerCache& cache, const Value& receiver) {
    std::optional<Value> v = receiver;
    // A receiver that refers to a node is inferred first, so a variable holding a known str is
    // judged by its text.
    if (receiver.kind() == ValueKind::NodeRef)
        v = infer_single_value_cached(graph, cache, receiver.node());
    // An unknown text counts as complex, which makes check_format_call stay silent when it cannot
    // tell.
    if (!v)
        return true;
    std::optional<std::string> text = str_of_value(graph, *v);
    if (!text)
        return true;
    std::optional<std::vector<FormatField>> fields = split_format_fields(*text);
    // A text that cannot be split into fields counts as not complex, so its format call is still
    // reported.
    if (!fields)
        return false;
    // One non-empty spec is enough: `"{} {:>5}"` is complex because of its second field, while
    // `"{} {}"` is not.
    for (const FormatField& field : *fields)
        if (field.spec && !field.spec->empty())
            return true;
    return false;
}

} // namespace vexorin
