#include "binding/row_loading.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "binding/database.h"
#include "binding/dates.h"
#include "binding/german_numbers.h"
#include "binding/grid_table.h"
#include "binding/row_order.h"
#include "binding/row_reader.h"
#include "binding/table_load.h"
#include "platform/grid/grid_model.h"

namespace {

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

bool idIsRowid(Database* db, const GridTable& grid) {
    if (!db || !grid.hasIdColumn() || !db->hasRowids()) return false;
    // SQLite names the column behind a table's rowid: the ID column itself when it is the rowid's
    // alias. A table without a rowid has none to name.
    const Statement probe(*db, QStringLiteral("SELECT rowid FROM ") + grid.quotedTable() +
                                   QStringLiteral(" LIMIT 0"));
    return probe && probe.origin(0) == grid.column(grid.idColumn()).ColName;
}

RecordKey recordKeyOfRow(const GridTable& grid, int row) {
    return RecordKey::decode(grid.model->rowKey(row));
}

int rowOfKey(const GridTable& grid, const RecordKey& key, int hint) {
    std::string wanted;
    key.encode(wanted);
    return rowOfStoredKey(grid, wanted, hint);
}

int rowOfStoredKey(const GridTable& grid, std::string_view wanted, int hint) {
    const int rows = grid.model->publishedRows();
    if (hint >= 0 && hint < rows && grid.model->rowKey(hint) == wanted) return hint;
    for (int row = 0; row < rows; ++row) {
        if (grid.model->rowKey(row) == wanted) return row;
    }
    return -1;
}

std::vector<int> rowsOfKeys(const GridTable& grid, const std::vector<RecordKey>& keys) {
    std::vector<int> rows(keys.size(), -1);
    // A key asked for twice gets its row twice.
    std::unordered_map<std::string, std::vector<std::size_t>> wanted;
    for (std::size_t n = 0; n < keys.size(); ++n) {
        std::string encoded;
        keys[n].encode(encoded);
        wanted[std::move(encoded)].push_back(n);
    }
    const int count = grid.model->publishedRows();
    for (int row = 0; row < count && !wanted.empty(); ++row) {
        const auto found = wanted.find(std::string(grid.model->rowKey(row)));
        if (found == wanted.end()) continue;
        for (const std::size_t n : found->second)
            rows[n] = row;
        wanted.erase(found);
    }
    return rows;
}

QString fullLoadQuery(const GridTable& grid) {
    QStringList columns;
    for (int k = 0; k < grid.colCount; ++k) {
        columns << (grid.column(k).isBLOB
                        ? QStringLiteral("length(") + grid.quotedColumn(k) + QLatin1Char(')')
                        : grid.quotedColumn(k));
    }
    QString sql = QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')) +
                  QStringLiteral(" FROM ") + grid.quotedTable();
    // The file gives the rows by their key; any other order is made in memory (sortRows), the
    // same German order whether the rows were just read or were already there.
    if (!grid.orderBy.isEmpty() && grid.hasIdColumn())
        sql += QStringLiteral(" ORDER BY ") + grid.quotedColumn(grid.idColumn());
    return sql;
}

void arrangeLoadedRows(GridTable& grid) {
    showPendingChanges(grid);
    // Any order but the key's is made in memory, once all rows are there.
    const auto order = std::find_if(grid.columns.begin(), grid.columns.end(),
                                    [&](const GridColumn& c) { return c.ColName == grid.orderBy; });
    if (order != grid.columns.end() && (order->ColNr - 1 != grid.idColumn() ||
                                        grid.sortDescending || order->kind != GridKind::Integer))
        sortRows(grid, order->ColNr - 1, grid.sortDescending);
}

std::optional<DbError> DB_to_GRID(Database* db, GridTable& grid) {
    if (!db) return std::nullopt;
    const std::unique_ptr<TableLoad> load = db->newLoad(grid);
    if (auto failed = load->start()) return failed;
    load->finish();
    return load->error();
}

void showPendingChanges(GridTable& grid) {
    for (const RecordKey& key : grid.pending.changedKeys()) {
        const int row = rowOfKey(grid, key);
        if (row >= 0) showPendingRecord(grid, row, *grid.pending.find(key), false);
    }
}

void releaseContent(GridTable& grid) {
    for (GridColumn& column : grid.columns) {
        if (column.isBLOB) column.blobMem.reset();
    }
    grid.contentKey.reset();
}

std::optional<DbError> loadGridRow(Database* db, GridTable& grid, const RecordKey& key,
                                   int rowHint) {
    releaseContent(grid);
    if (!db || !grid.hasIdColumn()) return std::nullopt;
    Statement record(*db, QStringLiteral("SELECT ") + grid.colList + QStringLiteral(" FROM ") +
                              grid.quotedTable() + QStringLiteral(" WHERE ") +
                              grid.quotedColumn(grid.idColumn()) + QStringLiteral("=?"));
    if (!record.bind(0, key.value())) return record.error();
    const Statement::Step step = record.step();
    if (step == Statement::Step::Error) return record.error();
    if (step == Statement::Step::Done) return std::nullopt;
    RowReader reader(grid, false);
    reader.read(record);
    for (int k = 0; k < grid.colCount; ++k) {
        GridColumn& column = grid.column(k);
        if (!column.isBLOB) continue;
        QByteArray bytes = record.bytes(k);
        column.blobMem.reset();
        if (!bytes.isEmpty()) column.blobMem = std::move(bytes);
    }
    // Every content buffer now belongs to this record.
    grid.contentKey = key;
    // The row keeps the key it was found by; the record's cells replace the row's at once.
    const int row = rowOfKey(grid, key, rowHint);
    if (row < 0) return std::nullopt;
    std::string stored;
    key.encode(stored);
    grid.model->setRow(row, reader.cells(), stored);
    if (const PendingRecord* pending = grid.pending.find(key))
        showPendingRecord(grid, row, *pending, true);
    return std::nullopt;
}
