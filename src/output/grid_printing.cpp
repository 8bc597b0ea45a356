#include "output/grid_printing.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "platform/desktop/user_dialogs.h"
#include "platform/grid/grid_model.h"

namespace {

constexpr int kCellWidth = 7;
constexpr int kLeft = 40;
constexpr int kTitleTop = 100;
constexpr int kFirstRowTop = 200;
constexpr int kLineStep = 100;
constexpr int kFontPoints = 50;
// Page positions are in 1/600 inch on every printer.
constexpr double kUnitsPerInch = 600.0;

double screenDotsPerInch() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

QString fitted(const QString& text) {
    QString cell = text.left(kCellWidth);
    // Never leave half of a surrogate pair at the cut.
    if (cell.size() == kCellWidth && cell.back().isHighSurrogate()) cell.chop(1);
    return cell.leftJustified(kCellWidth, QLatin1Char(' '));
}

// The rows whose whole line lies on the page; at least one, so that every page makes progress.
int rowsPerPage(double pageHeight, int lineHeight) {
    const double room = pageHeight - kFirstRowTop - lineHeight;
    return room < 0 ? 1 : static_cast<int>(room / kLineStep) + 1;
}

}  // namespace

QString printLine(const GridTable& grid, int row) {
    QString line;
    for (int k = 0; k < grid.colCount; ++k)
        line += fitted(grid.model->cellText(row, k)) + QLatin1Char('|');
    return line;
}

void printGrid(const GridTable& grid, const PrintSource& /*source*/) {
    // The rows as shown: a filter's hidden rows are not printed.
    const int rows = grid.model->rowCount();
    const QString jobName = QStringLiteral("Daten der Tabelle '") + grid.table + QLatin1Char('\'');
    QPrinter printer(QPrinter::HighResolution);
    printer.setCopyCount(1);
    printer.setDocName(jobName);
    if (!askPrinter(printer)) return;
    printer.setDocName(jobName);

    QPainter painter;
    if (!painter.begin(&printer)) return;
    // Laid out in 1/600 inch whatever the printer's resolution: in its device pixels the text would
    // be 4 pt on a 1200-dpi printer and 16 pt on a 300-dpi one.
    const double dpiX = printer.logicalDpiX();
    const double dpiY = printer.logicalDpiY();
    painter.scale(dpiX / kUnitsPerInch, dpiY / kUnitsPerInch);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setBold(true);
    font.setPixelSize(static_cast<int>(std::lround(kFontPoints * screenDotsPerInch() / 72.0)));
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.setBackground(Qt::white);
    painter.setBackgroundMode(Qt::OpaqueMode);

    // The font is sized in pixels, which the scaled painter takes as layout units; so are its
    // metrics, whatever device they are taken for.
    const QFontMetrics metrics(font);
    const double pageHeight = printer.height() * kUnitsPerInch / dpiY;
    const int perPage = rowsPerPage(pageHeight, metrics.height());
    const auto draw = [&](int top, int row) {
        painter.drawText(QPoint(kLeft, top + metrics.ascent()),
                         printLine(grid, grid.model->storedRow(row)));
    };
    for (int first = 0;; first += perPage) {
        if (first > 0 && !printer.newPage()) break;
        draw(kTitleTop, -1);
        const int last = std::min(rows, first + perPage);
        for (int row = first; row < last; ++row)
            draw(kFirstRowTop + kLineStep * (row - first), row);
        if (last >= rows) break;
    }
    painter.end();
}
