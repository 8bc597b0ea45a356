/*
 * Works out the printed table's geometry from numbers alone. choosePageTurn compares the columns'
 * natural widths with a portrait page; layOutPrint then fits them to the page in use and shrinks
 * the drawing when the titles alone are too wide. Both start from the same minimum widths.
 */
#include "output/print_layout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Rounding must not lose a row that fits exactly.
constexpr double kSlack = 1e-9;

std::vector<double> titleMinimums(const PrintColumns& columns, const PrintMetrics& metrics) {
    std::vector<double> minimums;
    for (const double title : columns.titleWidths)
        minimums.push_back(title + 2 * metrics.cellPadding);
    // A column without a title width needs just its padding; surplus title widths are dropped.
    minimums.resize(columns.screenWidths.size(), 2 * metrics.cellPadding);
    return minimums;
}

// Shares `room` among the columns by weight, none below its minimum. A column held at its minimum
// takes from what the others share, which can push another below its own: repeat until none is.
std::vector<double> shareWidth(std::vector<double> weights, const std::vector<double>& minimums,
                               double room) {
    const std::size_t count = weights.size();
    // Without any positive weight the columns would stay at their minimums; equal weights let them
    // fill the page.
    if (std::accumulate(weights.begin(), weights.end(), 0.0) <= 0) weights.assign(count, 1.0);
    std::vector<bool> held(count, false);
    std::vector<double> widths(count, 0.0);
    // Room 100, weights 1, 1, 8 and minimums 20, 5, 5: the first pass gives 10, 10, 80 and holds
    // the first column at 20, the second shares the other 80 as 8.9 and 71.1. Held columns stay
    // held, so the loop ends.
    for (bool again = true; again;) {
        again = false;
        double free = room;
        double weight = 0;
        for (std::size_t k = 0; k < count; ++k) {
            if (held[k])
                free -= minimums[k];
            else
                weight += weights[k];
        }
        for (std::size_t k = 0; k < count; ++k) {
            if (held[k]) {
                widths[k] = minimums[k];
                continue;
            }
            widths[k] = weight > 0 ? free * weights[k] / weight : minimums[k];
            if (widths[k] < minimums[k] - kSlack) {
                held[k] = true;
                again = true;
            }
        }
    }
    return widths;
}

}  // namespace

PageTurn choosePageTurn(const PrintColumns& columns, const PrintMetrics& metrics,
                        double portraitWidth) {
    const std::vector<double> minimums = titleMinimums(columns, metrics);
    double natural = 0;
    for (std::size_t k = 0; k < minimums.size(); ++k)
        natural += std::max(columns.screenWidths[k] * columns.unitsPerPixel, minimums[k]);
    return natural > portraitWidth + kSlack ? PageTurn::Landscape : PageTurn::Portrait;
}

PrintLayout layOutPrint(const PrintColumns& columns, const PrintMetrics& metrics, double pageWidth,
                        double pageHeight, int rows) {
    PrintLayout layout;
    const std::vector<double> minimums = titleMinimums(columns, metrics);
    const double titles = std::accumulate(minimums.begin(), minimums.end(), 0.0);
    // Titles of 1200 on a page of 1000 give a scale of 0.833 and a page 1200 units wide: they just
    // fit.
    if (titles > pageWidth && titles > 0) layout.scale = pageWidth / titles;
    layout.pageWidth = pageWidth / layout.scale;
    layout.pageHeight = pageHeight / layout.scale;

    layout.columnWidths = shareWidth(columns.screenWidths, minimums, layout.pageWidth);
    for (const double width : layout.columnWidths) {
        layout.columnX.push_back(layout.tableWidth);
        layout.tableWidth += width;
    }

    const double room = layout.pageHeight - metrics.headerHeight - metrics.footerHeight -
                        metrics.rowHeight;  // the title row
    // Without room for a row rowsPerPage stays 1, which also keeps the division below from
    // dividing by zero.
    if (metrics.rowHeight > 0 && room > 0)
        layout.rowsPerPage =
            std::max(1, static_cast<int>(std::floor(room / metrics.rowHeight + kSlack)));
    // Rounds up: 95 records at 40 a page give (95 + 39) / 40 = 3.
    layout.pageCount = std::max(1, (rows + layout.rowsPerPage - 1) / layout.rowsPerPage);
    return layout;
}
