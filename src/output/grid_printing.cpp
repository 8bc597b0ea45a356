#include "output/grid_printing.h"

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <QProgressDialog>
#include <QScreen>
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "output/print_layout.h"
#include "platform/desktop/user_dialogs.h"
#include "platform/grid/grid_model.h"

namespace {

constexpr double kCellPoints = 8.5;
// Columns too wide for the page are drawn smaller, down to this, before they go on to further
// pages.
constexpr double kSmallestCellPoints = 6;
constexpr double kHeaderPoints = 10;
// The grid shows its cells in 8 pt: a column as wide on paper, in proportion, holds as much text.
constexpr double kScreenCellPoints = 8;
// More characters than a column can show on any paper; a long text is not laid out whole.
constexpr qsizetype kMostCharacters = 400;
constexpr QChar kEllipsis(0x2026);

QFont printFont(double points, bool bold) {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// A cell's first line, as much of it as a column could show; "…" marks what is left out.
QString firstLine(std::string_view bytes) {
    // Without a line break, find gives npos and substr takes the whole text, so `more` starts out
    // false.
    std::string_view line = bytes.substr(0, bytes.find('\n'));
    bool more = line.size() < bytes.size();
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A UTF-8 character takes at most four bytes, so 1600 bytes always give 400 characters or
    // more. Limiting the bytes first spares decoding a huge cell.
    std::size_t end = std::min(line.size(), static_cast<std::size_t>(kMostCharacters) * 4);
    // Never split a UTF-8 sequence.
    while (end < line.size() && end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80)
        --end;
    more = more || end < line.size();
    QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(end));
    // size() counts UTF-16 units. When the 400th is the first half of a surrogate pair, the cut
    // moves to 399, so that no half character is left.
    if (text.size() > kMostCharacters) {
        text.truncate(text.at(kMostCharacters - 1).isHighSurrogate() ? kMostCharacters - 1
                                                                     : kMostCharacters);
        more = true;
    }
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    if (more) text += kEllipsis;
    return text;
}

// Numbers end at the right edge of their cells; their titles still start at the left.
bool alignsRight(GridKind kind) { return kind == GridKind::Integer || kind == GridKind::Float; }

// Numbers, keys and dates say which record a line is and what it holds: they are never cut.
bool printedWhole(GridKind kind) {
    return kind == GridKind::Integer || kind == GridKind::Float || kind == GridKind::Date;
}

// The width of a cell's first line as printed, from the widths of its characters: measuring every
// cell of a large table as a whole would take longer than painting its pages. Kerning can make
// the real line a little different, so the widest cell of each column is measured again whole.
class LineWidths {
  public:
    explicit LineWidths(const QFontMetricsF& metrics) : metrics_(metrics) {
        for (int c = 0; c < 128; ++c)
            ascii_[static_cast<std::size_t>(c)] = metrics.horizontalAdvance(QChar(c));
        ascii_['\t'] = ascii_[' '];
    }

    double of(std::string_view bytes) {
        double width = 0;
        qsizetype characters = 0;
        for (std::size_t i = 0; i < bytes.size() && characters < kMostCharacters; ++characters) {
            const auto lead = static_cast<unsigned char>(bytes[i]);
            if (lead == '\n') break;
            if (lead < 0x80) {
                width += ascii_[lead];
                ++i;
                continue;
            }
            const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            const std::string_view sequence = bytes.substr(i, length);
            i += length;
            auto [known, added] = others_.try_emplace(std::string(sequence), 0.0);
            if (added)
                known->second = metrics_.horizontalAdvance(
                    QString::fromUtf8(sequence.data(), static_cast<qsizetype>(sequence.size())));
            width += known->second;
        }
        return width;
    }

  private:
    const QFontMetricsF& metrics_;
    std::array<double, 128> ascii_{};
    std::unordered_map<std::string, double> others_;
};

std::vector<int> recordsToPrint(const TableSession& grid, const PrintSource& source,
                                PrintRange range) {
    std::vector<int> rows;
    if (range == PrintRange::Selection) {
        for (const int row : source.selectedRows) {
            if (row >= 0 && row < grid.model->storedRows()) rows.push_back(row);
        }
        return rows;
    }
    // A table read in windows prints the records its window holds, those around the rows shown:
    // a print of millions of records is no print anyone asks for.
    if (grid.model->windowed()) {
        for (int row = 0; row < grid.model->storedRows(); ++row)
            rows.push_back(row);
        return rows;
    }
    // The rows as shown: a filter's hidden rows are not printed.
    const int shown = grid.model->rowCount();
    rows.reserve(static_cast<std::size_t>(shown));
    for (int row = 0; row < shown; ++row)
        rows.push_back(grid.model->storedRow(row));
    return rows;
}

// The fonts and sizes of a print on one printer, in its device units.
struct PrintStyle {
    // The constructor measures with these fonts, so they are set as member initialisers, which run
    // before its body.
    QFont cell = printFont(kCellPoints, false);
    QFont title = printFont(kCellPoints, true);
    QFont header = printFont(kHeaderPoints, true);
    PrintColumns columns;
    PrintMetrics metrics;

    PrintStyle(const QPrinter& printer, const TableSession& grid, const PrintSource& source,
               const std::vector<int>& rows) {
        const QFontMetricsF cellMetrics(cell, &printer);
        const QFontMetricsF titleMetrics(title, &printer);
        const QFontMetricsF headerMetrics(header, &printer);
        const bool knownWidths =
            source.columnWidths.size() == static_cast<std::size_t>(grid.schema().colCount);
        // Room for a digit and the ellipsis at least: a cut cell never prints as nothing.
        const double narrowest = cellMetrics.horizontalAdvance(QStringLiteral("0") + kEllipsis);
        for (int k = 0; k < grid.schema().colCount; ++k) {
            columns.screenWidths.push_back(knownWidths ? source.columnWidths[k]
                                                       : grid.schema().columns[k].colWidth);
            columns.titleWidths.push_back(
                std::max(titleMetrics.horizontalAdvance(grid.model->cellText(-1, k)), narrowest));
            columns.whole.push_back(printedWhole(grid.schema().columns[k].kind));
        }
        columns.contentWidths = widestValues(grid, rows, cellMetrics);
        if (const std::vector<int> key = grid.schema().keyColumns(); !key.empty())
            columns.keyColumn = key.front();
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double screenDpi = screen ? screen->logicalDotsPerInchX() : 96.0;
        columns.unitsPerPixel = printer.logicalDpiX() / screenDpi * kCellPoints / kScreenCellPoints;
        const double line = cellMetrics.height();
        metrics.cellPadding = line * 0.25;
        metrics.rowHeight = line * 1.3;
        metrics.headerHeight = headerMetrics.height() + line * 0.6;
        metrics.footerHeight = line * 1.6;
        metrics.smallestScale = kSmallestCellPoints / kCellPoints;
    }

  private:
    // The widest first line of each column among the records printed.
    static std::vector<double> widestValues(const TableSession& grid, const std::vector<int>& rows,
                                            const QFontMetricsF& metrics) {
        LineWidths widths(metrics);
        std::vector<double> widest(static_cast<std::size_t>(grid.schema().colCount), 0.0);
        std::vector<int> widestRow(static_cast<std::size_t>(grid.schema().colCount), -1);
        CellChars room;
        for (const int row : rows) {
            for (int k = 0; k < grid.schema().colCount; ++k) {
                const double width = widths.of(grid.model->cells().utf8(row, k, room));
                if (width > widest[k]) {
                    widest[k] = width;
                    widestRow[k] = row;
                }
            }
        }
        for (int k = 0; k < grid.schema().colCount; ++k) {
            if (widestRow[k] < 0) continue;
            const QString line = firstLine(grid.model->cells().utf8(widestRow[k], k, room));
            widest[k] = std::max(widest[k], metrics.horizontalAdvance(line));
        }
        return widest;
    }
};

class PagePainter {
  public:
    PagePainter(QPainter& painter, const TableSession& grid, const PrintStyle& style,
                const PrintLayout& layout)
        : painter_(painter),
          grid_(grid),
          style_(style),
          layout_(layout),
          cellMetrics_(style.cell, painter.device()),
          titleMetrics_(style.title, painter.device()),
          headerMetrics_(style.header, painter.device()) {
        // Half a point, whatever the printer's resolution.
        gridPen_ = QPen(QColor(0xC8, 0xC8, 0xC8), painter.device()->logicalDpiY() / 144.0);
    }

    // The page shows these columns.
    void setPart(const PrintPart& part) { part_ = &part; }

    void header(const QString& left, const QString& middle, const QString& right) {
        painter_.setFont(style_.header);
        painter_.setPen(Qt::black);
        const QRectF line(0, 0, part_->tableWidth, headerMetrics_.height());
        painter_.drawText(line, Qt::AlignLeft | Qt::AlignTop, left);
        painter_.drawText(line, Qt::AlignHCenter | Qt::AlignTop, middle);
        painter_.drawText(line, Qt::AlignRight | Qt::AlignTop, right);
    }

    void footer(const QString& text) {
        painter_.setFont(style_.cell);
        painter_.setPen(Qt::black);
        painter_.drawText(QRectF(0, layout_.pageHeight - cellMetrics_.height(), part_->tableWidth,
                                 cellMetrics_.height()),
                          Qt::AlignHCenter | Qt::AlignBottom, text);
    }

    // The title row and the given records below it, in a light grid.
    void table(const std::vector<int>& rows, std::size_t first, std::size_t end) {
        const double top = style_.metrics.headerHeight;
        const double rowHeight = style_.metrics.rowHeight;
        const std::size_t count = part_->columns.size();
        painter_.fillRect(QRectF(0, top, part_->tableWidth, rowHeight), QColor(0xEB, 0xEB, 0xEB));
        painter_.setPen(Qt::black);
        painter_.setFont(style_.title);
        for (std::size_t i = 0; i < count; ++i)
            cell(grid_.model->cellText(-1, part_->columns[i]), i, top, titleMetrics_, false, false);
        painter_.setFont(style_.cell);
        for (std::size_t r = first; r < end; ++r) {
            const double y = top + rowHeight * static_cast<double>(r - first + 1);
            for (std::size_t i = 0; i < count; ++i) {
                const int k = part_->columns[i];
                CellChars room;
                const std::string_view bytes = grid_.model->cells().utf8(rows[r], k, room);
                if (bytes.empty()) continue;
                const GridKind kind = grid_.schema().columns[k].kind;
                cell(firstLine(bytes), i, y, cellMetrics_, alignsRight(kind), printedWhole(kind));
            }
        }
        painter_.setPen(gridPen_);
        const double bottom = top + rowHeight * static_cast<double>(end - first + 1);
        for (std::size_t r = 0; r <= end - first + 1; ++r) {
            const double y = top + rowHeight * static_cast<double>(r);
            painter_.drawLine(QLineF(0, y, part_->tableWidth, y));
        }
        for (const double x : part_->columnX)
            painter_.drawLine(QLineF(x, top, x, bottom));
        painter_.drawLine(QLineF(part_->tableWidth, top, part_->tableWidth, bottom));
    }

  private:
    // A column that is never cut is as wide as its widest value; drawn whole, a rounding of its
    // measure can at most touch the padding.
    void cell(const QString& text, std::size_t index, double top, const QFontMetricsF& metrics,
              bool right, bool whole) {
        const double padding = style_.metrics.cellPadding;
        const double room = part_->columnWidths[index] - 2 * padding;
        const QString shown = whole ? text : metrics.elidedText(text, Qt::ElideRight, room);
        double x = part_->columnX[index] + padding;
        if (right) x += room - metrics.horizontalAdvance(shown);
        const double baseline =
            top + (style_.metrics.rowHeight - metrics.height()) / 2 + metrics.ascent();
        painter_.drawText(QPointF(x, baseline), shown);
    }

    QPainter& painter_;
    const TableSession& grid_;
    const PrintStyle& style_;
    const PrintLayout& layout_;
    const PrintPart* part_ = nullptr;
    QFontMetricsF cellMetrics_;
    QFontMetricsF titleMetrics_;
    QFontMetricsF headerMetrics_;
    QPen gridPen_;
};

void paintWithProgress(QPrinter& printer, const TableSession& grid, const PrintSource& source,
                       PrintRange range) {
    QProgressDialog progress(QString(), QStringLiteral("Abbrechen"), 0, 1, dialogOwner());
    progress.setWindowTitle(QStringLiteral("Drucken"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(800);
    paintGrid(printer, grid, source, range, [&progress](int page, int pageCount) {
        if (progress.maximum() != pageCount) progress.setMaximum(pageCount);
        progress.setLabelText(QStringLiteral("Drucke Seite %1 von %2 …").arg(page).arg(pageCount));
        progress.setValue(page - 1);
        return !progress.wasCanceled();
    });
}

}  // namespace

bool paintGrid(QPrinter& printer, const TableSession& grid, const PrintSource& source,
               PrintRange range, const PrintProgress& progress, const QDate& printDate) {
    const std::vector<int> rows = recordsToPrint(grid, source, range);
    const PrintStyle style(printer, grid, source, rows);
    // The page count is known before the first page is painted: every page holds as many rows.
    const PrintLayout layout = layOutPrint(style.columns, style.metrics, printer.width(),
                                           printer.height(), static_cast<int>(rows.size()));
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    painter.scale(layout.scale, layout.scale);
    const QString count = rows.size() == 1 ? QStringLiteral("1 Datensatz")
                                           : QStringLiteral("%1 Datensätze").arg(rows.size());
    const QString date = printDate.toString(QStringLiteral("dd.MM.yyyy"));
    PagePainter pages(painter, grid, style, layout);
    const auto perPage = static_cast<std::size_t>(layout.rowsPerPage);
    const int parts = static_cast<int>(layout.parts.size());
    // Each slice of rows on every page of columns in turn, so that the sheets of one slice lie
    // together.
    for (int page = 0; page < layout.pageCount; ++page) {
        if (progress && !progress(page + 1, layout.pageCount)) {
            // Aborting the preview's printer would delete the pages the preview still holds.
            if (printer.paintEngine()->type() != QPaintEngine::Picture) printer.abort();
            painter.end();
            return false;
        }
        if (page > 0) printer.newPage();
        const std::size_t first = static_cast<std::size_t>(page / parts) * perPage;
        pages.setPart(layout.parts[static_cast<std::size_t>(page % parts)]);
        pages.header(grid.schema().table, count, date);
        pages.table(rows, first, std::min(rows.size(), first + perPage));
        pages.footer(QStringLiteral("Seite %1 von %2").arg(page + 1).arg(layout.pageCount));
    }
    painter.end();
    return true;
}

void printGrid(const TableSession& grid, const PrintSource& source) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Daten der Tabelle '") + grid.schema().table +
                       QLatin1Char('\''));
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    QPageLayout portrait = printer.pageLayout();
    portrait.setOrientation(QPageLayout::Portrait);
    const PrintStyle style(printer, grid, source, recordsToPrint(grid, source, PrintRange::Shown));
    printer.setPageOrientation(
        choosePageTurn(style.columns, style.metrics,
                       portrait.paintRectPixels(printer.resolution()).width()) ==
                PageTurn::Landscape
            ? QPageLayout::Landscape
            : QPageLayout::Portrait);

    PrintRange range = PrintRange::Shown;
    std::optional<PreviewSwitch> onlySelected;
    if (source.selectedRows.size() > 1) {
        onlySelected = PreviewSwitch{
            QStringLiteral("Nur Auswahl (%1 Datensätze)").arg(source.selectedRows.size()),
            [&range](bool on) { range = on ? PrintRange::Selection : PrintRange::Shown; }};
    }
    showPrintPreview(
        printer, [&](QPrinter* target) { paintWithProgress(*target, grid, source, range); },
        onlySelected);
}
