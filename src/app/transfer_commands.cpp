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
#include "app/import_dialog.h"
#include "app/sort_commands.h"
#include "app/table_loading.h"
#include "binding/database.h"
#include "binding/grid_table.h"
#include "binding/row_writing.h"
#include "editing/number_editor.h"
#include "editing/typed_value.h"
#include "output/table_export.h"
#include "platform/desktop/user_dialogs.h"
#include "platform/grid/grid_control.h"

namespace {

constexpr int kReportedProblems = 20;
// Beyond this a file is no list a person keeps; reading it would take the memory of the machine.
constexpr qint64 kMaxImportBytes = qint64{1} << 30;

Database* database(EventLoopState& state) { return state.database.db.get(); }

// A progress bar over the window for work on many records; a cancel is seen at the next report.
class Progress {
  public:
    Progress(QWidget* window, const QString& text, qint64 total)
        : dialog_(text, QStringLiteral("Abbrechen"), 0, 1000, window), total_(total) {
        dialog_.setWindowTitle(QStringLiteral("Bitte warten"));
        dialog_.setWindowModality(Qt::WindowModal);
        dialog_.setMinimumDuration(500);
        dialog_.setValue(0);
    }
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
    if (runAfterLoad(state, AfterLoadKind::Export, QStringLiteral("Exportiert"), exportRecords))
        return;
    const QString path = askSaveFileName(
        QStringLiteral("Exportieren"),
        QStringLiteral("CSV für Tabellenkalkulation|*.csv|Excel-Arbeitsmappe|*.xlsx"));
    if (path.isEmpty()) return;
    ExportRequest request;
    request.path = path;
    request.format =
        QFileInfo(path).suffix().compare(QStringLiteral("xlsx"), Qt::CaseInsensitive) == 0
            ? ExportFormat::Xlsx
            : ExportFormat::Csv;
    for (int k = 0; k < state.grid.colCount; ++k)
        request.columnWidths.push_back(state.view.gridControl->columnWidthPx(k));
    const qint64 total = state.grid.model->rowCount();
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

ImportCheck checkImport(const GridTable& grid, const std::vector<CsvRecord>& lines,
                        const std::vector<int>& mapping) {
    ImportCheck check;
    for (const CsvRecord& line : lines) {
        ImportedRecord record{line.line, std::nullopt, {}};
        bool refused = false;
        for (std::size_t k = 0;
             k < mapping.size() && k < static_cast<std::size_t>(line.fields.size()); ++k) {
            const int column = mapping[k];
            if (column < 0) continue;
            const GridColumn& target = grid.column(column);
            const QString& field = line.fields.at(static_cast<qsizetype>(k));
            const auto refuse = [&](const QString& reason) {
                check.problems << QStringLiteral("Zeile %1, Spalte '%2': %3")
                                      .arg(line.line)
                                      .arg(target.ColName, reason);
                refused = true;
            };
            if (column == grid.idColumn()) {
                if (field.trimmed().isEmpty()) continue;
                const std::optional<QString> id = pastedInteger(field);
                bool fits = false;
                const qint64 value = id ? id->toLongLong(&fits) : 0;
                if (!fits) {
                    refuse(QStringLiteral("'%1' ist keine ganze Zahl").arg(field));
                    continue;
                }
                record.key = RecordKey::fromInteger(value);
                continue;
            }
            if (target.kind == GridKind::Edit1) {
                record.texts[column] = field;
                continue;
            }
            const TypedValue value = shownOrTypedValue(target, field);
            if (!value.value) {
                refuse(value.reason);
                continue;
            }
            record.texts[column] = *value.value;
        }
        if (!refused) check.records.push_back(std::move(record));
    }
    return check;
}

void importRecords(EventLoopState& state) {
    GridTable& grid = state.grid;
    if (!settleEditor(state)) return;
    if (runAfterLoad(state, AfterLoadKind::Import, QStringLiteral("Importiert"), importRecords))
        return;
    const QString path =
        askOpenFileName(QStringLiteral("Importieren"), QStringLiteral("CSV-Dateien|*.CSV;*.TXT"));
    if (path.isEmpty()) return;
    QFile file(path);
    if (file.size() > kMaxImportBytes || !file.open(QIODevice::ReadOnly)) {
        showMessage(QStringLiteral("Import nicht möglich"),
                    file.size() > kMaxImportBytes
                        ? QStringLiteral("'%1' ist zu groß (über 1 GB).").arg(path)
                        : QStringLiteral("'%1' kann nicht gelesen werden: %2")
                              .arg(path, file.errorString()));
        return;
    }
    const QByteArray bytes = file.readAll();
    const std::optional<ImportChoice> choice =
        askImportChoice(grid, bytes, proposeImport(grid, bytes));
    if (!choice) return;
    std::vector<CsvRecord> lines = parseCsv(decodeCsv(bytes, choice->encoding), choice->separator);
    if (!lines.empty()) lines.erase(lines.begin());  // the title line
    ImportCheck check = checkImport(grid, lines, choice->mapping);
    if (!check.problems.isEmpty()) {
        QStringList shown = check.problems.mid(0, kReportedProblems);
        if (check.problems.size() > kReportedProblems) shown << QStringLiteral("…");
        showMessage(QStringLiteral("Import abgelehnt"),
                    QStringLiteral("%1 Werte können nicht übernommen werden; nichts wurde "
                                   "geändert.\n\n")
                            .arg(check.problems.size()) +
                        shown.join(QLatin1Char('\n')));
        return;
    }
    // What the user changed is written first: the import and its undo start from the file.
    writeChanges(state);
    const ImportWork work = sortImport(database(state), grid, std::move(check.records));
    if (work.inserts.empty() && work.updates.empty()) {
        showMessage(QStringLiteral("Importieren"),
                    QStringLiteral("Die Datei bringt nichts Neues: alle Werte stehen schon so in "
                                   "der Tabelle."));
        return;
    }
    const QString question = QStringLiteral("%1 neue Datensätze, %2 geänderte – importieren?")
                                 .arg(work.inserts.size())
                                 .arg(work.updates.size());
    if (askQuestion(QStringLiteral("Importieren"), question, false, Answer::Yes) != Answer::Yes)
        return;
    if (auto failed = writeImport(database(state), grid, work)) {
        reportDbError(QStringLiteral("Import gescheitert, nichts wurde geändert"), *failed);
        return;
    }
    reloadAllRows(state);
}
