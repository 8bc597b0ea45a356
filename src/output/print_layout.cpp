#include "output/print_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

// Rounding must not lose a row that fits exactly.
constexpr double kSlack = 1e-9;
constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// What each column must have (its title, and a column never cut its widest value) and what it
// would like (its widest value), both with the padding.
struct Needs {
    std::vector<double> least;
    std::vector<double> wanted;
};

Needs needsOf(const PrintColumns& columns, const PrintMetrics& metrics) {
    const std::size_t count = columns.screenWidths.size();
    const auto at = [](const std::vector<double>& values, std::size_t k) {
        return k < values.size() ? values[k] : 0.0;
    };
    Needs needs;
    for (std::size_t k = 0; k < count; ++k) {
        const double title = at(columns.titleWidths, k) + 2 * metrics.cellPadding;
        const double content = at(columns.contentWidths, k) + 2 * metrics.cellPadding;
        const bool whole = k < columns.whole.size() && columns.whole[k];
        needs.least.push_back(whole ? std::max(title, content) : title);
        needs.wanted.push_back(std::max(title, content));
    }
    return needs;
}

// Shares `room` among the columns by weight, each between its least and its most. A column held
// at a bound changes what the others share, which can push another past its own: repeat until
// none is. Those below their least are held first, so that what is left is never overshared.
std::vector<double> shareWidth(std::vector<double> weights, const std::vector<double>& least,
                               const std::vector<double>& most, double room) {
    const std::size_t count = weights.size();
    if (std::accumulate(weights.begin(), weights.end(), 0.0) <= 0) weights.assign(count, 1.0);
    enum class Held { No, AtLeast, AtMost };
    std::vector<Held> held(count, Held::No);
    std::vector<double> widths(count, 0.0);
    for (bool again = true; again;) {
        again = false;
        double free = room;
        double weight = 0;
        for (std::size_t k = 0; k < count; ++k) {
            if (held[k] == Held::AtLeast)
                free -= least[k];
            else if (held[k] == Held::AtMost)
                free -= most[k];
            else
                weight += weights[k];
        }
        bool below = false;
        for (std::size_t k = 0; k < count; ++k) {
            if (held[k] != Held::No) {
                widths[k] = held[k] == Held::AtLeast ? least[k] : most[k];
                continue;
            }
            widths[k] = weight > 0 ? free * weights[k] / weight : least[k];
            if (widths[k] < least[k] - kSlack) {
                held[k] = Held::AtLeast;
                below = again = true;
            }
        }
        if (below) continue;
        for (std::size_t k = 0; k < count; ++k) {
            if (held[k] == Held::No && widths[k] > most[k] + kSlack) {
                held[k] = Held::AtMost;
                again = true;
            }
        }
    }
    return widths;
}

// The columns of each page of columns: as many as fit at their least; the pages after the first
// start with the key.
std::vector<std::vector<int>> splitColumns(const std::vector<double>& least, int key, double room) {
    const int count = static_cast<int>(least.size());
    if (key >= count) key = -1;
    std::vector<std::vector<int>> parts(1);
    double used = 0;
    for (int k = 0; k < count; ++k) {
        if (parts.size() > 1 && k == key) continue;  // it leads every later page already
        const std::size_t prefix = parts.size() > 1 && key >= 0 ? 1 : 0;
        if (parts.back().size() > prefix && used + least[k] > room + kSlack) {
            parts.emplace_back();
            used = 0;
            if (key >= 0 && k != key) {
                parts.back().push_back(key);
                used = least[key];
            }
        }
        parts.back().push_back(k);
        used += least[k];
    }
    return parts;
}

PrintPart layOutPart(std::vector<int> columns, const PrintColumns& source, const Needs& needs,
                     double room) {
    std::vector<double> weights, least, wanted;
    for (const int k : columns) {
        weights.push_back(source.screenWidths[k]);
        least.push_back(needs.least[k]);
        wanted.push_back(needs.wanted[k]);
    }
    const bool everythingFits = std::accumulate(wanted.begin(), wanted.end(), 0.0) <= room;
    // Room to spare goes to all in proportion to the screen; too little is taken from the texts.
    const std::vector<double> widths =
        everythingFits
            ? shareWidth(weights, wanted, std::vector<double>(wanted.size(), kUnbounded), room)
            : shareWidth(weights, least, wanted, room);
    PrintPart part;
    part.columns = std::move(columns);
    for (const double width : widths) {
        part.columnX.push_back(part.tableWidth);
        part.columnWidths.push_back(width);
        part.tableWidth += width;
    }
    return part;
}

}  // namespace

PageTurn choosePageTurn(const PrintColumns& columns, const PrintMetrics& metrics,
                        double portraitWidth) {
    const Needs needs = needsOf(columns, metrics);
    double natural = 0;
    for (std::size_t k = 0; k < needs.least.size(); ++k)
        natural += std::max(columns.screenWidths[k] * columns.unitsPerPixel, needs.least[k]);
    return natural > portraitWidth + kSlack ? PageTurn::Landscape : PageTurn::Portrait;
}

PrintLayout layOutPrint(const PrintColumns& columns, const PrintMetrics& metrics, double pageWidth,
                        double pageHeight, int rows) {
    PrintLayout layout;
    const Needs needs = needsOf(columns, metrics);
    const double least = std::accumulate(needs.least.begin(), needs.least.end(), 0.0);
    if (least > pageWidth && least > 0) layout.scale = pageWidth / least;
    layout.scale = std::max(layout.scale, metrics.smallestScale);
    layout.pageWidth = pageWidth / layout.scale;
    layout.pageHeight = pageHeight / layout.scale;

    for (std::vector<int>& part : splitColumns(needs.least, columns.keyColumn, layout.pageWidth))
        layout.parts.push_back(layOutPart(std::move(part), columns, needs, layout.pageWidth));
    layout.columnX = layout.parts.front().columnX;
    layout.columnWidths = layout.parts.front().columnWidths;
    layout.tableWidth = layout.parts.front().tableWidth;

    const double room = layout.pageHeight - metrics.headerHeight - metrics.footerHeight -
                        metrics.rowHeight;  // the title row
    if (metrics.rowHeight > 0 && room > 0)
        layout.rowsPerPage =
            std::max(1, static_cast<int>(std::floor(room / metrics.rowHeight + kSlack)));
    layout.rowPages = std::max(1, (rows + layout.rowsPerPage - 1) / layout.rowsPerPage);
    layout.pageCount = layout.rowPages * static_cast<int>(layout.parts.size());
    return layout;
}
