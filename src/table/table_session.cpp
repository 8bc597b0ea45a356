#include "table/table_session.h"

#include "database/cell_formats.h"
#include "database/record_key.h"
#include "platform/grid/grid_model.h"
#include "table/windowed_rows.h"

TableSession::TableSession() = default;
TableSession::~TableSession() = default;
TableSession::TableSession(TableSession&&) noexcept = default;
TableSession& TableSession::operator=(TableSession&&) noexcept = default;

QString TableSession::ownOrder(const TableSchema& schema) {
    // A table keyed by several columns, by its rowid or by nothing shows its records in the order
    // the file keeps them, as they are read: sorting a large table by a first column of few
    // values would cost more than its whole load.
    const bool fileOrder = !schema.compositeKey.empty() || !schema.hasIdColumn();
    return schema.columns.empty() || fileOrder ? QString() : schema.columns.front().ColName;
}

void TableSession::bindSchema(std::shared_ptr<const TableSchema> schema) {
    schema_ = std::move(schema);
    contents_.assign(schema_->columns.size(), std::nullopt);
    contentKey.reset();
    orderBy = ownOrder(*schema_);
    sortDescending = false;
    if (!model) return;
    // Where the rows stand in key order (a table shown in its own order), a key's row is found by
    // halves.
    model->setKeyOrder(RecordKey::compareStored);
    for (int k = 0; k < schema_->colCount; ++k) {
        const QString& title = schema_->column(k).ColName;
        // The grid is made with one column; the first column takes it over.
        if (k < model->columnCount())
            model->setTitle(k, title);
        else
            model->insertColumnAt(k, title);
        prepareColumnCells(*model, schema_->column(k));
    }
}

void TableSession::unbind() {
    schema_ = std::make_shared<const TableSchema>();
    contents_.clear();
    contentKey.reset();
}
