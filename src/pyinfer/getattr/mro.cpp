#include "pyinfer/getattr/mro.h"

#include <algorithm>
#include <cstdio>

#include "platform/debug_switches.h"
#include "platform/small_vec.h"
#include "pyinfer/base/state/graph.h"
#include "pyinfer/base/state/node_lookup.h"
#include "pyinfer/base/treeutil.h"
#include "pyinfer/core/flat_map.h"
#include "pyinfer/getattr/funckind.h"
#include "pyinfer/getattr/kept_answers.h"
#include "pyinfer/infer/infer.h"
#include "pyinfer/infer/query.h"
#include "pyinfer/infer/trace.h"
#include "pyinfer/loading/settings.h"

namespace vexorin {

namespace {

constexpr std::uint32_t kMaxMroDepth = 100;

const std::optional<std::string>& infbases_filter() {
    return debug_switches().value(DebugSwitch::TraceInferredBases);
}

const std::optional<std::string>& mro_filter() {
    return debug_switches().value(DebugSwitch::TraceMro);
}

bool filter_matches(const std::optional<std::string>& filter, std::string_view qualified) {
    return filter && qualified.ends_with(*filter);
}

bool is_object(const ModuleGraph& graph, GNode cls) {
    return node_qualified_name_is(graph, cls, "builtins.object");
}

std::string last_value_text(const ModuleGraph& graph, const std::optional<Value>& last) {
    if (!last)
        return "NONE";
    if (last->is_uninferable())
        return "Uninferable";
    if (last->kind() == ValueKind::NodeRef)
        return "Node(" + node_qualified_name(graph, last->node()) + ")";
    const std::optional<std::string> name = value_type_name(graph, *last);
    return name ? "Some(" + debug_quoted(*name) + ")" : "None";
}

// The class a base's last value stands for.
std::optional<GNode> base_class_of(const ModuleGraph& graph, const Value& v) {
    if (v.kind() == ValueKind::NodeRef && is_classdef(graph, v.node()))
        return v.node();
    return instance_class_of_value(graph, v);
}

// An order as computed, with what tells whether it may be kept across calls: it
// replayed stored results only (`clean`), how far below the class it recursed, and
// whether the depth bound cut it somewhere.  The order is shared with the memo, the
// kept orders and the callers that read it.
struct Linearised {
    SharedMroResult result;
    bool clean = true;
    bool bounded = false;
    std::uint32_t height = 0;
};

// The orders computed so far in one top-level computation, per (class, depth): a
// result at a given depth never changes within it, base inference replaying from
// the result cache, so a diamond lattice is linearised once per class and depth
// instead of once per path.  `keep`: orders may also be kept across calls, and
// replayed from there (see kept_answers.h).
//
// Most computations meet a handful of classes: those are searched in place, and
// only a larger lattice gets a hash index.
class MroMemo {
  public:
    using Key = std::pair<GNode, std::uint32_t>;
    bool keep = false;

    const Linearised* find(const Key& key) const {
        if (!index_.empty()) {
            const std::uint32_t* at = index_.find(key);
            return at ? &entries_[*at].second : nullptr;
        }
        for (const auto& [k, v] : entries_)
            if (k == key)
                return &v;
        return nullptr;
    }
    // `key` is not in the memo yet.
    void insert(const Key& key, Linearised value) {
        entries_.emplace_back(key, std::move(value));
        if (entries_.size() > kSearchedInPlace)
            index_entries(entries_.size() == kSearchedInPlace + 1 ? 0 : entries_.size() - 1);
    }

  private:
    static constexpr std::size_t kSearchedInPlace = 8;
    void index_entries(std::size_t from) {
        for (std::size_t i = from; i < entries_.size(); ++i)
            index_.try_emplace(entries_[i].first, static_cast<std::uint32_t>(i));
    }
    SmallVec<std::pair<Key, Linearised>, kSearchedInPlace> entries_;
    FlatMap<Key, std::uint32_t> index_;
};

// The debug lines and the node trace follow every inference, so they are kept
// whole by computing without the memo.
bool memo_allowed() {
    return !trace_infer_enabled() && !infbases_filter() && !mro_filter();
}

// Two elements of one sequence with the same line and qualified name.  Names are
// built only for elements that share their line with another one; the elements
// are grouped by line in one sorted list, not one list per line.
bool has_duplicate(const ModuleGraph& graph, std::span<const GNode> sequence) {
    if (sequence.size() < 2)
        return false;
    SmallVec<std::pair<std::uint32_t, GNode>, 16> by_line;
    for (GNode g : sequence)
        by_line.emplace_back(node_lookup::node_lineno(graph, g), g);
    std::sort(by_line.begin(), by_line.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t start = 0, end = 0; start < by_line.size(); start = end) {
        end = start + 1;
        while (end < by_line.size() && by_line[end].first == by_line[start].first)
            ++end;
        if (end - start < 2)
            continue;
        // Each name is built once and read against the later ones in place.
        for (std::size_t i = start; i + 1 < end; ++i) {
            const std::string name = node_qualified_name(graph, by_line[i].second);
            for (std::size_t j = i + 1; j < end; ++j)
                if (node_qualified_name_is(graph, by_line[j].second, name))
                    return true;
        }
    }
    return false;
}

std::string qualified_names_list(const ModuleGraph& graph, std::span<const GNode> classes) {
    std::string out = "[";
    for (std::size_t i = 0; i < classes.size(); ++i)
        out += (i ? ", " : "") + debug_quoted(node_qualified_name(graph, classes[i]));
    return out + "]";
}

Rc<const ClassOrder> shared_order(ClassOrder order) {
    return make_rc<const ClassOrder>(std::move(order));
}

// The order of a class with one base other than itself, whose order does not hold
// the class: the class, then that order, as the merge of [C], the base's order and
// [B] gives when the order starts with its class and lists no class twice.
std::optional<ClassOrder> single_base_order(GNode cls,
                                            std::span<const std::span<const GNode>> sequences) {
    if (sequences.size() != 3 || sequences[2].size() != 1)
        return std::nullopt;
    const std::span<const GNode> inner = sequences[1];
    if (inner.empty() || inner.front() != sequences[2].front() ||
        std::find(inner.begin(), inner.end(), cls) != inner.end())
        return std::nullopt;
    ClassOrder out;
    out.push_back(cls);
    for (GNode g : inner)
        out.push_back(g);
    return out;
}

Linearised mro_at(ModuleGraph& graph, GNode cls, const ContextRef& ctx, std::uint32_t depth,
                  MroMemo* memo);

Linearised mro_uncached(ModuleGraph& graph, GNode cls, const ContextRef& ctx, std::uint32_t depth,
                        MroMemo* memo) {
    if (depth > kMaxMroDepth) {
        Linearised out{MroError{}};
        out.bounded = true;
        return out;
    }
    if (is_object(graph, cls))
        return {shared_order(ClassOrder{cls})};
    const StoredResultsOnly own(graph);
    ClassBases bases = infer_class_bases(graph, cls, ctx);
    Linearised out{MroError{}, own.held(graph)};
    if (depth == 0 && mro_filter()) {
        const std::string qualified = node_qualified_name(graph, cls);
        if (filter_matches(mro_filter(), qualified))
            write_trace_line("MROIB " + qualified + " ib=" + qualified_names_list(graph, bases) +
                             "\n");
    }
    // The base orders stay held here while the merge reads them in place.
    SmallVec<Rc<const ClassOrder>, 4> base_orders;
    for (GNode base : bases) {
        if (base == cls)
            continue;
        Linearised inner = mro_at(graph, base, ctx, depth + 1, memo);
        out.clean = out.clean && inner.clean;
        out.bounded = out.bounded || inner.bounded;
        out.height = std::max(out.height, inner.height + 1);
        if (const auto* error = std::get_if<MroError>(&inner.result)) {
            out.result = *error;
            return out;
        }
        base_orders.push_back(std::move(std::get<Rc<const ClassOrder>>(inner.result)));
    }
    MroSequences sequences;
    sequences.push_back({&cls, 1});
    for (const Rc<const ClassOrder>& order : base_orders)
        sequences.push_back({order->data(), order->size()});
    sequences.push_back({bases.data(), bases.size()});
    for (std::span<const GNode> sequence : sequences)
        if (has_duplicate(graph, sequence)) {
            out.result = MroError{true};
            return out;
        }
    clean_typing_generic_mro(graph, sequences, bases);
    std::optional<ClassOrder> merged = single_base_order(cls, sequences);
    if (!merged)
        merged = merge_mro(sequences);
    if (!merged) {
        out.result = MroError{};
        return out;
    }
    out.result = shared_order(std::move(*merged));
    return out;
}

// The order kept across calls, when it stands and the depth bound would not have
// cut it at this depth.
std::optional<Linearised> kept_order(ModuleGraph& graph, GNode cls, std::uint32_t depth) {
    const KeptClassOrder* kept = graph.kept.class_orders.read()->find(cls);
    if (!kept || kept->tables != tip_table_writes(graph) || depth + kept->height > kMaxMroDepth)
        return std::nullopt;
    Linearised out{MroError{kept->duplicate_bases}, true, false, kept->height};
    if (kept->order)
        out.result = kept->order;
    return out;
}

void keep_order(ModuleGraph& graph, GNode cls, const Linearised& computed) {
    KeptClassOrder kept;
    if (const auto* order = std::get_if<Rc<const ClassOrder>>(&computed.result))
        kept.order = *order;
    else
        kept.duplicate_bases = std::get<MroError>(computed.result).duplicate_bases;
    kept.height = computed.height;
    kept.tables = tip_table_writes(graph);
    *graph.kept.class_orders.write()->try_emplace(cls).first = std::move(kept);
}

Linearised mro_at(ModuleGraph& graph, GNode cls, const ContextRef& ctx, std::uint32_t depth,
                  MroMemo* memo) {
    if (!memo)
        return mro_uncached(graph, cls, ctx, depth, nullptr);
    if (memo->keep)
        if (std::optional<Linearised> kept = kept_order(graph, cls, depth))
            return std::move(*kept);
    if (const Linearised* seen = memo->find({cls, depth}))
        return *seen;
    Linearised result = mro_uncached(graph, cls, ctx, depth, memo);
    memo->insert({cls, depth}, result);
    if (memo->keep && result.clean && !result.bounded)
        keep_order(graph, cls, result);
    return result;
}

bool holds_generic(const ModuleGraph& graph, std::span<const GNode> sequence) {
    for (GNode g : sequence)
        if (node_qualified_name_is(graph, g, "typing.Generic"))
            return true;
    return false;
}

} // namespace
std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\0':
            out += "\\0";
            break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "\\u{%x}", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::span<const NodeId> class_base_ids(const ModuleGraph& graph, GNode cls) {
    const Node& node = node_lookup::graph_node(graph, cls);
    if (node.kind != NodeKind::ClassDef)
        return {};
    const IdList& bases = node.as<nodes::ClassDef>().bases;
    return {bases.data(), bases.size()};
}

ClassBases class_bases(const ModuleGraph& graph, GNode cls) {
    ClassBases out;
    for (NodeId b : class_base_ids(graph, cls))
        out.push_back({cls.m, b});
    return out;
}

ClassBases infer_class_bases(ModuleGraph& graph, GNode cls, const ContextRef& ctx) {
    trace_node(graph, "INFBASES", cls);
    const ClassBases bases = class_bases(graph, cls);
    if (bases.empty()) {
        if (is_object(graph, cls))
            return {};
        return {(*well_known_builtins(graph))[WellKnown::Object]};
    }
    const ContextRef context = ctx ? ctx : new_inference_context(graph);
    const std::string qualified =
        infbases_filter() ? node_qualified_name(graph, cls) : std::string();
    const bool debug = filter_matches(infbases_filter(), qualified);
    ClassBases out;
    for (GNode base : bases) {
        const ContextRef clone = clone_inference_context(context);
        bool cached = false;
        if (debug) {
            InferenceCacheKey key;
            key.node = base;
            cached = graph.infer.inference_cache.read()->contains(key);
        }
        std::optional<Value> last;
        std::size_t count = 0;
        infer_node(graph, base.m, base.n, clone, [&](Value v) {
            last = std::move(v);
            ++count;
            return Flow::Go;
        });
        if (debug) {
            write_trace_line(std::string("  [base node cached at (base,None,None,None)? ") +
                             (cached ? "true" : "false") + "]\n" + "INFBASE " + qualified +
                             " base#" + std::to_string(out.size()) + " -> last=" +
                             last_value_text(graph, last) + " (nvals=" + std::to_string(count) +
                             ") ni_before=" + std::to_string(*context->value_counter) +
                             " ni_after=" + std::to_string(*clone->value_counter) + "\n");
        }
        if (!last)
            continue;
        if (std::optional<GNode> k = base_class_of(graph, *last))
            out.push_back(*k);
    }
    return out;
}

SharedMroResult compute_shared_mro(ModuleGraph& graph, GNode cls, const ContextRef& ctx,
                                   std::uint32_t depth) {
    if (!memo_allowed())
        return mro_at(graph, cls, ctx, depth, nullptr).result;
    MroMemo memo;
    memo.keep = class_answer_may_be_kept(graph, ctx);
    return mro_at(graph, cls, ctx, depth, &memo).result;
}

MroResult compute_mro(ModuleGraph& graph, GNode cls, const ContextRef& ctx, std::uint32_t depth) {
    SharedMroResult shared = compute_shared_mro(graph, cls, ctx, depth);
    if (const auto* error = std::get_if<MroError>(&shared))
        return *error;
    const ClassOrder& order = *std::get<Rc<const ClassOrder>>(shared);
    return std::vector<GNode>(order.begin(), order.end());
}

void clean_typing_generic_mro(const ModuleGraph& graph, MroSequences& sequences,
                              ClassBases& bases) {
    if (sequences.size() < 2 || bases.empty())
        return;
    std::optional<std::size_t> p;
    for (std::size_t i = 0; i < bases.size() && !p; ++i)
        if (node_qualified_name_is(graph, bases[i], "typing.Generic"))
            p = i;
    if (!p)
        return;
    const std::size_t middle = sequences.size() - 2;
    if (middle == 0)
        return;
    bool elsewhere = false;
    for (std::size_t i = 0; i < middle && !elsewhere; ++i)
        elsewhere = i != *p && holds_generic(graph, sequences[1 + i]);
    if (!elsewhere)
        return;
    bases.erase(bases.begin() + *p);
    sequences.back() = {bases.data(), bases.size()};
    if (*p < middle)
        sequences.erase(sequences.begin() + 1 + *p);
}

std::optional<ClassOrder> merge_mro(std::span<const std::span<const GNode>> sequences) {
    // Each sequence is consumed from the front: `start[i]` is its current head.
    // `in_tails` counts the places past a head that hold each class, so a head is
    // judged without scanning every tail.
    SmallVec<std::size_t, 8> start;
    std::size_t places = 0;
    for (std::span<const GNode> sequence : sequences) {
        start.push_back(0);
        places += sequence.size();
    }
    ClassOrder result;
    FlatMap<GNode, std::size_t> in_tails(places);
    for (std::span<const GNode> sequence : sequences)
        for (std::size_t k = 1; k < sequence.size(); ++k)
            ++*in_tails.try_emplace(sequence[k], 0).first;
    for (;;) {
        std::optional<GNode> taken;
        bool any = false;
        for (std::size_t i = 0; i < sequences.size() && !taken; ++i) {
            if (start[i] >= sequences[i].size())
                continue;
            any = true;
            const GNode head = sequences[i][start[i]];
            if (const std::size_t* count = in_tails.find(head); !count || *count == 0)
                taken = head;
        }
        if (!any)
            return result;
        if (!taken)
            return std::nullopt;
        result.push_back(*taken);
        for (std::size_t i = 0; i < sequences.size(); ++i) {
            if (start[i] >= sequences[i].size() || sequences[i][start[i]] != *taken)
                continue;
            if (++start[i] < sequences[i].size())
                --*in_tails.find(sequences[i][start[i]]);
        }
    }
}

} // namespace vexorin
