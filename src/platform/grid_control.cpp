/*
 * Shows a table of text cells through Qt's model and view classes. GridModel wraps the cell store
 * cells_ and the column titles, announces changes to the view, and decodes UTF-8 when the view
 * asks for a cell. GridControl is the view: it passes changes on to its model and posts clicks and
 * key moves to the event queue. Between beginBulkChange() and endBulkChange() the model holds back
 * its single change signals, and one reset stands for them all.
 */
#include "platform/grid_control.h"

#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <vector>

#include "platform/event_queue.h"

namespace {

constexpr QChar kLineFeedMark(0x21B5);  // shown where a cell's text breaks its line

// A cell shows the beginning of a long text: laying out a whole 100,000-character text for a
// cell a few hundred pixels wide would cost every repaint. The tooltip shows a screenful more.
constexpr qsizetype kShownCharacters = 300;
constexpr qsizetype kTooltipCharacters = 10000;
constexpr QChar kCut(0x2026);

// The first `characters` characters of a UTF-8 text (whole characters), and whether it had more.
QString beginning(std::string_view bytes, qsizetype characters, bool& cut) {
    // A character takes at most four bytes; no more than that is decoded.
    std::size_t end = std::min(bytes.size(), static_cast<std::size_t>(characters) * 4);
    // Steps back from a continuation byte to the start of its character, so that none is split.
    // With three euro signs (9 bytes) and a limit of 2, end goes from 8 to 6, and two whole ones
    // are decoded.
    while (end < bytes.size() && end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
        --end;
    QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(end));
    cut = end < bytes.size();
    // Four bytes a character is the upper bound, so a text of one-byte letters can decode to four
    // times the limit.
    if (text.size() > characters) {
        qsizetype keep = characters;
        // QString counts UTF-16 units; cutting right after a high surrogate would leave half a
        // pair.
        if (text.at(keep - 1).isHighSurrogate()) --keep;
        text.truncate(keep);
        cut = true;
    }
    if (cut) text += kCut;
    return text;
}

}  // namespace

// The table is flat: rows belong to the invalid root index, and a cell given as parent has none.
int GridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : cells_.rowCount();
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : cells_.columnCount();
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
    const std::string_view bytes = cells_.utf8(index.row(), index.column());
    bool cut = false;
    if (role == Qt::ToolTipRole) {
        // Only a cell that shows part of its text has a tooltip of its own.
        if (bytes.size() <= static_cast<std::size_t>(kShownCharacters)) return {};
        // More than 300 bytes need not be more than 300 characters: 200 two-byte letters take 400.
        // Only decoding tells, so the text is dropped here and just the flag is used.
        beginning(bytes, kShownCharacters, cut);
        if (!cut) return {};
        const QString text = beginning(bytes, kTooltipCharacters, cut);
        // The tooltip is rich text, so the cell's own angle brackets and ampersands are escaped to
        // show as typed; pre-wrap keeps its line breaks.
        return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() +
               QStringLiteral("</p>");
    }
    // At most 300 bytes cannot decode to more than 300 units, so short cells skip the cutting.
    QString text = bytes.size() <= static_cast<std::size_t>(kShownCharacters)
                       ? QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()))
                       : beginning(bytes, kShownCharacters, cut);
    if (text.contains(QLatin1Char('\n'))) text.replace(QLatin1Char('\n'), kLineFeedMark);
    return text;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return titles_.value(section);
}

void GridModel::insertColumnAt(int position, const QString& title) {
    const int at = std::clamp(position, 0, cells_.columnCount());
    // Qt wants the begin call before the data changes and the end call after it. In a bulk change
    // the open reset covers this, so neither is made.
    if (bulkDepth_ == 0) beginInsertColumns({}, at, at);
    cells_.insertColumn(at);
    // Same index as in the store, so that titles stay above their columns.
    titles_.insert(at, title);
    if (bulkDepth_ == 0) endInsertColumns();
}

void GridModel::setTitle(int column, const QString& title) {
    if (column < 0 || column >= titles_.size()) return;
    titles_[column] = title;
    if (bulkDepth_ == 0) emit headerDataChanged(Qt::Horizontal, column, column);
}

void GridModel::appendRow(std::span<const std::string_view> cells, std::string_view key) {
    if (bulkDepth_ > 0) {
        cells_.appendRow(cells, key);
        return;
    }
    const int row = cells_.rowCount();
    beginInsertRows({}, row, row);
    cells_.appendRow(cells, key);
    endInsertRows();
}

void GridModel::setRow(int row, std::span<const std::string_view> cells, std::string_view key) {
    if (row < 0 || row >= cells_.rowCount()) return;
    cells_.setRow(row, cells, key);
    // Without columns there is no last cell to name in the signal.
    if (bulkDepth_ == 0 && cells_.columnCount() > 0)
        emit dataChanged(index(row, 0), index(row, cells_.columnCount() - 1), {Qt::DisplayRole});
}

void GridModel::insertRowAt(int position, std::span<const std::string_view> cells) {
    const int at = std::clamp(position, 0, cells_.rowCount());
    if (bulkDepth_ == 0) beginInsertRows({}, at, at);
    cells_.insertRow(at, cells);
    if (bulkDepth_ == 0) endInsertRows();
}

void GridModel::removeRowAt(int row) {
    if (row < 0 || row >= cells_.rowCount()) return;
    if (bulkDepth_ == 0) beginRemoveRows({}, row, row);
    cells_.removeRow(row);
    if (bulkDepth_ == 0) endRemoveRows();
}

void GridModel::removeAllRows() {
    if (bulkDepth_ > 0) {
        cells_.clear();  // keeps the memory for the rows the bulk change is about to add
        return;
    }
    beginResetModel();
    cells_.clear();
    cells_.squeeze();
    endResetModel();
}

void GridModel::setCell(int row, int column, const QString& text) {
    if (row < 0 || row >= cells_.rowCount() || column < 0 || column >= cells_.columnCount()) return;
    const QByteArray utf8 = text.toUtf8();
    // The view points into utf8, which lives only until this method returns.
    cells_.setCell(row, column, {utf8.constData(), static_cast<std::size_t>(utf8.size())});
    if (bulkDepth_ == 0)
        emit dataChanged(index(row, column), index(row, column), {Qt::DisplayRole});
}

void GridModel::beginBulkChange() {
    // Calls may nest: only the outermost pair opens and closes the reset, so each begin needs
    // exactly one end. The reset makes the view drop its selection and current cell; a caller that
    // wants them kept must set them again afterwards.
    if (bulkDepth_++ == 0) beginResetModel();
}

void GridModel::endBulkChange() {
    if (--bulkDepth_ == 0) {
        // Left until the outermost end, so that rows added during the change can first use what
        // clear() kept.
        cells_.squeeze();
        endResetModel();
    }
}

GridControl::GridControl(QWidget* parent) : QTableView(parent), model_(new GridModel(this)) {
    // Must come before any use of selectionModel(), which the view has only once a model is set.
    setModel(model_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setShowGrid(true);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setFocusPolicy(Qt::StrongFocus);
    verticalHeader()->hide();
    // Every row is equally high, so the view never measures rows: cost stays flat in the row count.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setMinimumSectionSize(1);

    // A selected row shows only while the grid has the focus, as in a classic list view.
    QPalette colours = palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight,
                     colours.color(QPalette::Inactive, QPalette::Base));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Inactive, QPalette::Text));
    setPalette(colours);

    // Qt delivers mouse events to the viewports rather than to the grid, so eventFilter() has to
    // watch them to see releases over the cells and the header.
    viewport()->installEventFilter(this);
    horizontalHeader()->viewport()->installEventFilter(this);
    horizontalHeader()->installEventFilter(this);
}

bool GridControl::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && isEnabled()) {
            auto* widget = static_cast<QWidget*>(watched);
            // Positions are sent in the grid's own coordinates, whichever widget was hit, and
            // cellAt() expects the same. A release at (10, 5) in a viewport placed at (1, 24) is
            // posted as (11, 29).
            postEvent(
                {EventKind::GridClick, -1, this, widget->mapTo(this, mouse->position().toPoint())});
        }
    } else if (event->type() == QEvent::FontChange && watched == viewport()) {
        // Row height follows the font: a font 16 pixels high gives rows of 20. The header's own
        // font changes are left out by the test for the viewport.
        verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    }
    return QTableView::eventFilter(watched, event);
}

void GridControl::keyPressEvent(QKeyEvent* event) {
    const QModelIndex before = currentIndex();
    // The base class moves the current cell; comparing before and after finds the keys that moved
    // it without a list of them, and a key that changes nothing posts no event.
    QTableView::keyPressEvent(event);
    const QModelIndex now = currentIndex();
    if (now.isValid() && now != before && isEnabled()) {
        // The row moved to is selected, as a click selects it.
        selectionModel()->select(now,
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        postEvent({EventKind::GridKeySelect, -1, this, {}, now.row(), now.column()});
    }
}

void GridControl::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    // Rule the grid over the whole area, also below the last row.
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    painter.setPen(QColor::fromRgba(
        static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this))));
    const int rowHeight = verticalHeader()->defaultSectionSize();
    const int rows = model_->rowCount();
    // The bottom edge of the last row, where the base class stops ruling. Three rows of 20 pixels
    // from the top give 60, and the lines below fall at 79, 99 and so on, each on the last pixel
    // of a row that is not there.
    int y = rows > 0 ? rowViewportPosition(rows - 1) + rowHeight : 0;
    // The last row may be scrolled out above the viewport.
    if (y < 0) y = 0;
    const int bottom = viewport()->height();
    const int right = viewport()->width();
    // The check of rowHeight keeps a height of 0 from looping for ever.
    for (int line = y + rowHeight - 1; line < bottom && rowHeight > 0; line += rowHeight) {
        painter.drawLine(0, line, right, line);
    }
    for (int column = 0; column < model_->columnCount(); ++column) {
        // Continues each column's right edge downwards from y; columns scrolled out of sight are
        // passed over.
        const int x = columnViewportPosition(column) + columnWidth(column) - 1;
        if (x >= 0 && x < right) painter.drawLine(x, y, x, bottom);
    }
}

void GridControl::addColumn(int position, const QString& title, int width) {
    // Clamped here as well as in the model, because the width needs the index the column really
    // got: position 99 among three columns becomes 3.
    const int at = std::clamp(position, 0, model_->columnCount());
    model_->insertColumnAt(at, title);
    setColumnWidth(at, width);
}

void GridControl::renameColumn(int column, const QString& title) {
    model_->setTitle(column, title);
}

void GridControl::appendEmptyRow() { model_->appendRow({}); }

void GridControl::insertRowWithText(int position, const QString& text) {
    const QStringList parts = text.split(QLatin1Char('\n'));
    std::vector<QByteArray> utf8;
    std::vector<std::string_view> cells;
    // One line of the text per column; lines beyond the last column are dropped.
    for (qsizetype k = 0; k < parts.size() && k < model_->columnCount(); ++k)
        utf8.push_back(parts.at(k).toUtf8());
    // The views in cells point to bytes owned by utf8, which must stay unchanged until
    // insertRowAt() returns.
    for (const QByteArray& bytes : utf8)
        cells.emplace_back(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    model_->insertRowAt(position, cells);
}

void GridControl::removeGridRow(int row) {
    // Like a list view, removing the selected row leaves no row selected.
    const bool wasSelected = selectedRow() == row;
    model_->removeRowAt(row);
    if (wasSelected) selectGridRow(-1);
}

void GridControl::removeAllRows() { model_->removeAllRows(); }

int GridControl::gridRowCount() const { return model_->rowCount(); }

int GridControl::gridColumnCount() const { return model_->columnCount(); }

QString GridControl::cellText(int row, int column) const {
    // Row -1 stands for the header, whose text is the column's title.
    if (row == -1) return model_->title(column);
    return model_->cells().text(row, column);
}

void GridControl::setCellText(int row, int column, const QString& text) {
    // Spreads the lines over neighbouring cells: two lines set at column 1 go to columns 1 and 2,
    // and lines past the last column are dropped. setCellValue() puts the whole text, line feeds
    // included, into one cell.
    const QStringList parts = text.split(QLatin1Char('\n'));
    for (qsizetype k = 0; k < parts.size() && column + k < model_->columnCount(); ++k) {
        model_->setCell(row, column + static_cast<int>(k), parts.at(k));
    }
}

void GridControl::setCellValue(int row, int column, const QString& text) {
    model_->setCell(row, column, text);
}

int GridControl::selectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    // With single selection of whole rows there is at most one entry; -1 means no row is selected.
    return rows.isEmpty() ? -1 : rows.first().row();
}

void GridControl::selectGridRow(int row) {
    selectionModel()->clearSelection();
    // Any row out of range, such as -1, clears both the selection and the current cell. No event
    // is posted for a selection made here, as only user input posts them.
    if (row < 0 || row >= model_->rowCount()) {
        selectionModel()->clearCurrentIndex();
        return;
    }
    const QModelIndex index = model_->index(row, 0);
    selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

void GridControl::setCurrentCell(int row, int column) {
    const QModelIndex cell = model_->index(row, column);
    // NoUpdate moves the current cell and leaves the selected row as it is; a cell that does not
    // exist is ignored.
    if (cell.isValid() && cell != currentIndex())
        selectionModel()->setCurrentIndex(cell, QItemSelectionModel::NoUpdate);
}

int GridControl::columnWidthPx(int column) const { return columnWidth(column); }

int GridControl::headerHeight() const { return horizontalHeader()->height(); }

int GridControl::rowHeightPx() const { return model_->rowCount() > 0 ? rowHeight(0) : 0; }

int GridControl::topVisibleRow() const {
    const int row = rowAt(0);
    // rowAt() gives -1 when no row lies at the top edge, so an empty grid answers 0 as well.
    return row < 0 ? 0 : row;
}

int GridControl::topRowPosition() const {
    return model_->rowCount() > 0 ? rowViewportPosition(topVisibleRow()) : 0;
}

int GridControl::horizontalScrollPosition() const { return horizontalScrollBar()->value(); }

QPoint GridControl::clientOrigin() const {
    // Takes x from the viewport and y from the header, so the origin lies inside the frame at the
    // header's top, in the coordinates of the parent.
    return pos() + QPoint(viewport()->x(), horizontalHeader()->y());
}

std::pair<int, int> GridControl::cellAt(const QPoint& point) const {
    const QPoint inViewport = viewport()->mapFrom(this, point);
    // Points on the header or frame give {-1, -1}. Inside the viewport each part is found
    // separately, so a point below the last row can give {-1, 2}.
    if (!viewport()->rect().contains(inViewport)) return {-1, -1};
    return {rowAt(inViewport.y()), columnAt(inViewport.x())};
}
