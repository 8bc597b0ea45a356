#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <compare>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/grid/cell_store.h"

// The cells of the grid: header titles and the compact cell store, whose numbers become text only
// for the cells a view shows. It only stores and answers.
//
// Two kinds of row numbers: a stored row is a row of the cell store, the one every function of
// this class takes; a shown row is a row of the views (QModelIndex, rowCount). Without a row
// filter they are the same. With one, the views see the stored rows the filter keeps, in stored
// order, and rows kept on purpose: a row inserted or changed since the filter was set stays shown
// until the filter changes, so that nothing vanishes under the user's hands.
class GridModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    using QAbstractTableModel::QAbstractTableModel;
    // Whether a stored row passes the filter. Large tables ask it from several threads at once,
    // so it may only read.
    using RowTest = std::function<bool(int storedRow)>;

    // Shown rows.
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // DisplayRole gives the beginning of a long text with line breaks marked, EditRole the whole
    // text as an editor takes it.
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A value an editor gives goes to the edit handler, which makes it a change of the row's
    // record; the cell shows it once the handler has taken it.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    using EditHandler = std::function<bool(int storedRow, int column, const QString& text)>;
    void setEditHandler(EditHandler handler) { editHandler_ = std::move(handler); }

    // How a column stands in its cells, and whether an editor may open on them.
    void setColumnAlignment(int column, Qt::Alignment alignment);
    void setColumnEditable(int column, bool editable);

    // Rows moved, added or removed through the store itself belong inside a bulk change, whose end
    // looks at the order of their keys anew.
    CellStore& cells() { return cells_; }
    const CellStore& cells() const { return cells_; }
    QString title(int column) const { return titles_.value(column); }
    // The cell's whole text as shown; row -1 gives the column's title.
    QString cellText(int row, int column) const;

    void insertColumnAt(int position, const QString& title);
    void setTitle(int column, const QString& title);
    // A row's key is what its owner needs to find the row's record again; the view never shows it.
    void appendRow(std::span<const CellValue> cells, std::string_view key = {});
    void insertRowAt(int position, std::span<const CellValue> cells, std::string_view key = {});
    // Appends the rows of a store made by cells().emptyCopy() (filled on another thread) at once,
    // like appendRow for each.
    void appendStore(CellStore&& rows);
    void setRow(int row, std::span<const CellValue> cells, std::string_view key);
    std::string_view rowKey(int row) const { return cells_.key(row); }
    // How the owner orders keys. The stored rows that stand in that order from the first on, each
    // key after the one before, are searched by halves; rows after them one by one. Without an
    // order every row is looked at.
    using KeyOrder = std::function<std::strong_ordering(std::string_view, std::string_view)>;
    void setKeyOrder(KeyOrder order);
    // The first published row whose key is `key` (byte for byte), or -1. The hint, a row it may
    // stand in, is looked at first.
    int rowOfKey(std::string_view key, int hint = -1) const;
    // How many stored rows from the first on stand in ascending key order.
    int keyOrderedRows() const { return keyOrdered_; }
    void removeRowAt(int row);
    // Removes many stored rows at once (any order); the views are reset once.
    void removeRowsAt(std::vector<int> rows);
    void removeAllRows();
    // The cell holds the text (a number typed into a cell stays the text typed).
    void setCell(int row, int column, const QString& text);

    // Inside a bulk change the model sends no per-row signals; the view is reset once at the end.
    void beginBulkChange();
    void endBulkChange();

    // Rows that arrive while a table loads go into the store at once but reach the views in
    // batches: publishAppended announces the rows appended since the last batch. Until then
    // rowCount() leaves them out, so that no view ever meets a row it was not told of.
    void beginStreaming();
    void publishAppended();
    void endStreaming();
    bool streaming() const { return streaming_; }
    // Rows in the store, announced or not.
    int storedRows() const { return cells_.rowCount(); }
    // Stored rows the views have been told of (all but those of a stream not yet announced).
    int publishedRows() const { return streaming_ ? published_ : cells_.rowCount(); }

    // Shows only the rows the test passes (every row again without one); rows kept on purpose
    // are forgotten. The views are reset once.
    void setRowFilter(RowTest test);
    // The same with the stored rows that pass (ascending), found on another thread on a snapshot
    // of these very rows.
    void setRowFilter(RowTest test, std::vector<int> passing);
    bool filtered() const { return static_cast<bool>(test_); }
    // The shown row of a stored row, -1 when it is not shown; and the stored row of a shown row.
    int shownRow(int storedRow) const;
    int storedRow(int shownRow) const;
    // The first shown row at or after a stored row, else the last shown one; -1 when none is.
    int nearestShownRow(int storedRow) const;

    // A table read in windows: the store holds the rows of one window, which stand in the views
    // from its start on; the views see `total` rows. A row outside the window shows empty and
    // asks the window's owner to move the window there (windowRequest, called when such a row is
    // painted). Stored rows are the window's rows; a record outside the window has no row.
    void enterWindow(int total);
    void leaveWindow();
    bool windowed() const { return windowed_; }
    int windowStart() const { return windowStart_; }
    // The rows the views see; rows come or go at the end.
    void setWindowTotal(int total);
    // Other rows in the window, from `start` on; the rows the views show anew are told of.
    void replaceWindow(int start, CellStore&& rows);
    // `now`: the row is needed at once (the keyboard went there), else it is only painted.
    using WindowRequest = std::function<void(int shownRow, bool now)>;
    void setWindowRequest(WindowRequest request) { windowRequest_ = std::move(request); }
    // Moves the window to a shown row outside it before the caller uses its stored row.
    void bringIntoWindow(int shownRow);
    // Counts the changes that add, remove or move stored rows (not those of cells): work that
    // took a snapshot of the rows tells by it whether its rows are still the store's.
    std::uint64_t rowsVersion() const { return rowsVersion_; }
    // Counts the changes of cells (setCell, setRow).
    std::uint64_t cellsVersion() const { return cellsVersion_; }

    // Puts the stored rows in a new order (CellStore::reorderRows); a filter's shown rows move
    // with them, without the filter asked again. The views are reset once.
    bool reorderRows(std::span<const std::uint32_t> order);
    // The same with the store's index in the new order made already (CellStore::replaceRowIndex),
    // which is taken while the store's index is `before` still.
    bool reorderRows(std::span<const std::uint32_t> order,
                     std::span<const RecordArena::Place> before,
                     std::vector<RecordArena::Place>&& after);

    // Groups many row changes into one model reset.
    class BulkChange {
      public:
        explicit BulkChange(GridModel* model) : model_(model) { model_->beginBulkChange(); }
        ~BulkChange() { model_->endBulkChange(); }
        BulkChange(const BulkChange&) = delete;
        BulkChange& operator=(const BulkChange&) = delete;

      private:
        GridModel* model_;
    };

  private:
    bool passes(int storedRow) const;
    void keepShown(int storedRow);
    // Whether a's key orders before b's; a row's key, or one given.
    bool keyBefore(std::string_view a, std::string_view b) const;
    // Takes in the rows after the ordered ones while they stand in order.
    void extendKeyOrder();
    // The ordered rows after a row at `row` took the key (inserted there, or set in place).
    void placeKey(int row, std::string_view key, bool inserted);
    // The shown rows anew from the filter, for every published row.
    void rebuildShown();
    // The rows from `first` to before `end` that pass, ascending; on all cores for many rows.
    std::vector<int> passingRows(int first, int end) const;

    CellStore cells_;
    QStringList titles_;
    std::vector<Qt::Alignment> alignments_;
    std::vector<bool> editable_;
    EditHandler editHandler_;
    int bulkDepth_ = 0;
    std::uint64_t rowsVersion_ = 0;
    std::uint64_t cellsVersion_ = 0;
    bool streaming_ = false;
    int published_ = 0;
    RowTest test_;
    // With a filter: the shown rows' stored rows, ascending.
    std::vector<int> shown_;
    KeyOrder keyOrder_;
    // The stored rows from the first on whose keys ascend (always 0 without an order).
    int keyOrdered_ = 0;
    // The keys of rows kept shown on purpose.
    std::unordered_set<std::string> kept_;
    bool windowed_ = false;
    int windowStart_ = 0;
    int windowTotal_ = 0;
    WindowRequest windowRequest_;
};
