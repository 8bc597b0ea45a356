#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "database/database.h"
#include "database/record_key.h"
#include "table/change_history.h"
#include "table/row_writing.h"
#include "table/stored_record.h"
#include "table/table_session.h"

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

// How checked texts become the values a new record is written with, as an edit would store them
// (a remark's text as its content). Made once for an import from the grid's columns, then asked on
// any thread.
class ImportValues {
  public:
    explicit ImportValues(const TableSession& grid);
    DbValue value(int column, const QString& text) const;
    int idColumn() const { return idColumn_; }

  private:
    int idColumn_ = -1;
    std::vector<GridColumn> columns_;  // copies without contents
    std::vector<bool> quoted_;         // per column: whether its values are bound as text
};

// A line that adds a record, as it is written: its columns (the ID first when the line gives one)
// and the values bound to them. Texts and contents point into the store that gave them.
struct ImportedInsert {
    int line = 0;
    std::optional<RecordKey> key;
    std::vector<int> columns;
    std::vector<DbValue> values;
};

// Checked and sorted lines kept between the check and the write, compactly in one block: a line
// that adds a record as the values it is written with (converted once, on the thread that checked
// it), one that changes a record as its texts. A large file costs about its size once, and the
// write neither reads nor checks the file again.
class ImportedRecords {
  public:
    static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
    explicit ImportedRecords(std::size_t blockBytes = kBlockBytes) : blockBytes_(blockBytes) {}

    // A line that adds a record.
    void addInsert(const ImportedRecord& record, const ImportValues& values);
    // A line kept as its texts: a change, or a line still to be sorted against the table.
    void add(const ImportedRecord& record, ImportAction action);
    // Line `index` of another store, after these.
    void copy(const ImportedRecords& from, std::size_t index);
    // All lines of another store, after these, without a copy.
    void adopt(ImportedRecords&& from);
    std::size_t size() const { return starts_.size(); }
    ImportAction action(std::size_t index) const;
    int line(std::size_t index) const;
    // A line kept as its texts.
    ImportedRecord record(std::size_t index) const;
    // A line that adds a record, into `insert` (whose vectors are used again).
    void insert(std::size_t index, ImportedInsert& insert) const;

  private:
    const char* entry(std::size_t index) const;
    std::size_t entrySize(std::size_t index) const;
    void append(const char* bytes, std::size_t size);
    // A text with its length into the entry being made.
    void putUtf8(const QString& text);

    std::size_t blockBytes_;
    // Blocks of a fixed size, never moved once written: the store grows without a copy of itself.
    std::vector<std::string> blocks_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> starts_;  // block, offset
    std::string entry_;                                            // the entry being made
    std::string utf8_;                                             // a text converted for it
};

// Sorts the lines of a file one at a time against the table: a line with an ID the table holds
// changes that record, keeping only the cells whose value differs; any other line adds one. The
// grid's rows are found by key through an index made once, on the first line with an ID (or
// before, by index()).
class ImportSorter {
  public:
    ImportSorter(Database* db, const TableSession& grid) : db_(db), grid_(grid) {}
    ImportAction sort(ImportedRecord& record);
    // The row of a record the table holds, -1 when none.
    int rowOf(const RecordKey& key);
    // Makes the index now: knownRow() may then be asked on several threads at once.
    void index();
    // rowOf() through the index made before.
    int knownRow(const RecordKey& key) const;

  private:
    Database* db_;
    const TableSession& grid_;
    std::optional<std::unordered_map<std::string, int>> rows_;
    std::optional<StoredContents> contents_;
};

// Writes the lines of one import in one transaction, all or nothing; commit() makes them one step
// of the change history. Ended without a commit, nothing of it stays. The grid shows the result
// once the table is read again.
class ImportWriter {
  public:
    ImportWriter(Database* db, TableSession& grid);
    ImportWriter(const ImportWriter&) = delete;
    ImportWriter& operator=(const ImportWriter&) = delete;

    // Why the transaction could not begin; none when it did.
    const std::optional<DbError>& error() const { return error_; }
    // Room for the changes of so many records in the undo step, made at once.
    void reserve(std::size_t records);
    std::optional<DbError> insert(const ImportedInsert& record);
    // A sorted change (its row and the cells that differ).
    std::optional<DbError> update(const ImportedRecord& record);
    std::optional<DbError> commit();

  private:
    // New records that give their key, of one shape, are written many in one statement: a
    // statement costs about as much again as the record it writes.
    static constexpr std::size_t kRecordsPerStatement = 32;

    // The statement that inserts so many records of a shape (with or without their ID), prepared
    // once; none when it cannot be (`error` says why).
    Statement* statement(const std::vector<int>& columns, bool keyed, int records,
                         std::optional<DbError>& error);
    std::optional<DbError> insertOne(const std::vector<int>& columns,
                                     const std::vector<DbValue>& values,
                                     const std::optional<RecordKey>& key, int line);
    // Writes the records waiting.
    std::optional<DbError> flush();
    // A record inserted, for the undo step.
    void kept(const RecordKey& key);

    Database* db_;
    TableSession& grid_;
    std::optional<Transaction> transaction_;
    std::optional<DbError> error_;
    ImportValues values_;
    struct Shape {
        std::vector<int> columns;
        int records;
        Statement statement;
    };
    // Most lines of a file have the shape of the line before.
    std::vector<Shape> shapes_;
    std::size_t lastShape_ = 0;
    std::vector<int> waitingColumns_;
    std::vector<DbValue> waitingValues_;
    std::vector<std::pair<RecordKey, int>> waiting_;  // key and line
    std::optional<StoredContents> contents_;
    std::optional<RecordUpdates> updates_;
    ChangeStep step_;
    qint64 inserted_ = 0;
    qint64 updated_ = 0;
};
