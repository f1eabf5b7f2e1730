// The state that the tree checkers keep across the nodes of a module and across the
// modules of one worker: one record per phase-2 worker, never shared, assembled from
// the state record of each checker family and the checkers' shared cache.
#pragma once

#include <vector>

#include "pycheckers/basic/state.h"
#include "pycheckers/classes/state.h"
#include "pycheckers/context/checker_cache.h"
#include "pycheckers/design/state.h"
#include "pycheckers/imports/state.h"
#include "pycheckers/logging/state.h"
#include "pycheckers/parse_phase/format.h"
#include "pycheckers/refactoring/state.h"
#include "pycheckers/similarities/shelf.h"
#include "pycheckers/variables/state.h"

namespace vexorin {

struct CheckerSet {
    ImportsState imports;
    VariablesState variables;
    ClassesState classes;
    TryStack try_stack;
    RefactoringState refactoring;
    DesignCounters design;
    LineSetShelf line_sets; // one set per checked module, in check order
    LoggingState logging_names;
    FormatLineMarks format_lines;
    CheckerCache cache;
};

} // namespace vexorin
