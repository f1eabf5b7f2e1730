/*
 * Flattens the arguments of a call into one positional list and one keyword list with a name
 * index, unpacking `*` and `**` arguments by inferring them. What cannot be unpacked stays in the
 * lists as an uninferable entry, so that later steps can tell an unknown argument from an absent
 * one. build_call_arguments does the work with append_starred and a KeywordTable, and the argument
 * binding reads the result. The helpers at the end filter out uninferable entries or report that
 * there are some.
 */
#include "pyinfer/getattr/callargs.h"

#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/getattr/calls.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"

namespace vexorin {

namespace {

// The one value of `node` under a clone of `ctx`: none when the run raised, gave
// nothing, or gave a second value.
std::optional<Value> infer_one_value(ModuleGraph& graph, GNode node, const ContextRef& ctx) {
    std::optional<Value> kept;
    bool several = false;
    InferOutcome o = infer_node(graph, node.m, node.n, clone_inference_context(ctx),
                                KeepSingleValue{kept, several});
    // The outcome alone decides here; `several` is not looked at afterwards.
    if (o != InferOutcome::Done)
        return std::nullopt;
    return kept;
}

// A node reference is stored as a node, the same form as an argument written directly in the call,
// so later steps treat both alike. definition_as_value goes the other way.
Definition entry_of_element(Value v) {
    if (v.kind() == ValueKind::NodeRef)
        return Definition::node(v.node());
    return Definition::value(std::move(v));
}

void append_starred(ModuleGraph& graph, GNode starred, const ContextRef& ctx,
                    std::vector<Definition>& out) {
    const NodeId inner = graph_node(graph, starred).as<nodes::Starred>().value;
    std::optional<Value> v = infer_one_value(graph, {starred.m, inner}, ctx);
    std::optional<ValueList> elements = v ? sequence_elements(graph, *v) : std::nullopt;
    // An unknown `*xs` leaves one uninferable entry, however many elements it may have: `f(1, *xs,
    // 2)` gives three entries, while `f(1, *(2, 3), 4)` gives 1, 2, 3, 4.
    if (!elements) {
        out.push_back(Definition::value(Value::uninferable()));
        return;
    }
    for (Value& e : *elements)
        out.push_back(entry_of_element(std::move(e)));
}

// Builds the keyword list with its name index.
class KeywordTable {
  public:
    KeywordTable(CallArguments& a, SymId unusable) : a_(a), unusable_(unusable) {}

    // A name written in the call: a later one replaces an earlier value in place.
    void put_written(SymId name, GNode value) {
        if (std::size_t* at = find(name)) {
            a_.keywords[*at].second = Definition::node(value);
            return;
        }
        append(name, Definition::node(value));
    }

    // A name from a `**` dict: a name already there is duplicated and unusable.
    void put_unpacked(SymId name, Definition d) {
        if (std::size_t* at = find(name)) {
            // The set keeps a name from being listed twice in `duplicated`. For `f(a=1, **{"a":
            // 2})` the entry of a becomes uninferable, and infer_bound_argument later refuses the
            // name.
            if (a_.duplicated_set.insert(name).second)
                a_.duplicated.push_back(name);
            a_.keywords[*at].second = Definition::value(Value::uninferable());
            return;
        }
        append(name, std::move(d));
    }

    void put_unusable() {
        // This entry gets no place in the name index, so no lookup by name finds it and several
        // may exist; has_uninferable_keyword_argument still sees it.
        a_.keywords.emplace_back(unusable_, Definition::value(Value::uninferable()));
    }

  private:
    std::size_t* find(SymId name) {
        auto it = a_.keyword_index.find(name);
        return it == a_.keyword_index.end() ? nullptr : &it->second;
    }
    void append(SymId name, Definition d) {
        // The index must take the size before the entry is added, as that is the position the
        // entry will have. Positions stay valid because the table replaces entries in place and
        // does not remove them.
        a_.keyword_index.emplace(name, a_.keywords.size());
        a_.keywords.emplace_back(name, std::move(d));
    }

    CallArguments& a_;
    SymId unusable_;
};

// The str text a `**` key stands for, inferring a node key once.
std::optional<std::string> unpacked_key_text(ModuleGraph& graph, const Value& key,
                                             const ContextRef& ctx) {
    // Declared outside the branch because `k` may point into it until the text has been copied
    // out.
    std::optional<Value> inferred;
    const Value* k = &key;
    if (key.kind() == ValueKind::NodeRef) {
        inferred = infer_one_value(graph, key.node(), ctx);
        if (!inferred)
            return std::nullopt;
        k = &*inferred;
    }
    const ConstValue* c = value_constant_ptr(graph, *k);
    if (!c)
        return std::nullopt;
    if (const ConstValue::Str* s = std::get_if<ConstValue::Str>(&c->data))
        return s->utf8.str();
    return std::nullopt;
}

void append_unpacked(ModuleGraph& graph, GNode value, const ContextRef& ctx, KeywordTable& table) {
    std::optional<Value> v = infer_one_value(graph, value, ctx);
    std::optional<DictEntries> items = v ? dict_items_of_value(graph, *v) : std::nullopt;
    if (!items) {
        table.put_unusable();
        return;
    }
    v.reset();
    for (auto& [key, item] : *items) {
        std::optional<std::string> text = unpacked_key_text(graph, key, ctx);
        // A key that is not a known str spoils its own entry, and the other items of the dict are
        // still added.
        if (!text) {
            table.put_unusable();
            continue;
        }
        table.put_unpacked(intern_name(graph, *text), entry_of_element(std::move(item)));
    }
}

} // namespace

bool is_uninferable_entry(const Definition& d) {
    // A node entry counts as inferable here, since nothing is inferred to find out.
    const Value* v = d.as_value();
    return v && v->is_uninferable();
}

Value definition_as_value(const Definition& d) {
    if (const GNode* g = d.as_node())
        return Value::node_ref(*g);
    // A definition that is not a node must hold a value, or this dereference would be invalid.
    return *d.as_value();
}

CallArguments build_call_arguments(ModuleGraph& graph, const CallContext& call,
                                   const ContextRef& given, Rc<const NodeContextMap> map) {
    // A context passed in is changed: its node contexts are replaced by `map`, even when `map` is
    // empty. A caller that still needs them has to pass a clone or a new context.
    const ContextRef ctx = given ? given : new_inference_context(graph);
    *ctx->node_contexts.write() = std::move(map);
    // Copies: inferring an argument may reach a partial call that changes the lists.
    std::vector<Definition> args = *call.args.read();
    std::vector<KeywordArgument> keywords = *call.keywords.read();

    CallArguments out;
    auto starred = [&](const Definition& d) {
        const GNode* g = d.as_node();
        return g && node_kind(graph, *g) == NodeKind::Starred;
    };
    // Without a starred argument the copied list can be moved over whole.
    if (std::none_of(args.begin(), args.end(), starred)) {
        out.positional = std::move(args);
    } else {
        out.positional.reserve(args.size());
        for (Definition& d : args) {
            if (starred(d))
                append_starred(graph, *d.as_node(), ctx, out.positional);
            else
                out.positional.push_back(std::move(d));
        }
    }
    // The table writes straight into `out`, so `out` has to stay in place while keywords are
    // added.
    KeywordTable table(out, intern_name(graph, kUnusableKeywordName));
    // Keywords are handled in the order of the call, which decides whether a repeated name
    // replaces a value or counts as duplicated. One without a name is a `**` argument.
    for (const KeywordArgument& k : keywords) {
        if (k.name)
            table.put_written(*k.name, k.value);
        else
            append_unpacked(graph, k.value, ctx, table);
    }
    return out;
}

CallArguments build_call_arguments_fresh(ModuleGraph& graph, const CallContext& call,
                                         const ContextRef& ctx) {
    return build_call_arguments(graph, call, ctx, {});
}

// Keeps the order but not the gaps; has_uninferable_positional_argument tells whether something
// was dropped.
std::vector<Definition> inferable_positional_arguments(const CallArguments& a) {
    std::vector<Definition> out;
    out.reserve(a.positional.size());
    for (const Definition& d : a.positional)
        if (!is_uninferable_entry(d))
            out.push_back(d);
    return out;
}

std::vector<std::pair<SymId, Definition>> inferable_keyword_arguments(const CallArguments& a) {
    std::vector<std::pair<SymId, Definition>> out;
    out.reserve(a.keywords.size());
    for (const auto& k : a.keywords)
        if (!is_uninferable_entry(k.second))
            out.push_back(k);
    return out;
}

bool has_uninferable_positional_argument(const CallArguments& a) {
    for (const Definition& d : a.positional)
        if (is_uninferable_entry(d))
            return true;
    return false;
}

bool has_uninferable_keyword_argument(const CallArguments& a) {
    for (const auto& k : a.keywords)
        if (is_uninferable_entry(k.second))
            return true;
    return false;
}

} // namespace vexorin
