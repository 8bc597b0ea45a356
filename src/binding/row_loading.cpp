#include "binding/row_loading.h"

#include <QApplication>
#include <QStringList>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "binding/database.h"
#include "binding/dates.h"
#include "binding/grid_table.h"
#include "platform/grid_model.h"
#include "platform/user_dialogs.h"

namespace {

// Shows the busy cursor for as long as a load runs.
class BusyCursor {
  public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

enum class CellSource { Text, Date, ContentLength, Content };

// Turns one result row into the cell texts of a grid row and its key, the same way for the full
// load and the single-row load. The texts stay valid until the next step of the statement.
class RowReader {
  public:
    RowReader(const GridTable& grid, bool contentsAsLength) {
        const auto count = static_cast<std::size_t>(grid.colCount);
        sources_.resize(count);
        labels_.resize(count);
        cells_.resize(count);
        dates_.resize(count);
        for (std::size_t k = 0; k < count; ++k) {
            const GridColumn& column = grid.column(static_cast<int>(k));
            sources_[k] = column.isBLOB
                              ? (contentsAsLength ? CellSource::ContentLength : CellSource::Content)
                          : column.kind == GridKind::Date ? CellSource::Date
                                                          : CellSource::Text;
            labels_[k] = contentLabel(column.kind);
        }
        idColumn_ = grid.idColumn();
    }

    void read(Database& db) {
        // The key first: its storage class is only known before the text is read.
        if (idColumn_ >= 0) RecordKey::encodeColumn(db.current(), idColumn_, key_);
        for (std::size_t k = 0; k < sources_.size(); ++k) {
            const int column = static_cast<int>(k);
            switch (sources_[k]) {
                case CellSource::Text:
                    cells_[k] = dbTextUtf8(db, column);
                    break;
                case CellSource::Date:
                    cells_[k] = dateCell(db, column, dates_[k]);
                    break;
                case CellSource::ContentLength:
                    cells_[k] = dbInt64(db, column) > 0 ? labels_[k] : std::string_view();
                    break;
                case CellSource::Content:
                    cells_[k] = dbSize(db, column) > 0 ? labels_[k] : std::string_view();
                    break;
            }
        }
    }

    std::span<const std::string_view> cells() const { return cells_; }
    std::string_view key() const { return key_; }

  private:
    // Dates are whole seconds; NULL and -1 are no date. A value of another kind (a text another
    // program wrote) is shown as it is stored.
    static std::string_view dateCell(Database& db, int column,
                                     std::array<char, kDateCharsCapacity>& buffer) {
        switch (dbType(db, column)) {
            case DbType::Integer:
                return {buffer.data(),
                        static_cast<std::size_t>(dateToChars(dbInt64(db, column), buffer.data()))};
            case DbType::Null:
                return {};
            default:
                return dbTextUtf8(db, column);
        }
    }

    std::vector<CellSource> sources_;
    std::vector<std::string_view> labels_;
    std::vector<std::string_view> cells_;
    std::vector<std::array<char, kDateCharsCapacity>> dates_;
    std::string key_;
    int idColumn_ = -1;
};

// Shows what the user changed in a record over what was just read for it.
void showPendingRecord(GridTable& grid, int row, const PendingRecord& record, bool contents) {
    for (const auto& [column, text] : record.text)
        grid.model->setCell(row, column, text);
    for (const auto& [column, content] : record.contents) {
        GridColumn& target = grid.column(column);
        grid.model->setCell(row, column,
                            content ? QString::fromLatin1(contentLabel(target.kind)) : QString());
        if (contents) target.blobMem = content;
    }
}

}  // namespace

RecordKey recordKeyOfRow(const GridTable& grid, int row) {
    return RecordKey::decode(grid.model->rowKey(row));
}

int rowOfKey(const GridTable& grid, const RecordKey& key) {
    std::string wanted;
    key.encode(wanted);
    for (int row = 0; row < grid.model->rowCount(); ++row) {
        if (grid.model->rowKey(row) == wanted) return row;
    }
    return -1;
}

QString fullLoadQuery(const GridTable& grid) {
    QStringList columns;
    for (const GridColumn& column : grid.columns) {
        columns << (column.isBLOB ? QStringLiteral("length(") + column.ColName + QLatin1Char(')')
                                  : column.ColName);
    }
    QString sql = QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')) +
                  QStringLiteral(" FROM ") + grid.table;
    if (!grid.orderBy.isEmpty()) sql += QStringLiteral(" ORDER BY ") + grid.orderBy;
    return sql;
}

void DB_to_GRID(Database* db, GridTable& grid) {
    if (!db) return;
    const BusyCursor busy;
    const QString sql = fullLoadQuery(grid);
    if (!dbPrepare(*db, sql)) {
        showMessage(QStringLiteral("Fehler Query"), sql + QLatin1Char('\n') + dbErrorText(*db));
        return;
    }

    // The first step can still fail (a schema changed by another program, a locked or damaged
    // file); the grid then keeps its rows.
    bool haveRow = dbStep(*db);
    if (!haveRow && !dbStepError(*db).isEmpty()) {
        showMessage(QStringLiteral("Fehler Query"), sql + QLatin1Char('\n') + dbStepError(*db));
        dbFinish(*db);
        return;
    }

    // One model reset around the whole load: no per-row signals, and texts go straight into the
    // compact cell store as SQLite hands them over.
    RowReader reader(grid, true);
    GridModel* model = grid.model;
    {
        const GridModel::BulkChange bulk(model);
        model->removeAllRows();
        for (; haveRow; haveRow = dbStep(*db)) {
            reader.read(*db);
            model->appendRow(reader.cells(), reader.key());
        }
    }
    // A failure part-way keeps the rows read so far, but is not passed off as the whole table.
    const QString stepError = dbStepError(*db);
    dbFinish(*db);
    showPendingChanges(grid);
    if (!stepError.isEmpty())
        showMessage(QStringLiteral("Fehler Query"), sql + QLatin1Char('\n') + stepError);
}

void showPendingChanges(GridTable& grid) {
    for (const RecordKey& key : grid.pending.changedKeys()) {
        const int row = rowOfKey(grid, key);
        if (row >= 0) showPendingRecord(grid, row, *grid.pending.find(key), false);
    }
}

void releaseContent(GridTable& grid) {
    if (grid.actRow == -1) return;
    for (GridColumn& column : grid.columns) {
        if (column.isBLOB) column.blobMem.reset();
    }
    grid.contentKey.reset();
}

void loadGridRow(Database* db, GridTable& grid, int row) {
    releaseContent(grid);
    if (!db || !grid.hasIdColumn() || row < 0 || row >= grid.model->rowCount()) return;
    const RecordKey key = recordKeyOfRow(grid, row);
    const QString sql = QStringLiteral("SELECT ") + grid.colList + QStringLiteral(" FROM ") +
                        grid.table + QStringLiteral(" WHERE ") +
                        grid.column(grid.idColumn()).ColName + QStringLiteral("=?");
    dbBind(*db, 0, key.value());
    if (!dbPrepare(*db, sql)) {
        showMessage(QStringLiteral("loadGridRow"), dbErrorText(*db));
        return;
    }
    if (dbStep(*db)) {
        RowReader reader(grid, false);
        reader.read(*db);
        for (int k = 0; k < grid.colCount; ++k) {
            GridColumn& column = grid.column(k);
            if (!column.isBLOB) continue;
            const qint64 size = dbSize(*db, k);
            column.blobMem.reset();
            if (size <= 0) continue;
            ContentBuffer buffer(size, Qt::Uninitialized);
            if (dbBytes(*db, k, buffer.data(), size)) column.blobMem = std::move(buffer);
        }
        // The row keeps the key it was found by; the record's cells replace the row's at once.
        std::string stored;
        key.encode(stored);
        grid.model->setRow(row, reader.cells(), stored);
        // Every content buffer now belongs to this record.
        grid.contentKey = key;
        if (const PendingRecord* pending = grid.pending.find(key))
            showPendingRecord(grid, row, *pending, true);
    }
    const QString stepError = dbStepError(*db);
    dbFinish(*db);
    if (!stepError.isEmpty()) showMessage(QStringLiteral("loadGridRow"), stepError);
}
