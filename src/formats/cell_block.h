#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// A block of cells as spreadsheets and text editors exchange it through the clipboard: rows of
// tab-separated cells, each row ended by a line feed; a cell holding a tab, a line break or a
// double quote is put in double quotes, its quotes doubled.
using CellBlock = std::vector<QStringList>;

QString blockToText(const CellBlock& block);
// The same block as an HTML table, for programs that paste formatted cells.
QString blockToHtml(const CellBlock& block);
// Reads a block from clipboard text (line feeds or CR LF; a last line break ends the last row and
// makes no empty row).
CellBlock blockFromText(const QString& text);
