#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "database/table_schema.h"
#include "platform/grid/record_arena.h"

struct TableSession;
class GridModel;
class RowSnapshot;

// Sorts the rows already in the grid by one column, without reading the file again. Rows move
// whole (their cells and their record's key), and the view is reset once.
//
// INTEGER, FLOAT and DATE columns order by value: empty cells first, then the values, then cells
// that hold no number or date (text another program stored) in text order. Integers compare
// exactly in 64 bits, reals by value, the two mixed correctly; a number is what writing the cell
// would store (numberValue), and "Inf"/"-Inf" as SQLite shows infinities. A date is a dd.MM.yyyy
// text or the number of seconds shown for a date outside the years 1 to 9999.
// Every other column orders its texts in German order, empty first: ICU's German collation at
// tertiary strength (german_order.h), base letters first, then accents, then case, lowercase
// first: "apfel", "Apfel", "Äpfel", "Apfelbaum"; "Strasse", "Straße", "Strassen".
//
// Rows whose values are equal in that order stand in the order of their records' IDs (RecordKey
// order), whatever order they had before. Equal texts are identical ones, and those the collation
// does not tell apart ("Café" with a precomposed é or with e and a combining accent).
// Descending is the exact reverse of the values, as ORDER BY ... DESC in the file gives it: cells
// that hold no number or date first, then the values from the largest down, empty cells last.
// Equal values still stand in ascending ID order.
void sortRows(TableSession& grid, int column, bool descending);

// A sort's column as the order needs to know it.
struct RowOrderRequest {
    int column = -1;
    GridKind kind = GridKind::Unknown;
    bool times = false;  // a date column that shows a time of day
    bool descending = false;
};
RowOrderRequest rowOrderRequest(const TableSession& grid, int column, bool descending);

// sortRows in two steps, so that the first may run on another thread: the new order of the rows
// of a snapshot (row i becomes the store's row order[i]; empty when there is nothing to sort),
// and that order put into the grid, which must have the snapshot's rows still.
std::vector<std::uint32_t> computeRowOrder(RowSnapshot& rows, const RowOrderRequest& request);
void applyRowOrder(GridModel& model, std::span<const std::uint32_t> order);

// The same with the store's row index in the new order made on that thread too, so that putting
// the order in takes one pass over the index instead of reading it in the new order.
struct RowOrder {
    std::vector<std::uint32_t> order;
    std::vector<RecordArena::Place> indexBefore;
    std::vector<RecordArena::Place> indexAfter;
};
RowOrder computeRowOrderAndIndex(RowSnapshot& rows, const RowOrderRequest& request);
void applyRowOrder(GridModel& model, RowOrder&& order);
