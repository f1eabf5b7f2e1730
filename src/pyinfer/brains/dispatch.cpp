/*
 * Decides whether a node gets its answer from a library rule, runs that rule and keeps the result.
 * dispatch_brain_tip checks that the module is ready, asks the memo for calls and subscripts,
 * classifies the node, looks in the result cache and then runs the handler for the class found.
 * Classification reads names in the tree and tables that transforms fill, while a sieve remembers
 * which nodes no rule could take by their shape. Memo, sieve, cache and in-progress marks all live
 * in the graph, so they are shared between consults. An empty result means that no rule answers.
 */
#include "pyinfer/brains/dispatch.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/brains/builtins.h"
#include "pyinfer/brains/defaultdict.h"
#include "pyinfer/brains/enum_call.h"
#include "pyinfer/brains/fromkeys.h"
#include "pyinfer/brains/library_stubs.h"
#include "pyinfer/brains/namedtuple_brains.h"
#include "pyinfer/brains/partial.h"
#include "pyinfer/brains/small.h"
#include "pyinfer/brains/str_format.h"
#include "pyinfer/brains/typing_alias.h"
#include "pyinfer/brains/typing_constructs.h"
#include "pyinfer/transforms/import_predicates.h"

namespace vexorin {

namespace {

// Names that make a subscript such as `Optional[int]` a typing alias. Membership alone is asked,
// so the order carries no meaning. The array size has to follow the list: one name too many does
// not compile, and one too few leaves an empty entry at the end.
constexpr std::array<std::string_view, 99> kTypingMemberNames = {"Self",
                                                                 "TYPE_CHECKING",
                                                                 "Text",
                                                                 "TypeAlias",
                                                                 "TypeAliasType",
                                                                 "TypeGuard",
                                                                 "Unpack",
                                                                 "Annotated",
                                                                 "Any",
                                                                 "Callable",
                                                                 "ClassVar",
                                                                 "Concatenate",
                                                                 "Final",
                                                                 "ForwardRef",
                                                                 "Generic",
                                                                 "Literal",
                                                                 "Optional",
                                                                 "ParamSpec",
                                                                 "Protocol",
                                                                 "Tuple",
                                                                 "Type",
                                                                 "TypeVar",
                                                                 "TypeVarTuple",
                                                                 "Union",
                                                                 "AbstractSet",
                                                                 "ByteString",
                                                                 "Container",
                                                                 "ContextManager",
                                                                 "Hashable",
                                                                 "ItemsView",
                                                                 "Iterable",
                                                                 "Iterator",
                                                                 "KeysView",
                                                                 "Mapping",
                                                                 "MappingView",
                                                                 "MutableMapping",
                                                                 "MutableSequence",
                                                                 "MutableSet",
                                                                 "Sequence",
                                                                 "Sized",
                                                                 "ValuesView",
                                                                 "Awaitable",
                                                                 "AsyncIterator",
                                                                 "AsyncIterable",
                                                                 "Coroutine",
                                                                 "Collection",
                                                                 "AsyncGenerator",
                                                                 "AsyncContextManager",
                                                                 "Reversible",
                                                                 "SupportsAbs",
                                                                 "SupportsBytes",
                                                                 "SupportsComplex",
                                                                 "SupportsFloat",
                                                                 "SupportsIndex",
                                                                 "SupportsInt",
                                                                 "SupportsRound",
                                                                 "ChainMap",
                                                                 "Counter",
                                                                 "Deque",
                                                                 "Dict",
                                                                 "DefaultDict",
                                                                 "List",
                                                                 "OrderedDict",
                                                                 "Set",
                                                                 "FrozenSet",
                                                                 "NamedTuple",
                                                                 "TypedDict",
                                                                 "Generator",
                                                                 "BinaryIO",
                                                                 "IO",
                                                                 "Match",
                                                                 "Pattern",
                                                                 "TextIO",
                                                                 "AnyStr",
                                                                 "assert_type",
                                                                 "assert_never",
                                                                 "cast",
                                                                 "clear_overloads",
                                                                 "dataclass_transform",
                                                                 "final",
                                                                 "get_args",
                                                                 "get_origin",
                                                                 "get_overloads",
                                                                 "get_type_hints",
                                                                 "is_typeddict",
                                                                 "LiteralString",
                                                                 "Never",
                                                                 "NewType",
                                                                 "no_type_check",
                                                                 "no_type_check_decorator",
                                                                 "NoReturn",
                                                                 "NotRequired",
                                                                 "overload",
                                                                 "override",
                                                                 "ParamSpecArgs",
                                                                 "ParamSpecKwargs",
                                                                 "Required",
                                                                 "reveal_type",
                                                                 "runtime_checkable"};

// Counts entries, not bytes. store_answer drops the oldest ones once the cache holds more than
// this.
constexpr std::size_t kBrainCacheCapacity = 64;

// A linear search that gives the first match. For the builtin and numpy tables the position is
// kept in BrainClass as one byte and later picks the rule's case, so a position there has to fit
// in 8 bits.
template <std::size_t N>
std::optional<std::size_t> index_in(const std::array<std::string_view, N>& table,
                                    std::string_view name) {
    for (std::size_t i = 0; i < N; ++i)
        if (table[i] == name)
            return i;
    return std::nullopt;
}

// What the rules read of one module: its tree and its dotted name.
struct ModuleView {
    // Holding the handle keeps the module alive, and with it the node references handed out below,
    // for as long as the view exists.
    Rc<GraphModule> module;
    const Tree& tree() const { return module->tree; }
    const Node& node(NodeId n) const { return module->tree.node(n); }
    std::string_view atom(Atom a) const { return atom_view(module->tree, a); }
    // The identifier of a Name node, else none.
    std::optional<std::string_view> name_of(NodeId n) const {
        const Node& node = this->node(n);
        if (node.kind != NodeKind::Name)
            return std::nullopt;
        return atom(node.as<nodes::Name>().name);
    }
};

// Recurses to the leftmost name and appends on the way back: for `a.b.c` the results are `a`,
// `a.b` and `a.b.c`. Any other node in the chain, as the call in `f().x`, makes the whole name
// none.
std::optional<std::string> dotted_name_in(const ModuleView& mv, NodeId n) {
    const Node& node = mv.node(n);
    if (node.kind == NodeKind::Name)
        return std::string(mv.atom(node.as<nodes::Name>().name));
    if (node.kind != NodeKind::Attribute)
        return std::nullopt;
    const auto& attr = node.as<nodes::Attribute>();
    std::optional<std::string> head = dotted_name_in(mv, attr.value);
    if (!head)
        return std::nullopt;
    *head += '.';
    *head += mv.atom(attr.attrname);
    return head;
}

// Climbs down through nested subscripts to what they are applied to: `Callable[P, T][int, str]`
// ends at the name `Callable`. For an attribute the last part alone is tested, so `typing.List`
// and `t.List` both count.
bool is_typing_name_in(const ModuleView& mv, NodeId n) {
    for (;;) {
        const Node& node = mv.node(n);
        switch (node.kind) {
        case NodeKind::Name:
            return index_in(kTypingMemberNames, mv.atom(node.as<nodes::Name>().name)).has_value();
        case NodeKind::Attribute:
            return index_in(kTypingMemberNames, mv.atom(node.as<nodes::Attribute>().attrname))
                .has_value();
        case NodeKind::Subscript:
            n = node.as<nodes::Subscript>().value;
            continue;
        default:
            return false;
        }
    }
}

// A starred argument counts as one, because the tree does not tell how many values it unpacks to.
std::size_t positional_count(const ModuleView& mv, const nodes::Call& call) {
    (void)mv;
    return call.args.size();
}

// `_CallableType` wants an attribute such as `collections.abc.Callable` as its first argument, and
// `_TupleType` wants the plain name `tuple`. The caller has to make sure that the argument exists.
bool special_alias_first_arg_matches(const ModuleView& mv, std::string_view callee, NodeId arg) {
    const Node& node = mv.node(arg);
    if (callee == "_CallableType")
        return node.kind == NodeKind::Attribute;
    if (callee == "_TupleType")
        return mv.name_of(arg) == std::optional<std::string_view>("tuple");
    return false;
}

// `Pattern = type(...)` or `Match = type(...)`, one plain target, in module re.
bool is_re_type_carveout(const ModuleView& mv, NodeId call) {
    if (mv.module->name != "re")
        return false;
    const Node& parent = mv.node(mv.node(call).parent);
    if (parent.kind != NodeKind::Assign || mv.node(call).parent == call)
        return false;
    const auto& assign = parent.as<nodes::Assign>();
    // A chained assignment such as `Pattern = Match = type(x)` has two targets and stays with the
    // builtin rule for `type`.
    if (assign.targets.size() != 1)
        return false;
    const Node& target = mv.node(assign.targets[0]);
    if (target.kind != NodeKind::AssignName)
        return false;
    // An AssignName node is read through the same nodes::Name type as a Name node.
    std::string_view name = mv.atom(target.as<nodes::Name>().name);
    return name == "Match" || name == "Pattern";
}

// `format_listed()` tells whether the transforms listed the call as a str.format call.
template <class FormatListed>
BrainClass attribute_call_brain(const ModuleView& mv, const nodes::Attribute& callee,
                                FormatListed format_listed) {
    // The tests go by attribute name. format_listed is a callable so that classify_attribute_call
    // can ask the table while brain_conceivable can assume a yes; it is run for `format` and for
    // no other name.
    std::string_view a = mv.atom(callee.attrname);
    // `partial`, `fromkeys` and `Namespace` count only on the plain names `functools`, `dict` and
    // `argparse`. Apart from `format`, the other names match on any receiver, so `x.copy()` is a
    // CopyCall whatever `x` is.
    auto receiver_is = [&](std::string_view name) {
        return mv.name_of(callee.value) == std::optional<std::string_view>(name);
    };
    if (a == "Enum")
        return {BrainKind::EnumCall};
    if (a == "cast")
        return {BrainKind::TypingCast};
    if (a == "copy")
        return {BrainKind::CopyCall};
    if (a == "format")
        return format_listed() ? BrainClass{BrainKind::StrFormat} : BrainClass{};
    if (a == "TypeVar" || a == "NewType")
        return {BrainKind::TypeVarCall};
    if (a == "partial")
        return receiver_is("functools") ? BrainClass{BrainKind::FunctoolsPartial} : BrainClass{};
    if (a == "fromkeys")
        return receiver_is("dict") ? BrainClass{BrainKind::DictFromkeys} : BrainClass{};
    if (a == "Namespace")
        return receiver_is("argparse") ? BrainClass{BrainKind::ArgparseNamespace} : BrainClass{};
    if (a == "namedtuple")
        return {BrainKind::NamedtupleCall};
    if (a == "NamedTuple")
        return {BrainKind::TypingNamedTupleCall};
    return {};
}

BrainClass classify_attribute_call(const ModuleGraph& graph, const ModuleView& mv, GNode node,
                                   const nodes::Attribute& callee) {
    return attribute_call_brain(
        mv, callee, [&] { return graph.transforms.format_calls.read()->contains(node); });
}

// A bare callee is judged by the name as written, without following imports. Once a name is
// recognised but its arguments do not fit, the result is no brain and no later test is tried.
BrainClass classify_name_call(const ModuleView& mv, NodeId n, const nodes::Call& call,
                              std::string_view i) {
    if (i == "namedtuple")
        return {BrainKind::NamedtupleCall};
    if (i == "NamedTuple")
        return {BrainKind::TypingNamedTupleCall};
    if (i == "partial")
        return {BrainKind::FunctoolsPartial};
    if (i == "TypeVar" || i == "NewType")
        return {BrainKind::TypeVarCall};
    if (i == "Enum")
        return {BrainKind::EnumCall};
    if (i == "cast")
        return {BrainKind::TypingCast};
    const std::size_t positional = positional_count(mv, call);
    // Exactly two positional arguments are needed, the first a name or an attribute:
    // `_alias(collections.abc.Iterable, 1)` matches, while a third positional argument rules the
    // call out.
    if (i == "_alias" || i == "_DeprecatedGenericAlias") {
        if (positional == 2) {
            NodeKind k = mv.node(call.args[0]).kind;
            if (k == NodeKind::Attribute || k == NodeKind::Name)
                return {BrainKind::TypingSpecialAlias};
        }
        return {};
    }
    // The count is tested before args[0] is read, since the call may have no arguments.
    if (i == "_TupleType" || i == "_CallableType") {
        if (positional >= 1 && special_alias_first_arg_matches(mv, i, call.args[0]))
            return {BrainKind::TypingSpecialAlias};
        return {};
    }
    // The position found here is turned back into the name by run_handler, which indexes the same
    // table.
    if (std::optional<std::size_t> b = index_in(kBuiltinCallBrains, i)) {
        // Has to come before the general answer below, or these assignments in `re` would be
        // handled as ordinary `type` calls.
        if (i == "type" && is_re_type_carveout(mv, n))
            return {BrainKind::ReTypeCarveout};
        return {BrainKind::BuiltinCall, static_cast<std::uint8_t>(*b)};
    }
    return {};
}

// What the tables that transforms fill give the node (of that kind), by themselves.
BrainClass classify_by_tables(const ModuleGraph& graph, GNode node, NodeKind kind) {
    // These answers depend on a table and the node's kind, not on names in the tree, so they can
    // be given for a node that the sieve has ruled out. Each kind has one table and one class.
    switch (kind) {
    case NodeKind::Call:
        if (graph.transforms.dataclass_field_calls.read()->contains(node))
            return {BrainKind::DefaultdictFactory};
        return {};
    case NodeKind::Subscript:
        if (graph.transforms.pathlib_parents_subscripts.read()->contains(node))
            return {BrainKind::PathlibPath};
        return {};
    case NodeKind::Unknown:
        if (graph.transforms.tip_placeholders.read()->contains(node))
            return {BrainKind::CollectionsAbcAlias};
        return {};
    default:
        return {};
    }
}

BrainClass classify_call(ModuleGraph& graph, const ModuleView& mv, GNode node) {
    // A listed call is answered before its callee is looked at, so the table wins over all the
    // tests by name that follow.
    if (const BrainClass listed = classify_by_tables(graph, node, NodeKind::Call);
        listed.kind != BrainKind::NoBrain)
        return listed;
    // brain_conceivable stands in for this test and the next with the callee names `quantiles` and
    // `sample`. A further test added here needs a counterpart there, or the sieve would keep
    // matching nodes from ever reaching it.
    if (is_quantiles_call(graph, node.m, node.n))
        return {BrainKind::StatisticsQuantiles};
    if (is_random_sample_call(graph, node.m, node.n))
        return {BrainKind::RandomSample};
    const auto& call = mv.node(node.n).as<nodes::Call>();
    // A callee that is neither an attribute nor a name, as in `f()()`, has no rule.
    const Node& callee = mv.node(call.func);
    if (callee.kind == NodeKind::Attribute)
        return classify_attribute_call(graph, mv, node, callee.as<nodes::Attribute>());
    if (callee.kind == NodeKind::Name)
        return classify_name_call(mv, node.n, call, mv.atom(callee.as<nodes::Name>().name));
    return {};
}

BrainClass classify_attribute(ModuleGraph& graph, const ModuleView& mv, GNode node) {
    const auto& attr = mv.node(node.n).as<nodes::Attribute>();
    std::string_view a = mv.atom(attr.attrname);
    // The tests are nested so that the import lookup comes last: it runs just for an attribute
    // that is on a plain name and is in the function table.
    if (mv.node(attr.value).kind == NodeKind::Name)
        if (std::optional<std::size_t> i = index_in(kNumpyFunctionNames, a))
            if (name_is_numpy_import(graph, node.m, attr.value))
                return {BrainKind::NumpyFunction, static_cast<std::uint8_t>(*i)};
    // Unlike the function names above, `ndarray` is accepted on any receiver and without an import
    // test.
    if (a == "ndarray")
        return {BrainKind::NumpyNdarray};
    return {};
}

BrainClass classify_name(const ModuleView& mv, NodeId n) {
    std::string_view i = mv.atom(mv.node(n).as<nodes::Name>().name);
    const std::string& mod = mv.module->name;
    // Inside modules whose name starts with `numpy`, a bare name can stand for a function too, but
    // only at positions 3 to 22 of the table. The other positions match as attributes alone.
    // Inserting a name into the table shifts this range.
    if (mod.size() >= 5 && mod.starts_with("numpy"))
        if (std::optional<std::size_t> e = index_in(kNumpyFunctionNames, i);
            e && *e >= 3 && *e <= 22)
            return {BrainKind::NumpyFunction, static_cast<std::uint8_t>(*e)};
    // Meant for `type[int]`. A node that is its own parent is a root with nothing above it, so it
    // is ruled out before the parent's kind is read.
    if (i == "type" && mv.node(n).parent != n &&
        mv.node(mv.node(n).parent).kind == NodeKind::Subscript)
        return {BrainKind::TypeClassGetitem};
    return {};
}

BrainClass classify_function(const ModuleGraph& graph, const ModuleView& mv, GNode node) {
    static constexpr std::array<std::string_view, 3> kNames = {
        "typing.TypedDict", "typing_extensions.TypedDict", "typing.NamedTuple"};
    // Outside a snapshot the qualified name ends with the function's own name, and
    // only a function of one of these names can match.
    if (!mv.module->snapshot()) {
        const std::string_view name = mv.atom(mv.node(node.n).as<nodes::FunctionDef>().name);
        if (name != "TypedDict" && name != "NamedTuple")
            return {};
    }
    // The position tells which name matched, so the order of kNames and the tests below have to
    // change together. An empty `q` equals none of the numbers.
    const std::optional<std::size_t> q = node_qualified_name_among(graph, node, kNames);
    if (q == 0u || q == 1u)
        return {BrainKind::TypedDictFunction};
    if (q == 2u && mv.module->name == "typing")
        return {BrainKind::TypingNamedTupleFunction};
    return {};
}

BrainClass classify_class(const ModuleGraph& graph, const ModuleView& mv, GNode node) {
    const auto& cls = mv.node(node.n).as<nodes::ClassDef>();
    // Type parameters are tested first, so `class P[T](NamedTuple)` gets ClassGetitemInjection and
    // not NamedTupleClass.
    if (!cls.type_params.empty())
        return {BrainKind::ClassGetitemInjection};
    if (has_namedtuple_base(graph, node.m, cls.bases))
        return {BrainKind::NamedTupleClass};
    return {};
}

// A node of an unfinished module gets no rule, with one exception: placeholders that transforms
// have listed may be answered while their module is still being worked on.
bool module_gate_passes(const ModuleGraph& graph, const GraphModule& module, GNode node) {
    if (module.finished)
        return true;
    return graph.transforms.tip_placeholders.read()->contains(node);
}

// The typing brains fix answers for calls (special aliases) and subscripts
// (aliases) only; the memo need not be asked about any other node.
bool kind_has_memo_answers(NodeKind kind) {
    return kind == NodeKind::Call || kind == NodeKind::Subscript;
}

// The values are copied out while the read handle is held, so the caller's result does not depend
// on the map afterwards.
std::optional<InferredValues> memo_answer(const ModuleGraph& graph, GNode node) {
    auto memo = graph.brains.answer_map.read();
    const ValueList* answer = memo->find(node);
    if (!answer)
        return std::nullopt;
    return InferredValues{*answer, InferOutcome::Done};
}

// The key joins the class's kind and index with the node, so two rules that apply to the same node
// do not share a cache entry or an in-progress mark.
BrainCacheKey::Key pack_key(const BrainKey& key) {
    return {static_cast<std::uint8_t>(key.cls.kind), key.cls.index, GNode{key.m, key.n}};
}

// Returns a copy of the values, because a later store_answer may drop the entry. A hit does not
// change the order in which entries are dropped.
std::optional<InferredValues> cached_answer(const ModuleGraph& graph, const BrainCacheKey& key) {
    auto cache = graph.brains.result_cache.read();
    auto it = cache->find(key);
    if (it == cache->end())
        return std::nullopt;
    return InferredValues{*it->second.values, InferOutcome::Done};
}

void store_answer(ModuleGraph& graph, BrainCacheKey key, const ValueList& values,
                  const ContextRef& ctx) {
    // An answer stored under a context keeps that context alive with it; an answer for an empty
    // context stores none.
    BrainCacheEntry entry{make_rc<const ValueList>(values), key.context ? ctx : ContextRef()};
    std::vector<BrainCacheEntry> released; // dropped after the cells are let go
    {
        auto cache = graph.brains.result_cache.write();
        auto order = graph.brains.result_order.write();
        auto [it, inserted] = cache->try_emplace(key, entry);
        // For a known key the new answer takes the old one's place, and the key keeps its turn in
        // result_order. Pushing it again would leave two queue places for one entry.
        if (!inserted)
            std::swap(it->second, entry);
        else
            order->push_back(key);
        // After the swap this is the replaced answer; after an insertion it is just a second
        // handle to the new one.
        released.push_back(std::move(entry));
        // First in, first out: with 64 entries held, a new key makes 65, and the one at the front
        // goes. Cache and queue have to shrink together, and the test for an empty queue ends the
        // loop if they ever disagree.
        while (cache->size() > kBrainCacheCapacity && !order->empty()) {
            auto old = cache->find(order->front());
            if (old != cache->end()) {
                released.push_back(std::move(old->second));
                cache->erase(old);
            }
            order->pop_front();
        }
    }
}

// Modules the engine built itself (synthetic, or from stub text); files and
// snapshots are registered under their path or "<snapshot>".
bool engine_made_module(const ModuleGraph& graph, ModId m) {
    const std::string& path = module_by_id(graph, m)->path;
    return path == "<synthetic>" || path == "<?>";
}

// The start counts as reached, so a node is found to lie beneath itself. The climb goes through
// ParentClimb and ends when there is no further parent.
bool climb_reaches(const ModuleGraph& graph, GNode from, GNode target) {
    if (from == target)
        return true;
    ParentClimb climb(graph, from);
    for (std::optional<GNode> at = climb.parent(from); at; at = climb.parent(*at))
        if (*at == target)
            return true;
    return false;
}

} // namespace

// Makes the call the parent of an engine-made module's root, so that a climb from the answer goes
// on into the code that holds the call. It acts on a finished answer with exactly one value, a
// node reference without a parent; several values would leave it open which one belongs to the
// call.
void record_builtin_parent(ModuleGraph& graph, GNode call, const InferredValues& answer) {
    if (answer.outcome != InferOutcome::Done || answer.values.size() != 1)
        return;
    const Value& v = answer.values[0];
    if (v.kind() != ValueKind::NodeRef)
        return;
    const GNode target = v.node();
    if (node_parent(graph, target))
        return;
    // Node 0 is the root of its tree. The root of a real file or snapshot is left as the top,
    // since one call must not become the parent of a module that other code shares.
    if (!engine_made_module(graph, target.m) || target.n != 0)
        return;
    // If the call already lies beneath the target, making it the target's parent would close a
    // loop in the parent chain.
    if (climb_reaches(graph, call, target))
        return;
    graph.overlays.parent_overrides.write()->insert_or_assign(target, call);
}

namespace {

// Hands the key to the one rule for its class. An empty result means that the rule declines. A new
// BrainKind needs a case here as well as a classification, since a kind without a case falls to
// the default and gives no answer.
std::optional<InferredValues> run_handler(ModuleGraph& graph, const BrainKey& key,
                                          const ContextRef& ctx) {
    switch (key.cls.kind) {
    case BrainKind::BuiltinCall:
        // The index was found in this same table by classify_name_call, so it is in range.
        return infer_builtin_call(graph, kBuiltinCallBrains[key.cls.index], key.m, key.n, ctx);
    case BrainKind::DictFromkeys:
        return brain_dict_fromkeys(graph, {key.m, key.n}, ctx);
    case BrainKind::CopyCall:
        return brain_copy_call(graph, key.m, key.n, ctx);
    case BrainKind::StrFormat:
        return brain_str_format(graph, {key.m, key.n}, ctx);
    case BrainKind::FunctoolsPartial:
        return brain_functools_partial(graph, key.m, key.n, ctx);
    case BrainKind::DefaultdictFactory:
        return brain_defaultdict_factory(graph, key.m, key.n, ctx);
    case BrainKind::ReTypeCarveout:
        return brain_re_type_carveout(graph, key.m, key.n);
    case BrainKind::ArgparseNamespace:
        return brain_argparse_namespace(graph, key.m, key.n, ctx);
    case BrainKind::ClassGetitemInjection:
        return brain_class_getitem(graph, key.m, key.n);
    case BrainKind::TypingCast:
        return brain_typing_cast(graph, key.m, key.n, ctx);
    case BrainKind::RandomSample:
        return brain_random_sample(graph, key.m, key.n, ctx);
    // A fixed answer that needs no handler. Returning nullopt would say that there is no rule,
    // whereas this says that the value is unknown.
    case BrainKind::StatisticsQuantiles:
        return InferredValues{{Value::uninferable()}, InferOutcome::Done};
    case BrainKind::TypeVarCall:
        return brain_typevar(graph, key.m, key.n, ctx);
    case BrainKind::TypingSpecialAlias:
        return brain_typing_special_alias(graph, key.m, key.n, ctx);
    case BrainKind::TypingAlias:
        return brain_typing_alias(graph, key.m, key.n, ctx);
    case BrainKind::TypedDictFunction:
        return brain_typeddict(graph, key.m);
    case BrainKind::NamedtupleCall:
        return brain_namedtuple_call(graph, GNode{key.m, key.n}, ctx);
    case BrainKind::EnumCall:
        return brain_enum_call(graph, key.m, key.n, ctx);
    case BrainKind::TypingNamedTupleCall:
        return brain_typing_namedtuple_call(graph, GNode{key.m, key.n}, ctx);
    case BrainKind::NamedTupleClass:
        return brain_namedtuple_class(graph, GNode{key.m, key.n}, ctx);
    case BrainKind::TypingNamedTupleFunction:
        return brain_typing_namedtuple_function(graph, ctx);
    case BrainKind::NumpyFunction:
        return brain_numpy_stub(graph, numpy_function_stub(key.cls.index), ctx);
    case BrainKind::NumpyNdarray:
        return brain_numpy_stub(graph, ndarray_stub(), ctx);
    case BrainKind::TypeClassGetitem:
        return brain_type_class_getitem(graph, key.m, key.n, ctx);
    case BrainKind::PathlibPath:
        return brain_pathlib_path(graph, key.m, key.n);
    case BrainKind::CollectionsAbcAlias:
        return brain_collections_abc_alias(graph, key.m, key.n, ctx);
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<std::string> dotted_name_of_expr(const ModuleGraph& graph, ModId m, NodeId n) {
    return dotted_name_in(ModuleView{module_by_id(graph, m)}, n);
}

// Bases are compared as written, without following imports. A base that is not a plain dotted
// name, such as a subscript, has no name to compare and is skipped.
bool has_namedtuple_base(const ModuleGraph& graph, ModId m, std::span<const NodeId> bases) {
    for (NodeId b : bases) {
        std::optional<std::string> name = dotted_name_of_expr(graph, m, b);
        if (name && (*name == "NamedTuple" || *name == "typing.NamedTuple" ||
                     *name == "typing_extensions.NamedTuple"))
            return true;
    }
    return false;
}

bool is_typing_name_expr(const ModuleGraph& graph, ModId m, NodeId n) {
    return is_typing_name_in(ModuleView{module_by_id(graph, m)}, n);
}

// The name alone decides, so `random.sample(...)`, `sample(...)` and `x.sample()` all count,
// whatever the name refers to.
bool is_random_sample_call(const ModuleGraph& graph, ModId m, NodeId n) {
    ModuleView mv{module_by_id(graph, m)};
    const Node& node = mv.node(n);
    if (node.kind != NodeKind::Call)
        return false;
    const Node& callee = mv.node(node.as<nodes::Call>().func);
    if (callee.kind == NodeKind::Attribute)
        return mv.atom(callee.as<nodes::Attribute>().attrname) == "sample";
    return mv.name_of(node.as<nodes::Call>().func) == std::optional<std::string_view>("sample");
}

namespace {

BrainClass classify_in(ModuleGraph& graph, const ModuleView& mv, GNode node) {
    const NodeId n = node.n;
    switch (mv.node(n).kind) {
    case NodeKind::Call:
        return classify_call(graph, mv, node);
    case NodeKind::Attribute:
        return classify_attribute(graph, mv, node);
    case NodeKind::Subscript:
        // The table of pathlib parents is asked first, so a listed subscript is not tried as a
        // typing alias.
        if (const BrainClass listed = classify_by_tables(graph, node, NodeKind::Subscript);
            listed.kind != BrainKind::NoBrain)
            return listed;
        if (is_typing_name_in(mv, mv.node(n).as<nodes::Subscript>().value))
            return {BrainKind::TypingAlias};
        return {};
    case NodeKind::Name:
        return classify_name(mv, n);
    case NodeKind::FunctionDef:
        return classify_function(graph, mv, node);
    case NodeKind::ClassDef:
        return classify_class(graph, mv, node);
    case NodeKind::Unknown:
        return classify_by_tables(graph, node, NodeKind::Unknown);
    default:
        return {};
    }
}

// Whether some brain could take the node as its tree shows it, whatever the tables
// that transforms fill say (each of them counts as holding the node).  A registered
// tree, a module's name and its snapshot never change, so this holds for the node's
// life; it may answer yes where classify_in then finds no brain, never the other way.
bool brain_conceivable(const ModuleGraph& graph, const ModuleView& mv, GNode node) {
    const Node& n = mv.node(node.n);
    switch (n.kind) {
    case NodeKind::Call: {
        const auto& call = n.as<nodes::Call>();
        const Node& callee = mv.node(call.func);
        if (callee.kind == NodeKind::Attribute) {
            const auto& attr = callee.as<nodes::Attribute>();
            const std::string_view a = mv.atom(attr.attrname);
            // The statistics.quantiles and random-sample calls, by their callee's name.
            if (a == "quantiles" || a == "sample")
                return true;
            // The lambda says yes for `format`, because the table of format calls may gain this
            // node after the verdict has been recorded.
            return attribute_call_brain(mv, attr, [] { return true; }).kind != BrainKind::NoBrain;
        }
        if (callee.kind == NodeKind::Name) {
            const std::string_view i = mv.atom(callee.as<nodes::Name>().name);
            if (i == "quantiles" || i == "sample")
                return true;
            return classify_name_call(mv, node.n, call, i).kind != BrainKind::NoBrain;
        }
        return false;
    }
    case NodeKind::Attribute: {
        const std::string_view a = mv.atom(n.as<nodes::Attribute>().attrname);
        // The import test of classify_attribute is left out, which can only make the verdict more
        // generous. A conceivable node still goes through classify_in.
        return a == "ndarray" || index_in(kNumpyFunctionNames, a).has_value();
    }
    case NodeKind::Subscript:
        return is_typing_name_in(mv, n.as<nodes::Subscript>().value);
    case NodeKind::Name:
        return classify_name(mv, node.n).kind != BrainKind::NoBrain;
    case NodeKind::FunctionDef: {
        const std::string_view name = mv.atom(n.as<nodes::FunctionDef>().name);
        // In a snapshot the function's own name does not settle its qualified name, so each
        // function there has to stay conceivable.
        return mv.module->snapshot() != nullptr || name == "TypedDict" || name == "NamedTuple";
    }
    case NodeKind::ClassDef:
        return classify_class(graph, mv, node).kind != BrainKind::NoBrain;
    // Unknown nodes land here too. Their one rule comes from a table, and classify_sieved still
    // asks the tables about a node ruled out here.
    default:
        return false;
    }
}

// classify_in, with the tree's part of the answer worked out once per node: a node
// no brain could take by its shape is answered from the tables alone.
BrainClass classify_sieved(ModuleGraph& graph, const ModuleView& mv, GNode node, NodeKind kind) {
    // The read handle lasts for this statement only, so it is gone before the write handle is
    // taken below.
    BrainSieve::Verdict verdict = graph.brains.sieve.read()->verdict(node);
    // Unknown means that the node has no verdict yet. It is worked out once and recorded, and
    // later consults skip the tests by shape.
    if (verdict == BrainSieve::Verdict::Unknown) {
        verdict = brain_conceivable(graph, mv, node) ? BrainSieve::Verdict::Conceivable
                                                     : BrainSieve::Verdict::Inconceivable;
        graph.brains.sieve.write()->record(node, verdict, mv.tree().nodes.size());
    }
    // The tables are asked afresh each time, as transforms may list a node after its verdict was
    // recorded. Storing a final "no brain" here would miss it.
    if (verdict == BrainSieve::Verdict::Inconceivable)
        return classify_by_tables(graph, node, kind);
    return classify_in(graph, mv, node);
}

} // namespace

// Classifies from scratch, neither reading nor recording a verdict in the sieve. sieved_brain_node
// reaches the class through the sieve instead.
BrainClass classify_brain_node(ModuleGraph& graph, ModId m, NodeId n) {
    return classify_in(graph, ModuleView{module_by_id(graph, m)}, GNode{m, n});
}

BrainClass sieved_brain_node(ModuleGraph& graph, ModId m, NodeId n) {
    const ModuleView mv{module_by_id(graph, m)};
    return classify_sieved(graph, mv, GNode{m, n}, mv.node(n).kind);
}

// The kinds that give false are the ones classify_in has a case for. The two lists have to change
// together: a kind missing here would be turned away by dispatch_brain_tip before it could be
// classified.
bool kind_never_takes_tip(NodeKind kind) {
    switch (kind) {
    case NodeKind::Call:
    case NodeKind::Attribute:
    case NodeKind::Subscript:
    case NodeKind::Name:
    case NodeKind::FunctionDef:
    case NodeKind::ClassDef:
    case NodeKind::Unknown:
        return false;
    default:
        return true;
    }
}

std::optional<InferredValues> dispatch_brain_tip(ModuleGraph& graph, GNode node,
                                                 const ContextRef& ctx) {
    BrainClass cls;
    {
        // The view lives in this inner block, so the module handle is let go before a handler
        // runs.
        const ModuleView mv{module_by_id(graph, node.m)};
        if (!module_gate_passes(graph, *mv.module, node)) {
            // The counter covers consults stopped by the module gate and, further down, those that
            // found a brain. Memo answers and nodes without a brain are not counted.
            ++graph.infer.tip_consults;
            return std::nullopt;
        }
        const NodeKind kind = mv.node(node.n).kind;
        // Settles kinds such as constants from the kind alone, without touching the memo or the
        // sieve.
        if (kind_never_takes_tip(kind))
            return std::nullopt;
        // A memo answer wins over classification, whatever rule the node would match, and is not
        // tied to a context.
        if (kind_has_memo_answers(kind))
            if (std::optional<InferredValues> memo = memo_answer(graph, node))
                return memo;
        cls = classify_sieved(graph, mv, node, kind);
    }
    if (cls.kind == BrainKind::NoBrain)
        return std::nullopt;
    ++graph.infer.tip_consults;
    const BrainKey key{cls, node.m, node.n};
    const BrainCacheKey::Key packed = pack_key(key);
    // A mark that is already set means that the handler for this class and node is running and has
    // come back to its own node. This consult takes the mark off and gives no answer, so ordinary
    // inference can go on instead of the handler calling itself. For `len(x)`, the first consult
    // sets the mark and runs the handler; a second from inside it ends here. Each mark turns away
    // one nested consult.
    if (graph.brains.in_progress.write()->erase(packed) != 0)
        return std::nullopt;
    // A null context and an empty one are treated alike and share one cache entry per class and
    // node. Any other context adds its serial to the key, so answers found under different
    // contexts stay apart.
    const bool empty = !ctx || context_is_empty(*ctx);
    BrainCacheKey cache_key{packed, empty ? std::nullopt : std::optional(ctx.serial())};
    // Comes after the in-progress test, so a nested consult gets no answer even when one is
    // cached.
    if (std::optional<InferredValues> hit = cached_answer(graph, cache_key))
        return hit;
    graph.brains.in_progress.write()->insert(packed);
    ContextRef handler_ctx = ctx;
    // Handlers may dereference their context, so a null one has to be replaced. An empty one is
    // replaced too, and what the handler writes then goes into the new context and not the
    // caller's.
    if (empty) {
        handler_ctx = new_inference_context(graph);
        handler_ctx->fresh_counter = true;
    }
    std::optional<InferredValues> answer = run_handler(graph, key, handler_ctx);
    // Done when the handler has run, not on a cache hit, which returned above. Other classes of
    // brain leave the parents of their answers alone.
    if (answer && cls.kind == BrainKind::BuiltinCall)
        record_builtin_parent(graph, node, *answer);
    // A nested consult may have taken the mark off already, in which case this erases nothing. The
    // mark has to be gone before returning, or the next consult of this node would be mistaken for
    // a nested one.
    graph.brains.in_progress.write()->erase(packed);
    if (!answer)
        return std::nullopt;
    // An unfinished outcome is passed on without its values and is not stored, so a later consult
    // runs the handler again.
    if (answer->outcome != InferOutcome::Done)
        return InferredValues{{}, answer->outcome};
    // Stored with the caller's `ctx` and not `handler_ctx`, because the serial in the key is that
    // of the caller's context.
    store_answer(graph, std::move(cache_key), answer->values, ctx);
    return answer;
}

} // namespace vexorin
