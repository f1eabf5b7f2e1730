/*
 * Implements the inference context and the set of visited paths it carries. PathSet is a hash trie
 * that copies shared nodes on write, so sets can share structure while an insert into one stays
 * invisible to the others. context_push_path records a node under the current lookup name and
 * reports a repeat; context_is_empty checks that no path, count, name, binding or constraint has
 * been recorded.
 */
#include "pyinfer/graph/ctx.h"

#include <bit>

#include "pyinfer/getattr/calls.h"
#include "pyinfer/infer/constraint.h"

namespace vexorin {

namespace {

constexpr unsigned kBits = 5;
// Shifts run 0, 5, 10 and so on up to 60; the next, 65, is past the hash's 64 bits, so keys whose
// whole hashes are equal end up in a list there.
constexpr unsigned kLastShift = 64; // from here on a node is a plain list

} // namespace

std::uint64_t PathSet::hash(Key k) {
    FxHasher h;
    h.add(k.m);
    h.add(k.n);
    h.add(k.name_plus_one);
    return h.finish();
}

bool PathSet::contains_in(const Rc<Node>& node, Key k, std::uint64_t h, unsigned shift) {
    const Node* at = node.get();
    while (at) {
        if (shift >= kLastShift) {
            for (const Entry& e : at->entries)
                if (e.key == k)
                    return true;
            return false;
        }
        const std::uint32_t bit = 1u << ((h >> shift) & 31);
        if (!(at->bitmap & bit))
            return false;
        // Entries are packed without gaps, so the index is the number of set bits below `bit`:
        // with bitmap 0b10110 and bit 0b10000, two lower bits are set and the index is 2.
        const Entry& e = at->entries[std::popcount(at->bitmap & (bit - 1))];
        if (!e.child)
            return e.key == k;
        at = e.child.get();
        shift += kBits;
    }
    return false;
}

// Inserts a key known to be absent, copying every node on the way that another set
// still shares.
void PathSet::insert_new(Rc<Node>& node, Key k, std::uint64_t h, unsigned shift) {
    // Copying a node makes its children shared too, so the recursion below copies them in turn
    // when it reaches them.
    if (!node)
        node = make_rc<Node>();
    else if (node.strong_count() > 1)
        node = make_rc<Node>(*node);
    Node& w = *node;
    if (shift >= kLastShift) {
        w.entries.push_back({k, {}});
        return;
    }
    const std::uint32_t bit = 1u << ((h >> shift) & 31);
    const auto pos = static_cast<std::size_t>(std::popcount(w.bitmap & (bit - 1)));
    if (!(w.bitmap & bit)) {
        w.entries.insert(w.entries.begin() + static_cast<std::ptrdiff_t>(pos), Entry{k, {}});
        w.bitmap |= bit;
        return;
    }
    Entry& e = w.entries[pos];
    // Two keys meet in one slot: the old one moves down into a new child and the new key follows,
    // going deeper while their next hash bits agree.
    if (!e.child) {
        Rc<Node> child;
        insert_new(child, e.key, hash(e.key), shift + kBits);
        e = Entry{Key{}, std::move(child)};
    }
    insert_new(e.child, k, h, shift + kBits);
}

bool PathSet::contains(Key k) const {
    return contains_in(root_, k, hash(k), 0);
}

void PathSet::collect_keys(const Rc<Node>& node, std::vector<Key>& out) {
    if (!node)
        return;
    for (const Entry& e : node->entries) {
        if (e.child)
            collect_keys(e.child, out);
        else
            out.push_back(e.key);
    }
}

std::vector<PathSet::Key> PathSet::keys() const {
    std::vector<Key> out;
    out.reserve(size_);
    collect_keys(root_, out);
    return out;
}

bool PathSet::insert(Key k) {
    const std::uint64_t h = hash(k);
    if (contains_in(root_, k, h, 0))
        return false;
    insert_new(root_, k, h, 0);
    ++size_;
    return true;
}

InferenceContext::InferenceContext()
    : value_counter(make_rc<std::uint32_t>(0)), visited("context.visited"),
      call_context("context.call_context"), bound_value("context.bound_value"),
      node_contexts("context.node_contexts", make_rc<const NodeContextMap>()),
      constraints_by_name("context.constraints_by_name") {}

InferenceContext::~InferenceContext() = default;

ContextRef new_inference_context() {
    return make_rc<InferenceContext>();
}

ContextRef clone_inference_context(const ContextRef& source) {
    ContextRef clone = make_rc<InferenceContext>();
    InferenceContext& c = *clone;
    const InferenceContext& s = *source;
    // Unless the source sets `fresh_counter`, both contexts count through the same cell, so
    // counting in one shows in the other. Neither `lookup_name` nor `fresh_counter` is copied.
    c.value_counter = s.fresh_counter ? make_rc<std::uint32_t>(0) : s.value_counter;
    *c.visited.write() = *s.visited.read();
    *c.call_context.write() = *s.call_context.read();
    *c.bound_value.write() = *s.bound_value.read();
    *c.node_contexts.write() = *s.node_contexts.read();
    *c.constraints_by_name.write() = *s.constraints_by_name.read();
    return clone;
}

ContextRef context_with_bound_value(const ContextRef& source, Value value) {
    ContextRef c = clone_inference_context(source ? source : new_inference_context());
    *c->bound_value.write() = std::move(value);
    return c;
}

bool context_push_path(InferenceContext& ctx, ModId m, NodeId n) {
    // Adding 1 keeps symbol 0 apart from the absence of a name, which is 0. The insert's answer is
    // inverted: true means the path was already there.
    PathSet::Key k{m, n, ctx.lookup_name ? std::uint64_t{*ctx.lookup_name} + 1 : 0};
    return !ctx.visited.write()->insert(k);
}

bool context_is_empty(const InferenceContext& ctx) {
    return ctx.visited.read()->empty() && *ctx.value_counter == 0 && !ctx.lookup_name &&
           !*ctx.call_context.read() && !ctx.bound_value.read()->has_value() &&
           (*ctx.node_contexts.read())->empty() && ctx.constraints_by_name.read()->empty();
}

} // namespace vexorin
