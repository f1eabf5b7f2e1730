// Naming conventions: the style of each naming kind, the fixed good and disallowed
// names, the TypeVar call checks, and the hooks that choose a kind for the names of
// modules, classes, instance attributes, functions and parameters.
#include <algorithm>
#include <string>
#include <utility>

#include "pyast/unicode.h"
#include "pyast/utf8.h"
#include "pycheckers/basic/warnings.h"
#include "pycheckers/common/tree_queries.h"
#include "pycheckers/common/value_names.h"
#include "pycheckers/messages/msgstore.h"
#include "pyinfer/base/intern.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/ancestors.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/getattr/instattr.h"

namespace vexorin {

namespace {

// Letters and numbers of any script count, so `é` passes and `-` does not. The underscore needs
// its own test because its Unicode category is connector punctuation, which the list leaves out.
bool is_word_char(char32_t cp) {
    if (cp == U'_')
        return true;
    using unicode::Category;
    switch (unicode::general_category(cp)) {
    case Category::Lu:
    case Category::Ll:
    case Category::Lt:
    case Category::Lm:
    case Category::Lo:
    case Category::Nd:
    case Category::Nl:
    case Category::No:
        return true;
    default:
        return false;
    }
}

// Narrower than the number categories in is_word_char: a superscript two is a word character but
// no digit here, so it may open a name.
bool is_digit(char32_t cp) {
    return unicode::general_category(cp) == unicode::Category::Nd;
}
// The case tests cover ASCII alone, so an accented capital does not break the snake_case rule.
bool is_ascii_upper(char32_t cp) {
    return cp >= U'A' && cp <= U'Z';
}
bool is_ascii_lower(char32_t cp) {
    return cp >= U'a' && cp <= U'z';
}
bool is_ascii_digit(char32_t cp) {
    return cp >= U'0' && cp <= U'9';
}

// A name whose first character is a word character other than a digit and the
// excluded case, and whose later characters are word characters other than it.
template <class Excluded> bool matches_case_style(std::string_view name, Excluded excluded) {
    // The flag is true for the first code point only, so the rule depends on the code points being
    // visited in order. With ASCII capitals excluded, `get_2x` passes, `2x` fails on its first
    // character and `getX` on its last.
    bool first = true;
    return !name.empty() && all_code_points(name, [&](char32_t c) {
        const bool initial = std::exchange(first, false);
        return is_word_char(c) && !excluded(c) && !(initial && is_digit(c));
    });
}

bool ends_with(std::string_view s, std::string_view suffix) {
    // The length test must come first; for a shorter string the subtraction would wrap around and
    // substr would throw.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}
bool starts_with(std::string_view s, std::string_view prefix) {
    // substr shortens its count to what is there, so a string shorter than the prefix just
    // compares unequal.
    return s.substr(0, prefix.size()) == prefix;
}

// The name without up to two leading underscores; none when a third follows.
std::optional<std::string_view> strip_typevar_underscores(std::string_view name) {
    // `__T` gives `T` and `___T` gives none. A name of one or two underscores gives an empty view,
    // which callers must test for separately.
    for (int i = 0; i < 2 && starts_with(name, "_"); ++i)
        name.remove_prefix(1);
    if (starts_with(name, "_"))
        return std::nullopt;
    return name;
}

// Detects a T used as a prefix: true for `TName`, false for `T` alone and for `Tea`.
bool begins_t_capital(std::string_view r) {
    return r.size() >= 2 && r[0] == 'T' && is_ascii_upper(static_cast<unsigned char>(r[1]));
}

// Takes off the variance suffix and judges the rest, so `KeyT_co` is judged as `KeyT`. Whether the
// suffix agrees with the declared variance is left to check_typevar_call.
bool typevar_rule(std::string_view name) {
    std::optional<std::string_view> r = strip_typevar_underscores(name);
    if (!r || r->empty() || begins_t_capital(*r))
        return false;
    if (ends_with(*r, "_contra"))
        return is_valid_typevar_name(r->substr(0, r->size() - 7), "T");
    // The numbers cut off here and above are the lengths of `_co` and `_contra`; they must change
    // along with the literals.
    if (ends_with(*r, "_co"))
        return is_valid_typevar_name(r->substr(0, r->size() - 3), "T");
    return is_valid_typevar_name(*r, "T");
}

// Shared by the kinds whose suffix is `P` or `Ts`. Unlike typevar_rule, it knows no variance
// suffix and allows a leading T before another capital.
bool suffix_rule(std::string_view name, std::string_view suffix) {
    std::optional<std::string_view> r = strip_typevar_underscores(name);
    return r && !r->empty() && is_valid_typevar_name(*r, suffix);
}

// Capitals, then lower-case letters or digits, then groups of one capital followed
// by lower-case letters or digits.
bool typealias_rule(std::string_view name) {
    std::optional<std::string_view> r = strip_typevar_underscores(name);
    if (!r || r->empty() || starts_with(*r, "Type") || begins_t_capital(*r))
        return false;
    std::string_view s = *r;
    auto lower_or_digit = [](char c) { return is_ascii_lower(c) || is_ascii_digit(c); };
    std::size_t i = 0;
    // Several capitals in a row are accepted only here at the start. `HTTPServer` splits into
    // `HTTPS` and `erver` and passes.
    while (i < s.size() && is_ascii_upper(s[i]))
        ++i;
    if (i == 0)
        return false;
    std::size_t start = i;
    while (i < s.size() && lower_or_digit(s[i]))
        ++i;
    // A name of capitals alone, such as `ABC`, stops here.
    if (i == start)
        return false;
    // In `MyURL`, the group opened by `U` has no lower-case letter or digit after it, so the name
    // is refused.
    while (i < s.size()) {
        if (!is_ascii_upper(s[i]))
            return false;
        ++i;
        std::size_t group = i;
        while (i < s.size() && lower_or_digit(s[i]))
            ++i;
        if (i == group)
            return false;
    }
    return true;
}

// `word` is the key callers pass as the kind; `label` and `style` are the texts put into the
// invalid-name message.
struct KindInfo {
    std::string_view word;
    std::string_view label;
    std::string_view style;
};

constexpr std::string_view kSnake = "snake_case naming style";
constexpr std::string_view kUpper = "UPPER_CASE naming style";
constexpr std::string_view kPredefined = "predefined naming style";

// A kind without a row here gets no style check. A new kind needs a row and, unless it follows
// snake_case, a branch in passes_style too; `style` is message text and does not select the rule.
constexpr KindInfo kKinds[] = {
    {"module", "Module", kSnake},
    {"const", "Constant", kUpper},
    {"class", "Class", "PascalCase naming style"},
    {"function", "Function", kSnake},
    {"method", "Method", kSnake},
    {"attr", "Attribute", kSnake},
    {"argument", "Argument", kSnake},
    {"variable", "Variable", kSnake},
    {"class_const", "Class constant", kUpper},
    {"typevar", "Type variable", kPredefined},
    {"paramspec", "Parameter specification variable", kPredefined},
    {"typevartuple", "Type variable tuple", kPredefined},
    {"typealias", "Type alias", kPredefined},
};

// The pointer refers to the static table and stays valid; an unknown kind gives null.
const KindInfo* kind_info(std::string_view kind) {
    for (const KindInfo& k : kKinds)
        if (k.word == kind)
            return &k;
    return nullptr;
}

// Kinds not named here, such as module, attr and argument, fall through to snake_case.
bool passes_style(std::string_view kind, std::string_view name) {
    if (kind == "const" || kind == "class_const")
        return is_upper_case_name(name);
    if (kind == "class")
        return is_pascal_case_name(name);
    if (kind == "typevar")
        return typevar_rule(name);
    if (kind == "paramspec")
        return suffix_rule(name, "P");
    if (kind == "typevartuple")
        return suffix_rule(name, "Ts");
    if (kind == "typealias")
        return typealias_rule(name);
    return is_snake_case_name(name);
}

// These are accepted for any kind, even where the style would refuse them: `Run` is fine as a
// function. The match is exact, case included.
constexpr std::string_view kGoodNames[] = {"i", "j", "k", "ex", "Run", "_"};
constexpr std::string_view kDisallowedNames[] = {"foo", "bar", "baz", "toto", "tutu", "tata"};

bool listed(std::span<const std::string_view> list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// The starting state is Invariant when there is a call to read and NotChecked when there is none.
// DoubleVariant is final: further variance keywords no longer change it.
enum class TypeVarVariance : std::uint8_t {
    Invariant,
    Covariant,
    Contravariant,
    DoubleVariant,
    NotChecked
};

// The call whose value a type variable is bound to; none for a type parameter.
// Sets the abort byte and gives false when the binding is not such a call.
bool find_typevar_call(CheckerCtx& ctx, GNode node, std::optional<GNode>& call) {
    const ModuleGraph& graph = ctx.graph;
    std::optional<GNode> parent = node_parent(graph, node);
    if (!parent)
        return true;
    const Node& p = graph_node(graph, *parent);
    // Returning true with `call` still empty tells the caller that there is nothing to read, which
    // differs from the false given on failure.
    if (p.kind != NodeKind::Assign && p.kind != NodeKind::Tuple)
        return true;
    GNode stmt = binding_statement_of(graph, node);
    const Node& s = graph_node(graph, stmt);
    // A tuple target can also belong to another statement, as in `for T, U in pairs`, where no
    // assigned value can be matched to the name.
    if (s.kind != NodeKind::Assign) {
        ctx.abort_flag = true;
        return false;
    }
    GNode value{stmt.m, s.as<nodes::Assign>().value};
    if (p.kind == NodeKind::Tuple) {
        // Pairs the target with the value at the same position: in `T, U = TypeVar("T"),
        // TypeVar("U")`, U has index 1 and gets the second call. A value that is no tuple, or a
        // shorter one, sets the abort flag.
        const IdList& elts = p.as<nodes::Elts>().elts;
        auto at = std::find(elts.begin(), elts.end(), node.n);
        const Node& v = graph_node(graph, value);
        std::size_t i = static_cast<std::size_t>(at - elts.begin());
        if (at == elts.end() || v.kind != NodeKind::Tuple || v.as<nodes::Elts>().elts.size() <= i) {
            ctx.abort_flag = true;
            return false;
        }
        value = {stmt.m, v.as<nodes::Elts>().elts[i]};
    }
    if (graph_node(graph, value).kind != NodeKind::Call) {
        ctx.abort_flag = true;
        return false;
    }
    call = value;
    return true;
}

// A name without the suffix comes back unchanged, so callers can strip first and then append.
std::string strip_suffix(std::string_view name, std::string_view suffix) {
    if (ends_with(name, suffix))
        name.remove_suffix(suffix.size());
    return std::string(name);
}

// Reads the variance and the declared name from the call's arguments, then compares both with the
// name that is bound. The checks are independent, so one type variable can get a variance message
// and a mismatch message.
void check_typevar_call(CheckerCtx& ctx, std::string_view name, GNode node) {
    std::optional<GNode> call;
    if (!find_typevar_call(ctx, node, call))
        return;
    TypeVarVariance state = call ? TypeVarVariance::Invariant : TypeVarVariance::NotChecked;
    std::optional<ConstValue> name_arg;
    if (call) {
        const Tree& tree = module_tree(ctx.graph, call->m);
        const auto& c = tree.node(call->n).as<nodes::Call>();
        for (NodeId kw : c.keywords) {
            const auto& k = tree.node(kw).as<nodes::Keyword>();
            // A `**options` argument has no keyword name and tells nothing about variance.
            if (!k.arg)
                continue;
            std::string arg = atom_text(tree, *k.arg);
            const bool co = arg == "covariant";
            if ((co || arg == "contravariant") && state != TypeVarVariance::DoubleVariant) {
                std::uint8_t truth = const_truthiness(ctx.graph, call->m, k.value);
                // A result of 2 ends the whole check with the abort flag, 1 counts as true, and
                // otherwise the keyword leaves the state as it was, so `covariant=False` is still
                // invariant.
                if (truth == 2) {
                    ctx.abort_flag = true;
                    return;
                }
                if (truth == 1) {
                    TypeVarVariance other =
                        co ? TypeVarVariance::Contravariant : TypeVarVariance::Covariant;
                    // With `covariant=True, contravariant=True`, the state goes from Invariant to
                    // Covariant and then to DoubleVariant; the reverse order ends the same way.
                    state = state == other ? TypeVarVariance::DoubleVariant
                            : co           ? TypeVarVariance::Covariant
                                           : TypeVarVariance::Contravariant;
                }
            } else if (arg == "name") {
                if (std::optional<ConstValue> v = const_node_value(ctx.graph, call->m, k.value))
                    name_arg = std::move(v);
            }
        }
        // The `name` keyword takes precedence; the first positional argument is read only if no
        // constant came from the keyword.
        if (!name_arg && !c.args.empty())
            name_arg = const_node_value(ctx.graph, call->m, c.args.front());
    }
    // Builds the tail of the message, for example `. "T" is covariant, use "T_co" instead`,
    // including its leading full stop.
    auto variance = [&](std::string_view word, std::string suggestion) {
        std::string arg = ". \"" + std::string(name) + "\" is " + std::string(word) + ", use \"" +
                          suggestion + "\" instead";
        report_in_node_module(ctx, msg::typevar_name_incorrect_variance, {node.m, node.n}, {arg});
    };
    switch (state) {
    case TypeVarVariance::DoubleVariant: {
        report_in_node_module(ctx, msg::typevar_double_variance, {node.m, node.n});
        // No single suffix fits both variances, so the second message goes out with an empty
        // suggestion.
        report_in_node_module(ctx, msg::typevar_name_incorrect_variance, {node.m, node.n}, {""});
        break;
    }
    case TypeVarVariance::Covariant:
        if (!ends_with(name, "_co"))
            variance("covariant", strip_suffix(name, "_contra") + "_co");
        break;
    case TypeVarVariance::Contravariant:
        if (!ends_with(name, "_contra"))
            variance("contravariant", strip_suffix(name, "_co") + "_contra");
        break;
    case TypeVarVariance::Invariant:
        if (ends_with(name, "_contra"))
            variance("invariant", strip_suffix(name, "_contra"));
        else if (ends_with(name, "_co"))
            variance("invariant", strip_suffix(name, "_co"));
        break;
    case TypeVarVariance::NotChecked:
        break;
    }
    if (!name_arg)
        return;
    // A constant that is not a string cannot match, so it is reported as a mismatch with its own
    // text.
    if (const auto* s = std::get_if<ConstValue::Str>(&name_arg->data); s && s->utf8 == name)
        return;
    report_in_node_module(ctx, msg::typevar_name_mismatch, {node.m, node.n},
                          {const_value_text(*name_arg), name});
}

} // namespace

// Rules out ASCII capitals and a leading digit, nothing more: `__init__` and `x2` pass, `_Foo`
// fails.
bool is_snake_case_name(std::string_view name) {
    return matches_case_style(name, is_ascii_upper);
}

bool is_upper_case_name(std::string_view name) {
    // Names with double underscores on both sides are accepted in any case, so a module constant
    // such as `__version__` passes although `version` does not.
    if (name.size() >= 4 && starts_with(name, "__") && ends_with(name, "__"))
        return true;
    return matches_case_style(name, is_ascii_lower);
}

// An underscore is allowed as the first character only: `_Foo` passes, while `__Foo` and `Foo_Bar`
// fail. Digits may follow later, as in `Vec2`.
bool is_pascal_case_name(std::string_view name) {
    bool first = true;
    return !name.empty() && all_code_points(name, [&](char32_t c) {
        if (std::exchange(first, false))
            return is_word_char(c) && !is_digit(c) && !is_ascii_lower(c);
        return c != U'_' && is_word_char(c);
    });
}

// Accepts repeated groups of ASCII capitals followed by lower-case letters. `AnyStr` and `ABCd`
// match; `AnyS` fails because its last group lacks lower-case letters, and a digit or underscore
// fails too.
bool matches_capitalized_words(std::string_view text) {
    std::size_t i = 0;
    if (text.empty())
        return false;
    while (i < text.size()) {
        std::size_t start = i;
        while (i < text.size() && is_ascii_upper(text[i]))
            ++i;
        if (i == start)
            return false;
        start = i;
        while (i < text.size() && is_ascii_lower(text[i]))
            ++i;
        if (i == start)
            return false;
    }
    return true;
}

// Three forms are accepted: capitals alone (`KT`), capitalized words plus the suffix (`KeyT` with
// `T`), and capitalized words alone (`AnyStr`). Words ending in `Type` are refused. The suffix
// form needs something before it: `Ts` with suffix `Ts` leaves an empty rest and passes by the
// last form instead.
bool is_valid_typevar_name(std::string_view text, std::string_view suffix) {
    if (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
            return is_ascii_upper(static_cast<unsigned char>(c));
        }))
        return true;
    if (ends_with(text, suffix) &&
        matches_capitalized_words(text.substr(0, text.size() - suffix.size())) &&
        !ends_with(text, "Type"))
        return true;
    return matches_capitalized_words(text) && !ends_with(text, "Type");
}

// The search starts at the parent, so `node` itself is not considered. If no listed kind is met,
// the topmost node comes back, which is why a caller must check the kind of the result, as
// find_typevar_call does.
GNode binding_statement_of(const ModuleGraph& graph, GNode node) {
    GNode at = node;
    while (std::optional<GNode> parent = node_parent(graph, at)) {
        at = *parent;
        switch (graph_node(graph, at).kind) {
        case NodeKind::Delete:
        case NodeKind::Assign:
        case NodeKind::AugAssign:
        case NodeKind::AnnAssign:
        case NodeKind::TypeAlias:
        case NodeKind::For:
        case NodeKind::AsyncFor:
        case NodeKind::With:
        case NodeKind::AsyncWith:
        case NodeKind::MatchMapping:
        case NodeKind::MatchStar:
        case NodeKind::MatchAs:
        case NodeKind::NamedExpr:
        case NodeKind::Comprehension:
        case NodeKind::ExceptHandler:
        case NodeKind::Arguments:
        case NodeKind::TypeVar:
        case NodeKind::ParamSpec:
        case NodeKind::TypeVarTuple:
            return at;
        default:
            break;
        }
    }
    return at;
}

// Applies the tests in a fixed order: good names end the check, disallowed names are reported and
// end it, and then the style for the kind is judged. `skip_invalid_name` silences the style
// message but not the type variable checks at the end.
void check_name_style(CheckerCtx& ctx, std::string_view kind, std::string_view name, GNode node,
                      bool skip_invalid_name) {
    if (listed(kGoodNames, name))
        return;
    if (listed(kDisallowedNames, name)) {
        report_in_node_module(ctx, msg::disallowed_name, {node.m, node.n}, {name});
        return;
    }
    const KindInfo* info = kind_info(kind);
    if (!info)
        return;
    // Inference runs only for a variable that has already failed its style, which keeps it away
    // from the common case.
    if (!passes_style(kind, name) && !skip_invalid_name) {
        bool exempt = false;
        if (kind == "variable") {
            // A class bound to a variable is named as a class.
            std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, node);
            exempt = v && v->kind() == ValueKind::NodeRef &&
                     graph_node(ctx.graph, v->node()).kind == NodeKind::ClassDef;
        }
        if (exempt)
            return;
        report_in_node_module(ctx, msg::invalid_name, {node.m, node.n},
                              {info->label, name, info->style});
    }
    // Reached even after an invalid-name message, because a badly styled type variable can also
    // have the wrong variance or declared name.
    if (kind == "typevar")
        check_typevar_call(ctx, name, node);
}

// ---- Naming hooks ---------------------------------------------------------------------

bool is_property_setter_or_deleter(const ModuleGraph& graph, GNode fn) {
    // Goes by the decorator's text and infers nothing: `@size.setter` matches whatever `size` is,
    // and a plain `@setter` does not, being no attribute.
    const Node& node = graph_node(graph, fn);
    if (node.kind != NodeKind::FunctionDef && node.kind != NodeKind::AsyncFunctionDef)
        return false;
    OptNodeId decorators = node.as<nodes::FunctionDef>().decorators;
    if (!decorators)
        return false;
    const Tree& tree = module_tree(graph, fn.m);
    for (NodeId d : tree.node(*decorators).as<nodes::Decorators>().nodes) {
        const Node& dn = tree.node(d);
        if (dn.kind != NodeKind::Attribute)
            continue;
        std::string attr = atom_text(tree, dn.as<nodes::Attribute>().attrname);
        if (attr == "setter" || attr == "deleter")
            return true;
    }
    return false;
}

namespace {

// The Name identifier or Attribute attribute name of an expression.
std::optional<std::string> simple_name_of(const Tree& tree, NodeId n) {
    // An attribute gives its last part, so `typing.Final` and `Final` both yield `Final`.
    const Node& node = tree.node(n);
    if (node.kind == NodeKind::Name)
        return atom_text(tree, node.as<nodes::Name>().name);
    if (node.kind == NodeKind::Attribute)
        return atom_text(tree, node.as<nodes::Attribute>().attrname);
    return std::nullopt;
}

GNode frame_above(const ModuleGraph& graph, GNode node) {
    // Starting from the parent gives the frame around a def. A node without a parent falls back to
    // its own frame.
    std::optional<GNode> parent = node_parent(graph, node);
    return node_frame(graph, parent ? *parent : node);
}

} // namespace

// The node must be the direct child of an annotated assignment. One subscript is looked through,
// so with `Final` the forms `x: Final`, `x: Final[int]` and `x: typing.Final[int]` all match.
bool is_annotated_with_name(const ModuleGraph& graph, GNode node, std::string_view text) {
    std::optional<GNode> parent = node_parent(graph, node);
    if (!parent)
        return false;
    const Node& p = graph_node(graph, *parent);
    if (p.kind != NodeKind::AnnAssign)
        return false;
    const Tree& tree = module_tree(graph, parent->m);
    NodeId ann = p.as<nodes::AnnAssign>().annotation;
    if (tree.node(ann).kind == NodeKind::Subscript)
        ann = tree.node(ann).as<nodes::Subscript>().value;
    std::optional<std::string> name = simple_name_of(tree, ann);
    return name && *name == text;
}

void check_module_name(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    std::string_view dotted = graph_node(ctx.graph, {m, n}).as<nodes::Module>().name;
    std::size_t dot = dotted.rfind('.');
    // Judges the part after the last dot: `pkg.sub.mod` is checked as `mod`, and a name without a
    // dot as a whole.
    std::string_view last = dot == std::string_view::npos ? dotted : dotted.substr(dot + 1);
    check_name_style(ctx, "module", last, {m, n}, false);
}

// Checks the class's own name, then the instance attributes it introduces. An attribute that an
// ancestor also assigns is left out here, so a subclass is not blamed for a name it inherited.
void check_class_names(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode cls{m, n};
    check_name_style(ctx, "class", node_name_string(ctx.graph, cls).value_or(""), cls, false);
    AttributeNames attrs = class_instance_attributes(ctx.graph, cls);
    if (attrs.empty())
        return;
    const AncestorList ancestors =
        ancestor_list(ctx.graph, cls, true, new_inference_context(ctx.graph));
    for (const auto& [sym, assigned] : attrs) {
        if (assigned.empty())
            continue;
        bool inherited = std::any_of(ancestors.begin(), ancestors.end(), [&](GNode a) {
            return class_instance_attributes(ctx.graph, a).count(sym) != 0;
        });
        if (inherited)
            continue;
        // The first assignment stands for the attribute: it decides the Final exemption and
        // receives the message, so an attribute set in several methods is reported once.
        GNode first = assigned.front();
        if (is_annotated_with_name(ctx.graph, first, "Final"))
            continue;
        check_name_style(ctx, "attr", name_text(ctx.graph, sym), first, false);
    }
}

namespace {

// Whether an ancestor other than object defines the name by a def.
bool overrides_ancestor_function(ModuleGraph& graph, GNode cls, std::string_view name) {
    SymId sym = intern_name(graph, name);
    for (GNode ancestor : ancestor_list(graph, cls, true, new_inference_context(graph))) {
        // Names that only `object` defines do not count as overrides, so their methods still go
        // through the naming check.
        if (node_name_view(graph, ancestor) == "object")
            continue;
        std::vector<GNode> defs = local_name_definitions(graph, ancestor, sym);
        // Only the first definition in the ancestor's locals is looked at; if that is an
        // assignment, a later def of the same name does not make this an override.
        if (!defs.empty() && is_functiondef(graph, defs.front()))
            return true;
    }
    return false;
}

bool has_property_decorator(CheckerCtx& ctx, GNode fn) {
    OptNodeId decorators = graph_node(ctx.graph, fn).as<nodes::FunctionDef>().decorators;
    if (!decorators)
        return false;
    const NodeList list =
        module_tree(ctx.graph, fn.m).node(*decorators).as<nodes::Decorators>().nodes;
    for (NodeId d : list) {
        const Tree& tree = module_tree(ctx.graph, fn.m);
        const Node& dn = tree.node(d);
        // Limits inference to plain names and attributes called `abstractproperty`; other
        // decorators are passed over unseen.
        bool candidate =
            dn.kind == NodeKind::Name ||
            (dn.kind == NodeKind::Attribute &&
             atom_text(tree, dn.as<nodes::Attribute>().attrname) == "abstractproperty");
        if (!candidate)
            continue;
        std::optional<Value> v = infer_single_value_cached(ctx.graph, ctx.cache, {fn.m, d});
        if (!v)
            continue;
        // Comparing the qualified name of the inferred value means an alias such as `prop =
        // property` is recognised, and an unrelated function named `property` is not.
        std::optional<std::string> q = value_qualified_name(ctx.graph, *v);
        if (q && (*q == "builtins.property" || *q == "abc.abstractproperty"))
            return true;
    }
    return false;
}

} // namespace

// Chooses the kind from where the function stands and how it is decorated, then checks its name
// and its parameters. Being a method takes both a function type other than Function and a class as
// the surrounding frame.
void check_function_names(CheckerCtx& ctx, NodeId n) {
    const ModId m = ctx.module_id;
    const GNode fn{m, n};
    const GNode frame = frame_above(ctx.graph, fn);
    const bool is_method = function_type(ctx.graph, fn) != FunctionKind::Function &&
                           graph_node(ctx.graph, frame).kind == NodeKind::ClassDef;
    std::string name = node_name_string(ctx.graph, fn).value_or("");
    // An override has to keep the name its ancestor chose. Leaving here also skips the parameter
    // names.
    if (is_method && overrides_ancestor_function(ctx.graph, frame, name))
        return;
    // Properties are read like attributes, hence `attr`. The setter and deleter test comes first
    // because it needs text alone, while the property test may have to infer the decorators.
    std::string_view kind = !is_method                                     ? "function"
                            : is_property_setter_or_deleter(ctx.graph, fn) ? "attr"
                            : has_property_decorator(ctx, fn)              ? "attr"
                                                                           : "method";
    check_name_style(ctx, kind, name, fn, false);
    NodeId args = graph_node(ctx.graph, fn).as<nodes::FunctionDef>().args;
    const NodeList params = graph_node(ctx.graph, {m, args}).as<nodes::Arguments>().args;
    // Covers the entries of `args`; a star parameter sits in a separate field and is not checked
    // here. An entry without a name text is skipped.
    for (NodeId p : params)
        if (std::optional<std::string> pname = name_node_text(ctx.graph, m, p))
            check_name_style(ctx, "argument", *pname, {m, p}, false);
}

} // namespace vexorin
