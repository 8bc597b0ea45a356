#include "editing/grid_view.h"

#include "platform/grid/grid_model.h"
#include "table/row_loading.h"
#include "table/table_session.h"

int rowOf(const TableSession& table, const RecordCell& cell) {
    if (!cell.key || !table.model) return -1;
    // Rows of a grid without a key have none to tell them apart: the row is all there is.
    if (!table.schema().hasRecordKey())
        return cell.rowHint >= 0 && cell.rowHint < table.model->publishedRows() ? cell.rowHint : -1;
    cell.rowHint = rowOfKey(table, *cell.key, cell.rowHint);
    return cell.rowHint;
}

RecordCell cellOfRow(const TableSession& table, int row, int column) {
    if (!table.model || row < 0 || row >= table.model->publishedRows()) return {};
    return {recordKeyOfRow(table, row), column, row};
}

int currentRow(const TableSession& table, const GridView& view) {
    return rowOf(table, view.current);
}
