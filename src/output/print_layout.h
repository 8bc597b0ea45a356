#pragma once

#include <vector>

// Where the printed table's columns and rows go, worked out from sizes alone so that it can be
// tested without a printer. Lengths are in the printer's device units unless said otherwise.

struct PrintMetrics {
    double cellPadding = 0;   // left and right inside a cell
    double rowHeight = 0;     // a record's row; the title row is as high
    double headerHeight = 0;  // the page header above the table, with its gap
    double footerHeight = 0;  // the page footer below the table, with its gap
    // The smallest the drawing may be made (6 pt of 8.5 pt); 0 for no bound. Columns that need
    // more room than that continue on pages of their own.
    double smallestScale = 0;
};

struct PrintColumns {
    std::vector<double> screenWidths;  // pixels on screen, in the grid's order
    std::vector<double> titleWidths;   // each title's text in the print font (bold), or more
    double unitsPerPixel = 1;          // device units that a pixel on screen takes in print
    // The widest value of each column in the print font (none given: 0).
    std::vector<double> contentWidths;
    // Columns whose values are never cut (numbers, keys, dates): as wide as their widest value.
    std::vector<bool> whole;
    // The column repeated on every page of columns after the first (the key); -1 for none.
    int keyColumn = -1;
};

// The columns one page shows, with their places.
struct PrintPart {
    std::vector<int> columns;  // in the grid's order
    std::vector<double> columnX;
    std::vector<double> columnWidths;
    double tableWidth = 0;
};

struct PrintLayout {
    // Below 1 when the columns are wider than the page: everything is drawn that much smaller, so
    // that no title and no number is cut. The lengths below are in units of the smaller drawing.
    double scale = 1;
    double pageWidth = 0;
    double pageHeight = 0;
    // The pages of columns side by side; one unless the columns cannot fit at the smallest scale.
    std::vector<PrintPart> parts;
    // The first part's columns: every column when there is one part.
    std::vector<double> columnX;  // left edges, from 0
    std::vector<double> columnWidths;
    double tableWidth = 0;
    int rowsPerPage = 1;
    int rowPages = 1;   // pages down the rows
    int pageCount = 1;  // rowPages times the parts: each slice of rows on every part in turn
};

enum class PageTurn { Portrait, Landscape };

// Landscape when the columns at print scale (each at least as wide as its title, and a column
// never cut as its widest value) are wider than a portrait page's printable width.
PageTurn choosePageTurn(const PrintColumns& columns, const PrintMetrics& metrics,
                        double portraitWidth);

// Every column is at least as wide as its title, and one that is never cut as its widest value.
// When everything fits, the columns fill the printable width in proportion to their widths on
// screen, none narrower than its widest value. Otherwise the texts share the width the others
// leave, in proportion to the screen, none wider than it needs. When even the least is wider than
// the page, the drawing is made smaller, down to the smallest scale, and beyond that the columns
// continue on further pages of columns that start with the key. Pages hold the title row and as
// many whole rows as fit between header and footer; an empty table still takes a page.
PrintLayout layOutPrint(const PrintColumns& columns, const PrintMetrics& metrics, double pageWidth,
                        double pageHeight, int rows);
