// Statements judged by how many values they unpack or index: assignments to a
// method's first parameter, unpacking of non-sequences and of sequences of another
// length, dict views unpacked in `for` loops, and constant indexes past the end of
// a display.
#include <algorithm>
#include <cmath>
#include <limits>

#include "pyast/pyrepr.h"
#include "pycheckers/common/abstract_classes.h"
#include "pycheckers/common/protocols.h"
#include "pycheckers/common/source_text.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/common/value_names.h"
#include "pycheckers/variables/checker.h"
#include "pycheckers/variables/ends.h"
#include "pycheckers/variables/nodes.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/synthetic.h"
#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/infer/lookup.h"

namespace vexorin {
namespace {

using namespace vars;

// Borrows the list from the tree node, so the pointer is good only as long as that node is. A dict
// display gives null and is handled apart by the callers.
const IdList* display_elements(const ModuleGraph& graph, GNode g) {
    const Node& node = graph_node(graph, g);
    if (node.kind == NodeKind::List || node.kind == NodeKind::Tuple || node.kind == NodeKind::Set)
        return &node.as<nodes::Elts>().elts;
    return nullptr;
}

bool is_dict_display(const ModuleGraph& graph, GNode g) {
    return kind_of(graph, g) == NodeKind::Dict;
}

bool is_dict_view(const Value& v) {
    return v.kind() == ValueKind::DictItems || v.kind() == ValueKind::DictKeys ||
           v.kind() == ValueKind::DictValues;
}

// Covers a dict written in the source, a dict value built by inference, and the three views. The
// answer picks both the message and the form of its detail text in check_unpacking.
bool value_is_dict(const ModuleGraph& graph, const Value& v) {
    return v.kind() == ValueKind::Dict || is_dict_view(v) ||
           (v.kind() == ValueKind::NodeRef && is_dict_display(graph, v.node()));
}

// The source either carries its entries (tag 1) or points at a node. Missing entries count as an
// empty dict, while a node that is not a dict display leaves the length unknown.
std::optional<std::uint64_t> dict_view_length(const ModuleGraph& graph, const Value& v) {
    const Rc<DictSource>& source = v.dict_source();
    if (!source)
        return std::nullopt;
    if (source->tag == 1)
        return source->entries ? source->entries->size() : 0;
    if (is_dict_display(graph, source->node))
        return graph_node(graph, source->node).as<nodes::Dict>().items.size();
    return std::nullopt;
}

// No result means the length is unknown, which differs from zero: check_unpacking then asks
// whether the value can be iterated at all, and the item length helpers fall back to 1.
std::optional<std::uint64_t> unpacked_length(ModuleGraph& graph, const Value& v) {
    switch (v.kind()) {
    case ValueKind::NodeRef:
        if (const IdList* elts = display_elements(graph, v.node()))
            return elts->size();
        if (is_dict_display(graph, v.node()))
            return graph_node(graph, v.node()).as<nodes::Dict>().items.size();
        return std::nullopt;
    case ValueKind::SequenceValue:
    case ValueKind::FrozenSet:
        return v.elements() ? v.elements()->size() : 0;
    case ValueKind::Dict:
        return v.entries() ? v.entries()->size() : 0;
    case ValueKind::DictItems:
    case ValueKind::DictKeys:
    case ValueKind::DictValues:
        return dict_view_length(graph, v);
    case ValueKind::Instance: {
        // The fields of a named tuple are counted from its class body: names whose first
        // definition is an assignment. A body with `x: int`, `y: int` and a method `norm` gives 2,
        // and other instances have no known length.
        if (!class_has_ancestor_named(graph, v.node(), "typing.NamedTuple", ContextRef{}))
            return std::nullopt;
        std::uint64_t count = 0;
        Rc<GraphModule> mod = module_by_id(graph, v.node().m);
        auto tables = mod->scope_locals.read();
        if (auto body = tables->find(v.node().n))
            for (const auto& [name, defs] : *body)
                if (!defs.empty() && kind_of(graph, defs.front()) == NodeKind::AssignName)
                    ++count;
        return count;
    }
    default:
        return std::nullopt;
    }
}

// Gives no text as soon as one element is not a constant, so a partly known sequence is never
// shown.
std::optional<std::string> render_sequence(const Value& v) {
    if (!v.elements())
        return std::nullopt;
    std::string out;
    for (const Value& e : *v.elements()) {
        if (e.kind() != ValueKind::Const || !e.constant())
            return std::nullopt;
        if (!out.empty())
            out += ", ";
        out += const_repr(*e.constant());
    }
    const char* open = "[";
    const char* close = "]";
    if (v.sequence_kind() == SequenceKind::Tuple) {
        open = "(";
        // A one-element tuple keeps its comma to stay a tuple: the value 1 alone renders as `(1,
        // )`, while 1 and 2 render as `(1, 2)`.
        close = v.elements()->size() == 1 ? ", )" : ")";
    } else if (v.sequence_kind() == SequenceKind::Set) {
        open = "{";
        close = "}";
    }
    return open + out + close;
}

std::string details_text(ModuleGraph& graph, const Value& v, GNode stmt, GNode expr) {
    if (value_is_dict(graph, v))
        return node_source_text(graph, expr);
    std::optional<GNode> node;
    std::uint32_t line = 0;
    switch (v.kind()) {
    case ValueKind::NodeRef:
        node = v.node();
        line = definition_first_line(graph, *node);
        break;
    case ValueKind::SequenceValue:
    case ValueKind::FrozenSet:
        // A container built by inference may have no node; the line then stays 0 and the module
        // name empty, so no "defined at" text can result.
        node = node_of_container_value(graph, v);
        if (node)
            line = node_lineno(graph, *node);
        break;
    case ValueKind::Instance:
    case ValueKind::ExceptionInstance:
    case ValueKind::BoundMethod:
    case ValueKind::BoundMethodDeferred:
    case ValueKind::UnboundMethod:
    case ValueKind::Generator:
    case ValueKind::Property:
    case ValueKind::PartialFunction:
        node = v.node();
        line = definition_first_line(graph, *node);
        break;
    default:
        break;
    }
    const std::string module = node ? owning_module_name(graph, *node) : std::string();
    if (module == module_by_id(graph, stmt.m)->name) {
        if (node_lineno(graph, stmt) == line) {
            if (v.kind() == ValueKind::NodeRef)
                return "'" + node_source_text(graph, *node) + "'";
            if (v.kind() == ValueKind::SequenceValue) {
                std::optional<std::string> r = render_sequence(v);
                return r ? "'" + *r + "'" : std::string();
            }
            return {};
        }
        return line != 0 ? "defined at line " + std::to_string(line) : std::string();
    }
    return line != 0 ? "defined at line " + std::to_string(line) + " of " + module : std::string();
}

// Tells whether the expression is a name that stands for the function's own `*args`. How many
// values that tuple holds depends on the callers, so check_unpacking drops the case instead of
// comparing counts.
bool is_varargs_of(const ModuleGraph& graph, GNode expr, const Value& v) {
    if (kind_of(graph, expr) != NodeKind::Name)
        return false;
    const std::optional<SymId> name = node_name_id(graph, expr);
    if (v.kind() == ValueKind::SequenceValue && v.sequence_kind() == SequenceKind::Tuple) {
        // An inferred tuple no longer says which parameter it came from, so the name is looked up
        // again. Its first definition may be the Arguments node itself or the vararg's node below
        // it, and both forms are tested.
        LookupResultRef found =
            cached_name_lookup(const_cast<ModuleGraph&>(graph), expr.m, expr.n, *name);
        if (found && !found->definitions.empty())
            if (const GNode* first = found->definitions.front().as_node()) {
                const Node& node = graph_node(graph, *first);
                if (node.kind == NodeKind::Arguments) {
                    const auto& args = node.as<nodes::Arguments>();
                    if (args.vararg && atom_sym(graph, first->m, *args.vararg) == *name)
                        return true;
                }
                if (std::optional<GNode> parent = node_parent(graph, *first);
                    parent && kind_of(graph, *parent) == NodeKind::Arguments) {
                    const auto& args = graph_node(graph, *parent).as<nodes::Arguments>();
                    if (args.vararg_node && *args.vararg_node == first->n)
                        return true;
                }
            }
    }
    // Here the value is still a tree node, so its parent tells directly whether it belongs to a
    // parameter list. The vararg must also bear the name used in the expression.
    if (v.kind() == ValueKind::NodeRef)
        if (std::optional<GNode> parent = node_parent(graph, v.node());
            parent && kind_of(graph, *parent) == NodeKind::Arguments) {
            const auto& args = graph_node(graph, *parent).as<nodes::Arguments>();
            if (args.vararg && atom_sym(graph, parent->m, *args.vararg) == *name)
                return true;
        }
    return false;
}

// Looks at direct statements only: a `nonlocal` nested in an `if` is not seen. Scopes of other
// kinds, such as a lambda, have no statement list here and give false.
bool scan_body_for_nonlocal(const ModuleGraph& graph, GNode scope) {
    const Node& scope_node = graph_node(graph, scope);
    const IdList* body = nullptr;
    if (scope_node.kind == NodeKind::Module)
        body = &scope_node.as<nodes::Module>().body;
    else if (scope_node.kind == NodeKind::ClassDef)
        body = &scope_node.as<nodes::ClassDef>().body;
    else if (is_function_kind(scope_node.kind))
        body = &scope_node.as<nodes::FunctionDef>().body;
    return body && std::any_of(body->begin(), body->end(), [&](NodeId s) {
               return kind_of(graph, {scope.m, s}) == NodeKind::Nonlocal;
           });
}

// Whether the scope's own body holds a nonlocal statement; the scope asked last is
// remembered, so the assignments of one body scan it once.
bool body_has_nonlocal(CheckerCtx& ctx, GNode scope) {
    // A single slot keyed by the scope's module and node together, so asking about another scope
    // replaces the answer.
    std::optional<std::pair<GNode, bool>>& memo = ctx.cache.scope_has_nonlocal;
    if (!memo || memo->first != scope)
        memo.emplace(scope, scan_body_for_nonlocal(ctx.graph, scope));
    return memo->second;
}

// Reports an assignment that rebinds the first parameter of a method, such as `self = other`. It
// collects the assigned names, finds the function they belong to, rules out plain functions and
// static methods, then compares the names with the first parameter.
void check_self_assignment(CheckerCtx& ctx, GNode stmt) {
    ModuleGraph& graph = ctx.graph;
    std::vector<SymId> assigned;
    for (NodeId t : graph_node(graph, stmt).as<nodes::Assign>().targets) {
        const GNode target{stmt.m, t};
        const NodeKind k = kind_of(graph, target);
        if (k == NodeKind::AssignName) {
            assigned.push_back(*node_name_id(graph, target));
        } else if (k == NodeKind::Tuple) {
            // One level of a tuple target is opened: `self, x = pair` yields both names, but names
            // in a tuple nested inside it are not collected.
            for (NodeId e : graph_node(graph, target).as<nodes::Elts>().elts)
                if (kind_of(graph, {stmt.m, e}) == NodeKind::AssignName)
                    assigned.push_back(*node_name_id(graph, {stmt.m, e}));
        }
    }
    if (assigned.empty())
        return;
    GNode scope = node_scope(graph, stmt);
    // With a `nonlocal` in the body the names are judged against the enclosing scope. For a helper
    // nested in a method that declares `nonlocal self`, the method's first parameter is the one
    // compared.
    if (body_has_nonlocal(ctx, scope))
        if (std::optional<GNode> parent = node_parent(graph, scope))
            scope = node_scope(graph, *parent);
    if (!is_function(graph, scope) || function_type(graph, scope) == FunctionKind::Function)
        return;
    std::optional<GNode> parent = node_parent(graph, scope);
    // The function must sit directly in a class frame, since the comparison makes sense only for a
    // method's first parameter.
    if (!parent || !is_classdef(graph, node_frame(graph, *parent)))
        return;
    // A static method receives no instance or class, so its first parameter may be rebound. The
    // decorators are compared by qualified name; one without a name simply does not match.
    for (const std::optional<std::string>& q :
         decorator_qualified_names(graph, scope, ContextRef{}))
        if (q == "builtins.staticmethod")
            return;
    const GNode args_node{scope.m, graph_node(graph, scope).as<nodes::FunctionDef>().args};
    const auto& args = graph_node(graph, args_node).as<nodes::Arguments>();
    std::optional<SymId> first;
    // Positional-only parameters come before the ordinary ones, so in `def f(self, /, x)` the
    // first is found there. With neither kind present, `def f(*args)` makes `args` the first
    // parameter.
    const IdList& positional = !args.posonlyargs.empty() ? args.posonlyargs : args.args;
    if (!positional.empty()) {
        const GNode p{scope.m, positional.front()};
        if (kind_of(graph, p) != NodeKind::AssignName)
            return;
        first = node_name_id(graph, p);
    } else if (args.vararg) {
        first = atom_sym(graph, scope.m, *args.vararg);
    }
    if (!first || std::find(assigned.begin(), assigned.end(), *first) == assigned.end())
        return;
    report(ctx, msg::self_cls_assignment, stmt, Where::Own, {name_text(graph, *first)});
}

// Fills the message slots in a fixed order: details, then each count followed by its plural
// suffix. One target and three values give "1", "", "3", "s" after the details.
std::vector<std::string> count_arguments(std::string details, std::uint64_t targets,
                                         std::uint64_t values) {
    return {std::move(details), std::to_string(targets), targets == 1 ? "" : "s",
            std::to_string(values), values == 1 ? "" : "s"};
}

// Compares the number of names in the first target with the length of the single value inferred
// for the right-hand side. Later targets of a chained assignment are not examined.
void check_unpacking(CheckerCtx& ctx, GNode stmt) {
    ModuleGraph& graph = ctx.graph;
    const auto& assign = graph_node(graph, stmt).as<nodes::Assign>();
    if (assign.targets.empty())
        return;
    const GNode first{stmt.m, assign.targets.front()};
    const IdList* targets = display_elements(graph, first);
    // A set display passes display_elements but is no assignment target, so it is excluded here.
    if (!targets || kind_of(graph, first) == NodeKind::Set)
        return;
    const std::size_t target_count = targets->size();
    // A starred target takes a variable number of values, so no exact count could be required.
    for (NodeId t : *targets)
        if (kind_of(graph, {stmt.m, t}) == NodeKind::Starred)
            return;
    const GNode expr{stmt.m, assign.value};
    const AllValues all = infer_all_values_cached(graph, ctx.cache, expr);
    // With several possible values each could have its own length, so only an unambiguous result
    // is judged.
    if (!all.values || all.values->size() != 1)
        return;
    const Value v = all.values->front();
    if (inside_abstract_class(ctx.cache, graph, stmt) || v.is_uninferable())
        return;
    if (is_varargs_of(graph, expr, v))
        return;
    std::string details = details_text(graph, v, stmt, expr);
    const std::optional<std::uint64_t> length = unpacked_length(graph, v);
    // An unknown length is no fault in itself: a value that supports iteration is left alone, and
    // only one that does not is reported as a non-sequence.
    if (!length) {
        if (value_supports_protocol(graph, ctx.cache, v, ProtocolKind::Iteration))
            return;
        // The separating space is added only when there is a detail, so an empty one adds nothing
        // to the message.
        if (!details.empty() && details.front() != ' ')
            details = " " + details;
        report(ctx, msg::unpacking_non_sequence, stmt, Where::Own, {details});
        return;
    }
    // For `a, b = 1, 2, 3` the target count is 2 and the length is 3, so the message gets "2",
    // "s", "3", "s". Equal counts stay silent.
    if (*length != target_count)
        report(ctx,
               value_is_dict(graph, v) ? msg::unbalanced_dict_unpacking
                                       : msg::unbalanced_tuple_unpacking,
               stmt, Where::Own,
               std::span<const std::string>(count_arguments(details, target_count, *length)));
}

// Reads an integer literal and nothing else. An absent slice bound, a name, a boolean or an
// integer too large for 64 bits gives no value.
std::optional<std::int64_t> small_int(const ModuleGraph& graph, ModId m, OptNodeId n) {
    if (!n)
        return std::nullopt;
    const Node& node = graph_node(graph, {m, *n});
    if (node.kind != NodeKind::Const)
        return std::nullopt;
    if (const auto* i = std::get_if<std::int64_t>(&node.as<nodes::Const>().value.data))
        return *i;
    return std::nullopt;
}

// Python measures a string in code points, so UTF-8 continuation bytes (those of the form
// 10xxxxxx) are not counted: "é" takes two bytes and counts as 1. Constants that are neither text
// nor bytes count as one item.
std::uint64_t const_length(const ConstValue& c) {
    if (const auto* s = std::get_if<ConstValue::Str>(&c.data))
        return static_cast<std::uint64_t>(
            std::count_if(s->utf8.begin(), s->utf8.end(),
                          [](char ch) { return (static_cast<unsigned char>(ch) & 0xc0) != 0x80; }));
    if (const auto* s = std::get_if<ConstValue::StrCodePoints>(&c.data))
        return s->code_points.size();
    if (const auto* b = std::get_if<ConstValue::Bytes>(&c.data))
        return b->bytes.size();
    return 1;
}

// Measures a key or value still held as a tree node. Displays and constants have a direct length,
// a slice with literal bounds is computed, and whatever remains counts as 1.
std::uint64_t node_item_length(ModuleGraph& graph, GNode g) {
    if (std::optional<std::uint64_t> n = unpacked_length(graph, Value::node_ref(g)))
        return *n;
    const Node& node = graph_node(graph, g);
    if (node.kind == NodeKind::Const)
        return const_length(node.as<nodes::Const>().value);
    if (node.kind == NodeKind::Subscript) {
        const GNode slice{g.m, node.as<nodes::Subscript>().slice};
        const Node& s = graph_node(graph, slice);
        if (s.kind == NodeKind::Slice) {
            const auto& bounds = s.as<nodes::Slice>();
            const std::optional<std::int64_t> lower = small_int(graph, g.m, bounds.lower);
            const std::optional<std::int64_t> upper = small_int(graph, g.m, bounds.upper);
            if (lower && upper) {
                const std::optional<std::int64_t> step = small_int(graph, g.m, bounds.step);
                // A zero step selects no valid slice and would divide by zero below.
                if (step && *step == 0)
                    return 1;
                // The count of steps from lower to upper, rounded up: `[1:8:3]` gives 7 / 3, hence
                // 3 items, at 1, 4 and 7. Working in double keeps the subtraction from
                // overflowing, and an absent step counts as 1.
                const double d =
                    std::ceil((static_cast<double>(*upper) - static_cast<double>(*lower)) /
                              static_cast<double>(step.value_or(1)));
                // Bounds that run against the step select nothing: `[5:2]` gives -3 and so 0.
                if (!(d > 0))
                    return 0;
                // As a double this limit rounds up to 2 to the power 64, and converting a value
                // that large to the integer type would be undefined, so it is capped first.
                if (d >= 18446744073709551615.0)
                    return std::numeric_limits<std::uint64_t>::max();
                return static_cast<std::uint64_t>(d);
            }
        }
    }
    return 1;
}

// The counterpart of node_item_length for entries that inference holds as values: the string "ab"
// measures 2, a number 1.
std::uint64_t value_item_length(ModuleGraph& graph, const Value& v) {
    if (std::optional<std::uint64_t> n = unpacked_length(graph, v))
        return *n;
    if (v.kind() == ValueKind::Const && v.constant()) {
        const ConstValue& c = *v.constant();
        if (c.tag() == ConstTag::Str || c.tag() == ConstTag::StrCodePoints ||
            c.tag() == ConstTag::Bytes)
            return const_length(c);
    }
    return 1;
}

} // namespace

// The node must be an assignment, since both checks read it as one. Their order fixes the order of
// the messages when both report.
void check_assign_unpacking(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    check_self_assignment(ctx, {m, n});
    check_unpacking(ctx, {m, n});
}

// Handles `for a, b in d.items()` and the same over keys() and values(). It gathers the length of
// what each turn of the loop would unpack, then compares those lengths with the number of targets.
void check_for_dict_unpacking(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    ModuleGraph& graph = ctx.graph;
    const auto& loop = graph_node(graph, {m, n}).as<nodes::For>();
    const GNode target{m, loop.target};
    if (kind_of(graph, target) != NodeKind::Tuple)
        return;
    // Copied, not borrowed, so the list does not depend on the node while inference runs below.
    const NodeList targets = graph_node(graph, target).as<nodes::Elts>().elts;
    const GNode iter{m, loop.iter};
    std::optional<Value> v = infer_single_value_cached(graph, ctx.cache, iter);
    // value_is_dict also accepts dicts themselves; the two further tests drop those, leaving just
    // the three views.
    if (!v || !value_is_dict(graph, *v) || v->kind() == ValueKind::Dict ||
        v->kind() == ValueKind::NodeRef)
        return;
    const Rc<DictSource> source = v->dict_source();
    if (!source)
        return;
    const bool starred = std::any_of(targets.begin(), targets.end(), [&](NodeId t) {
        return kind_of(graph, {m, t}) == NodeKind::Starred;
    });
    std::vector<std::uint64_t> lengths;
    // Each entry of items() is a key and value pair, so the lengths are all 2 and need no look at
    // the entries. For `for a, b, c in {1: 2}.items()` the list is a single 2, which is then
    // reported against 3 targets. An empty dict never runs the loop body and ends the check.
    if (v->kind() == ValueKind::DictItems) {
        const std::size_t count =
            source->tag == 1 ? (source->entries ? source->entries->size() : 0)
            : is_dict_display(graph, source->node)
                ? graph_node(graph, source->node).as<nodes::Dict>().items.size()
                : 0;
        if (count == 0 || targets.size() == 2 || starred)
            return;
        lengths.assign(count, 2);
    } else {
        // For keys() and values() each entry is measured on its own, because the keys or values of
        // one dict can differ in length.
        const bool keys = v->kind() == ValueKind::DictKeys;
        if (source->tag == 1) {
            if (source->entries)
                for (const auto& [key, value] : *source->entries)
                    lengths.push_back(value_item_length(graph, keys ? key : value));
        } else if (is_dict_display(graph, source->node)) {
            const std::vector<nodes::DictItem> items =
                graph_node(graph, source->node).as<nodes::Dict>().items;
            for (const nodes::DictItem& item : items)
                lengths.push_back(
                    node_item_length(graph, {source->node.m, keys ? item.key : item.value}));
        }
        if (lengths.empty())
            return;
    }
    // The first length that fails is reported and ends the check, so a loop gets at most one
    // message however many entries differ.
    for (std::uint64_t length : lengths)
        if (starred ? length < targets.size() : length != targets.size()) {
            report(ctx, msg::unbalanced_dict_unpacking, {m, n}, Where::Reported,
                   std::span<const std::string>(
                       count_arguments(node_source_text(graph, iter), targets.size(), length)));
            return;
        }
}

// Reports a constant index past the end of a list or tuple written out in the subscript itself,
// such as `[a, b][2]`. The index is inferred, so a name bound to a constant works too.
void check_potential_index_error(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    ModuleGraph& graph = ctx.graph;
    const auto& sub = graph_node(graph, {m, n}).as<nodes::Subscript>();
    const GNode value{m, sub.value};
    std::optional<Value> index = infer_single_value_cached(graph, ctx.cache, {m, sub.slice});
    if (!index)
        return;
    // Inference may hand back the constant as a value or as a reference to its node; both are
    // brought to one form here.
    std::optional<ConstValue> c;
    if (index->kind() == ValueKind::Const && index->constant())
        c = *index->constant();
    else if (index->kind() == ValueKind::NodeRef &&
             kind_of(graph, index->node()) == NodeKind::Const)
        c = graph_node(graph, index->node()).as<nodes::Const>().value;
    if (!c)
        return;
    std::int64_t i = 0;
    // Python treats booleans as integers, so True indexes as 1 and False as 0.
    if (const bool* b = std::get_if<bool>(&c->data))
        i = *b ? 1 : 0;
    else if (const auto* v = std::get_if<std::int64_t>(&c->data))
        i = *v;
    else if (std::holds_alternative<ConstValue::BigInt>(c->data))
        i = std::numeric_limits<std::int64_t>::max();
    else
        return;
    // The kind of the node itself is tested, not its inferred value: a name that refers to a list
    // is not checked.
    const NodeKind vk = kind_of(graph, value);
    if (vk != NodeKind::List && vk != NodeKind::Tuple)
        return;
    const NodeList elts = graph_node(graph, value).as<nodes::Elts>().elts;
    std::int64_t count = 0;
    for (NodeId e : elts) {
        const GNode element{m, e};
        if (kind_of(graph, element) != NodeKind::Starred) {
            ++count;
            continue;
        }
        // A starred element adds as many items as the sequence it unpacks, or one when that length
        // cannot be told. In `[1, *(2, 3)]` the count is 1 + 2 = 3, so index 3 is reported and
        // index 2 is not.
        std::optional<Value> inner = infer_single_value_cached(
            graph, ctx.cache, {m, graph_node(graph, element).as<nodes::Starred>().value});
        std::int64_t add = 1;
        if (inner &&
            (inner->kind() == ValueKind::SequenceValue || inner->kind() == ValueKind::FrozenSet))
            add = inner->elements() ? static_cast<std::int64_t>(inner->elements()->size()) : 0;
        else if (inner && inner->kind() == ValueKind::NodeRef)
            if (const IdList* d = display_elements(graph, inner->node()))
                add = static_cast<std::int64_t>(d->size());
        count += add;
    }
    // Index i needs i + 1 elements: `[a, b][2]` needs 3 and has 2, so it is reported. A negative
    // index needs 0 or fewer and therefore never is.
    const std::int64_t needed = static_cast<std::int64_t>(static_cast<std::uint64_t>(i) + 1);
    if (count < needed)
        report(ctx, msg::potential_index_error, {m, n}, Where::Own);
}

} // namespace vexorin
