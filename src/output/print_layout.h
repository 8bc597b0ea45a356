#pragma once

#include <vector>

// Where the printed table's columns and rows go, worked out from sizes alone so that it can be
// tested without a printer. Lengths are in the printer's device units unless said otherwise.

struct PrintMetrics {
    double cellPadding = 0;   // left and right inside a cell
    double rowHeight = 0;     // a record's row; the title row is as high
    double headerHeight = 0;  // the page header above the table, with its gap
    double footerHeight = 0;  // the page footer below the table, with its gap
};

struct PrintColumns {
    std::vector<double> screenWidths;  // pixels on screen, in the grid's order
    std::vector<double> titleWidths;   // each title's text in the print font (bold), or more
    double unitsPerPixel = 1;          // device units that a pixel on screen takes in print
};

struct PrintLayout {
    // Below 1 when even the titles alone are wider than the page: everything is drawn that much
    // smaller, so that no title is cut. The lengths below are in units of the smaller drawing.
    double scale = 1;
    double pageWidth = 0;
    double pageHeight = 0;
    std::vector<double> columnX;  // left edges, from 0
    std::vector<double> columnWidths;
    double tableWidth = 0;
    int rowsPerPage = 1;
    int pageCount = 1;
};

enum class PageTurn { Portrait, Landscape };

// Landscape when the columns at print scale (each at least as wide as its title) are wider than
// a portrait page's printable width.
PageTurn choosePageTurn(const PrintColumns& columns, const PrintMetrics& metrics,
                        double portraitWidth);

// The columns fill the printable width in proportion to their widths on screen; a column too
// narrow for its title gets the title's width and the others share the rest. Pages hold the title
// row and as many whole rows as fit between header and footer; an empty table still takes a page.
PrintLayout layOutPrint(const PrintColumns& columns, const PrintMetrics& metrics, double pageWidth,
                        double pageHeight, int rows);
