#pragma once

#include <QString>
#include <optional>

struct GridColumn;

// A text checked as if the user had typed it into the column's editor: the value that goes into
// the cell (numbers and dates in their German form), or why the column cannot take it.
struct TypedValue {
    std::optional<QString> value;
    QString reason;
};
TypedValue typedValue(const GridColumn& column, const QString& text);

// The same, also taking a number or date in the form this program shows it (1e+300, a date of the
// years 1 to 99) and a text with line breaks, which typing cannot give: a file this program wrote
// reads back unchanged.
TypedValue shownOrTypedValue(const GridColumn& column, const QString& text);

// Whether a value can reach the column by typing at all: not for columns that may not be changed
// or whose contents are edited in a dialog (remarks, pictures, other bytes).
bool takesTypedValues(const GridColumn& column);
