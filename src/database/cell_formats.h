#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "database/table_schema.h"
#include "platform/grid/cell_value.h"

// How the grid's store keeps the cells of each column kind. INTEGER, FLOAT and DATE columns keep
// the values of their own storage class as binary values (row_reader.h); this is the text they
// show, the same as the file's values were always shown: an integer in SQLite's digits, a real in
// German decimal form (germanDecimalChars), a date as dd.MM.yyyy (dateToChars). Yes/no and list
// columns keep their entries, content columns their label, as one-byte choices.
//
// The store lies below the database and knows nothing of German numbers or dates: each column is
// given its format as a function when it is defined.

CellFormat cellFormatOf(GridKind kind);
// The same for a column: a date with its time where the column's form holds one.
CellFormat cellFormatOf(const GridColumn& column);
// Every character these formats write (a real that is no number stays a text).
inline constexpr std::string_view kNumberCharacters = "0123456789+-.,e";
// The texts a column of this kind holds often.
std::vector<std::string> cellChoicesOf(const GridColumn& column);
class GridModel;

// Gives the model's column of this schema column its format and choices in the grid's store.
void prepareColumnCells(GridModel& model, const GridColumn& column);
