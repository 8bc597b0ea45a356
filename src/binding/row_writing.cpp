/*
 * Turns edits made in the grid into SQL on the record's key. Changes first collect in
 * grid.pending: setCellByUser, noteTextChange and noteContentChange put them there under the key
 * of the row, and writePendingChanges or saveGridRow later writes them out. An entry leaves
 * pending only when nothing of it is left to write or its record is deleted, so a failed write can
 * be tried again. UPDATE and DELETE both pass through writeOneRecord, which insists on exactly one
 * changed record. A new record is inserted at once, without pending, and then loaded back into a
 * new last row.
 */
#include "binding/row_writing.h"

#include <sqlite3.h>

#include <QRegularExpression>
#include <QStringList>
#include <map>
#include <string>
#include <vector>

#include "binding/database.h"
#include "binding/dates.h"
#include "binding/row_loading.h"
#include "platform/desktop/user_dialogs.h"
#include "platform/grid/grid_model.h"

namespace {

// Valid only for a grid that has an ID column; the callers here test hasIdColumn() before they get
// this far.
const GridColumn& idColumn(const GridTable& grid) { return grid.column(grid.idColumn()); }

QString recordName(const GridTable& grid, const RecordKey& key) {
    return QStringLiteral("Datensatz ") + idColumn(grid).ColName + QLatin1Char('=') + key.display();
}

// Runs an UPDATE or DELETE meant for exactly one record in a transaction of its own: a statement
// that finds no record (gone, or its key changed by another program) or several is reported and
// undone, so that success always means that record, and only it, changed.
bool writeOneRecord(Database& db, GridTable& grid, const QString& title, const QString& sql,
                    const std::vector<DbValue>& values, const RecordKey& key) {
    // SQLite does not nest BEGIN, so this fails inside a transaction that is already open, and
    // nothing has been changed by then.
    const QString begin = QStringLiteral("BEGIN");
    if (!dbExecute(db, begin)) {
        grid.lastWriteError = dbErrorCode(db);
        showMessage(title, begin + QLatin1Char('\n') + dbErrorText(db));
        return false;
    }
    // The index in values is the zero-based place of the ? in sql, so the caller must order the
    // values as the statement names them.
    for (std::size_t n = 0; n < values.size(); ++n)
        dbBind(db, static_cast<int>(n), values[n]);
    QString failure;
    // Stands for the cases where the statement itself ran without error but met no record or
    // several; a real SQLite error replaces it below.
    int code = SQLITE_NOTFOUND;
    if (!dbExecute(db, sql)) {
        code = dbErrorCode(db);
        failure = sql + QLatin1Char('\n') + dbErrorText(db);
    } else if (dbChanges(db) == 0) {
        failure =
            sql + QLatin1Char('\n') + recordName(grid, key) + QStringLiteral(" nicht gefunden");
    } else if (dbChanges(db) > 1) {
        failure = sql + QLatin1Char('\n') + recordName(grid, key) +
                  QStringLiteral(" ist nicht eindeutig (%1 Datensätze)").arg(dbChanges(db));
    } else if (!dbExecute(db, QStringLiteral("COMMIT"))) {
        // A COMMIT can be refused, for instance while another connection is reading; the
        // transaction then stays open and needs the ROLLBACK below.
        code = dbErrorCode(db);
        failure = QStringLiteral("COMMIT\n") + dbErrorText(db);
    }
    // Set on success too, so that the code of an earlier failure does not linger.
    grid.lastWriteError = failure.isEmpty() ? 0 : code;
    if (failure.isEmpty()) return true;
    // SQLite may have ended the transaction itself (a full disk); then this finds none to undo.
    dbExecute(db, QStringLiteral("ROLLBACK"));
    showMessage(title, failure);
    return false;
}

// The order of the tests matters: a date is converted before its grid type is looked at, and a
// quoted type keeps its text, so 007 stays 007 where numberValue would make it the integer 7.
DbValue cellValue(const GridColumn& column, const QString& text) {
    if (column.kind == GridKind::Date) return DbValue::fromInteger(textToDate(text));
    if (isQuotedType(column.GridType)) return DbValue::fromText(text);
    return numberValue(text, column.kind);
}

}  // namespace

// Tries the narrowest form first: 12 becomes an integer, 1e3 the real 1000, and what fits no form,
// such as 1.234,50 with both separators, is kept as text rather than lost or misread.
DbValue numberValue(const QString& text, GridKind kind) {
    if (text.isEmpty()) return DbValue::null();
    static const QRegularExpression integerLiteral(QStringLiteral("^[+-]?[0-9]+$"));
    static const QRegularExpression realLiteral(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    static const QRegularExpression commaDecimal(QStringLiteral("^[+-]?([0-9]+,[0-9]*|,[0-9]+)$"));
    if (integerLiteral.match(text).hasMatch()) {
        bool fits = false;
        // All digits need not fit 64 bits: 9223372036854775808 is one too large and goes in as a
        // real, which may round the last digits.
        const qint64 value = text.toLongLong(&fits);
        if (fits) return DbValue::fromInteger(value);
        return DbValue::fromReal(text.toDouble());
    }
    if (realLiteral.match(text).hasMatch()) return DbValue::fromReal(text.toDouble());
    // 39,95 in a price is 39.95, as a German user writes it, never 3995.
    if (kind == GridKind::Float && commaDecimal.match(text).hasMatch()) {
        QString point = text;
        point.replace(QLatin1Char(','), QLatin1Char('.'));
        return DbValue::fromReal(point.toDouble());
    }
    return DbValue::fromText(text);
}

void setCellByUser(GridTable& grid, int row, int column, const QString& text) {
    // Must be read before setCell, which replaces the only copy of the old text at hand here.
    const QString before = grid.model->cellText(row, column);
    grid.model->setCell(row, column, text);
    noteTextChange(grid, row, column, before);
}

// Call it after the cell has its new text: the new text is taken from the model, only the old one
// is passed in.
void noteTextChange(GridTable& grid, int row, int column, const QString& before) {
    grid.pending.setText(recordKeyOfRow(grid, row), column, before,
                         grid.model->cellText(row, column));
}

void noteContentChange(GridTable& grid, int row, int column) {
    grid.pending.setContent(recordKeyOfRow(grid, row), column, grid.column(column).blobMem);
}

void markRecord(GridTable& grid, int row) { grid.pending.mark(recordKeyOfRow(grid, row)); }

bool saveGridRow(Database* db, GridTable& grid, const RecordKey& key) {
    const PendingRecord* record = grid.pending.find(key);
    // No entry means nothing to write, which counts as success; so does an entry that was only
    // marked by edit mode.
    if (!record) return true;
    if (!record->hasChanges()) {
        grid.pending.forget(key);
        return true;
    }
    // The changes stay pending here, since without a database or an ID column no statement can
    // reach the record.
    if (!db || !grid.hasIdColumn()) return false;

    // Only what the user changed is set: every other value stays in the file as it is.
    std::map<int, DbValue> assignments;
    for (const int k : record->changedTexts()) {
        const GridColumn& column = grid.column(k);
        // The ID is what WHERE finds the record by, so it is never set; a BLOB column's cell text
        // is not its content, which comes from contents below.
        if (k == grid.idColumn() || column.isBLOB) continue;
        assignments[k] = cellValue(column, record->text.at(k));
    }
    // Runs after the texts, so for a column found in both the content wins. The map holds a column
    // once, which keeps it from appearing twice in SET.
    for (const auto& [k, content] : record->contents)
        assignments[k] = content ? DbValue::fromBytes(*content) : DbValue::null();
    // Happens when only skipped cells were changed; an UPDATE with an empty SET list would be a
    // syntax error.
    if (assignments.empty()) {
        grid.pending.forget(key);
        return true;
    }

    QStringList names;
    std::vector<DbValue> values;
    // Names and values grow in the same pass, so each ? meets its own value. Changes to Name and
    // Preis give SET Name=?,Preis=? with two values.
    for (const auto& [k, value] : assignments) {
        names << grid.column(k).ColName + QStringLiteral("=?");
        values.push_back(value);
    }
    // Comes last because the ? of the WHERE clause follows those of SET.
    values.push_back(key.value());
    const QString sql = QStringLiteral("UPDATE ") + grid.table + QStringLiteral(" SET ") +
                        names.join(QLatin1Char(',')) + QStringLiteral(" WHERE ") +
                        idColumn(grid).ColName + QStringLiteral("=?");
    if (!writeOneRecord(*db, grid, QStringLiteral("saveGridRow : Error"), sql, values, key))
        return false;
    grid.pending.forget(key);
    return true;
}

bool writePendingChanges(Database* db, GridTable& grid, const RecordKey* staying) {
    bool written = true;
    for (const RecordKey& key : grid.pending.changedKeys()) {
        if (staying && key == *staying) continue;
        // A failure does not stop the loop: the other records are still written, and only the
        // result tells that one was left.
        if (!saveGridRow(db, grid, key)) written = false;
    }
    grid.pending.forgetUnchanged(staying);
    return written;
}

QString pendingSummary(const GridTable& grid) {
    const std::vector<RecordKey> keys = grid.pending.changedKeys();
    if (keys.empty() || !grid.hasIdColumn()) return {};
    constexpr std::size_t kNamed = 3;
    QStringList named;
    // With the keys 5, 7, 9 and 12 the text reads "ID 5, 7, 9, … geändert"; with just three there
    // is no ellipsis.
    for (std::size_t n = 0; n < keys.size() && n < kNamed; ++n)
        named << keys[n].display();
    if (keys.size() > kNamed) named << QStringLiteral("…");
    return idColumn(grid).ColName + QLatin1Char(' ') + named.join(QStringLiteral(", ")) +
           QStringLiteral(" geändert");
}

QString newRecordObstacle(Database* db, const GridTable& grid) {
    // Empty also without a database or an ID column; newDBRow turns those two cases down itself.
    if (!db || !grid.hasIdColumn() || idIsRowid(db, grid)) return {};
    const QString name = idColumn(grid).ColName;
    // Preparing is enough for the answer: SQLite will not compile a statement that names rowid for
    // a table without one.
    const bool withoutRowid = !dbPrepareOwned(
        *db, QStringLiteral("SELECT rowid FROM ") + grid.table + QStringLiteral(" LIMIT 0"));
    const QString why =
        withoutRowid ? QStringLiteral("Die Tabelle '%1' hat keine Zeilennummer (WITHOUT ROWID).")
                           .arg(grid.table)
                     : QStringLiteral(
                           "Die Spalte '%1' ist nicht der ganzzahlige Schlüssel "
                           "(INTEGER PRIMARY KEY) der Tabelle '%2'.")
                           .arg(name, grid.table);
    return why + QStringLiteral(
                     " Ein neuer Datensatz bekäme keinen Schlüssel, über den er im Grid "
                     "wiederzufinden wäre; neue Datensätze sind hier nicht möglich.");
}

// Expects the ID column to be the integer row key, which newRecordObstacle tells and this function
// does not test.
int newDBRow(Database* db, GridTable& grid) {
    if (!db || !grid.hasIdColumn()) return -1;

    QStringList names;
    for (int k = 0; k < grid.colCount; ++k) {
        const GridColumn& column = grid.column(k);
        if (column.isBLOB && k != grid.idColumn()) {
            // The size before the name is added is the place of its ?, so binding must come before
            // the append.
            dbBind(*db, static_cast<int>(names.size()), DbValue::null());
            names << column.ColName;
        }
    }
    // BLOB columns are set to NULL explicitly and the others are left to their defaults. Two of
    // them, Bild and Ton, give (Bild,Ton) VALUES (?,?); with none, DEFAULT VALUES is needed, as
    // SQL takes no empty column list.
    const QString sql =
        names.isEmpty()
            ? QStringLiteral("INSERT INTO ") + grid.table + QStringLiteral(" DEFAULT VALUES")
            : QStringLiteral("INSERT INTO ") + grid.table + QStringLiteral(" (") +
                  names.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") +
                  QStringList(names.size(), QStringLiteral("?")).join(QLatin1Char(',')) +
                  QLatin1Char(')');
    // No record made, no row: a row must never show (and later edit) some other record.
    if (!dbExecute(*db, sql)) {
        showMessage(QStringLiteral("New DBRow gescheitert"),
                    sql + QLatin1Char('\n') + dbErrorText(*db));
        return -1;
    }
    dbFinish(*db);

    // Gives the rowid of the latest insert on this connection, so no other insert may come
    // between.
    const QString keyQuery = QStringLiteral("SELECT last_insert_rowID()");
    std::optional<qint64> newKey;
    if (!dbPrepare(*db, keyQuery)) {
        showMessage(QStringLiteral("ID Col: Wert nicht ermittelbar"), keyQuery);
    } else if (dbStep(*db)) {
        newKey = dbInt64(*db, 0);
    }
    dbFinish(*db);
    if (!newKey) return -1;

    std::string stored;
    // The row carries its encoded key from the start, so that it can be tied to the record.
    RecordKey::fromInteger(*newKey).encode(stored);
    grid.model->appendRow({}, stored);
    const int row = grid.model->rowCount() - 1;
    grid.model->setCell(row, grid.idColumn(), QString::number(*newKey));
    // Comes last: the defaults filled in by the INSERT are known only to the database and have to
    // be read back.
    loadGridRow(db, grid, row);
    return row;
}

// Leaves the grid's row itself in the model; removing it is up to the caller.
bool deleteDBRow(Database* db, GridTable& grid, int row) {
    if (!db || !grid.hasIdColumn()) return false;
    const RecordKey key = recordKeyOfRow(grid, row);
    const QString sql = QStringLiteral("DELETE FROM ") + grid.table + QStringLiteral(" WHERE ") +
                        idColumn(grid).ColName + QStringLiteral("=?");
    if (!writeOneRecord(*db, grid, QStringLiteral("Löschen gescheitert"), sql, {key.value()}, key))
        return false;
    grid.pending.forget(key);
    // The content buffers belong to one record at a time, the one named by contentKey. They are
    // emptied only if that record is the deleted one, so another record's contents survive.
    if (grid.contentKey == key) {
        for (GridColumn& column : grid.columns)
            column.blobMem.reset();
        grid.contentKey.reset();
    }
    return true;
}
