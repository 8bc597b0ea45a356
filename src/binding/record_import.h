#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "binding/change_history.h"
#include "binding/database.h"
#include "binding/record_key.h"

struct GridTable;

// One line of an imported file, its values checked already: cell texts as typing gives them (a
// remark column's text becomes its content).
struct ImportedRecord {
    int line = 0;
    std::optional<RecordKey> key;  // the ID the line gives; none: the file gives the new record one
    std::vector<std::pair<int, QString>> texts;  // by column, each column once
    int row = -1;                                // the record's row, once sorted as a change
};

// What a line does to the table.
enum class ImportAction { Insert, Update, Same };

// Checked and sorted lines kept between the check and the write, compactly (their texts as UTF-8
// in one block): a large file costs about its size once, and the write neither reads nor checks
// the file again.
class ImportedRecords {
  public:
    void add(const ImportedRecord& record, ImportAction action);
    std::size_t size() const { return starts_.size(); }
    // The record at an index with what it does.
    std::pair<ImportedRecord, ImportAction> at(std::size_t index) const;

  private:
    // Blocks of a fixed size, never moved once written: the store grows without a copy of itself.
    std::vector<std::string> blocks_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> starts_;  // block, offset
};

// Sorts the lines of a file one at a time against the table: a line with an ID the table holds
// changes that record, keeping only the cells whose value differs; any other line adds one. The
// grid's rows are found by key through an index made once, on the first line with an ID.
class ImportSorter {
  public:
    ImportSorter(Database* db, const GridTable& grid) : db_(db), grid_(grid) {}
    ImportAction sort(ImportedRecord& record);
    // The row of a record the table holds, -1 when none.
    int rowOf(const RecordKey& key);

  private:
    Database* db_;
    const GridTable& grid_;
    std::optional<std::unordered_map<std::string, int>> rows_;
};

// Writes the lines of one import in one transaction, all or nothing; commit() makes them one step
// of the change history. Ended without a commit, nothing of it stays. The grid shows the result
// once the table is read again.
class ImportWriter {
  public:
    ImportWriter(Database* db, GridTable& grid);
    ImportWriter(const ImportWriter&) = delete;
    ImportWriter& operator=(const ImportWriter&) = delete;

    // Why the transaction could not begin; none when it did.
    const std::optional<DbError>& error() const { return error_; }
    // Room for the changes of so many records in the undo step, made at once.
    void reserve(std::size_t records);
    std::optional<DbError> insert(const ImportedRecord& record);
    // A sorted change (its row and the cells that differ).
    std::optional<DbError> update(const ImportedRecord& record);
    std::optional<DbError> commit();

  private:
    Database* db_;
    GridTable& grid_;
    std::optional<Transaction> transaction_;
    std::optional<DbError> error_;
    std::vector<bool> quoted_;  // per column: whether its values are bound as text
    // One statement for all new records of the same shape (with or without their ID).
    std::vector<std::pair<std::vector<int>, Statement>> inserts_;
    ChangeStep step_;
    qint64 inserted_ = 0;
    qint64 updated_ = 0;
};

// What an import does: records to insert, and for records that exist only the cells whose value
// differs from what they hold.
struct ImportWork {
    std::vector<ImportedRecord> inserts;
    std::vector<ImportedRecord> updates;
};
ImportWork sortImport(Database* db, const GridTable& grid, std::vector<ImportedRecord> records);

// Writes the work in one transaction, all or nothing, as one step of the change history.
std::optional<DbError> writeImport(Database* db, GridTable& grid, const ImportWork& work);
