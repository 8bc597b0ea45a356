/*
 * Lets a grid show a table too large to hold by keeping one run of consecutive records in the
 * model and reading more as the view moves. A window grows from the sort value and key of a record
 * at its edge, so a step costs no counting; a far jump starts from a sorted random sample, or from
 * a row offset when there is none. Until a count on a second connection ends, the total may be a
 * guess, and start_ may be one with it. start_, sortValues_ and the model's rows belong together
 * and change through replaceWindow. A new order or filter also needs a new sample.
 */
#include "table/windowed_rows.h"

#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>
#include <unordered_map>

#include "database/row_reader.h"
#include "database/table_schema.h"
#include "platform/grid/grid_model.h"
#include "table/row_loading.h"
#include "table/table_session.h"
#include "text/german_order.h"

namespace {

// How many records the sample of the table's order holds: a place in the middle is one of about
// this many steps along the table.
constexpr int kSampleRecords = 2000;

// Joins conditions with AND, their values in the same order.
SqlPart joined(const std::vector<const SqlPart*>& parts) {
    // Each part gets its own parentheses, so that an OR inside one cannot reach into the next.
    // Null and empty parts are passed over, and with nothing left the sql stays empty, which
    // whereOf takes as no condition.
    SqlPart all;
    for (const SqlPart* part : parts) {
        if (!part || part->sql.isEmpty()) continue;
        if (!all.sql.isEmpty()) all.sql += QStringLiteral(" AND ");
        all.sql += QLatin1Char('(') + part->sql + QLatin1Char(')');
        all.values.insert(all.values.end(), part->values.begin(), part->values.end());
    }
    return all;
}

}  // namespace

WindowedRows::WindowedRows(Database& db, TableSession& table, SqlDialect dialect)
    : db_(db), table_(table), dialect_(dialect) {}

// Does not wait for a running count: the thread owns its share of what it uses and ends on its
// own.
WindowedRows::~WindowedRows() { stopCount(); }

// The columns are read by position: first the table's own, then the rowid where it is the key,
// last the order's value. With three columns and a rowid key these are results 0 to 2, 3 and 4.
// readRecords expects the order's value at keySelectCount(), so a column added before it shifts
// what is read there.
QString WindowedRows::selectList() const {
    const TableSchema& schema = table_.schema();
    QStringList columns;
    for (int k = 0; k < schema.colCount; ++k) {
        // For a BLOB only its size in bytes is selected, so a window of large contents does not
        // load them.
        if (schema.column(k).isBLOB) {
            columns << (dialect_ == SqlDialect::File ? QStringLiteral("length(%1)")
                                                     : QStringLiteral("octet_length(%1)"))
                           .arg(schema.quotedColumn(k));
        } else {
            columns << schema.quotedColumn(k);
        }
    }
    if (schema.keyIsRowid()) columns << schema.rowidName;
    // The order's value of each record, to go on from it.
    const QString sortValue = windowSortValue(schema, dialect_, order_);
    // The key's own order has no value to read; NULL holds the place so that the result has the
    // same number of columns in every order.
    columns << (sortValue.isEmpty() ? QStringLiteral("NULL") : sortValue);
    return columns.join(QLatin1Char(','));
}

// The key's parts alone, in the order of keyResults(). An index of colCount or more is not a table
// column but the rowid, which selectList puts right after the columns.
QString WindowedRows::keyList() const {
    const TableSchema& schema = table_.schema();
    QStringList columns;
    for (const int k : schema.keyResults())
        columns << (k < schema.colCount ? schema.quotedColumn(k) : schema.rowidName);
    return columns.join(QLatin1Char(','));
}

// The filter comes first and the extra condition second, and the values follow in the same order
// as their placeholders. The leading blank lets callers append the result directly to a table
// name; without any condition it is empty.
SqlPart WindowedRows::whereOf(const std::optional<SqlPart>& more) const {
    SqlPart where = joined({&filter_, more ? &*more : nullptr});
    if (!where.sql.isEmpty()) where.sql.prepend(QStringLiteral(" WHERE "));
    return where;
}

// Reads up to `limit` records with one statement per part and returns them in the table's order,
// also when reading backwards; anchors[i] belongs to row i. `rows` and `anchors` are assigned only
// at the very end, so a failure leaves the caller's untouched. `skip` would apply to each part
// again, so it belongs to a call without an anchor, which has just one part.
std::optional<DbError> WindowedRows::readRecords(const std::optional<Anchor>& from, bool backwards,
                                                 int limit, bool inclusive, CellStore& rows,
                                                 std::vector<Anchor>& anchors, qint64 skip) {
    const TableSchema& schema = table_.schema();
    // The records to read, part after part in the order: the anchor itself where it counts, then
    // those after it (in as many parts as an index serves best); all records without an anchor.
    std::vector<std::optional<SqlPart>> parts;
    if (from) {
        // The anchor is looked up by its key. If it has been deleted, or the filter no longer
        // keeps it, this part gives nothing and the following parts fill the window.
        if (inclusive) parts.push_back(SqlPart{schema.keyMatch(), from->key});
        for (SqlPart& part :
             windowAfterParts(schema, dialect_, order_, from->sortValue, from->key, backwards))
            parts.push_back(std::move(part));
    } else {
        parts.push_back(std::nullopt);
    }
    RowReader reader(schema, true);
    const int sortColumn = schema.keySelectCount();
    const std::vector<int> keyResults = schema.keyResults();
    std::vector<Anchor> read_anchors;
    CellStore records = table_.model->cells().emptyCopy();
    for (const std::optional<SqlPart>& part : parts) {
        // Each part is asked only for what is still missing: with a limit of 500 and 30 records
        // from the first part, the second gets LIMIT 470. Since the parts follow each other in the
        // order, appending their results keeps the whole sorted.
        const int wanted = limit - records.rowCount();
        if (wanted <= 0) break;
        const SqlPart where = whereOf(part);
        Statement read(
            db_, QStringLiteral("SELECT ") + selectList() + QStringLiteral(" FROM ") +
                     schema.quotedTable() + where.sql +
                     windowOrderBy(schema, dialect_, order_, backwards) +
                     QStringLiteral(" LIMIT ") + QString::number(wanted) +
                     (skip > 0 ? QStringLiteral(" OFFSET ") + QString::number(skip) : QString()));
        if (!read.bindAll(where.values)) return read.error();
        for (;;) {
            const Statement::Step step = read.step();
            if (step == Statement::Step::Error) return read.error();
            if (step == Statement::Step::Done) break;
            reader.read(read);
            records.appendRow(reader.cells(), reader.key());
            Anchor anchor;
            anchor.sortValue = windowValueOf(read, sortColumn);
            for (const int k : keyResults)
                anchor.key.push_back(windowValueOf(read, k));
            read_anchors.push_back(std::move(anchor));
        }
    }
    if (backwards) {
        // Read from the end: the table's order is the reverse.
        CellStore ordered = table_.model->cells().emptyCopy();
        std::vector<CellValue> cells;
        for (int row = records.rowCount() - 1; row >= 0; --row) {
            records.rowCells(row, cells);
            ordered.appendRow(cells, records.key(row));
        }
        records = std::move(ordered);
        std::reverse(read_anchors.begin(), read_anchors.end());
    }
    rows = std::move(records);
    anchors = std::move(read_anchors);
    return std::nullopt;
}

// Puts new rows into the model and brings sortValues_ in line with them. `anchors` may be empty,
// as when the window is extended: the values then come from sortValues_ by key, so the caller must
// have entered those of newly read rows beforehand.
void WindowedRows::replaceWindow(int start, CellStore&& rows, std::vector<Anchor>&& anchors) {
    GridModel& model = *table_.model;
    const Moving moving(moving_);
    start_ = start;
    // Each row's value of the order, by its key: rows come and go (New, Delete) without the
    // window's knowing, a record's key stays.
    std::unordered_map<std::string, DbValue> values;
    for (int row = 0; row < rows.rowCount(); ++row) {
        std::string key(rows.key(row));
        if (static_cast<std::size_t>(row) < anchors.size()) {
            // A value just read wins over a remembered one, since the record or the order may have
            // changed since.
            values.emplace(std::move(key),
                           std::move(anchors[static_cast<std::size_t>(row)].sortValue));
        } else if (const auto known = sortValues_.find(key); known != sortValues_.end()) {
            values.emplace(std::move(key), std::move(known->second));
        }
    }
    // Replacing the map drops the values of rows that left the window, so it does not grow while
    // the user scrolls.
    sortValues_ = std::move(values);
    model.replaceWindow(start, std::move(rows));
    showPendingChanges(table_);
}

// Read back from the model, so after setTotal this is the clamped number, not necessarily the one
// passed in.
qint64 WindowedRows::total() const { return table_.model->rowCount(); }

void WindowedRows::setTotal(qint64 total, bool exact) {
    const Moving moving(moving_);
    totalExact_ = exact;
    table_.model->setWindowTotal(static_cast<int>(std::clamp<qint64>(total, 0, kMaxShownRows)));
}

// Looks from the edge inwards for the first row whose order value is known: with five rows and
// `last`, row 4, then 3, then 2. A row the window did not read itself, such as a new one, has no
// value and is passed over. Nothing is returned when the model is empty or no row is known.
std::optional<WindowedRows::Anchor> WindowedRows::edgeAnchor(bool last) const {
    const CellStore& cells = table_.model->cells();
    const int count = cells.rowCount();
    for (int n = 0; n < count; ++n) {
        const int row = last ? count - 1 - n : n;
        const auto known = sortValues_.find(std::string(cells.key(row)));
        if (known != sortValues_.end())
            return Anchor{known->second, RecordKey::decode(cells.key(row)).values()};
    }
    return std::nullopt;
}

// The order of steps matters: the connection must know the collation before any sorted statement
// runs, and the estimate must be set before showStart compares it with the rows read and before
// takeSample derives its share from it. The count starts last, once the window stands.
std::optional<DbError> WindowedRows::open(qint64 estimate) {
    if (!prepareWindowQueries(db_))
        return DbError{kDbFailed, {}, QStringLiteral("Die Datei nimmt die Sortierung nicht an")};
    order_ = {};
    filter_ = {};
    totalExact_ = false;
    // The estimate is kept here without the upper limit the model's row count gets; it is what a
    // filter's share is later multiplied with.
    tableTotal_ = std::max<qint64>(estimate, 0);
    table_.model->enterWindow(static_cast<int>(std::clamp<qint64>(estimate, 0, kMaxShownRows)));
    if (auto failed = showStart()) return failed;
    if (auto failed = takeSample()) return failed;
    startCount();
    return std::nullopt;
}

std::optional<DbError> WindowedRows::showStart() {
    CellStore rows;
    std::vector<Anchor> anchors;
    // A failed read returns before the total or the window is touched, so the old rows stay in
    // view.
    if (auto failed = readRecords(std::nullopt, false, kWindowRows, false, rows, anchors))
        return failed;
    // A window that is not full holds the whole table.
    if (rows.rowCount() < kWindowRows)
        setTotal(rows.rowCount(), true);
    else if (total() < rows.rowCount())
        setTotal(rows.rowCount(), false);
    replaceWindow(0, std::move(rows), std::move(anchors));
    return std::nullopt;
}

// Reads the reversed order from its beginning, which reaches the last records without counting;
// readRecords turns them round again.
std::optional<DbError> WindowedRows::showEnd() {
    CellStore rows;
    std::vector<Anchor> anchors;
    if (auto failed = readRecords(std::nullopt, true, kWindowRows, false, rows, anchors))
        return failed;
    if (rows.rowCount() < kWindowRows)
        setTotal(rows.rowCount(), true);
    else if (total() < rows.rowCount())
        setTotal(rows.rowCount(), totalExact_);
    // The last row read becomes the table's last row: a total of 10,000 and 600 rows give a start
    // of 9,400. std::move is only a cast here, as replaceWindow takes references, so rowCount() in
    // the same call still sees the rows.
    replaceWindow(static_cast<int>(total()) - rows.rowCount(), std::move(rows), std::move(anchors));
    return std::nullopt;
}

// Makes sure the rows `first` to `last` are stored, at the least cost: nothing, a piece added at
// one side, or a new window. The range is first cut to the table, and an empty one, as in a table
// without rows, reads nothing.
std::optional<DbError> WindowedRows::cover(int first, int last) {
    // The views' answer to the window's own move (a scroll bar's range) moves it no further.
    if (moving_) return std::nullopt;
    const int cached = table_.model->storedRows();
    const int end = start_ + cached;
    first = std::max(first, 0);
    last = std::min(last, static_cast<int>(total()) - 1);
    if (last < first) return std::nullopt;
    if (cached == 0) return jumpTo(first);
    const bool atStart = start_ == 0;
    const bool atEnd = end >= total();
    // Some rows to spare on either side, so that a scroll step reads nothing.
    const int margin = kPageRows / 2;
    // All rows asked for are there, so this only reads ahead. With a kPageRows of 200, say, the
    // margin is 100: for a window of rows 1000 to 1999, a view ending at row 1950 gives 2050, past
    // the end of 2000, and the next page is read.
    if (first >= start_ && last < end) {
        if (last + margin >= end && !atEnd) return extendForward(kPageRows);
        if (first - margin < start_ && !atStart) return extendBackward(kPageRows);
        return std::nullopt;
    }
    // Near the window: it grows that way; far from it: it is read anew there.
    if (first >= start_ && first < end + kWindowRows && last >= end)
        return extendForward(std::max(kPageRows, last + margin - end + 1));
    // The count reaches back to `first` and a margin further: with a start of 1000, a `first` of
    // 700 and a margin of 100 it is 400 rows, so the window then begins at 600. extendBackward
    // limits it to a whole window.
    if (last < end && last >= start_ - kWindowRows && first < start_)
        return extendBackward(std::max(kPageRows, start_ - first + margin));
    // Also reached when the range sticks out on both sides of the window.
    return jumpTo(first);
}

// Reads on after the last known record and drops as many rows at the top as the window would be
// too long.
std::optional<DbError> WindowedRows::extendForward(int count) {
    GridModel& model = *table_.model;
    const std::optional<Anchor> last = edgeAnchor(true);
    // With no known order value there is no record to go on from, so the window is read anew where
    // it stands.
    if (!last) return jumpTo(start_);
    CellStore rows;
    std::vector<Anchor> anchors;
    // Limited before the read, because `got < count` below means the table's end only if `count`
    // is what was really asked for. It also keeps `drop` from exceeding the rows cached.
    count = std::min(count, kWindowRows);
    if (auto failed = readRecords(last, false, count, false, rows, anchors)) return failed;
    const int cached = model.storedRows();
    const int got = rows.rowCount();
    // Fewer than asked for: the window reached the table's end, which is now known.
    if (got < count)
        setTotal(start_ + cached + got, true);
    else if (start_ + cached + got > total())
        setTotal(start_ + cached + got, totalExact_);
    // The window keeps its newest rows: those before them go.
    CellStore window = model.cells().emptyCopy();
    // With 1000 rows cached, 300 read and a window of 1000 rows, 300 are dropped, and the window's
    // start moves from 5000 to 5300.
    const int drop = std::max(0, cached + got - kWindowRows);
    std::vector<CellValue> cells;
    for (int row = drop; row < cached; ++row) {
        model.cells().rowCells(row, cells);
        window.appendRow(cells, model.cells().key(row));
    }
    for (int row = 0; row < got; ++row) {
        rows.rowCells(row, cells);
        window.appendRow(cells, rows.key(row));
        // Entered before replaceWindow, which gets no anchors here and finds each row's value by
        // its key.
        sortValues_[std::string(rows.key(row))] = anchors[static_cast<std::size_t>(row)].sortValue;
    }
    replaceWindow(start_ + drop, std::move(window), {});
    return std::nullopt;
}

// The mirror of extendForward: the records before the first known one are put in front and rows at
// the end are dropped. They arrive in the table's order, so the last one read adjoins the window.
std::optional<DbError> WindowedRows::extendBackward(int count) {
    GridModel& model = *table_.model;
    const std::optional<Anchor> first = edgeAnchor(false);
    if (!first) return jumpTo(start_);
    CellStore rows;
    std::vector<Anchor> anchors;
    count = std::min(count, kWindowRows);
    if (auto failed = readRecords(first, true, count, false, rows, anchors)) return failed;
    const int cached = model.storedRows();
    const int got = rows.rowCount();
    // The window's first record stands where the records before it put it: at their count when
    // that is all there are (the sample's place was a guess), and never before row 0.
    int start = start_ - got;
    if (got < count || start < 0) {
        // Corrects a guessed place. If the window was thought to start at 500 but only 300 records
        // precede it, the shift is -200: the window now starts at 0 and the total falls by 200,
        // because the number of rows behind it is unchanged. The corrected total counts as a
        // guess.
        const int shift = got - start_;
        start = 0;
        if (shift != 0) setTotal(total() + shift, totalExact_ && shift == 0);
    }
    // Cannot become negative, as `got` is at most kWindowRows.
    const int keep = std::min(cached, kWindowRows - got);
    CellStore window = model.cells().emptyCopy();
    std::vector<CellValue> cells;
    for (int row = 0; row < got; ++row) {
        rows.rowCells(row, cells);
        window.appendRow(cells, rows.key(row));
        sortValues_[std::string(rows.key(row))] = anchors[static_cast<std::size_t>(row)].sortValue;
    }
    for (int row = 0; row < keep; ++row) {
        model.cells().rowCells(row, cells);
        window.appendRow(cells, model.cells().key(row));
    }
    replaceWindow(start, std::move(window), {});
    return std::nullopt;
}

// Reads a new window around a row that lies away from the current one. Near either end it reads
// from that end, where the place of the rows needs no sample; the start is tested first, so it
// wins in a short table.
std::optional<DbError> WindowedRows::jumpTo(int position) {
    if (position <= kPageRows) return showStart();
    if (position + kWindowRows >= total()) return showEnd();
    const int before = kPageRows / 2;
    CellStore rows;
    std::vector<Anchor> anchors;
    if (sample_.empty()) {
        // Without a sample (a view, a table without a rowid) the database counts its way there.
        const int start = position - before;
        if (auto failed =
                readRecords(std::nullopt, false, kWindowRows, false, rows, anchors, start))
            return failed;
        // Too few rows from here on means that the total was guessed too high; showEnd then places
        // the window against the end.
        if (rows.rowCount() < kWindowRows) return showEnd();
        replaceWindow(start, std::move(rows), std::move(anchors));
        return std::nullopt;
    }
    // The sampled record nearest before the place; the window begins with it.
    const double share = static_cast<double>(position) / static_cast<double>(total());
    // The sample is sorted like the table, so a share of the table is the same share of the
    // sample: row 250,000 of 1,000,000 is entry 500 of 2000. The clamp keeps the index inside the
    // sample. The total cannot be zero here, since the test for the end above has already
    // returned.
    const auto at = std::clamp<std::size_t>(
        static_cast<std::size_t>(share * static_cast<double>(sample_.size())), 0,
        sample_.size() - 1);
    if (auto failed = readRecords(sample_[at], false, kWindowRows, true, rows, anchors))
        return failed;
    if (rows.rowCount() < kWindowRows) return showEnd();
    // The window is numbered as if it began exactly half a page before the row asked for, although
    // the sampled record stands only roughly there; reaching the table's start or the count
    // corrects this later.
    replaceWindow(std::max(0, position - before), std::move(rows), std::move(anchors));
    return std::nullopt;
}

// Fills sample_ with anchors from all over the table, sorted in the current order, and guesses
// from them how many records a filter keeps. Where the table offers no way to pick records at
// random, sample_ stays empty and jumpTo uses an offset instead.
std::optional<DbError> WindowedRows::takeSample() {
    sample_.clear();
    const TableSchema& schema = table_.schema();
    const QString sortValue = windowSortValue(schema, dialect_, order_);
    QStringList columns;
    // Results by position: 0 is the order's value, then the key's parts, and the last is whether
    // the filter keeps the record. The loop below relies on this.
    columns << (sortValue.isEmpty() ? QStringLiteral("NULL") : sortValue) << keyList();
    // Whether the filter keeps each record: the share it keeps guesses how many records it keeps.
    SqlPart select;
    select.sql = columns.join(QLatin1Char(','));
    if (filtered()) {
        select.sql +=
            QStringLiteral(", CASE WHEN (") + filter_.sql + QStringLiteral(") THEN 1 ELSE 0 END");
        select.values = filter_.values;
    } else {
        select.sql += QStringLiteral(", 1");
    }
    SqlPart where;
    QString from = schema.quotedTable();
    if (dialect_ == SqlDialect::Server) {
        // A share of the table's pages, each read whole: a few pages for a sample of the largest
        // table.
        const double percent =
            std::clamp(100.0 * kSampleRecords / std::max<double>(1, total()), 0.0001, 100.0);
        from += QStringLiteral(" TABLESAMPLE SYSTEM (") + QString::number(percent, 'f', 6) +
                QLatin1Char(')');
    } else if (!schema.rowidName.isEmpty() || schema.keyIsRowid() || schema.hasIdColumn()) {
        // Records at random rowids over the table's range.
        const QString rowid =
            schema.rowidName.isEmpty() ? QStringLiteral("rowid") : schema.rowidName;
        // Two separate subselects, because SQLite looks up a lone min or max at one end of the
        // rowids, while both in one SELECT would scan the table.
        Statement range(db_, QStringLiteral("SELECT (SELECT min(%2) FROM %1), "
                                            "(SELECT max(%2) FROM %1)")
                                 .arg(schema.quotedTable(), rowid));
        if (!range) return range.error();
        // An empty table gives NULL for min, which is no Integer: there is nothing to sample, and
        // that is no error.
        if (range.step() != Statement::Step::Row || range.type(0) != DbType::Integer)
            return std::nullopt;
        const qint64 low = range.int64(0);
        const qint64 high = range.int64(1);
        QStringList ids;
        // With a fixed seed the same range of rowids gives the same picks each time.
        QRandomGenerator random(20'270'104);
        // The random number is below high - low + 1 and the cast cuts its fraction: for rowids 1
        // to 10 it gives 0 to 9, hence 1 to 10. Picks that hit a gap or repeat one another find no
        // additional record, so the sample can be smaller than kSampleRecords.
        for (int n = 0; n < kSampleRecords; ++n)
            ids << QString::number(
                low + static_cast<qint64>(random.bounded(static_cast<double>(high - low + 1))));
        SqlPart atRandom;
        // json_each turns one bound text into the list of ids, so the statement needs a single
        // parameter instead of one for each id.
        atRandom.sql = rowid + QStringLiteral(" IN (SELECT value FROM json_each(?))");
        atRandom.values.push_back(
            DbValue::fromText(QLatin1Char('[') + ids.join(QLatin1Char(',')) + QLatin1Char(']')));
        where = atRandom;
    } else {
        return std::nullopt;
    }
    // Sorted by the window's own order, which the share in jumpTo and the binary search in
    // samplePlace both depend on.
    Statement sample(db_, QStringLiteral("SELECT ") + select.sql + QStringLiteral(" FROM ") + from +
                              (where.sql.isEmpty() ? QString() : QStringLiteral(" WHERE ")) +
                              where.sql + windowOrderBy(schema, dialect_, order_, false));
    // The filter's placeholders stand in the select list, before those of the WHERE, so their
    // values must be bound first.
    std::vector<DbValue> values = select.values;
    values.insert(values.end(), where.values.begin(), where.values.end());
    if (!sample.bindAll(values)) return sample.error();
    qint64 looked = 0;
    const int keptColumn = sample.columnCount() - 1;
    for (;;) {
        const Statement::Step step = sample.step();
        if (step == Statement::Step::Error) return sample.error();
        if (step == Statement::Step::Done) break;
        // Counted before the filter's verdict, so that the records it rejects enter the share too.
        ++looked;
        if (sample.int64(keptColumn) == 0) continue;
        Anchor anchor;
        anchor.sortValue = windowValueOf(sample, 0);
        for (int k = 1; k < keptColumn; ++k)
            anchor.key.push_back(windowValueOf(sample, k));
        sample_.push_back(std::move(anchor));
    }
    // If 500 of 2000 sampled records are kept and the table has 1,000,000, the guess is 250,000.
    // It multiplies first, as whole numbers would otherwise lose the share. An exact total is left
    // alone, and an empty sample says nothing.
    if (filtered() && !totalExact_ && looked > 0)
        setTotal(tableTotal_ * static_cast<qint64>(sample_.size()) / looked, false);
    return std::nullopt;
}

// A running count goes on, since the order does not change how many records there are. showStart
// comes with an anchor for each row, so no value of the previous order stays in sortValues_.
std::optional<DbError> WindowedRows::setOrder(WindowOrder order) {
    order_ = order;
    if (auto failed = showStart()) return failed;
    return takeSample();
}

// The running count belongs to the previous filter and is stopped before the filter changes.
std::optional<DbError> WindowedRows::setFilter(SqlPart filter) {
    stopCount();
    filter_ = std::move(filter);
    // Until the count is done, the share of the sample the filter keeps tells how many it keeps.
    setTotal(tableTotal_, false);
    if (auto failed = takeSample()) return failed;
    // After the sample, so that what is really read corrects its guess: a total that is too low
    // for the rows found is raised, and a window that is not full makes it exact.
    if (auto failed = showStart()) return failed;
    startCount();
    return std::nullopt;
}

// Reads the window anew from its first known record and leaves it at the same row. The place is
// given by value and key, so this works even if that record has since been deleted.
std::optional<DbError> WindowedRows::refresh() {
    const std::optional<Anchor> first = edgeAnchor(false);
    if (!first || start_ == 0) return showStart();
    CellStore rows;
    std::vector<Anchor> anchors;
    if (auto failed = readRecords(first, false, kWindowRows, true, rows, anchors)) return failed;
    if (rows.rowCount() < kWindowRows) return showEnd();
    replaceWindow(start_, std::move(rows), std::move(anchors));
    return std::nullopt;
}

// Builds a new window with up to a page of records before the one asked for and the rest from it
// onwards. `shown` stays false, without an error and with the window unchanged, when the record
// does not exist or the filter hides it.
std::optional<DbError> WindowedRows::showRecord(const RecordKey& key, bool& shown) {
    shown = false;
    std::optional<Anchor> found;
    if (auto failed = anchorOf(key, found)) return failed;
    if (!found) return std::nullopt;
    const Anchor anchor = std::move(*found);
    // Records before it, then it and those after it.
    CellStore before;
    std::vector<Anchor> beforeAnchors;
    if (auto failed = readRecords(anchor, true, kPageRows, false, before, beforeAnchors))
        return failed;
    CellStore after;
    std::vector<Anchor> afterAnchors;
    if (auto failed =
            readRecords(anchor, false, kWindowRows - kPageRows, true, after, afterAnchors))
        return failed;
    CellStore window = table_.model->cells().emptyCopy();
    std::vector<CellValue> cells;
    for (int row = 0; row < before.rowCount(); ++row) {
        before.rowCells(row, cells);
        window.appendRow(cells, before.key(row));
    }
    for (int row = 0; row < after.rowCount(); ++row) {
        after.rowCells(row, cells);
        window.appendRow(cells, after.key(row));
    }
    // Joined in the same order as the rows, because replaceWindow matches anchors and rows by
    // index.
    beforeAnchors.insert(beforeAnchors.end(), std::make_move_iterator(afterAnchors.begin()),
                         std::make_move_iterator(afterAnchors.end()));
    // Where it stands: counted from the start when only few records precede it, from the end
    // when few follow it, else where the sample puts it.
    int start = 0;
    if (before.rowCount() < kPageRows) {
        start = 0;
    } else if (after.rowCount() < kWindowRows - kPageRows) {
        // The records after it ran out, so the window ends with the table: a total of 10,000 and
        // 450 rows give a start of 9,550.
        start = static_cast<int>(total()) - window.rowCount();
    } else {
        // A place of 0.4 in a total of 10,000 with 200 records before it gives a start of 3,800.
        start = std::clamp(static_cast<int>(samplePlace(anchor) * static_cast<double>(total())) -
                               before.rowCount(),
                           0, static_cast<int>(total()) - window.rowCount());
    }
    replaceWindow(std::max(0, start), std::move(window), std::move(beforeAnchors));
    shown = true;
    return std::nullopt;
}

namespace {

// The order of two values as the window's statements order them: NULL, numbers by value, texts
// in German order, then bytes. Only for a record's place among the sample, which may be a guess.
int compareValues(const DbValue& a, const DbValue& b) {
    // Values of different ranks are ordered by rank alone, so a number stands before a text
    // whatever the two hold. Integer and Real share a rank and are compared as doubles: 2 comes
    // before 2.5.
    const auto rank = [](const DbValue& v) {
        switch (v.kind) {
            case DbValue::Kind::Null:
                return 0;
            case DbValue::Kind::Integer:
            case DbValue::Kind::Real:
                return 1;
            case DbValue::Kind::Text:
            case DbValue::Kind::Utf8:
                return 2;
            case DbValue::Kind::Bytes:
                break;
        }
        return 3;
    };
    if (rank(a) != rank(b)) return rank(a) < rank(b) ? -1 : 1;
    switch (rank(a)) {
        case 1: {
            const double x =
                a.kind == DbValue::Kind::Integer ? static_cast<double>(a.integer) : a.real;
            const double y =
                b.kind == DbValue::Kind::Integer ? static_cast<double>(b.integer) : b.real;
            return x < y ? -1 : y < x ? 1 : 0;
        }
        case 2: {
            // Both kinds of text are brought to UTF-8 and compared by their collation keys, not by
            // their bytes. The arrays are named variables because the string views point into
            // them.
            const QByteArray x = a.kind == DbValue::Kind::Text ? a.text.toUtf8() : a.bytes;
            const QByteArray y = b.kind == DbValue::Kind::Text ? b.text.toUtf8() : b.bytes;
            const std::string kx = germanCollationKey(std::string_view(x.constData(), x.size()));
            const std::string ky = germanCollationKey(std::string_view(y.constData(), y.size()));
            return kx < ky ? -1 : ky < kx ? 1 : 0;
        }
        case 3:
            return a.bytes < b.bytes ? -1 : b.bytes < a.bytes ? 1 : 0;
        default:
            return 0;
    }
}

}  // namespace

// Tells which share of the sample stands before a record: 800 of 2000 gives 0.4. The comparison
// must agree with the ORDER BY the sample was read with, or the binary search goes astray. Without
// a sample the middle is assumed.
double WindowedRows::samplePlace(const Anchor& anchor) const {
    const auto before = [this](const Anchor& a, const Anchor& b) {
        if (order_.column >= 0) {
            const int values = compareValues(a.sortValue, b.sortValue);
            // Only the value follows the direction; the key's parts below are ascending in a
            // descending order too.
            if (values != 0) return order_.descending ? values > 0 : values < 0;
        }
        for (std::size_t k = 0; k < a.key.size() && k < b.key.size(); ++k) {
            const int part = compareValues(a.key[k], b.key[k]);
            if (part != 0) return part < 0;
        }
        return false;
    };
    if (sample_.empty()) return 0.5;
    const auto at = std::lower_bound(sample_.begin(), sample_.end(), anchor, before);
    return static_cast<double>(at - sample_.begin()) / static_cast<double>(sample_.size());
}

// Reads the order's value of a record known by its key alone. The filter is part of the condition,
// so `anchor` stays empty for a record it hides as well as for one that is gone; neither is an
// error.
std::optional<DbError> WindowedRows::anchorOf(const RecordKey& key, std::optional<Anchor>& anchor) {
    anchor.reset();
    const TableSchema& schema = table_.schema();
    SqlPart self;
    self.sql = schema.keyMatch();
    self.values = key.values();
    const SqlPart where = whereOf(self);
    const QString sortValue = windowSortValue(schema, dialect_, order_);
    Statement read(db_, QStringLiteral("SELECT ") +
                            (sortValue.isEmpty() ? QStringLiteral("NULL") : sortValue) +
                            QStringLiteral(" FROM ") + schema.quotedTable() + where.sql);
    if (!read.bindAll(where.values)) return read.error();
    const Statement::Step step = read.step();
    if (step == Statement::Step::Error) return read.error();
    if (step == Statement::Step::Row) anchor = Anchor{windowValueOf(read, 0), key.values()};
    return std::nullopt;
}

// Finds the next match in the database, then lets showRecord bring it into the window. Without
// `from`, or if that record is gone or hidden, the search covers the whole order from its
// beginning (its end, backwards), and there is no second pass.
std::optional<DbError> WindowedRows::findNext(const QString& text, int column,
                                              std::optional<RecordKey> from, int direction,
                                              Found& found) {
    found = {};
    const TableSchema& schema = table_.schema();
    const bool backwards = direction < 0;
    std::optional<Anchor> anchor;
    if (from) {
        if (auto failed = anchorOf(*from, anchor)) return failed;
    }
    const SqlPart contains = windowContains(schema, dialect_, column, text);
    // The first match beyond `after` in the direction of the search, or the first of all without
    // it. Only the key is read, as showRecord reads the record itself later.
    const auto first = [&](const std::optional<Anchor>& after,
                           std::optional<RecordKey>& key) -> std::optional<DbError> {
        key.reset();
        std::optional<SqlPart> more = contains;
        if (after) {
            const SqlPart beyond =
                windowAfter(schema, dialect_, order_, after->sortValue, after->key, backwards);
            more = joined({&contains, &beyond});
        }
        const SqlPart where = whereOf(more);
        Statement read(db_, QStringLiteral("SELECT ") + keyList() + QStringLiteral(" FROM ") +
                                schema.quotedTable() + where.sql +
                                windowOrderBy(schema, dialect_, order_, backwards) +
                                QStringLiteral(" LIMIT 1"));
        if (!read.bindAll(where.values)) return read.error();
        const Statement::Step step = read.step();
        if (step == Statement::Step::Error) return read.error();
        if (step == Statement::Step::Row) {
            std::vector<RecordKey> parts;
            for (int k = 0; k < read.columnCount(); ++k)
                parts.push_back(RecordKey::fromColumn(read, k));
            key = RecordKey::fromParts(parts);
        }
        return std::nullopt;
    };
    std::optional<RecordKey> key;
    if (auto failed = first(anchor, key)) return failed;
    // The first pass found nothing beyond the anchor, so any hit now lies at or before it. It can
    // be the starting record itself when that is the only match.
    if (!key && anchor) {
        // Round past the last (first) record, as far as the record the search began at.
        if (auto failed = first(std::nullopt, key)) return failed;
        found.wrapped = key.has_value();
    }
    if (!key) return std::nullopt;
    bool shown = false;
    if (auto failed = showRecord(*key, shown)) return failed;
    // The record can vanish between the search and showRecord; found.key then stays empty.
    if (shown) found.key = key;
    return std::nullopt;
}

// Translates a row of the grid into one of the model's stored rows and reads it in if necessary.
// It is -1 after a failed read, with the reason in error_; callers must check for a negative
// result.
int WindowedRows::storedRowFor(int shown) {
    GridModel& model = *table_.model;
    if (const int row = model.storedRow(shown); row >= 0) return row;
    // The window from that row on, as far as it goes.
    if (auto failed = cover(shown, shown + kWindowRows - kPageRows)) {
        error_ = std::move(failed);
        return -1;
    }
    return model.storedRow(shown);
}

// The window's select list, filter and order without a LIMIT, so its results have the same
// positions as readRecords uses. The values have to be bound by whoever runs it.
SqlPart WindowedRows::wholeTableQuery() const {
    SqlPart query = whereOf(std::nullopt);
    query.sql = QStringLiteral("SELECT ") + selectList() + QStringLiteral(" FROM ") +
                table_.schema().quotedTable() + query.sql +
                windowOrderBy(table_.schema(), dialect_, order_, false);
    return query;
}

// Counts the records the filter keeps on a connection of its own, so that db_ stays free for the
// window. If that connection cannot be opened or prepared there is no count, and the total stays
// as it was.
void WindowedRows::startCount() {
    stopCount();
    auto count = std::make_shared<Count>();
    count->reader = db_.openReader();
    if (!count->reader || !prepareWindowQueries(*count->reader)) return;
    const SqlPart where = whereOf(std::nullopt);
    const QString sql =
        QStringLiteral("SELECT count(*) FROM ") + table_.schema().quotedTable() + where.sql;
    // The thread holds what it works with itself: a count that is no longer wanted is told to
    // stop and left to end on its own, so the window never waits for it.
    std::thread([count, sql, values = where.values] {
        // Stays -1 if the statement fails or is interrupted; applyCount then ignores the result.
        qint64 counted = -1;
        Statement statement(*count->reader, sql);
        if (statement.bindAll(values) && statement.step() == Statement::Step::Row)
            counted = statement.int64(0);
        // Result and flag are set together under the lock, so whoever sees `done` also sees the
        // final number.
        const std::lock_guard lock(count->mutex);
        count->counted = counted;
        count->done = true;
        count->ended.notify_all();
    }).detach();
    count_ = std::move(count);
}

// Interrupts a count that still runs and gives up this side's share of it. Its result can no
// longer arrive, because takeCount and finishCount look only at count_.
void WindowedRows::stopCount() {
    if (!count_) return;
    {
        const std::lock_guard lock(count_->mutex);
        if (!count_->done) count_->reader->interrupt();
    }
    count_.reset();
}

bool WindowedRows::counting() const {
    if (!count_) return false;
    const std::lock_guard lock(count_->mutex);
    return !count_->done;
}

// Waits until the count has ended. The predicate is tested before waiting, so a count that ended
// earlier does not block.
bool WindowedRows::finishCount() {
    if (!count_) return false;
    {
        // The lock must be released before applyCount, which drops count_ and with it possibly the
        // mutex.
        std::unique_lock lock(count_->mutex);
        count_->ended.wait(lock, [this] { return count_->done; });
    }
    return applyCount();
}

// Like finishCount but without waiting. False can mean that no count exists, that it is still
// running or that it failed.
bool WindowedRows::takeCount() {
    if (!count_) return false;
    {
        const std::lock_guard lock(count_->mutex);
        if (!count_->done) return false;
    }
    return applyCount();
}

// Called only after `done` was seen under the lock; the thread no longer changes the number then,
// so it is read without locking.
bool WindowedRows::applyCount() {
    const qint64 counted = count_->counted;
    count_.reset();
    if (counted < 0) return false;
    // Only a count without a filter tells the size of the whole table, from which later filters
    // are estimated.
    if (!filtered()) tableTotal_ = counted;
    if (counted == total() && totalExact_) return true;
    // The window keeps its records; where it stands follows from what is now known.
    const int cached = table_.model->storedRows();
    setTotal(counted, true);
    // The window stood at a guessed place past the real end. With 1000 rows from 11,000 on and a
    // counted total of 10,000 it moves to 9,000, so that its last row is the table's last; the
    // records are not read again.
    if (start_ + cached > total()) {
        const int start = std::max(0, static_cast<int>(total()) - cached);
        CellStore rows = std::move(table_.model->cells());
        replaceWindow(start, std::move(rows), {});
    }
    return true;
}
