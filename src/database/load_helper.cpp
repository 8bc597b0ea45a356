/*
 * Reads a run of records on a thread and connection of its own, chunk by chunk, into a store the
 * caller hands over. Each chunk starts after the last key read, so no offset is counted. The
 * thread starts with the object and is joined when it goes.
 */
#include "database/load_helper.h"

#include "database/database.h"
#include "database/row_reader.h"

LoadHelper::LoadHelper(std::unique_ptr<Database> db, const QString& chunkSql, int chunkRows,
                       qint64 firstKey, int idColumn, std::unique_ptr<RowReader> reader,
                       CellStore rows)
    : db_(std::move(db)),
      sql_(chunkSql),
      chunkRows_(chunkRows),
      firstKey_(firstKey),
      idColumn_(idColumn),
      reader_(std::move(reader)),
      rows_(std::move(rows)) {
    thread_ = std::thread([this] {
        const bool read = readAll();
        // The statements and the connection end on this thread, before the load takes the rows.
        db_.reset();
        // Setting both flags under the mutex lets a waiter that sees done_ also see the result and
        // all rows.
        const std::lock_guard lock(mutex_);
        succeeded_ = read;
        done_ = true;
        ended_.notify_all();
    });
}

LoadHelper::~LoadHelper() {
    // Looked at once per row, so the join may first wait for a running step.
    stop_ = true;
    thread_.join();
}

// True means ended, even by failure; false means the time ran out.
bool LoadHelper::waitFor(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    return ended_.wait_for(lock, wait, [this] { return done_; });
}

bool LoadHelper::readAll() {
    Statement chunk(*db_, sql_);
    if (!chunk) return false;
    // The bound key counts as already read: a first key of 1001 binds 1000.
    qint64 after = firstKey_ - 1;
    for (;;) {
        chunk.reset();
        if (!chunk.bind(0, DbValue::fromInteger(after))) return false;
        int count = 0;
        Statement::Step step;
        while ((step = chunk.step()) == Statement::Step::Row) {
            if (stop_.load(std::memory_order_relaxed)) return false;
            reader_->read(chunk.get());
            // The rowid is a grid column, or read after them when no column shows it.
            const auto column = static_cast<std::size_t>(idColumn_);
            if (column < reader_->cells().size()) {
                const CellValue& id = reader_->cells()[column];
                if (id.type != CellValue::Type::Integer) return false;
                after = id.integer;
            } else {
                after = chunk.int64(idColumn_);
            }
            rows_.appendRow(reader_->cells(), reader_->key());
            ++count;
            read_.fetch_add(1, std::memory_order_relaxed);
        }
        // Checked before the count, or a chunk cut short by an error would pass for the last.
        if (step == Statement::Step::Error) return false;
        // With chunks of 500, 1000 records take a third, empty chunk to end.
        if (count < chunkRows_) return true;
    }
}
