#pragma once

#include <QStringList>
#include <vector>

#include "formats/csv_format.h"
#include "table/record_import.h"

struct EventLoopState;
struct TableSession;

// "Exportieren …" (Strg+E): the records shown, in the order shown, to a CSV or XLSX file, with a
// progress bar that can cancel; an older file of that name stays as it was until the new one is
// complete.
void exportRecords(EventLoopState& state);
// "Importieren …": a CSV file, its encoding, separator and columns shown to be checked, every value
// checked as if typed; refused lines are reported and nothing changes; otherwise one question with
// the counts, one transaction and one undo step.
void importRecords(EventLoopState& state);
// Why records cannot be imported into the table (it cannot be written, or its key is not one
// column); empty when they can.
QString importObstacle(const TableSchema& schema);

// The lines of a file (the title line left out) as records to import: a line's ID finds or makes
// its record; a value a column cannot take is a problem naming line, column and reason.
struct ImportCheck {
    std::vector<ImportedRecord> records;
    QStringList problems;
};
ImportCheck checkImport(const TableSession& grid, const std::vector<CsvRecord>& lines,
                        const std::vector<int>& mapping);
