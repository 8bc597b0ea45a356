/*
 * Brings records from the database into the grid and finds the rows they stand in. A full load
 * runs through a TableLoad, which is given a callback that lays the user's pending changes over
 * the rows and then sorts them where needed. A single record can be read again with its contents,
 * which go into buffers the grid holds for one record at a time; contentKey names that record.
 * Rows are found by the encoded form of their key.
 */
#include "table/row_loading.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "database/database.h"
#include "database/row_reader.h"
#include "database/table_load.h"
#include "formats/dates.h"
#include "formats/german_numbers.h"
#include "platform/grid/grid_model.h"
#include "table/row_order.h"
#include "table/table_session.h"

namespace {

// Shows what the user changed in a record over what was just read for it.
void showPendingRecord(TableSession& grid, int row, const PendingRecord& record, bool contents) {
    for (const auto& [column, text] : record.text)
        grid.model->setCell(row, column, text);
    // The cell shows only a label for a content, or nothing where the change removed it; the
    // content itself goes to the buffers, and only when they belong to this record.
    for (const auto& [column, content] : record.contents) {
        const GridColumn& target = grid.schema().column(column);
        grid.model->setCell(row, column,
                            content ? QString::fromLatin1(contentLabel(target.kind)) : QString());
        if (contents) grid.content(column) = content;
    }
}

}  // namespace

RecordKey recordKeyOfRow(const TableSession& grid, int row) {
    return RecordKey::decode(grid.model->rowKey(row));
}

int rowOfKey(const TableSession& grid, const RecordKey& key, int hint) {
    std::string wanted;
    key.encode(wanted);
    return rowOfStoredKey(grid, wanted, hint);
}

int rowOfStoredKey(const TableSession& grid, std::string_view wanted, int hint) {
    return grid.model->rowOfKey(wanted, hint);
}

// The result runs parallel to keys, with -1 for a key that has no row.
std::vector<int> rowsOfKeys(const TableSession& grid, const std::vector<RecordKey>& keys) {
    std::vector<int> rows(keys.size(), -1);
    // A few keys among rows mostly in key order are found one by one, each by halves.
    const std::size_t count = static_cast<std::size_t>(grid.model->publishedRows());
    // The smaller of the two counts is subtracted, so the unsigned difference cannot wrap below
    // zero.
    const std::size_t unordered =
        count - std::min(count, static_cast<std::size_t>(grid.model->keyOrderedRows()));
    // Weighs single lookups, each reckoned as the unordered rows plus 64, against one pass over
    // all rows. With 100000 rows all in key order, up to 1562 keys are looked up singly (1562 * 64
    // = 99968); with 1000 rows unordered, only up to 93 (93 * 1064 = 98952).
    if (keys.size() * (unordered + 64) < count) {
        std::string encoded;
        for (std::size_t n = 0; n < keys.size(); ++n) {
            keys[n].encode(encoded);
            rows[n] = grid.model->rowOfKey(encoded);
        }
        return rows;
    }
    // A key asked for twice gets its row twice.
    std::unordered_map<std::string, std::vector<std::size_t>> wanted;
    for (std::size_t n = 0; n < keys.size(); ++n) {
        std::string encoded;
        keys[n].encode(encoded);
        wanted[std::move(encoded)].push_back(n);
    }
    for (int row = 0; row < static_cast<int>(count) && !wanted.empty(); ++row) {
        const auto found = wanted.find(std::string(grid.model->rowKey(row)));
        if (found == wanted.end()) continue;
        for (const std::size_t n : found->second)
            rows[n] = row;
        // A key found is dropped, so the pass ends as soon as none is left.
        wanted.erase(found);
    }
    return rows;
}

LoadTarget loadTarget(TableSession& grid) {
    // The callback holds the grid by reference, so the grid must outlive the load.
    return {grid.schema(), *grid.model, [&grid] { arrangeLoadedRows(grid); }};
}

void arrangeLoadedRows(TableSession& grid) {
    // Pending changes come before the sort, so that rows are placed by the values the user sees.
    showPendingChanges(grid);
    // Any order but the key's is made in memory, once all rows are there.
    const auto order = std::find_if(grid.schema().columns.begin(), grid.schema().columns.end(),
                                    [&](const GridColumn& c) { return c.ColName == grid.orderBy; });
    // The sort is left out only for an ascending order by a single integer key column. A
    // descending order, a key of several columns or a text key is sorted here; an orderBy that
    // names no column leaves the rows as they came. ColNr counts from 1, column indexes from 0.
    if (order != grid.schema().columns.end() &&
        (grid.schema().keyColumns() != std::vector<int>{order->ColNr - 1} || grid.sortDescending ||
         order->kind != GridKind::Integer))
        sortRows(grid, order->ColNr - 1, grid.sortDescending);
}

std::optional<DbError> DB_to_GRID(Database* db, TableSession& grid) {
    // Without a database nothing is loaded, and the result looks the same as success.
    if (!db) return std::nullopt;
    const std::unique_ptr<TableLoad> load = db->newLoad(loadTarget(grid));
    if (auto failed = load->start()) return failed;
    load->finish();
    return load->error();
}

void showPendingChanges(TableSession& grid) {
    for (const RecordKey& key : grid.pending.changedKeys()) {
        const int row = rowOfKey(grid, key);
        // A changed record without a row in the grid is passed over and its change stays pending.
        // The contents are not touched, since the buffers hold one record and this loop visits
        // many.
        if (row >= 0) showPendingRecord(grid, row, *grid.pending.find(key), false);
    }
}

void releaseContent(TableSession& grid) {
    for (const GridColumn& column : grid.schema().columns) {
        if (column.isBLOB) grid.content(column.ColNr - 1).reset();
    }
    // Cleared together with the buffers, so that the key never names a record whose contents are
    // gone.
    grid.contentKey.reset();
}

std::optional<DbError> loadGridRow(Database* db, TableSession& grid, const RecordKey& key,
                                   int rowHint) {
    // Comes before anything that can fail, so an early return never leaves the previous record's
    // contents behind.
    releaseContent(grid);
    if (!db || !grid.schema().hasRecordKey()) return std::nullopt;
    Statement record(*db, QStringLiteral("SELECT ") + grid.schema().keySelectList() +
                              QStringLiteral(" FROM ") + grid.schema().quotedTable() +
                              QStringLiteral(" WHERE ") + grid.schema().keyMatch());
    if (!bindKey(record, 0, key)) return record.error();
    const Statement::Step step = record.step();
    if (step == Statement::Step::Error) return record.error();
    // The record is no longer in the table: no error, and the grid's row stays as it is.
    if (step == Statement::Step::Done) return std::nullopt;
    RowReader reader(grid.schema(), false);
    reader.read(record);
    for (int k = 0; k < grid.schema().colCount; ++k) {
        if (!grid.schema().column(k).isBLOB) continue;
        QByteArray bytes = record.bytes(k);
        grid.content(k).reset();
        // An empty value leaves the buffer unset, the same as no content.
        if (!bytes.isEmpty()) grid.content(k) = std::move(bytes);
    }
    // Every content buffer now belongs to this record.
    grid.contentKey = key;
    // The row keeps the key it was found by; the record's cells replace the row's at once.
    const int row = rowOfKey(grid, key, rowHint);
    // A record without a row still has its contents loaded by now; only the cells are skipped.
    if (row < 0) return std::nullopt;
    std::string stored;
    key.encode(stored);
    grid.model->setRow(row, reader.cells(), stored);
    // Has to follow setRow(), which would overwrite the user's changes; here pending contents also
    // replace those just read.
    if (const PendingRecord* pending = grid.pending.find(key))
        showPendingRecord(grid, row, *pending, true);
    return std::nullopt;
}
