#include "output/grid_printing.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <cmath>

#include "platform/grid_control.h"
#include "platform/user_dialogs.h"

namespace {

constexpr int kCellWidth = 7;
constexpr int kLeft = 40;
constexpr int kTitleTop = 100;
constexpr int kFirstRowTop = 200;
constexpr int kLineStep = 100;
constexpr int kFontPoints = 50;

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

}  // namespace

QString printLine(const GridTable& grid, int row) {
    QString line;
    for (int k = 0; k < grid.colCount; ++k)
        line += fitted(grid.gridControl->cellText(row, k)) + QLatin1Char('|');
    return line;
}

void printGrid(const GridTable& grid) {
    const int rows = grid.gridControl->gridRowCount();
    const QString jobName = QStringLiteral("Daten der Tabelle '") + grid.table + QLatin1Char('\'');
    QPrinter printer(QPrinter::HighResolution);
    printer.setCopyCount(1);
    printer.setDocName(jobName);
    if (!askPrinter(printer)) return;
    printer.setDocName(jobName);

    QPainter painter;
    if (!painter.begin(&printer)) return;
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setBold(true);
    font.setPixelSize(static_cast<int>(std::lround(kFontPoints * screenDotsPerInch() / 72.0)));
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.setBackground(Qt::white);
    painter.setBackgroundMode(Qt::OpaqueMode);

    const int ascent = QFontMetrics(font, &printer).ascent();
    const int pageBottom = painter.viewport().height();
    for (int row = -1; row < rows; ++row) {
        const int top = row < 0 ? kTitleTop : kFirstRowTop + kLineStep * row;
        // One page only: what lies below it would not be on paper.
        if (top >= pageBottom) break;
        painter.drawText(QPoint(kLeft, top + ascent), printLine(grid, row));
    }
    painter.end();
}
