// The inference tips' own state (see pyinfer/brains/dispatch.h): answers the
// typing brains fixed per node, the tips running now, and the last 64 tip answers
// in first-in, first-out order.  Never wiped.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pyinfer/base/ctx.h"
#include "pyinfer/base/value.h"
#include "pyinfer/core/cell.h"
#include "pyinfer/core/flat_map.h"
#include "pyinfer/core/fxhash.h"
#include "pyinfer/core/rc.h"

namespace vexorin {

// A tip answer's cache key: the tip (kind, table index, node) and the serial of
// the caller's context, none for an empty context.
struct BrainCacheKey {
    using Key = std::tuple<std::uint8_t, std::uint8_t, GNode>;
    Key key;
    std::optional<std::uint64_t> context;
    friend bool operator==(const BrainCacheKey&, const BrainCacheKey&) = default;
};
inline void fx_feed(FxHasher& h, const BrainCacheKey& k) {
    fx_feed(h, k.key);
    fx_feed(h, k.context);
}
// The entry keeps its context alive, so the serial stays taken.
struct BrainCacheEntry {
    Rc<const ValueList> values;
    Rc<InferenceContext> context;
};

// Per module and node, whether some brain could take the node as its tree shows it
// (brains/dispatch.cpp): two bits a node, worked out on first need.
class BrainSieve {
  public:
    enum class Verdict : std::uint8_t { Unknown = 0, Conceivable = 1, Inconceivable = 2 };
    Verdict verdict(GNode g) const {
        if (g.m >= modules_.size() || g.n / kPerByte >= modules_[g.m].size())
            return Verdict::Unknown;
        return static_cast<Verdict>((modules_[g.m][g.n / kPerByte] >> shift(g.n)) & 3u);
    }
    // `node_count`: the nodes of g's module, which its bits are made for on its first
    // verdict; a node past them stays unknown.
    void record(GNode g, Verdict v, std::size_t node_count) {
        if (g.m >= modules_.size())
            modules_.resize(g.m + 1);
        std::vector<std::uint8_t>& bits = modules_[g.m];
        if (bits.empty())
            bits.assign((node_count + kPerByte - 1) / kPerByte, 0);
        if (g.n / kPerByte < bits.size())
            bits[g.n / kPerByte] |=
                static_cast<std::uint8_t>(static_cast<unsigned>(v) << shift(g.n));
    }

  private:
    static constexpr std::uint32_t kPerByte = 4;
    static unsigned shift(NodeId n) { return 2 * (n % kPerByte); }
    std::vector<std::vector<std::uint8_t>> modules_;
};

struct BrainState {
    // Asked on every inference and nearly always missed, and it only grows: a dense
    // table keeps a miss to one short run of adjacent slots.
    BorrowCell<DenseMap<GNode, ValueList>> answer_map{"brain_answer_map"};
    BorrowCell<std::unordered_set<BrainCacheKey::Key, FxHash>> in_progress{"brain_in_progress"};
    BorrowCell<std::unordered_map<BrainCacheKey, BrainCacheEntry, FxHash>> result_cache{
        "brain_result_cache"};
    BorrowCell<std::deque<BrainCacheKey>> result_order{"brain_result_order"};
    BorrowCell<BrainSieve> sieve{"brain_sieve"};
};

} // namespace vexorin
