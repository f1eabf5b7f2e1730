#include "pyinfer/base/ctx.h"

#include <algorithm>
#include <bit>
#include <new>
#include <utility>

#include "pyinfer/base/call_context.h"
#include "pyinfer/base/constraint_entry.h"
#include "pyinfer/base/state/graph.h"

namespace vexorin {

namespace {

constexpr unsigned kBits = 5;
constexpr std::uint32_t kSlots = 1u << kBits; // entries of a full level
constexpr unsigned kLastShift = 64;           // from here on a node is a plain list

} // namespace

std::uint64_t PathSet::hash(Key k) {
    FxHasher h;
    h.add(k.m);
    h.add(k.n);
    h.add(k.name_plus_one);
    return h.finish();
}

// The header of one node; `capacity` entries follow it in the same block, the first
// `count` of them built.
struct PathSet::Node {
    std::uint32_t refs;
    std::uint32_t bitmap; // occupied slots of this level (unused at the last)
    std::uint32_t count;  // entries by slot; at the last level, a plain list
    std::uint32_t capacity;

    Entry* entries() { return reinterpret_cast<Entry*>(this + 1); }
    const Entry* entries() const { return reinterpret_cast<const Entry*>(this + 1); }

    static Node* allocate(std::uint32_t capacity) {
        static_assert(sizeof(Node) % alignof(Entry) == 0);
        void* raw = ::operator new (sizeof(Node) + std::size_t{capacity} * sizeof(Entry));
        return ::new (raw) Node{1, 0, 0, capacity};
    }
    // A node of `capacity` entries holding a copy of `from`'s.
    static Node* copy_of(const Node& from, std::uint32_t capacity) {
        Node* n = allocate(capacity);
        n->bitmap = from.bitmap;
        for (std::uint32_t i = 0; i < from.count; ++i)
            ::new (n->entries() + i) Entry(from.entries()[i]);
        n->count = from.count;
        return n;
    }
    static void release(Node* n) {
        if (--n->refs != 0)
            return;
        for (std::uint32_t i = n->count; i-- > 0;)
            n->entries()[i].~Entry();
        n->~Node();
        ::operator delete(n);
    }
    // Opens a hole at `pos` (the node has room): the entries after it move up one.
    void open_at(std::uint32_t pos) {
        Entry* e = entries();
        if (pos == count) {
            ::new (e + count) Entry();
        } else {
            ::new (e + count) Entry(std::move(e[count - 1]));
            for (std::uint32_t i = count - 1; i > pos; --i)
                e[i] = std::move(e[i - 1]);
        }
        ++count;
    }
};

PathSet::NodeRef::NodeRef(const NodeRef& o) : node_(o.node_) {
    if (node_)
        ++node_->refs;
}

PathSet::NodeRef::NodeRef(NodeRef&& o) noexcept : node_(std::exchange(o.node_, nullptr)) {}

PathSet::NodeRef& PathSet::NodeRef::operator=(NodeRef o) noexcept {
    std::swap(node_, o.node_);
    return *this;
}

PathSet::NodeRef::~NodeRef() {
    if (node_)
        Node::release(node_);
}

bool PathSet::contains_in(const Node* at, Key k, std::uint64_t h, unsigned shift) {
    while (at) {
        const Entry* entries = at->entries();
        if (shift >= kLastShift) {
            for (std::uint32_t i = 0; i < at->count; ++i)
                if (entries[i].key == k)
                    return true;
            return false;
        }
        const std::uint32_t bit = 1u << ((h >> shift) & 31);
        if (!(at->bitmap & bit))
            return false;
        const Entry& e = entries[std::popcount(at->bitmap & (bit - 1))];
        if (!e.child)
            return e.key == k;
        at = e.child.get();
        shift += kBits;
    }
    return false;
}

// Inserts a key known to be absent, copying every node on the way that another set
// still shares, and growing (by a copy) a node that has no room left.
void PathSet::insert_new(NodeRef& node, Key k, std::uint64_t h, unsigned shift) {
    const bool last = shift >= kLastShift;
    const std::uint32_t bit = last ? 0 : 1u << ((h >> shift) & 31);
    const bool grows = last || !node || !(node->bitmap & bit);
    if (!node) {
        node = NodeRef(Node::allocate(1));
    } else if (node->refs > 1 || (grows && node->count == node->capacity)) {
        const std::uint32_t want = node->count + (grows ? 1 : 0);
        // A shared node is copied to just the room it needs; a full one of its own
        // doubles, as the set it belongs to keeps growing in place.
        std::uint32_t room = node->refs > 1 ? want : std::max(want, node->capacity * 2);
        if (!last)
            room = std::min(room, kSlots);
        node = NodeRef(Node::copy_of(*node.get(), room));
    }
    Node& w = *node.get();
    if (last) {
        w.open_at(w.count);
        w.entries()[w.count - 1].key = k;
        return;
    }
    const auto pos = static_cast<std::uint32_t>(std::popcount(w.bitmap & (bit - 1)));
    if (!(w.bitmap & bit)) {
        w.open_at(pos);
        w.entries()[pos] = Entry{k, {}};
        w.bitmap |= bit;
        return;
    }
    Entry& e = w.entries()[pos];
    if (!e.child) {
        NodeRef child;
        insert_new(child, e.key, hash(e.key), shift + kBits);
        e = Entry{Key{}, std::move(child)};
    }
    insert_new(e.child, k, h, shift + kBits);
}

void PathSet::collect_keys(const Node* node, std::vector<Key>& out) {
    if (!node)
        return;
    for (std::uint32_t i = 0; i < node->count; ++i) {
        const Entry& e = node->entries()[i];
        if (e.child)
            collect_keys(e.child.get(), out);
        else
            out.push_back(e.key);
    }
}

namespace {

// Where a hash puts a key in the tree's walk: its slots level by level, from the low
// bits up, as one number that sorts like the walk (the last level, four bits wide,
// ends it; keys of one hash follow in the order they came).
std::uint64_t tree_position(std::uint64_t h) {
    std::uint64_t out = 0;
    for (unsigned shift = 0; shift < kLastShift; shift += kBits) {
        const unsigned width = std::min(kBits, kLastShift - shift);
        out = (out << width) | ((h >> shift) & ((std::uint64_t{1} << width) - 1));
    }
    return out;
}

} // namespace

std::vector<PathSet::Key> PathSet::keys() const {
    const auto by_position = [](Key a, Key b) {
        return tree_position(hash(a)) < tree_position(hash(b));
    };
    std::vector<Key> out;
    out.reserve(size_);
    collect_keys(root_.get(), out);
    // The inline keys came after every key of the tree, so one of equal position
    // follows the tree's, as it would stand in the tree's plain list.
    const auto tree_end = static_cast<std::ptrdiff_t>(out.size());
    out.insert(out.end(), small_, small_ + tail_);
    std::stable_sort(out.begin() + tree_end, out.end(), by_position);
    std::inplace_merge(out.begin(), out.begin() + tree_end, out.end(), by_position);
    return out;
}

bool PathSet::contains(Key k) const {
    if (std::find(small_, small_ + tail_, k) != small_ + tail_)
        return true;
    return root_ && contains_in(root_.get(), k, hash(k), 0);
}

void PathSet::flush_tail() {
    // Room for every inline key as a new entry of the root, so that the keys after
    // the first neither copy nor grow it again.
    const std::uint32_t count = root_ ? root_->count : 0;
    const std::uint32_t want = std::min(count + tail_, kSlots);
    if (!root_)
        root_ = NodeRef(Node::allocate(want));
    else if (root_->refs > 1 || root_->capacity < want)
        root_ = NodeRef(Node::copy_of(
            *root_.get(),
            root_->refs > 1 ? want : std::min(std::max(want, root_->capacity * 2), kSlots)));
    for (std::uint32_t i = 0; i < tail_; ++i)
        insert_new(root_, small_[i], hash(small_[i]), 0);
    tail_ = 0;
}

bool PathSet::insert(Key k) {
    if (contains(k))
        return false;
    if (tail_ == kInline)
        flush_tail();
    small_[tail_++] = k;
    ++size_;
    return true;
}

namespace {

bool node_before(GNode a, GNode b) {
    return a.m != b.m ? a.m < b.m : a.n < b.n;
}

} // namespace

NodeContextMap::NodeContextMap(std::vector<Entry> entries) : entries_(std::move(entries)) {
    // Stable, so the last entry of a node is the last of its run.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return node_before(a.first, b.first); });
    std::vector<Entry> kept;
    kept.reserve(entries_.size());
    for (Entry& e : entries_) {
        if (!kept.empty() && kept.back().first == e.first)
            kept.back() = std::move(e);
        else
            kept.push_back(std::move(e));
    }
    entries_ = std::move(kept);
}

const Rc<InferenceContext>* NodeContextMap::find(GNode node) const {
    auto at = std::lower_bound(entries_.begin(), entries_.end(), node,
                               [](const Entry& e, GNode n) { return node_before(e.first, n); });
    return at != entries_.end() && at->first == node ? &at->second : nullptr;
}

const Rc<ConstraintList>* ConstraintMap::find(SymId name) const {
    for (std::size_t i = 0; i < count_; ++i)
        if (inline_[i].first == name)
            return &inline_[i].second;
    if (rest_)
        for (const auto& [key, list] : *rest_)
            if (key == name)
                return &list;
    return nullptr;
}

void ConstraintMap::set(SymId name, Rc<ConstraintList> list) {
    for (std::size_t i = 0; i < count_; ++i)
        if (inline_[i].first == name) {
            inline_[i].second = std::move(list);
            return;
        }
    if (count_ < kInline) {
        inline_[count_++] = {name, std::move(list)};
        return;
    }
    Pairs next = rest_ ? *rest_ : Pairs();
    auto at =
        std::find_if(next.begin(), next.end(), [&](const auto& p) { return p.first == name; });
    if (at != next.end())
        at->second = std::move(list);
    else
        next.emplace_back(name, std::move(list));
    rest_ = make_rc<const Pairs>(std::move(next));
}

namespace {

// The names the context's cells report in a borrow fault.
constexpr const char* kVisitedCell = "context.visited";
constexpr const char* kCallContextCell = "context.call_context";
constexpr const char* kBoundValueCell = "context.bound_value";
constexpr const char* kNodeContextsCell = "context.node_contexts";
constexpr const char* kConstraintsCell = "context.constraints_by_name";

} // namespace

ValueCounter ValueCounter::fresh(const Rc<BlockPool>& pool) {
    if (!pool)
        return ValueCounter(make_rc<ValueCount>());
    Rc<ValueCount> count = make_rc_in<ValueCount>(*pool);
    count->block_pool = pool;
    return ValueCounter(std::move(count));
}

InferenceContext::InferenceContext() : InferenceContext(ValueCounter::fresh({})) {}

InferenceContext::InferenceContext(ValueCounter counter)
    : value_counter(std::move(counter)), visited(kVisitedCell), call_context(kCallContextCell),
      bound_value(kBoundValueCell), node_contexts(kNodeContextsCell),
      constraints_by_name(kConstraintsCell) {}

InferenceContext::InferenceContext(const InferenceContext& s, ValueCounter counter)
    : value_counter(std::move(counter)), visited(kVisitedCell, *s.visited.read()),
      call_context(kCallContextCell, *s.call_context.read()),
      bound_value(kBoundValueCell, *s.bound_value.read()),
      node_contexts(kNodeContextsCell, *s.node_contexts.read()),
      constraints_by_name(kConstraintsCell, *s.constraints_by_name.read()),
      block_pool(s.block_pool) {}

InferenceContext::~InferenceContext() = default;

ContextRef new_inference_context() {
    return make_rc<InferenceContext>();
}

ContextRef new_inference_context(const ModuleGraph& graph) {
    const ContextPools& pools = graph.context_pools;
    ContextRef c = make_rc_in<InferenceContext>(*pools.contexts, ValueCounter::fresh(pools.counts));
    c->block_pool = pools.contexts;
    return c;
}

ContextPools new_context_pools() {
    return {make_block_pool<InferenceContext>(), make_block_pool<ValueCount>()};
}

ContextRef clone_inference_context(const ContextRef& source) {
    const InferenceContext& s = *source;
    // Built straight on the shared counter: the clone's own record is its one
    // allocation (its set and maps share, stand inline or stay empty).
    ValueCounter counter =
        s.fresh_counter ? ValueCounter::fresh(s.value_counter.pool()) : s.value_counter;
    if (!s.block_pool)
        return make_rc<InferenceContext>(s, std::move(counter));
    return make_rc_in<InferenceContext>(*s.block_pool, s, std::move(counter));
}

ContextRef context_with_bound_value(const ContextRef& source, Value value) {
    ContextRef c = clone_inference_context(source ? source : new_inference_context());
    *c->bound_value.write() = std::move(value);
    return c;
}

bool context_push_path(InferenceContext& ctx, ModId m, NodeId n) {
    PathSet::Key k{m, n, ctx.lookup_name ? std::uint64_t{*ctx.lookup_name} + 1 : 0};
    return !ctx.visited.write()->insert(k);
}

namespace {

bool node_contexts_empty(const InferenceContext& ctx) {
    const auto map = ctx.node_contexts.read();
    return !*map || (*map)->empty();
}

} // namespace

bool context_is_empty(const InferenceContext& ctx) {
    return ctx.visited.read()->empty() && *ctx.value_counter == 0 && !ctx.lookup_name &&
           !*ctx.call_context.read() && !ctx.bound_value.read()->has_value() &&
           node_contexts_empty(ctx) && ctx.constraints_by_name.read()->empty();
}

} // namespace vexorin
