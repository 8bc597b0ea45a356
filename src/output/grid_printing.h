#pragma once

#include <QDate>
#include <functional>
#include <vector>

#include "table/table_session.h"

class QPrinter;

// What the window knows of the grid beyond its rows: the columns' widths on screen (pixels) and
// the selected records (stored rows, in the order shown).
struct PrintSource {
    std::vector<int> columnWidths;
    std::vector<int> selectedRows;
};

// Shows the print preview of the records shown, as a table in the grid's columns, from which the
// user prints or saves a PDF. With several records selected the preview offers to print only
// those.
void printGrid(const TableSession& grid, const PrintSource& source = {});

// Which records go on paper: those shown, in the order shown, or the selected ones.
enum class PrintRange { Shown, Selection };

// Told before each page is painted (pages count from 1); false stops the print there.
using PrintProgress = std::function<bool(int page, int pageCount)>;

// Paints the records on the printer's pages: a header with the table's name and the date, the
// title row and the rows, the page number below. False when the progress stopped it; a print
// (not a preview) is then aborted.
bool paintGrid(QPrinter& printer, const TableSession& grid, const PrintSource& source,
               PrintRange range, const PrintProgress& progress = {},
               const QDate& printDate = QDate::currentDate());
