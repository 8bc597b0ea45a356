#pragma once

#include <QString>

#include "text/value_order.h"

struct GridColumn;
struct sqlite3;

// What a file's connection is given so that its statements order and match records exactly as
// the grid does in memory: the value a record's value makes in a grid column is worked out by the
// program's own code, not imitated in SQL.
//
// gridedit_german: a collation, texts in German order (german_order.h).
// gridedit_order_key(value, column): the order of a number or date column's cell as a blob that
//   orders byte by byte: the cell's key (value_order.h) in 16 bytes, and for a cell that holds no
//   number or date its text's German collation key after them.
// gridedit_contains(value, column, text): 1 when the cell's shown text contains the text as
//   search_text.h matches, else 0.
// `column` is the text fileColumnDescription gives; a content column's value is its length.

inline constexpr const char* kGermanCollation = "gridedit_german";
inline constexpr const char* kOrderKeyFunction = "gridedit_order_key";
inline constexpr const char* kContainsFunction = "gridedit_contains";

// What the functions need of a column (its kind and date form) and how a date column's cells
// order, as a text that goes into a statement as a literal: it holds digits and the characters of
// an ISO zone only.
QString fileColumnDescription(const GridColumn& column, DateOrder order);

// Gives the connection the collation and the functions; false when it does not take them.
bool registerWindowFunctions(sqlite3* handle);
