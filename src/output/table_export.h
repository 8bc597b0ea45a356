#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class Database;
struct TableSession;

enum class ExportFormat { Csv, Xlsx };

struct ExportRequest {
    QString path;
    ExportFormat format = ExportFormat::Csv;
    // The columns' widths on screen in pixels; an XLSX sheet takes them over.
    std::vector<int> columnWidths;
};

// Told how many of the records are written; false cancels the export.
using ExportProgress = std::function<bool(qint64 done, qint64 total)>;

struct ExportOutcome {
    enum class Result { Written, Cancelled, Failed };
    Result result = Result::Written;
    QString error;
    qint64 records = 0;
    // What the file leaves out, for the user to know ("Abbildung: Bilder nicht exportiert").
    QStringList notes;
};

// Writes the records the grid shows, in the order shown, with a title row: CSV for a German
// spreadsheet (UTF-8 with BOM, ";", CR LF, quotes as RFC 4180, values as the grid shows them) or
// XLSX (numbers as numbers, dates as dates, the title row bold and frozen, the grid's column
// widths). Remarks go as their text, pictures and other bytes are left out. The file is written
// under a temporary name beside the target and takes its name only once complete: a failure or a
// cancel leaves an older file of that name as it was.
ExportOutcome exportShownRecords(Database* db, const TableSession& grid,
                                 const ExportRequest& request, const ExportProgress& progress = {});
