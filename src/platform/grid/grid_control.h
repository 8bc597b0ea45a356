#pragma once

#include <QPersistentModelIndex>
#include <QTableView>
#include <optional>
#include <utility>
#include <vector>

#include "platform/desktop/event_queue.h"
#include "platform/grid/filter_header.h"
#include "platform/grid/grid_model.h"

// The grid control of the main window: a table view in report style over a GridModel, with the
// grid operations and geometry queries the program relies on. Rows and columns are 0-based, and
// a row is a stored row of the model (see GridModel): when a filter hides rows, the control
// converts at its edge, so that the program never meets a shown row's number.
class GridControl : public QTableView {
    Q_OBJECT
  public:
    // Shows the given model, which must outlive the control, or a model of its own.
    explicit GridControl(QWidget* parent = nullptr, GridModel* model = nullptr);

    GridModel* gridModel() const { return model_; }
    FilterHeader* filterHeader() const { return filterHeader_; }

    void addColumn(int position, const QString& title, int width);
    void renameColumn(int column, const QString& title);
    void appendEmptyRow();
    // Fills the new row from column 0 on; each line feed moves on to the next column.
    void insertRowWithText(int position, const QString& text);
    void removeGridRow(int row);
    void removeAllRows();
    // How many rows are shown.
    int gridRowCount() const;
    bool showsRow(int row) const { return model_->shownRow(row) >= 0; }
    // The row `steps` shown rows after (before, when negative) a shown row, stopping at the first
    // and the last; -1 when no row is shown.
    int rowMovedBy(int row, int steps) const;
    // The shown row's place among the shown rows, as the view lays them out; -1 when not shown.
    int shownPosition(int row) const { return model_->shownRow(row); }
    void scrollToCell(int row, int column);
    // The first shown row at or after a row, else the last shown one; -1 when none is shown.
    int nearestShownRow(int row) const { return model_->nearestShownRow(row); }
    int gridColumnCount() const;
    // Row -1 gives the column's header title.
    QString cellText(int row, int column) const;
    // A line feed ends the cell's text; what follows goes into the next column, and so on.
    void setCellText(int row, int column, const QString& text);
    // Sets the whole text into this one cell, line feeds included.
    void setCellValue(int row, int column, const QString& text);
    // The selected row the user is in (the first selected when the current one is not).
    int selectedRow() const;
    // Every selected row, in the order shown.
    std::vector<int> selectedRows() const;
    // -1 clears the selection; otherwise selects the row, makes it current and scrolls to it.
    void selectGridRow(int row);
    // Selects these rows (stored rows; those not shown are left out) and nothing else, without
    // scrolling.
    void selectGridRows(const std::vector<int>& rows);
    // Scrolls so that the row stands at the top (when the rows below fill the view), and the
    // columns as far as the horizontal position.
    void scrollRowToTop(int row, int horizontalPosition);
    // Makes a cell the one keyboard moves start from, leaving the selection as it is.
    void setCurrentCell(int row, int column);
    // Shows on a column's title that the rows are sorted by it (-1: by none shown).
    void showSortColumn(int column, bool descending);

    // The editor of one cell at a time: the column's item delegate makes it over the cell, fills
    // it and keeps it there while the view scrolls, the rows move or the columns change width,
    // until it is closed. Gives the editor, or nullptr when the cell takes none.
    QWidget* openCellEditor(int row, int column);
    QWidget* cellEditor() const;
    // The stored row and the column of the cell being edited, or -1, -1.
    std::pair<int, int> editedCell() const;
    void closeCellEditor();

    // Clicks and keyboard moves in this column select whole rows (records); elsewhere they select
    // cells, and Umschalt or dragging a rectangle of them.
    void setRecordColumn(int column) { recordColumn_ = column; }
    // The selected cells as one rectangle (shown positions and columns, both ends included), when
    // they form one.
    struct CellRange {
        int top = -1;
        int left = -1;
        int bottom = -1;
        int right = -1;
    };
    std::optional<CellRange> selectedRange() const;
    // Whether something is selected and every selected row is selected whole.
    bool wholeRowsSelected() const;
    // On, a character typed into the grid is posted as a GridTyped event (editing starts with
    // it); off, it jumps to the next row that starts with what was typed.
    void setTypingStartsEditing(bool on) { typingStartsEditing_ = on; }
    // On, the selected row shows also while another control has the focus (the find bar, which
    // moves it); off, only while the grid has it.
    void setSelectionAlwaysShown(bool on);

    // Geometry, from the view's live state.
    int columnWidthPx(int column) const;
    int headerHeight() const;
    int rowHeightPx() const;  // 0 without rows
    // The place of the top visible row among the shown rows (see shownPosition).
    int topVisibleRow() const;
    // Where the top visible row starts: 0, or less when the view shows it only in part (at the
    // end of the table the last row is kept whole at the bottom).
    int topRowPosition() const;
    int horizontalScrollPosition() const;
    // The grid's client origin in its parent's coordinates (inside the border).
    QPoint clientOrigin() const;
    // Row and column of the cell at a point given in the grid's own widget coordinates; -1 where
    // the point is on no cell.
    std::pair<int, int> cellAt(const QPoint& point) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Moving the current cell by keyboard is reported as a GridKeySelect event, as a click is.
    void keyPressEvent(QKeyEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

  private:
    // Posts an event for the cell at a point (grid coordinates), with the record it shows.
    void postCellEvent(EventKind kind, const QPoint& point);

    GridModel* model_;
    FilterHeader* filterHeader_;
    bool typingStartsEditing_ = false;
    int recordColumn_ = -1;
    QPersistentModelIndex edited_;
    bool openingEditor_ = false;
};
