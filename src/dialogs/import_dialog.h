#pragma once

#include <QByteArray>
#include <QChar>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "formats/csv_format.h"

struct TableSession;

// How a file is read and which of its columns go where: per file column the grid column it fills,
// or -1 when it is left out. A CSV file by its encoding and separator, a workbook by its sheet.
struct ImportChoice {
    CsvEncoding encoding = CsvEncoding::Utf8;
    QChar separator = QLatin1Char(';');
    int sheet = 0;
    std::vector<int> mapping;
};

// Whether a grid column can be filled from a file: the ID (to find or make the record), the
// columns typing changes, and remarks.
bool importableColumn(const TableSession& grid, int column);
// The columns matched by their titles (case and surrounding spaces do not count).
std::vector<int> matchColumns(const TableSession& grid, const QStringList& titles);

// The preview reads this much of a file's beginning, whatever its size.
inline constexpr qint64 kImportPreviewBytes = 64 * 1024;
// The first lines of a file as the preview shows them, and what the preview could not show (a
// fault of the file, a first line longer than the part read).
struct ImportPreview {
    std::vector<CsvRecord> records;
    QString note;
};
// The first lines of a CSV file's beginning read with the choice; `complete`: the bytes are the
// whole file.
ImportPreview csvPreview(const QByteArray& bytes, bool complete, const ImportChoice& choice);
// The encoding and separator a CSV file's beginning suggests and the columns matched by the
// first line's titles.
ImportChoice proposeImport(const TableSession& grid, const QByteArray& bytes, bool complete = true);

// Shows the first lines as read with the proposed choice and lets the user change encoding,
// separator and the match of each column; none when the user cancels.
std::optional<ImportChoice> askImportChoice(const TableSession& grid, const QByteArray& bytes,
                                            const ImportChoice& proposed, bool complete = true);
// The same for a workbook: the user picks the sheet among `sheets`, whose first lines `preview`
// reads.
std::optional<ImportChoice> askWorkbookChoice(
    const TableSession& grid, const QStringList& sheets,
    const std::function<ImportPreview(int sheet)>& preview, const ImportChoice& proposed);
// Tests answer the dialog (for a workbook with empty bytes); an empty handler restores it.
using ImportChoiceHandler = std::function<std::optional<ImportChoice>(
    const QByteArray& bytes, const ImportChoice& proposed)>;
void setImportChoiceHandler(ImportChoiceHandler handler);
