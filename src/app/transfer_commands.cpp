/*
 * Writes the shown records to a file and brings records from a file into the table. Both commands
 * first settle an open cell editor and then go through runAfterLoad, since they work on the
 * table's rows. The export picks the format from the file name and reports through a progress box
 * that can cancel it. The import rules out tables it cannot serve before it asks for a file, then
 * sends a workbook to importWorkbook, or shows a preview of a text file and gives a reader over
 * its whole text to runImport. checkImport and importObstacle hold the checks that need no window.
 */
#include "app/transfer_commands.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <optional>

#include "app/after_load.h"
#include "app/cell_navigation.h"
#include "app/change_writing.h"
#include "app/error_reports.h"
#include "app/event_loop.h"
#include "app/import_run.h"
#include "app/sort_commands.h"
#include "app/table_loading.h"
#include "app/workbook_import.h"
#include "database/database.h"
#include "dialogs/import_dialog.h"
#include "editing/number_entries.h"
#include "editing/typed_value.h"
#include "formats/csv_reader.h"
#include "output/table_export.h"
#include "platform/desktop/user_dialogs.h"
#include "platform/grid/grid_control.h"
#include "table/row_writing.h"
#include "table/table_session.h"

namespace {

// Beyond this a file is no list a person keeps; reading it would take the memory of the machine.
constexpr qint64 kMaxImportBytes = qint64{1} << 30;

Database* database(EventLoopState& state) { return state.database.db.get(); }

// A progress bar over the window for work on many records; a cancel is seen at the next report.
class Progress {
  public:
    // The bar runs from 0 to 1000 whatever the total, because QProgressDialog counts in int while
    // the total is a qint64.
    Progress(QWidget* window, const QString& text, qint64 total)
        : dialog_(text, QStringLiteral("Abbrechen"), 0, 1000, window), total_(total) {
        dialog_.setWindowTitle(QStringLiteral("Bitte warten"));
        dialog_.setWindowModality(Qt::WindowModal);
        // The box appears only for work expected to take longer than half a second, so a short
        // export does not flash one.
        dialog_.setMinimumDuration(500);
        dialog_.setValue(0);
    }
    // Scales the count to thousandths, multiplying before dividing so that the fraction is not
    // lost: 250 of 2000 gives 125. A total of 0 would divide by zero and shows 0 instead. As the
    // dialog is modal, setValue also lets Qt handle waiting events, which is how a click on
    // "Abbrechen" gets in while the work runs; the result is then false.
    bool report(qint64 done) {
        dialog_.setValue(total_ > 0 ? static_cast<int>(done * 1000 / total_) : 0);
        return !dialog_.wasCanceled();
    }

  private:
    QProgressDialog dialog_;
    qint64 total_;
};

}  // namespace

void exportRecords(EventLoopState& state) {
    if (!settleEditor(state)) return;
    // True ends this call. The command hands over itself, so a later start runs from the top, with
    // the editor settled again.
    if (runAfterLoad(state, AfterLoadKind::Export, QStringLiteral("Exportiert"), exportRecords))
        return;
    const QString path = askSaveFileName(
        QStringLiteral("Exportieren"),
        QStringLiteral("CSV für Tabellenkalkulation|*.csv|Excel-Arbeitsmappe|*.xlsx"));
    if (path.isEmpty()) return;
    ExportRequest request;
    request.path = path;
    // The suffix alone decides, in either case of letters: "Liste.XLSX" becomes a workbook, while
    // "Liste.txt" or a name without a suffix becomes CSV.
    request.format =
        QFileInfo(path).suffix().compare(QStringLiteral("xlsx"), Qt::CaseInsensitive) == 0
            ? ExportFormat::Xlsx
            : ExportFormat::Csv;
    for (int k = 0; k < state.grid.schema().colCount; ++k)
        request.columnWidths.push_back(state.view.gridControl->columnWidthPx(k));
    const qint64 total = state.grid.model->rowCount();
    // Held in an optional so that it can be ended before the function does; built in place because
    // a QProgressDialog can be neither copied nor moved.
    std::optional<Progress> progress(std::in_place, state.view.window,
                                     QStringLiteral("Exportiere %1 Datensätze …").arg(total),
                                     total);
    const ExportOutcome outcome =
        exportShownRecords(database(state), state.grid, request,
                           [&progress](qint64 done, qint64) { return progress->report(done); });
    // The progress box goes before the message: left open over it, it would take the next key.
    progress.reset();
    const QString name = QFileInfo(path).fileName();
    switch (outcome.result) {
        case ExportOutcome::Result::Failed:
            // Both texts go in with one arg call, which fills the places in a single pass; with
            // chained calls a "%2" inside the path would be taken for the second place.
            showMessage(QStringLiteral("Export fehlgeschlagen"),
                        QStringLiteral("'%1' wurde nicht geschrieben: %2.\n\nEine ältere Datei "
                                       "dieses Namens bleibt, wie sie war.")
                            .arg(path, outcome.error));
            break;
        case ExportOutcome::Result::Cancelled:
            showMessage(QStringLiteral("Export abgebrochen"),
                        QStringLiteral("'%1' wurde nicht geschrieben; eine ältere Datei dieses "
                                       "Namens bleibt, wie sie war.")
                            .arg(name));
            break;
        case ExportOutcome::Result::Written: {
            QString text = QStringLiteral("%1 Datensätze nach '%2' exportiert.")
                               .arg(outcome.records)
                               .arg(name);
            if (!outcome.notes.isEmpty())
                text += QStringLiteral("\n\nNicht in der Datei: ") +
                        outcome.notes.join(QStringLiteral("; "));
            showMessage(QStringLiteral("Exportiert"), text);
            break;
        }
    }
}

// Goes on after a refused line, so that the problems of the whole file come together in one list.
// A refused line adds no record: records may be shorter than lines, and their positions need not
// match. A caller has to look at problems before it uses records.
ImportCheck checkImport(const TableSession& grid, const std::vector<CsvRecord>& lines,
                        const std::vector<int>& mapping) {
    ImportCheck check;
    for (const CsvRecord& line : lines) {
        if (std::optional<ImportedRecord> record =
                checkImportLine(grid, line, mapping, check.problems))
            check.records.push_back(std::move(*record));
    }
    return check;
}

// The read-only reason goes first, as it holds whatever the key is.
QString importObstacle(const TableSchema& schema) {
    if (!schema.readOnly.isEmpty()) return schema.readOnly;
    if (schema.hasIdColumn()) return {};
    return QStringLiteral(
               "Der Import ordnet die Datensätze einer Datei über einen Schlüssel aus "
               "einer Spalte zu; die Datensätze der Tabelle '%1' werden über %2 "
               "gefunden.")
        .arg(schema.table, schema.keyName());
}

void importRecords(EventLoopState& state) {
    TableSession& grid = state.grid;
    if (!settleEditor(state)) return;
    if (runAfterLoad(state, AfterLoadKind::Import, QStringLiteral("Importiert"), importRecords))
        return;
    // The import sorts a file's records by the table's records in memory.
    if (grid.window) {
        showMessage(QStringLiteral("Import nicht möglich"),
                    QStringLiteral("Die Tabelle '%1' ist zu groß, um sie ganz zu laden, und wird "
                                   "beim Blättern gelesen; der Import braucht alle ihre Datensätze "
                                   "im Speicher.")
                        .arg(grid.schema().table));
        return;
    }
    // The import finds a file's records in the table by a key of one column.
    if (const QString why = importObstacle(grid.schema()); !why.isEmpty()) {
        showMessage(QStringLiteral("Import nicht möglich"), why);
        return;
    }
    const QString path = askOpenFileName(
        QStringLiteral("Importieren"),
        QStringLiteral("CSV-Dateien und Arbeitsmappen|*.CSV;*.TXT;*.XLSX|CSV-Dateien|*.CSV;*.TXT|"
                       "Excel-Arbeitsmappen|*.XLSX"));
    if (path.isEmpty()) return;
    // A workbook branches off before the file is opened here, so it needs its own size check.
    if (QFileInfo(path).suffix().compare(QStringLiteral("xlsx"), Qt::CaseInsensitive) == 0) {
        if (QFileInfo(path).size() > kMaxImportBytes) {
            showMessage(QStringLiteral("Import nicht möglich"),
                        QStringLiteral("'%1' ist zu groß (über 1 GB).").arg(path));
            return;
        }
        importWorkbook(state, path);
        return;
    }
    QFile file(path);
    // The size is tested before opening, so a file that is too large is never opened. A missing
    // file has size 0, passes that test and fails in open, whose error the message then names.
    if (file.size() > kMaxImportBytes || !file.open(QIODevice::ReadOnly)) {
        showMessage(QStringLiteral("Import nicht möglich"),
                    file.size() > kMaxImportBytes
                        ? QStringLiteral("'%1' ist zu groß (über 1 GB).").arg(path)
                        : QStringLiteral("'%1' kann nicht gelesen werden: %2")
                              .arg(path, file.errorString()));
        return;
    }
    // The preview reads only the file's beginning: it shows at once, whatever the file.
    const QByteArray beginning = file.read(kImportPreviewBytes);
    // True when the first read took in the whole file; the preview is told, as a cut beginning may
    // end in the middle of a line.
    const bool complete = file.atEnd();
    const std::optional<ImportChoice> choice =
        askImportChoice(grid, beginning, proposeImport(grid, beginning, complete), complete);
    if (!choice) return;
    // A small file is already in memory and is not read twice. Otherwise the position stands
    // behind the preview, so the file is read again from its start.
    QByteArray bytes = complete ? beginning : QByteArray();
    if (!complete) {
        file.seek(0);
        bytes = file.readAll();
        // readAll returns what it got and signals no error itself; without this comparison a read
        // that broke off would import as a shorter file.
        if (bytes.size() != file.size()) {
            showMessage(
                QStringLiteral("Import nicht möglich"),
                QStringLiteral("'%1' kann nicht gelesen werden: %2").arg(path, file.errorString()));
            return;
        }
    }
    file.close();
    // Read as UTF-8 once; a file in another encoding is converted and its bytes let go.
    QByteArray utf8 = csvAsUtf8(bytes, choice->encoding);
    bytes.clear();
    // The text moves into the reader and the reader goes to runImport, so nothing here holds them
    // afterwards.
    runImport(state, std::make_unique<CsvReader>(std::move(utf8), choice->separator),
              choice->mapping);
}
