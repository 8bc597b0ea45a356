#pragma once

// A grid cell by its 0-based column and row; -1 means none.
struct CellRef {
    int col = -1;
    int row = -1;

    bool operator==(const CellRef&) const = default;
};
