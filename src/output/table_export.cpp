/*
 * Writes the grid's shown records to a CSV or XLSX file. exportShownRecords takes a read snapshot
 * and picks a writer; both writers choose the columns first, then go from shown row to stored row
 * to cell text, and put a remark's own text where the cell only stands for it. The bytes land in a
 * ReplacingFile: the CSV writer hands them over in chunks, while the XLSX library opens the
 * temporary path itself and the result is read back afterwards. Commit is the last step, so a
 * return before it leaves the target untouched.
 */
#include "output/table_export.h"

#include <xlsxwriter.h>

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "database/database.h"
#include "formats/csv_format.h"
#include "formats/remark_text.h"
#include "output/replacing_file.h"
#include "output/workbook_check.h"
#include "platform/grid/grid_model.h"
#include "table/row_loading.h"
#include "table/table_session.h"
#include "table/windowed_rows.h"

namespace {

// Progress is told after full steps only: 10,000 records report at 4096 and 8192, and the end
// shows in the outcome alone.
constexpr qint64 kProgressEvery = 4096;
// The CSV text is gathered up to 1 MiB before it is written. The size is tested after a whole
// record, so a chunk can be larger by the length of that record.
constexpr std::size_t kWriteChunk = 1 << 20;
// A sheet holds 1,048,576 rows, the title row among them.
constexpr qint64 kMaxSheetRecords = 1048575;
// The longest text a sheet's cell takes, counted here in QChar units. Longer texts are cut and
// noted, not refused.
constexpr int kMaxSheetText = 32767;

// A remark's text: the change not yet written, or the file's bytes (one prepared statement for
// all records).
class RemarkReader {
  public:
    // The record is looked up by its key, so the statement is prepared only with a database and a
    // table that has one. Otherwise only remarks with a pending change can be given. The session
    // is held by reference and must outlive the reader.
    RemarkReader(Database* db, const TableSession& grid, int column)
        : grid_(grid), column_(column) {
        if (db && grid.schema().hasRecordKey())
            statement_ =
                Statement(*db, QStringLiteral("SELECT ") + grid.schema().quotedColumn(column) +
                                   QStringLiteral(" FROM ") + grid.schema().quotedTable() +
                                   QStringLiteral(" WHERE ") + grid.schema().keyMatch());
    }

    // The text, or none when it could not be read (error() says why): a remark that cannot be
    // read is never exported as an empty one.
    std::optional<QString> text(int row) {
        const RecordKey key = recordKeyOfRow(grid_, row);
        // A pending change comes before the database, so that the file holds what the user has
        // entered even when it is not saved yet.
        if (const PendingRecord* pending = grid_.pending.find(key);
            pending && pending->changesContent(column_)) {
            const auto& content = pending->contents.at(column_);
            // A pending content without a value is a remark the user has emptied: it gives an
            // empty text, not a failure.
            return content ? bufferToText(*content) : QString();
        }
        if (!statement_) {
            error_ = statement_.error().message;
            return std::nullopt;
        }
        // One statement serves every record, so the run for the record before is ended before the
        // next key is bound.
        statement_.reset();
        if (!bindKey(statement_, 0, key)) {
            error_ = statement_.error().message;
            return std::nullopt;
        }
        switch (statement_.step()) {
            case Statement::Step::Row:
                return bufferToText(statement_.bytes(0));
            case Statement::Step::Done:
                // Deleted by another program since the rows were read: as the grid shows it.
                return QString();
            case Statement::Step::Error:
                break;
        }
        error_ = statement_.error().message;
        return std::nullopt;
    }
    QString error() const {
        return QStringLiteral("Die Bemerkung eines Datensatzes lässt sich nicht lesen: ") + error_;
    }

  private:
    const TableSession& grid_;
    int column_;
    Statement statement_;
    QString error_;
};

// A column of the file. `column` is its number in the schema, its place in the vector the one in
// the file: with a picture in schema column 1, schema column 2 becomes file column 1. `remarks` is
// set for Edit1 columns only and makes the writers fetch the text from the record.
struct Exported {
    int column;
    std::optional<RemarkReader> remarks;
};

// The columns that go into the file; pictures and other bytes do not, and the notes say so.
std::vector<Exported> exportedColumns(Database* db, const TableSession& grid, QStringList& notes) {
    std::vector<Exported> columns;
    for (int k = 0; k < grid.schema().colCount; ++k) {
        const GridColumn& column = grid.schema().column(k);
        if (column.kind == GridKind::Pic || column.kind == GridKind::Blob) {
            notes << column.ColName + QStringLiteral(": Bilder und Binärdaten nicht exportiert");
            continue;
        }
        columns.push_back({k, {}});
        if (column.kind == GridKind::Edit1) columns.back().remarks.emplace(db, grid, k);
    }
    return columns;
}

// Without a progress function the export runs on to its end; calling an empty std::function would
// throw.
bool goOn(const ExportProgress& progress, qint64 done, qint64 total) {
    return !progress || progress(done, total);
}

// A fresh outcome: notes gathered so far are dropped, since no file comes of them.
ExportOutcome failed(const QString& why) {
    ExportOutcome outcome;
    outcome.result = ExportOutcome::Result::Failed;
    outcome.error = why;
    return outcome;
}

ExportOutcome cancelled() {
    ExportOutcome outcome;
    outcome.result = ExportOutcome::Result::Cancelled;
    return outcome;
}

// The stored row of a shown row; a table read in windows reads the records as the export goes.
int rowToWrite(const TableSession& grid, int shown) {
    // A negative result means the record could not be had. Both writers test for it before they
    // use the number as a row.
    return grid.window ? grid.window->storedRowFor(shown) : grid.model->storedRow(shown);
}

QString unreadRow(const TableSession& grid) {
    // The window's own error names the cause where there is one; the general sentence stands in
    // for it otherwise.
    return grid.window && grid.window->error() ? grid.window->error()->text()
                                               : QStringLiteral("Ein Datensatz ist nicht lesbar");
}

ExportOutcome writeCsv(Database* db, const TableSession& grid, const ExportRequest& request,
                       const ExportProgress& progress) {
    ExportOutcome outcome;
    std::vector<Exported> columns = exportedColumns(db, grid, outcome.notes);
    ReplacingFile file(request.path);
    if (!file.open()) return failed(file.error());
    constexpr char kSeparator = ';';
    std::string out(kUtf8Bom);
    out.reserve(kWriteChunk + 64 * 1024);
    // Every field is followed by a separator, so the last one of a line is overwritten: "A;B;"
    // becomes "A;B" with CR LF.
    const auto endLine = [&] {
        out.back() = '\r';
        out.push_back('\n');
    };
    for (const Exported& column : columns) {
        appendCsvTextField(out, grid.schema().column(column.column).ColName.toStdString(),
                           kSeparator);
        out.push_back(kSeparator);
    }
    endLine();
    const GridModel& model = *grid.model;
    const CellStore& cells = model.cells();
    const qint64 total = model.rowCount();
    std::vector<CellValue> row;
    CellChars room;
    for (int shown = 0; shown < total; ++shown) {
        const int stored = rowToWrite(grid, shown);
        if (stored < 0) return failed(unreadRow(grid));
        cells.rowCells(stored, row);
        for (Exported& column : columns) {
            const CellValue& value = row[static_cast<std::size_t>(column.column)];
            const std::string_view cell = cells.shownText(column.column, value, room);
            // An empty cell means there is no remark to fetch, which saves a query. `stored` and
            // not `shown` is passed on, because the reader finds the record's key by its stored
            // row.
            if (column.remarks && !cell.empty()) {
                const std::optional<QString> remark = column.remarks->text(stored);
                // The whole export fails here rather than leave a gap that would look like an
                // empty remark. The file is not committed, so nothing of it takes the target's
                // name.
                if (!remark) return failed(column.remarks->error());
                const QByteArray text = remark->toUtf8();
                appendCsvTextField(out, {text.constData(), static_cast<std::size_t>(text.size())},
                                   kSeparator);
            } else if (value.type == CellValue::Type::Text) {
                appendCsvTextField(out, cell, kSeparator);
            } else {
                // A number goes as it is: -0,5 stays a number for the spreadsheet.
                appendCsvField(out, cell, kSeparator);
            }
            out.push_back(kSeparator);
        }
        endLine();
        if (out.size() >= kWriteChunk) {
            if (!file.write(out.data(), out.size())) return failed(file.error());
            out.clear();
        }
        if ((shown + 1) % kProgressEvery == 0 && !goOn(progress, shown + 1, total))
            return cancelled();
    }
    // The rest below a full chunk must be written before the commit, which gives the file its
    // name. The record count is set only after both have worked.
    if (!file.write(out.data(), out.size()) || !file.commit()) return failed(file.error());
    outcome.records = total;
    return outcome;
}

// Days since 30.12.1899, the day a sheet counts its dates from; none before 1900, which sheets
// cannot show as dates.
std::optional<double> sheetDate(const QString& text) {
    // The text must match the pattern in full, otherwise no day comes of it and the caller writes
    // the text as it stands. The first day of 2000 gives 36526.
    const QDate day = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
    if (!day.isValid() || day.year() < 1900) return std::nullopt;
    return static_cast<double>(QDate(1899, 12, 30).daysTo(day));
}

std::optional<double> sheetNumber(GridKind kind, const QString& text) {
    bool ok = false;
    if (kind == GridKind::Integer) {
        const qint64 whole = text.toLongLong(&ok);
        // Beyond 2^53 a sheet's number would no longer be the stored one.
        if (!ok || std::llabs(whole) > (qint64{1} << 53)) return std::nullopt;
        return static_cast<double>(whole);
    }
    QString point = text;
    point.replace(QLatin1Char(','), QLatin1Char('.'));
    const double value = point.toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

ExportOutcome writeXlsx(Database* db, const TableSession& grid, const ExportRequest& request,
                        const ExportProgress& progress) {
    ExportOutcome outcome;
    const GridModel& model = *grid.model;
    const qint64 total = model.rowCount();
    // Tested before the temporary file is made, so that a table too long for a sheet costs no
    // work.
    if (total > kMaxSheetRecords)
        return failed(QStringLiteral("Eine XLSX-Tabelle fasst höchstens %1 Datensätze.")
                          .arg(kMaxSheetRecords));
    std::vector<Exported> columns = exportedColumns(db, grid, outcome.notes);
    ReplacingFile file(request.path);
    if (!file.open()) return failed(file.error());
    const QByteArray partialName = QFile::encodeName(file.temporaryPath());

    // The first option keeps only the current row in memory, so rows must be written from top to
    // bottom, as the loops below do: a row already left cannot be written again. The last one
    // allows ZIP64 for very large files.
    lxw_workbook_options options = {LXW_TRUE, nullptr, LXW_TRUE};
    lxw_workbook* book = workbook_new_opt(partialName.constData(), &options);
    if (!book) return failed(QStringLiteral("Die Arbeitsmappe kann nicht angelegt werden"));
    // A sheet's name may have 31 characters at most, so a longer table name is cut.
    lxw_worksheet* sheet =
        workbook_add_worksheet(book, grid.schema().table.left(31).toUtf8().constData());
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format* dateFormat = workbook_add_format(book);
    format_set_num_format(dateFormat, "dd.mm.yyyy");
    worksheet_freeze_panes(sheet, 1, 0);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        // Widths and titles are looked up by the schema's number k but placed at the file's column
        // c; the two part as soon as a column is left out. A column without a given width keeps
        // the sheet's default.
        const int k = columns[c].column;
        const auto index = static_cast<lxw_col_t>(c);
        if (static_cast<std::size_t>(k) < request.columnWidths.size())
            worksheet_set_column_pixels(sheet, index, index,
                                        static_cast<uint32_t>(request.columnWidths[k]), nullptr);
        worksheet_write_string(sheet, 0, index,
                               grid.schema().column(k).ColName.toUtf8().constData(), bold);
    }
    bool cut = false;
    for (int shown = 0; shown < total; ++shown) {
        const int row = rowToWrite(grid, shown);
        if (row < 0) {
            // Closing is also what frees the workbook, so every return from here on has to do it
            // first. What it writes goes to the temporary path and never reaches the target.
            workbook_close(book);
            return failed(unreadRow(grid));
        }
        const auto line = static_cast<lxw_row_t>(shown + 1);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            Exported& column = columns[c];
            const GridKind kind = grid.schema().column(column.column).kind;
            QString text = model.cellText(row, column.column);
            if (text.isEmpty()) continue;
            const auto index = static_cast<lxw_col_t>(c);
            if (column.remarks) {
                const std::optional<QString> remark = column.remarks->text(row);
                if (!remark) {
                    workbook_close(book);
                    return failed(column.remarks->error());
                }
                text = *remark;
            }
            // A date or number that the sheet cannot hold as such falls through to the text below,
            // so the cell still shows what the grid shows.
            if (kind == GridKind::Date) {
                if (const auto day = sheetDate(text)) {
                    worksheet_write_number(sheet, line, index, *day, dateFormat);
                    continue;
                }
            } else if (kind == GridKind::Integer || kind == GridKind::Float) {
                if (const auto number = sheetNumber(kind, text)) {
                    worksheet_write_number(sheet, line, index, *number, nullptr);
                    continue;
                }
            }
            if (text.size() > kMaxSheetText) {
                // One place is kept for the ellipsis: a text of 40,000 characters becomes 32,766
                // and the "…", which is just the limit.
                text.truncate(kMaxSheetText - 1);
                text += QChar(0x2026);
                cut = true;
            }
            worksheet_write_string(sheet, line, index, text.toUtf8().constData(), nullptr);
        }
        if ((shown + 1) % kProgressEvery == 0 && !goOn(progress, shown + 1, total)) {
            workbook_close(book);
            return cancelled();
        }
    }
    if (cut) outcome.notes << QStringLiteral("Texte über %1 Zeichen gekürzt").arg(kMaxSheetText);
    // Cleared so that a value found after the close comes from the close and not from some earlier
    // call.
    errno = 0;
    if (const lxw_error error = workbook_close(book); error != LXW_NO_ERROR) {
        // The library names its own step only; the system's reason says what the user can do.
        if (errno != 0) return failed(fileErrorText(errno));
        return failed(QStringLiteral("Die Arbeitsmappe konnte nicht geschrieben werden (%1)")
                          .arg(QString::fromUtf8(lxw_strerror(error))
                                   .remove(QRegularExpression(QStringLiteral("\\.+$")))));
    }
    // A close without an error does not prove that the sheet is whole, so the file is read back
    // while it still has its temporary name.
    if (const std::optional<QString> defect = workbookDefect(file.temporaryPath()))
        return failed(*defect + QStringLiteral(" (ist der Datenträger voll?)"));
    if (!file.commit()) return failed(file.error());
    outcome.records = total;
    return outcome;
}

}  // namespace

// The snapshot lives until the writer has returned, so the remark queries of the whole export run
// under it. Without a database none is taken.
ExportOutcome exportShownRecords(Database* db, const TableSession& grid,
                                 const ExportRequest& request, const ExportProgress& progress) {
    // The remarks are read one by one: under one lock, not a lock for each.
    std::optional<ReadSnapshot> snapshot;
    if (db) snapshot.emplace(*db);
    return request.format == ExportFormat::Xlsx ? writeXlsx(db, grid, request, progress)
                                                : writeCsv(db, grid, request, progress);
}
