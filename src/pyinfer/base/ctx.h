// The inference context: the record that travels along one chain of inference
// questions.  It cuts cycles (the (node, lookup name) pairs being inferred), counts
// the values inferred along the chain, and carries what the current question is
// about.  Always handled through `Rc`, and cloned before it is changed, so that the
// caller's context stays as it was.  Its identity is its `Rc` serial.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "pyinfer/base/value.h"
#include "pyinfer/core/cell.h"
#include "pyinfer/core/fxhash.h"
#include "pyinfer/core/rc.h"

namespace vexorin {

class ModuleGraph;
struct CallContext;
struct ConstraintEntry;
using ConstraintList = std::vector<ConstraintEntry>; // innermost test first

// A persistent set of (module, node, optional name) triples: a copy shares the
// whole structure, and an insertion copies only the path it changes.  Contexts are
// cloned and then pushed onto along every chain, so a clone must not copy the set.
// The latest few keys stand inline and enter the shared tree together once they
// fill their room: most chains stay short and never need a tree, and a long one
// copies its shared path once per few keys instead of once per key.
class PathSet {
  public:
    struct Key {
        ModId m = 0;
        NodeId n = 0;
        std::uint64_t name_plus_one = 0; // 0: no name
        friend bool operator==(Key, Key) = default;
    };
    static_assert(std::is_trivially_copyable_v<Key>);

    PathSet() = default;
    // Every clone of a context copies its set: the inline keys go as one block of
    // bytes, the tree by one more reference.
    PathSet(const PathSet& o) : root_(o.root_), size_(o.size_), tail_(o.tail_) {
        std::memcpy(small_, o.small_, sizeof small_);
    }
    PathSet(PathSet&&) noexcept = default;
    PathSet& operator=(const PathSet&) = default;
    PathSet& operator=(PathSet&&) noexcept = default;

    bool contains(Key k) const;
    // True when the key is new (it is then in the set).
    bool insert(Key k);
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Every key, in the tree's order (by hash), whichever keys stand in the tree yet:
    // a reader that stops at the first match sees the same keys first.
    std::vector<Key> keys() const;

  private:
    // A node and its entries are one allocation, shared between sets by a count:
    // a clone that then enters a key copies one small block per level it changes.
    struct Node;
    class NodeRef {
      public:
        NodeRef() = default;
        NodeRef(const NodeRef& o);
        NodeRef(NodeRef&& o) noexcept;
        NodeRef& operator=(NodeRef o) noexcept;
        ~NodeRef();
        explicit operator bool() const { return node_ != nullptr; }
        Node* get() const { return node_; }
        Node* operator->() const { return node_; }

      private:
        friend class PathSet;
        explicit NodeRef(Node* n) : node_(n) {}
        Node* node_ = nullptr;
    };
    struct Entry {
        Key key;
        NodeRef child; // set: a subtree stands in this slot
    };
    static bool contains_in(const Node* node, Key k, std::uint64_t h, unsigned shift);
    static void insert_new(NodeRef& node, Key k, std::uint64_t h, unsigned shift);
    static std::uint64_t hash(Key k);
    static void collect_keys(const Node* node, std::vector<Key>& out);
    // Moves the inline keys, in the order they came, into the tree (made now if
    // the set has none), copying its shared root once for all of them.
    void flush_tail();

    static constexpr std::uint32_t kInline = 8;
    // The keys not in the tree, in the order they came: all of them while the set
    // has no tree.
    Key small_[kInline];
    NodeRef root_; // set once the set first outgrew `small_`
    std::uint32_t size_ = 0;
    std::uint32_t tail_ = 0; // keys in `small_`
};

// The contexts given nodes (a call's arguments) are inferred with.  Built once per
// call from a handful of entries and then only read, so it is one sorted array.
class NodeContextMap {
  public:
    using Entry = std::pair<GNode, Rc<struct InferenceContext>>;
    NodeContextMap() = default;
    // A later entry for a node replaces an earlier one.
    explicit NodeContextMap(std::vector<Entry> entries);
    // The node's context; null when it has none.
    const Rc<InferenceContext>* find(GNode node) const;
    bool empty() const { return entries_.empty(); }

  private:
    std::vector<Entry> entries_; // by node, one entry each
};
// The constraints by name.  Copied with every clone of a context and changed far
// more rarely, so copies share one list of pairs and a change replaces it.  Nearly
// every map names two names at most, so the first two entries stand inline: such a
// map is copied and changed without an allocation.
class ConstraintMap {
  public:
    // The name's constraints; null when the name has no entry.
    const Rc<ConstraintList>* find(SymId name) const;
    // Gives the name these constraints, replacing what it had.
    void set(SymId name, Rc<ConstraintList> list);
    bool empty() const { return count_ == 0; }

  private:
    using Pair = std::pair<SymId, Rc<ConstraintList>>;
    using Pairs = std::vector<Pair>;
    static constexpr std::size_t kInline = 2;
    std::array<Pair, kInline> inline_;
    std::size_t count_ = 0; // entries in `inline_`
    Rc<const Pairs> rest_;  // the names after the inline ones; null while there are none
};

// The count of values inferred along one chain, shared by a context and its clones.
// A new chain starts one, so an engine takes their blocks from a pool of its own.
struct ValueCount {
    std::uint32_t n = 0;
    Rc<BlockPool> block_pool; // null for a count on the heap
    Rc<BlockPool> take_block_pool() { return std::move(block_pool); }
};

// A shared handle to a `ValueCount` that reads as the number itself.
class ValueCounter {
  public:
    ValueCounter() = default;
    explicit ValueCounter(Rc<ValueCount> count) : count_(std::move(count)) {}
    // A new count at 0: in `pool` (the pool of an existing count), or on the heap.
    static ValueCounter fresh(const Rc<BlockPool>& pool);
    std::uint32_t& operator*() const { return count_->n; }
    explicit operator bool() const { return static_cast<bool>(count_); }
    // The pool this count's block came from (where a fresh one is taken from).
    const Rc<BlockPool>& pool() const { return count_->block_pool; }

  private:
    Rc<ValueCount> count_;
};

// The pools an engine keeps its contexts and their counts in.
struct ContextPools {
    Rc<BlockPool> contexts;
    Rc<BlockPool> counts;
};

// The cells are named in the out-of-line constructor, where `CallContext` and
// `Constraint` are complete.
struct InferenceContext {
    InferenceContext();
    // A context that counts on `counter` (a clone's, which shares its source's).
    explicit InferenceContext(ValueCounter counter);
    // The record of a clone of `source` counting on `counter`: what
    // `clone_inference_context` carries over, built in place, in the pool of
    // `source` (if any).
    InferenceContext(const InferenceContext& source, ValueCounter counter);
    InferenceContext(const InferenceContext&) = delete;
    InferenceContext& operator=(const InferenceContext&) = delete;
    ~InferenceContext();

    // Values inferred along the chain, shared with every clone unless the source
    // has `fresh_counter`.
    ValueCounter value_counter;
    BorrowCell<PathSet> visited;
    std::optional<SymId> lookup_name;
    BorrowCell<Rc<CallContext>> call_context;
    // The receiver a method or `__call__` is bound to.
    BorrowCell<std::optional<Value>> bound_value;
    // The contexts to infer given nodes (call arguments) with: one map object,
    // shared by all clones and replaced whole, never changed in place.  Empty
    // (no map) until a call names one, which most contexts never see.
    BorrowCell<Rc<const NodeContextMap>> node_contexts;
    BorrowCell<ConstraintMap> constraints_by_name;
    // Set: every clone of this context starts its own counter at 0.
    bool fresh_counter = false;
    // The engine's pool this record's block came from (and its clones' come from);
    // null for a record on the heap.
    Rc<BlockPool> block_pool;

    Rc<BlockPool> take_block_pool() { return std::move(block_pool); }
};

using ContextRef = Rc<InferenceContext>;

ContextRef new_inference_context();
// The same, in the engine's pools of context and count blocks: contexts are made
// and dropped along every chain, so the engine reuses their blocks.
ContextRef new_inference_context(const ModuleGraph& graph);
ContextPools new_context_pools();

// The clone carries no lookup name; it comes from the source's pool, if any; it shares the counter
// (a new one when the source has `fresh_counter`), the call context and the node-context map; it
// copies the visited set, the bound value and the constraint map (whose sets stay shared).
ContextRef clone_inference_context(const ContextRef& source);

// A clone of `source` (a new context when it is empty) bound to `value`.
ContextRef context_with_bound_value(const ContextRef& source, Value value);

// Enters (m, n, the context's lookup name) into `visited`: true when it was there
// already (a recursion), false when entered now.
bool context_push_path(InferenceContext& ctx, ModId m, NodeId n);

// Nothing carried: visited empty, counter at 0, no lookup name, call context or
// bound value, no node contexts and no constraints (`fresh_counter` not looked at).
bool context_is_empty(const InferenceContext& ctx);

} // namespace vexorin
