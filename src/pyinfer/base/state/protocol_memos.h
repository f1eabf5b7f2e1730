// The operator and iteration protocols' memos: whether a class's bases are all
// known, and the item tuples of dict-items views.  Neither is ever wiped.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "pyinfer/base/value.h"
#include "pyinfer/core/cell.h"
#include "pyinfer/core/fxhash.h"
#include "pyinfer/core/rc.h"

namespace vexorin {

struct ProtocolMemos {
    // Whether every base of a class is known, per class, as the two questions of
    // bases_known.h answer it; never wiped (a transform changes no bases).
    BorrowCell<std::unordered_map<GNode, bool, FxHash>> bases_known_memo{"bases_known_memo"};
    // The item tuples of each dict-items view, by the serial of the view's record,
    // so that iterating one view twice gives the very same tuples.  Never wiped.
    BorrowCell<std::unordered_map<std::uint64_t, Rc<ValueList>>> dict_items_memo{"dict_items_memo"};
};

} // namespace vexorin
