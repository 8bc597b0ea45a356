#pragma once

#include <QStringList>
#include <optional>
#include <vector>

#include "database/database.h"

struct TableSchema;
struct RecordKey;

// A record exactly as the file holds it: every column of the table (also those the grid does not
// show) with its storage class, so that a deleted record can come back byte for byte.
// The values are kept packed in one block (a record of twelve columns in about the bytes of its
// values instead of a kilobyte): an undo step of a million records holds each of them.
struct StoredRecord {
    QStringList names;  // quoted, as a statement lists them
    QByteArray packed;

    void setValues(const std::vector<DbValue>& values);
    std::vector<DbValue> values() const;
};

// The record a statement stands on, from its result column `first` on (all the table's columns,
// as SELECT * gives them). `names` keeps the columns' names between calls: made on the first.
StoredRecord storedRecordOf(const Statement& row, int first, QStringList& names);

struct StoredRead {
    std::optional<StoredRecord> record;  // none when the file holds no record of that key
    std::optional<DbError> error;
};
StoredRead readStoredRecord(Database& db, const TableSchema& schema, const RecordKey& key);

// The texts the grid would show for a record as the file holds it now (content columns by their
// label), or none when there is no such record.
struct ShownRead {
    std::optional<QStringList> texts;
    std::optional<DbError> error;
};
ShownRead readShownTexts(Database& db, const TableSchema& schema, const RecordKey& key);

// The same reads for many records in a row, each through a statement prepared once.
class StoredReads {
  public:
    StoredReads(Database& db, const TableSchema& schema) : db_(db), schema_(schema) {}
    StoredRead record(const RecordKey& key);
    ShownRead shown(const RecordKey& key);

  private:
    Database& db_;
    const TableSchema& schema_;
    std::optional<Statement> record_;
    QStringList names_;
    std::optional<Statement> shown_;
};

// The bytes of a record's content column as the file holds them (none: NULL or empty).
struct ContentRead {
    bool found = false;
    std::optional<QByteArray> content;
    std::optional<DbError> error;
};
ContentRead readStoredContent(Database& db, const TableSchema& schema, const RecordKey& key,
                              int column);

// The same read for many records in a row, through a statement prepared once for each column.
class StoredContents {
  public:
    StoredContents(Database& db, const TableSchema& schema) : db_(db), schema_(schema) {}
    [[nodiscard]] ContentRead read(const RecordKey& key, int column);

  private:
    Database& db_;
    const TableSchema& schema_;
    std::vector<std::pair<int, Statement>> reads_;  // by column
};

// INSERT INTO the grid's table with the given (quoted) columns, each bound to a parameter; DEFAULT
// VALUES without any.
QString insertStatement(const TableSchema& schema, const QStringList& names);

// Inserts a record whole, its key included.
std::optional<DbError> insertStoredRecord(Database& db, const TableSchema& schema,
                                          const StoredRecord& record);
