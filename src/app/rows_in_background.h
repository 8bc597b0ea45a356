#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "table/row_filter.h"
#include "table/row_order.h"
#include "table/rows_work.h"

// A sort of many rows while it runs on its thread: what was asked, and the order once found.
struct RunningSort {
    // Fewer rows are sorted at once, in a few hundredths of a second and without a note that
    // comes and goes (the demo table's too). Tests lower it.
    static inline int threadFromRows = 100000;
    RowsWork work{RowsWork::Cells::DoNotMatter};
    RowOrderRequest request;
    std::shared_ptr<RowOrder> order;
};

// A filter of many rows while it runs on its thread: the filter, and the rows it keeps once found.
struct RunningFilter {
    // A filter takes every core and is quicker than a sort: fewer rows are filtered at once.
    static inline int threadFromRows = 2000000;
    RowsWork work{RowsWork::Cells::Matter};
    std::shared_ptr<const RowFilter> filter;
    std::shared_ptr<std::vector<int>> passing;
};

// Wakes the main loop: work on another thread has ended (EventKind::WorkDone); the loop takes
// its result before its next wait.
void postWorkDone();
