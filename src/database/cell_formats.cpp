/*
 * Picks for each schema column the function that writes its stored number as cell text, and the
 * list of texts the column holds often. prepareColumnCells hands both to the model's cell store. A
 * format gets a number and a buffer and returns how many characters it wrote; it keeps no state
 * between calls.
 */
#include "database/cell_formats.h"

#include <charconv>

#include "formats/date_forms.h"
#include "formats/dates.h"
#include "formats/german_numbers.h"
#include "platform/grid/grid_model.h"

namespace {

// The formats are not told the buffer's size, so its capacity has to cover the longest German
// number and the longest date.
static_assert(kCellCharsCapacity >= kGermanDecimalCapacity &&
              kCellCharsCapacity >= kDateCharsCapacity);

// SQLite's digits: what sqlite3_column_text gives for an integer.
int integerDigits(std::int64_t value, char* out) {
    // to_chars writes no closing null; the length is the distance to its end pointer, so -120
    // gives 4. The buffer must hold kCellCharsCapacity characters.
    return static_cast<int>(std::to_chars(out, out + kCellCharsCapacity, value).ptr - out);
}

// Only a column's own kind of number is kept binary (a real in a FLOAT column, an integer in the
// others); the other kind is formatted the way its own column would show it.
int integerCell(const CellValue& number, char* out) {
    return number.type == CellValue::Type::Integer ? integerDigits(number.integer, out)
                                                   : germanDecimalChars(number.real, out);
}

int decimalCell(const CellValue& number, char* out) {
    return number.type == CellValue::Type::Real ? germanDecimalChars(number.real, out)
                                                : integerDigits(number.integer, out);
}

int dateCell(const CellValue& number, char* out) {
    return number.type == CellValue::Type::Integer ? dateToChars(number.integer, out)
                                                   : germanDecimalChars(number.real, out);
}

// A format receives only the number and the buffer, so the time form is built into the function:
// each form is an instance of its own.
template <DateForm::Time time>
int dateTimeCell(const CellValue& number, char* out) {
    return number.type == CellValue::Type::Integer ? dateTimeToChars(number.integer, time, out)
                                                   : germanDecimalChars(number.real, out);
}

}  // namespace

CellFormat cellFormatOf(const GridColumn& column) {
    if (column.kind != GridKind::Date) return cellFormatOf(column.kind);
    switch (column.dateForm.time) {
        case DateForm::Time::Minutes:
            return dateTimeCell<DateForm::Time::Minutes>;
        case DateForm::Time::Seconds:
            return dateTimeCell<DateForm::Time::Seconds>;
        case DateForm::Time::None:
            // A date without a time takes the plain format after the switch.
            break;
    }
    return dateCell;
}

CellFormat cellFormatOf(GridKind kind) {
    switch (kind) {
        case GridKind::Float:
            return decimalCell;
        case GridKind::Date:
            return dateCell;
        // Kinds that keep no numbers land here too, so a format is returned for every kind.
        default:
            return integerCell;
    }
}

std::vector<std::string> cellChoicesOf(const GridColumn& column) {
    std::vector<std::string> choices;
    switch (column.kind) {
        case GridKind::Enum:
            for (const QString& item : enumItems(column.TypeParam))
                choices.push_back(item.toStdString());
            break;
        case GridKind::Boolean:
            choices = {"JA", "NEIN"};
            break;
        default:
            if (column.isBLOB) choices = {contentLabel(column.kind)};
            break;
    }
    return choices;
}

void prepareColumnCells(GridModel& model, const GridColumn& column) {
    CellStore& cells = model.cells();
    // ColNr counts from 1 and the store's columns from 0: the column with ColNr 1 is set at 0.
    cells.setColumnFormat(column.ColNr - 1, cellFormatOf(column));
    cells.setColumnChoices(column.ColNr - 1, cellChoicesOf(column));
}
