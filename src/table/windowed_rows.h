#pragma once

#include <QString>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "database/database.h"
#include "database/record_key.h"
#include "table/window_queries.h"

struct TableSession;

// A table too large to hold in memory, read through the database a window at a time. The model's
// cell store holds the records of one window, contiguous in the table's order; the views see as
// many rows as the table holds, and the window moves where the views look. Records are read by
// their place in the order, never by offset: from a record on (`WHERE (value, key) > (…)`) in
// either direction, the first rows from the start, the last ones from the end, and a row in the
// middle from a sample of the records in order, so that any place costs the same.
//
// The record count is the database's estimate at first and exact once a second connection has
// counted; rows in the middle stand where the sample puts them. Reading the first or the last
// records puts the window in its exact place.
class WindowedRows {
  public:
    // How many records the window holds at most, and how many a read adds at a time.
    static constexpr int kWindowRows = 800;
    static constexpr int kPageRows = 200;
    // The views count rows in an int.
    static constexpr qint64 kMaxShownRows = 2'000'000'000;

    WindowedRows(Database& db, TableSession& table, SqlDialect dialect);
    ~WindowedRows();
    WindowedRows(const WindowedRows&) = delete;
    WindowedRows& operator=(const WindowedRows&) = delete;

    // Reads the first window of the table, in the key's order and unfiltered; `estimate` is the
    // number of records the database guesses the table holds.
    [[nodiscard]] std::optional<DbError> open(qint64 estimate);

    // Makes the window hold the shown rows from `first` to `last` (and some around them); reads
    // nothing when it does already.
    [[nodiscard]] std::optional<DbError> cover(int first, int last);
    // The order and the filter: the window from the start anew.
    [[nodiscard]] std::optional<DbError> setOrder(WindowOrder order);
    [[nodiscard]] std::optional<DbError> setFilter(SqlPart filter);
    const WindowOrder& order() const { return order_; }
    bool filtered() const { return !filter_.sql.isEmpty(); }
    // Reads the window's records again from its first one on, where it stands (others' changes,
    // a write, a delete); the changes not yet written show over them.
    [[nodiscard]] std::optional<DbError> refresh();
    // The window at the last records (Strg+Ende) or at the first.
    [[nodiscard]] std::optional<DbError> showEnd();
    [[nodiscard]] std::optional<DbError> showStart();

    // The first record after (or before, direction < 0) a record in the table's order whose cell
    // in `column` (any for -1) contains the text; none when there is none. The window is moved to
    // it: its shown row is then the record's row.
    struct Found {
        std::optional<RecordKey> key;
        bool wrapped = false;
    };
    [[nodiscard]] std::optional<DbError> findNext(const QString& text, int column,
                                                  std::optional<RecordKey> from, int direction,
                                                  Found& found);
    // The window moved to a record: it stands in the middle of the window. False when the table
    // (with its filter) holds no such record.
    [[nodiscard]] std::optional<DbError> showRecord(const RecordKey& key, bool& shown);

    // The records the table holds as far as it is known; whether that is exact yet.
    qint64 total() const;
    bool totalExact() const { return totalExact_; }
    // Takes the count of a background count once it is done: true when it was taken.
    bool takeCount();
    // Waits for the background count and takes it: true when it was taken.
    bool finishCount();
    // Whether a count runs in the background.
    bool counting() const;

    // The stored row of a shown row, the window moved there when it is outside (a pass over all
    // rows: an export); -1 when it cannot be read (error() says why).
    int storedRowFor(int shown);
    const std::optional<DbError>& error() const { return error_; }
    // The last failure of moving the window that the user was told of.
    QString toldError;

    // The statement that reads all records in the window's order and filter, for an export or a
    // print that goes through all of them; `columns` after the record's columns as the load
    // reads them.
    SqlPart wholeTableQuery() const;
    SqlDialect dialect() const { return dialect_; }

  private:
    struct Anchor {
        DbValue sortValue;
        std::vector<DbValue> key;
    };
    // Reads up to `limit` records after (before, `backwards`) an anchor, or from the start (end)
    // without one, into `rows` in the table's order, with their anchors; `skip` records left out
    // first.
    std::optional<DbError> readRecords(const std::optional<Anchor>& from, bool backwards, int limit,
                                       bool inclusive, class CellStore& rows,
                                       std::vector<Anchor>& anchors, qint64 skip = 0);
    std::optional<DbError> jumpTo(int position);
    std::optional<DbError> extendForward(int rows);
    std::optional<DbError> extendBackward(int rows);
    // The window replaced by other records from `start` on.
    void replaceWindow(int start, class CellStore&& rows, std::vector<Anchor>&& anchors);
    void setTotal(qint64 total, bool exact);
    std::optional<DbError> takeSample();
    bool applyCount();
    // The place in the order of the first (last) row of the window whose value is known.
    std::optional<Anchor> edgeAnchor(bool last) const;
    // A record's place in the order as the sample tells it: the share of the records before it.
    double samplePlace(const Anchor& anchor) const;
    // The record's value of the order, none when the table (with its filter) does not hold it.
    std::optional<DbError> anchorOf(const RecordKey& key, std::optional<Anchor>& anchor);
    void startCount();
    void stopCount();
    QString selectList() const;
    // The key's columns (or the rowid) as a statement lists them.
    QString keyList() const;
    SqlPart whereOf(const std::optional<SqlPart>& more) const;

    // While the window tells the views of its change.
    struct Moving {
        explicit Moving(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
        ~Moving() { flag_ = was_; }
        Moving(const Moving&) = delete;
        Moving& operator=(const Moving&) = delete;
        bool& flag_;
        bool was_;
    };
    bool moving_ = false;

    Database& db_;
    TableSession& table_;
    SqlDialect dialect_;
    WindowOrder order_;
    SqlPart filter_;
    bool totalExact_ = false;
    // The window's first shown row, and the value of the order of each of its records, by the
    // record's key in its compact form.
    int start_ = 0;
    std::unordered_map<std::string, DbValue> sortValues_;
    // Records spread over the table in its order: the sample a place in the middle is read from.
    std::vector<Anchor> sample_;
    // The records of the table without the filter, as far as known.
    qint64 tableTotal_ = 0;

    std::optional<DbError> error_;
    // A count on a connection of its own, on a thread of its own that shares this with the window.
    struct Count {
        std::unique_ptr<Database> reader;
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        qint64 counted = -1;
    };
    std::shared_ptr<Count> count_;
};
