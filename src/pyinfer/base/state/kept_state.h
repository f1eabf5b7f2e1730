// The answers attribute lookup and the class model keep for replay: module
// attributes and class answers that replayed stored results only.  They stand as
// long as the stored results do, so every cache wipe empties all of them (see
// `KeptAnswers::clear_on_wipe`).
#pragma once

#include "pyinfer/base/state/infer_state.h"
#include "pyinfer/base/state/kept_classes.h"
#include "pyinfer/base/value.h"
#include "pyinfer/core/cell.h"

namespace vexorin {

struct KeptAnswers {
    // Module attributes asked with no context outside any inference, whose every
    // definition replayed a stored result; emptied by every cache wipe.
    BorrowCell<ModuleAttributeMemo> module_attributes{"module_attribute_memo"};
    // Class orders and recursive ancestor walks asked with no context outside any
    // inference that replayed stored results only; emptied by every cache wipe.
    BorrowCell<KeptClassOrders> class_orders{"kept_class_orders"};
    BorrowCell<KeptAncestorWalks> ancestor_walks{"kept_ancestor_walks"};

    // Empties all three, in that order, keeping their storage.
    void clear_on_wipe() {
        clear_wiped_table(module_attributes);
        clear_wiped_table(class_orders);
        clear_wiped_table(ancestor_walks);
    }
};

} // namespace vexorin
