#pragma once

#include <QByteArray>
#include <QChar>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "binding/csv_format.h"

struct GridTable;

// How a file is read and which of its columns go where: per file column the grid column it fills,
// or -1 when it is left out.
struct ImportChoice {
    CsvEncoding encoding = CsvEncoding::Utf8;
    QChar separator = QLatin1Char(';');
    std::vector<int> mapping;
};

// Whether a grid column can be filled from a file: the ID (to find or make the record), the
// columns typing changes, and remarks.
bool importableColumn(const GridTable& grid, int column);
// The columns matched by their titles (case and surrounding spaces do not count).
std::vector<int> matchColumns(const GridTable& grid, const QStringList& titles);
// The encoding and separator the bytes suggest and the columns matched by the first line's titles.
ImportChoice proposeImport(const GridTable& grid, const QByteArray& bytes);

// Shows the first lines as read with the proposed choice and lets the user change encoding,
// separator and the match of each column; none when the user cancels.
std::optional<ImportChoice> askImportChoice(const GridTable& grid, const QByteArray& bytes,
                                            const ImportChoice& proposed);
using ImportChoiceHandler = std::function<std::optional<ImportChoice>(
    const QByteArray& bytes, const ImportChoice& proposed)>;
// Tests answer the dialog; an empty handler restores it.
void setImportChoiceHandler(ImportChoiceHandler handler);
