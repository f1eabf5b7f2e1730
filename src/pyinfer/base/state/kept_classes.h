// Class answers kept across calls: resolution orders and recursive ancestor walks
// that replayed stored results only.  When one may be kept and replayed is the
// business of the code that computes it; the engine only holds them and drops them
// at every cache wipe.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/small_vec.h"
#include "pyinfer/core/flat_map.h"
#include "pyinfer/core/fxhash.h"
#include "pyinfer/core/rc.h"

namespace vexorin {

// A class's resolution order.  Nearly every order is a handful of classes: they
// stand inline, so a shared order costs one allocation.
using ClassOrder = SmallVec<GNode, 8>;

// A resolution order, or the failure in its place.  `height` is how far below the
// class the computation recursed, so a nested computation can tell whether the
// depth bound would have cut it.  `tables` is the write count of the tables that
// decide tips and bound values when the answer was kept.
struct KeptClassOrder {
    Rc<const ClassOrder> order;   // empty when the order failed
    bool duplicate_bases = false; // the failure is a class listed twice
    std::uint32_t height = 0;
    std::uint64_t tables = 0;
};

// The classes a recursive walk from the class reported, in order; the walk ran to
// its end.
struct KeptAncestorWalk {
    Rc<const std::vector<GNode>> reported;
    std::uint64_t tables = 0;
};

using KeptClassOrders = FlatMap<GNode, KeptClassOrder>;
using KeptAncestorWalks = FlatMap<GNode, KeptAncestorWalk>;

} // namespace vexorin
