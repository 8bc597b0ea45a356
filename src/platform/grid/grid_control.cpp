/*
 * Shows a GridModel as a table and turns mouse and keyboard input into posted events that carry
 * the cell, its stored row and its record's key. The rest of the program speaks in stored rows
 * while Qt speaks in shown rows, so methods that take or give a row convert with the model's
 * shownRow and storedRow, where -1 means that there is no such row. The exceptions are
 * selectedRange and topVisibleRow, which give shown positions. One cell at a time can hold an
 * editor, remembered in edited_, a persistent index that follows its row as rows are inserted or
 * removed.
 */
#include "platform/grid/grid_control.h"

#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <algorithm>
#include <vector>

#include "platform/desktop/event_queue.h"

// A model made here has the control as its parent, so Qt deletes it with the control; a model
// passed in keeps its owner.
GridControl::GridControl(QWidget* parent, GridModel* model)
    : QTableView(parent),
      model_(model ? model : new GridModel(this)),
      filterHeader_(new FilterHeader(this)) {
    // The header goes in first: everything below reaches it through horizontalHeader(), and
    // settings or filters put on the header it replaces would be lost.
    setHorizontalHeader(filterHeader_);
    setModel(model_);
    // Several records can be selected (Umschalt and Strg with arrows and clicks); the active cell
    // stays one.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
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
    // A click on a column's title sorts by it; the title shows the order. It selects nothing.
    horizontalHeader()->setSectionsClickable(true);
    // QTableView connects these two signals to its column selection when the header is set, so
    // they can be cut only after setHorizontalHeader. With them connected, a click that sorts
    // would also select the column.
    disconnect(horizontalHeader(), SIGNAL(sectionPressed(int)), this, nullptr);
    disconnect(horizontalHeader(), SIGNAL(sectionEntered(int)), this, nullptr);
    horizontalHeader()->setSortIndicatorShown(false);
    // The event names the column alone: its row is -1 and its point is empty.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (isEnabled()) postEvent({EventKind::HeaderClick, -1, this, {}, -1, column});
    });
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setMinimumSectionSize(1);

    // A selected row shows only while the grid has the focus, as in a classic list view.
    setSelectionAlwaysShown(false);

    // A scroll area's mouse events go to its viewport, not to the control itself, so the grid's
    // viewport and the header with its own viewport are watched separately.
    viewport()->installEventFilter(this);
    horizontalHeader()->viewport()->installEventFilter(this);
    horizontalHeader()->installEventFilter(this);
}

// Looks at events before the watched widget handles them and then passes them on to the base
// class, so the view still does its own selecting, dragging and scrolling.
bool GridControl::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && watched == viewport()) {
        // A right click on a record outside the selection makes it the active one, as a left
        // click would, before the context menu acts on it.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        const QModelIndex cell = indexAt(at);
        // The view has not handled this press yet, so the selection tested is the one made before
        // the click. A right click inside the selection posts nothing here, which leaves a
        // selection of several records as it was.
        if (mouse->button() == Qt::RightButton && isEnabled() && cell.isValid() &&
            !selectionModel()->isSelected(cell))
            postCellEvent(EventKind::GridClick, viewport()->mapTo(this, at));
    } else if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && isEnabled()) {
            auto* widget = static_cast<QWidget*>(watched);
            // Points are turned into grid coordinates, whichever widget was clicked. A release on
            // the header, or after a drag out of the viewport, lies outside the viewport: it is
            // still posted, with row and column -1.
            postCellEvent(EventKind::GridClick, widget->mapTo(this, mouse->position().toPoint()));
        }
    } else if (event->type() == QEvent::FontChange && watched == viewport()) {
        // Row height follows the font: a font 16 pixels high gives rows of 20. As the rows share
        // one fixed height, changing the default size changes them together.
        verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    }
    return QTableView::eventFilter(watched, event);
}

void GridControl::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    // Umschalt is not among the modifiers that rule this out, since capital letters need it.
    // Returning before the base class keeps the view's keyboard search from also jumping to a row.
    if (typingStartsEditing_ && isEnabled() && !typed.isEmpty() && typed.front().isPrint() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        postEvent({EventKind::GridTyped, -1, this, {}, -1, -1, typed});
        return;
    }
    // Comparing the current cell before and after the base class catches whatever key moved it,
    // without naming keys here. A key that leaves the cell where it was, such as Down on the last
    // row, posts nothing.
    const QModelIndex before = currentIndex();
    QTableView::keyPressEvent(event);
    const QModelIndex now = currentIndex();
    if (now.isValid() && now != before && isEnabled()) {
        // The cell moved to is selected, as a click selects it (also after Strg+Pos1 and the
        // like, which the view would leave unselected); Umschalt extends the selection.
        if (!(event->modifiers() & Qt::ShiftModifier)) {
            // Outside the record column the one cell is selected; in it, Rows widens that to the
            // record.
            QItemSelectionModel::SelectionFlags select = QItemSelectionModel::ClearAndSelect;
            if (now.column() == recordColumn_) select |= QItemSelectionModel::Rows;
            selectionModel()->select(now, select);
        }
        // A table read in windows may not hold the row moved to, and storedRow would then give -1.
        // The row is asked for first and converted afterwards, because a new window also changes
        // which stored row a shown one is.
        model_->bringIntoWindow(now.row());
        const int row = model_->storedRow(now.row());
        postEvent({EventKind::GridKeySelect,
                   -1,
                   this,
                   {},
                   row,
                   now.column(),
                   {},
                   std::string(model_->rowKey(row))});
    }
}

QItemSelectionModel::SelectionFlags GridControl::selectionCommand(const QModelIndex& index,
                                                                  const QEvent* event) const {
    // The view makes an editor's cell current when the editor takes the focus; opening one by
    // keyboard (Umschalt+Down) keeps the selection made.
    if (openingEditor_ && !event) return QItemSelectionModel::NoUpdate;
    // Rows is added to the view's own choice instead of replacing it, so Strg still toggles and
    // Umschalt still extends, but by whole records. With recordColumn_ at -1 no column behaves
    // this way.
    QItemSelectionModel::SelectionFlags command = QTableView::selectionCommand(index, event);
    if (index.isValid() && index.column() == recordColumn_ && recordColumn_ >= 0)
        command |= QItemSelectionModel::Rows;
    return command;
}

// An editor already open is closed first, even when the new cell then turns out to take none. A
// row hidden by the filter, or a column out of range, gives an invalid index and so nullptr.
QWidget* GridControl::openCellEditor(int row, int column) {
    closeCellEditor();
    const QModelIndex cell = model_->index(model_->shownRow(row), column);
    if (!cell.isValid()) return nullptr;
    scrollToCell(row, column);
    // A reset of the model makes this index invalid, after which cellEditor() gives nullptr and
    // editedCell() -1, -1.
    edited_ = cell;
    openPersistentEditor(cell);
    QWidget* editor = indexWidget(cell);
    if (!editor) {
        closePersistentEditor(cell);
        edited_ = QPersistentModelIndex();
        return nullptr;
    }
    // The flag is needed just while setFocus runs, because the view asks selectionCommand during
    // that call. Left on, later moves of the current cell that come without an event would select
    // nothing.
    openingEditor_ = true;
    editor->setFocus();
    openingEditor_ = false;
    return editor;
}

QWidget* GridControl::cellEditor() const {
    return edited_.isValid() ? indexWidget(edited_) : nullptr;
}

std::pair<int, int> GridControl::editedCell() const {
    if (!cellEditor()) return {-1, -1};
    // Converted on each call: the index holds a shown row, which changes as rows come and go above
    // it.
    return {model_->storedRow(edited_.row()), edited_.column()};
}

void GridControl::closeCellEditor() {
    // Does nothing to the view when no editor is open, so callers need not ask first.
    if (edited_.isValid() && isPersistentEditorOpen(edited_)) closePersistentEditor(edited_);
    edited_ = QPersistentModelIndex();
}

std::optional<GridControl::CellRange> GridControl::selectedRange() const {
    const QItemSelection selection = selectionModel()->selection();
    if (selection.isEmpty()) return std::nullopt;
    // A single part is a rectangle by itself and needs no look at its cells, however large it is.
    if (selection.size() == 1) {
        const QItemSelectionRange& only = selection.first();
        return CellRange{only.top(), only.left(), only.bottom(), only.right()};
    }
    // Several parts (Umschalt and Strg clicks) may still make one rectangle: then every cell of
    // the rectangle around them is selected.
    CellRange range{selection.first().top(), selection.first().left(), selection.first().bottom(),
                    selection.first().right()};
    for (const QItemSelectionRange& part : selection) {
        range.top = std::min(range.top, part.top());
        range.left = std::min(range.left, part.left());
        range.bottom = std::max(range.bottom, part.bottom());
        range.right = std::max(range.right, part.right());
    }
    constexpr qint64 kMostCellsLookedAt = 1000000;
    // Counted in 64 bits, since rows times columns can exceed an int. Above the limit the answer
    // is no range, even if the parts would form one: 200,000 rows by 6 columns make 1,200,000
    // cells. Below it, parts covering rows 2-3 and 4-5 of columns 1-2 give 8 cells to check, and
    // the first one not selected ends the search.
    const qint64 area = qint64{range.right - range.left + 1} * (range.bottom - range.top + 1);
    if (area > kMostCellsLookedAt) return std::nullopt;
    for (int row = range.top; row <= range.bottom; ++row) {
        for (int column = range.left; column <= range.right; ++column) {
            if (!selectionModel()->isSelected(model_->index(row, column))) return std::nullopt;
        }
    }
    return range;
}

bool GridControl::wholeRowsSelected() const {
    const QItemSelection selection = selectionModel()->selection();
    if (selection.isEmpty()) return false;
    const int last = model_->columnCount() - 1;
    // Selecting by rows makes parts that reach from the first column to the last, so comparing the
    // edges of each part is enough and no cell is visited.
    for (const QItemSelectionRange& part : selection) {
        if (part.left() != 0 || part.right() != last) return false;
    }
    return true;
}

void GridControl::setSelectionAlwaysShown(bool on) {
    // Without the focus the view paints with the palette's Inactive colours. Off, the highlight
    // takes the colours of plain cells, so the selection is still there but cannot be seen; on, it
    // takes the Active colours. The colours copied from are not changed here, so it can be
    // switched back and forth.
    QPalette colours = palette();
    const QPalette::ColorGroup source = on ? QPalette::Active : QPalette::Inactive;
    colours.setColor(QPalette::Inactive, QPalette::Highlight,
                     colours.color(source, on ? QPalette::Highlight : QPalette::Base));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(source, on ? QPalette::HighlightedText : QPalette::Text));
    setPalette(colours);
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
    // The lower edge of the last row, where the view's own lines end. Three rows of 20 pixels from
    // the top give 60, and the first line added is at 79, the last pixel of the empty row there.
    int y = rows > 0 ? rowViewportPosition(rows - 1) + rowHeight : 0;
    if (y < 0) y = 0;
    const int bottom = viewport()->height();
    const int right = viewport()->width();
    // The test of rowHeight keeps a height of 0 from looping forever.
    for (int line = y + rowHeight - 1; line < bottom && rowHeight > 0; line += rowHeight) {
        painter.drawLine(0, line, right, line);
    }
    for (int column = 0; column < model_->columnCount(); ++column) {
        // Each line takes the column's last pixel and starts at y, since the rows above have
        // theirs from the view.
        const int x = columnViewportPosition(column) + columnWidth(column) - 1;
        if (x >= 0 && x < right) painter.drawLine(x, y, x, bottom);
    }
}

void GridControl::addColumn(int position, const QString& title, int width) {
    // A position out of range means the nearest end. The width has to be set at this clamped place
    // and after the insertion, when the column exists.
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
    // Owns the bytes that the cells merely point into, so it must live until insertRowAt has
    // returned. With two columns, a text of three lines fills both and its third line is dropped.
    std::vector<QByteArray> utf8;
    std::vector<CellValue> cells;
    for (qsizetype k = 0; k < parts.size() && k < model_->columnCount(); ++k)
        utf8.push_back(parts.at(k).toUtf8());
    for (const QByteArray& bytes : utf8)
        cells.emplace_back(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    model_->insertRowAt(position, cells);
}

// Whether the row is selected is asked before the removal, because afterwards the same number
// means the row that moved up.
void GridControl::removeGridRow(int row) {
    // Like a list view, removing the selected row leaves no row selected.
    const bool wasSelected = selectedRow() == row;
    model_->removeRowAt(row);
    if (wasSelected) selectGridRow(-1);
}

void GridControl::removeAllRows() { model_->removeAllRows(); }

int GridControl::gridRowCount() const { return model_->rowCount(); }

int GridControl::rowMovedBy(int row, int steps) const {
    const int last = model_->rowCount() - 1;
    if (last < 0) return -1;
    // Steps count shown rows. With stored rows 2, 5 and 9 shown, one step from 5 goes from
    // position 1 to 2 and gives 9; five steps stop there too. A row that is itself hidden leads to
    // the first shown one.
    const int shown = model_->shownRow(row);
    if (shown < 0) return model_->storedRow(0);
    const int target = std::clamp(shown + steps, 0, last);
    model_->bringIntoWindow(target);
    return model_->storedRow(target);
}

void GridControl::scrollToCell(int row, int column) {
    const QModelIndex cell = model_->index(model_->shownRow(row), column);
    if (!cell.isValid()) return;
    // After the rows moved (a sort) the view lays itself out anew only when Qt gets to it; an
    // editor placed before that would lie where the row stood.
    executeDelayedItemsLayout();
    scrollTo(cell);
}

int GridControl::gridColumnCount() const { return model_->columnCount(); }

QString GridControl::cellText(int row, int column) const { return model_->cellText(row, column); }

void GridControl::setCellText(int row, int column, const QString& text) {
    // An empty text still gives one empty part, so it empties the cell. Parts that would fall
    // beyond the last column are dropped.
    const QStringList parts = text.split(QLatin1Char('\n'));
    for (qsizetype k = 0; k < parts.size() && column + k < model_->columnCount(); ++k) {
        model_->setCell(row, column + static_cast<int>(k), parts.at(k));
    }
}

void GridControl::setCellValue(int row, int column, const QString& text) {
    model_->setCell(row, column, text);
}

int GridControl::selectedRow() const {
    // The current row when it is one of the selected, else the first selected.
    const QModelIndex current = currentIndex();
    // The current cell can lie outside the selection, for instance after Strg and a click took its
    // row out, hence the test.
    if (current.isValid() && selectionModel()->rowIntersectsSelection(current.row()))
        return model_->storedRow(current.row());
    int first = -1;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        if (first < 0 || range.top() < first) first = range.top();
    }
    return first < 0 ? -1 : model_->storedRow(first);
}

std::vector<int> GridControl::selectedRows() const {
    std::vector<int> shown;
    // A table read in windows has rows only in its window: a selection of all rows names those.
    const bool windowed = model_->windowed();
    // With a window of 200 rows from 1000 in a table of 50,000, selecting everything visits the
    // shown rows 1000 to 1199 and gives the stored rows 0 to 199.
    const int first = windowed ? model_->windowStart() : 0;
    const int last = windowed ? first + model_->storedRows() - 1 : model_->rowCount() - 1;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        for (int row = std::max(range.top(), first); row <= std::min(range.bottom(), last); ++row)
            shown.push_back(row);
    }
    // One row can be in several parts, for example through two separate cells, and the parts come
    // in no fixed order.
    std::sort(shown.begin(), shown.end());
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    std::vector<int> rows;
    rows.reserve(shown.size());
    for (const int row : shown)
        rows.push_back(model_->storedRow(row));
    return rows;
}

void GridControl::selectGridRow(int row) {
    selectionModel()->clearSelection();
    const int shown = model_->shownRow(row);
    if (shown < 0) {
        // Clearing the selection alone would leave the old cell current, and the next arrow key
        // would start from it.
        selectionModel()->clearCurrentIndex();
        return;
    }
    const QModelIndex index = model_->index(shown, 0);
    selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

void GridControl::selectGridRows(const std::vector<int>& rows) {
    QItemSelection selection;
    for (const int row : rows) {
        const int shown = model_->shownRow(row);
        // One cell stands for its row here, and the Rows flag below widens it. Gathering the rows
        // first makes it a single change of the selection.
        if (shown >= 0) selection.select(model_->index(shown, 0), model_->index(shown, 0));
    }
    selectionModel()->select(selection,
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void GridControl::scrollRowToTop(int row, int horizontalPosition) {
    const QModelIndex cell = model_->index(model_->shownRow(row), 0);
    executeDelayedItemsLayout();
    if (cell.isValid()) scrollTo(cell, QAbstractItemView::PositionAtTop);
    // Set last, because scrollTo may itself move the columns to bring column 0 into view. The bar
    // also limits the value to its range, which is up to date only after the layout above.
    horizontalScrollBar()->setValue(horizontalPosition);
}

void GridControl::setCurrentCell(int row, int column) {
    const QModelIndex cell = model_->index(model_->shownRow(row), column);
    if (cell.isValid() && cell != currentIndex())
        selectionModel()->setCurrentIndex(cell, QItemSelectionModel::NoUpdate);
}

void GridControl::showSortColumn(int column, bool descending) {
    QHeaderView* header = horizontalHeader();
    header->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        header->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

int GridControl::columnWidthPx(int column) const { return columnWidth(column); }

int GridControl::headerHeight() const { return horizontalHeader()->height(); }

int GridControl::rowHeightPx() const { return model_->rowCount() > 0 ? rowHeight(0) : 0; }

int GridControl::topVisibleRow() const {
    // Gives 0 both for the first row and when there are no rows; gridRowCount() tells the two
    // apart.
    const int row = rowAt(0);
    return row < 0 ? 0 : row;
}

int GridControl::topRowPosition() const {
    return model_->rowCount() > 0 ? rowViewportPosition(topVisibleRow()) : 0;
}

int GridControl::horizontalScrollPosition() const { return horizontalScrollBar()->value(); }

QPoint GridControl::clientOrigin() const {
    // The header counts as part of the client area, so the height comes from it and not from the
    // viewport below. A grid at 10, 20 with a border of one pixel gives 11, 21.
    return pos() + QPoint(viewport()->x(), horizontalHeader()->y());
}

void GridControl::postCellEvent(EventKind kind, const QPoint& point) {
    // The cell and its record are taken now: the grid may scroll, and its rows move, before the
    // event is answered.
    const auto [row, column] = cellAt(point);
    postEvent({kind,
               -1,
               this,
               point,
               row,
               column,
               {},
               row >= 0 ? std::string(model_->rowKey(row)) : std::string()});
}

std::pair<int, int> GridControl::cellAt(const QPoint& point) const {
    const QPoint inViewport = viewport()->mapFrom(this, point);
    if (!viewport()->rect().contains(inViewport)) return {-1, -1};
    // Row and column are found separately: below the last row the row is -1 while the column can
    // still be valid. The row is also -1 where a window does not hold the record.
    return {model_->storedRow(rowAt(inViewport.y())), columnAt(inViewport.x())};
}
