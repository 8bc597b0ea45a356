// Import of a CSV file of every record of a generated table into an empty copy of it, against the
// CSV export of the same records in the same run: the preview, the check, the write, the table
// read again, and the undo of the whole import, with time and resident memory of each step. The
// goals: the import at most five times the export, its undo at most twice the import, the
// import's memory at most three times the file's size. --again imports the same file once more
// into the table that holds it (every line finds its record and changes nothing), and then the
// same records with every Bestand changed (a million changes).

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/import_run.h"
#include "bench_grid.h"
#include "database/sqlite/sqlite_database.h"
#include "dialogs/import_dialog.h"
#include "formats/csv_reader.h"
#include "formats/xlsx_workbook.h"
#include "measuring.h"
#include "output/table_export.h"
#include "table/change_undo.h"
#include "table/row_loading.h"

namespace {

// Takes the kilobytes that statusKb gives, or a difference of two such figures: 2048 becomes 2.0.
double megabytes(long kb) { return static_cast<double>(kb) / 1024.0; }

}  // namespace

// The steps build on one another: the files exported first are the input of the later imports, and
// each later stage starts from the table as the stage before left it. Returns 2 for unknown
// arguments and 1 when a step fails.
int main(int argc, char** argv) {
    // Has to come before the QApplication, which chooses its platform plugin from this variable.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    int rows = 1000000;
    int runs = 3;
    bool undo = true;
    bool xlsx = false;
    bool again = false;
    const QStringList arguments = QApplication::arguments().mid(1);
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--rows") && i + 1 < arguments.size()) {
            // The value is consumed with its option. Anything below 2, and text that is no number,
            // becomes 2.
            rows = std::max(2, arguments[++i].toInt());
        } else if (arguments[i] == QLatin1String("--runs") && i + 1 < arguments.size()) {
            runs = std::max(1, arguments[++i].toInt());
        } else if (arguments[i] == QLatin1String("--no-undo")) {
            undo = false;
        } else if (arguments[i] == QLatin1String("--xlsx")) {
            xlsx = true;
        } else if (arguments[i] == QLatin1String("--again")) {
            again = true;
        } else {
            std::fprintf(
                stderr,
                "usage: import_bench [--rows N] [--runs N] [--no-undo] [--xlsx] [--again]\n");
            return 2;
        }
    }
    QTemporaryDir folder;
    const QString csv = folder.filePath(QStringLiteral("lager.csv"));
    const QString target = folder.filePath(QStringLiteral("leer.sqlite3"));
    const QString sheet = folder.filePath(QStringLiteral("lager.xlsx"));
    const QString changedCsv = folder.filePath(QStringLiteral("geaendert.csv"));
    double exportTime = 0;
    double sheetExportTime = 0;
    {
        // The source grid lives only in this block. It is destroyed before the resident memory is
        // first read below, so its records are not held while the import is measured.
        const std::unique_ptr<BoundGrid> loaded =
            loadDemoGrid(folder.path(), "import_bench.sqlite3", rows);
        if (!loaded) return 1;
        std::vector<double> exports;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            // Each run exports to the same path, and the file left there by the last one is what
            // the import reads.
            const ExportOutcome outcome =
                exportShownRecords(loaded->info.db.get(), loaded->grid,
                                   {csv, ExportFormat::Csv, std::vector<int>(12, 80)});
            exports.push_back(seconds(timer));
            if (outcome.result != ExportOutcome::Result::Written) {
                std::fprintf(stderr, "the export failed: %s\n", outcome.error.toUtf8().constData());
                return 1;
            }
        }
        exportTime = median(exports);
        // sheetExportTime is set only here; the division by it at the end is reached only with
        // --xlsx too.
        if (xlsx) {
            QElapsedTimer timer;
            timer.start();
            const ExportOutcome outcome =
                exportShownRecords(loaded->info.db.get(), loaded->grid,
                                   {sheet, ExportFormat::Xlsx, std::vector<int>(12, 80)});
            sheetExportTime = seconds(timer);
            if (outcome.result != ExportOutcome::Result::Written) return 1;
        }
        if (again) {
            Database* source = loaded->info.db.get();
            // The statement goes straight to the database, past the grid, so the grid is loaded
            // again before the export. The first CSV is already written and keeps the old values:
            // a Bestand of 5 there is 6 in the changed file.
            if (dbExecute(*source, QStringLiteral("UPDATE Lager SET Bestand=Bestand+1"), {}).error)
                return 1;
            if (DB_to_GRID(source, loaded->grid)) return 1;
            const ExportOutcome outcome = exportShownRecords(
                source, loaded->grid, {changedCsv, ExportFormat::Csv, std::vector<int>(12, 80)});
            if (outcome.result != ExportOutcome::Result::Written) return 1;
        }
        // The empty copy: the same table without its records.
        if (!writeDemoDatabase(target, 2)) return 1;
    }
    const qint64 fileSize = QFileInfo(csv).size();
    std::printf("%d records, CSV of %.1f MB; export %.3f s (median of %d)\n", rows,
                static_cast<double>(fileSize) / 1e6, exportTime, runs);

    BoundGrid bound(target);
    Database* db = bound.info.db.get();
    TableSession& grid = bound.grid;
    // Removes the two records the demo tool was asked for, and the load after it brings the grid
    // to the same empty state. Otherwise those two could be matched with lines of the file instead
    // of every line being new.
    if (dbExecute(*db, QStringLiteral("DELETE FROM Lager"), {}).error) return 1;
    if (auto failed = DB_to_GRID(db, grid)) {
        std::fprintf(stderr, "%s\n", qPrintable(failed->text()));
        std::exit(1);
    }
    // The baseline is taken with the empty table already bound, so the window and the columns are
    // not charged to the import. The peak is reset here because VmHWM would otherwise still show
    // the export stage.
    const long residentBefore = statusKb("VmRSS:");
    resetPeakResident();

    // This timer is restarted for each step, while total runs on from the preview to the end of
    // the table's reload.
    QElapsedTimer step;
    step.start();
    QElapsedTimer total;
    total.start();
    // The preview: the file's first 64 KB, as the dialog reads them.
    QFile file(csv);
    if (!file.open(QIODevice::ReadOnly)) return 1;
    const QByteArray beginning = file.read(kImportPreviewBytes);
    // atEnd() is true when the whole file fitted into the bytes just read, so both calls learn
    // whether they see all of it or just its beginning.
    const ImportChoice choice = proposeImport(grid, beginning, file.atEnd());
    const ImportPreview preview = csvPreview(beginning, file.atEnd(), choice);
    const double previewTime = seconds(step);
    step.restart();
    // The preview has moved the read position; without going back, readAll would leave out the
    // file's beginning.
    file.seek(0);
    // The encoding was proposed from the beginning alone and is now applied to the whole file.
    QByteArray utf8 = csvAsUtf8(file.readAll(), choice.encoding);
    file.close();
    const double readTime = seconds(step);
    step.restart();
    // The file's bytes go with the reader once the check has read them, as in the program.
    auto check = std::make_unique<CsvReader>(std::move(utf8), choice.separator);
    // Only checks and collects; the records it gathers are written further down.
    ImportCount count = countImport(db, grid, *check, choice.mapping);
    // Frees the reader before the write, which keeps its bytes out of the memory held there.
    // count.records is used after this, so it must not refer to anything the reader owns.
    check.reset();
    const double checkTime = seconds(step);
    // A single problem stops the run before anything is written.
    if (count.problemCount > 0) {
        std::fprintf(stderr, "the check refused the file: %s\n",
                     count.problems.join(QLatin1Char('\n')).toUtf8().constData());
        return 1;
    }
    const long peakChecked = statusKb("VmHWM:");
    step.restart();
    bool cancelled = false;
    if (const auto error = writeImportedRecords(db, grid, count.records, cancelled)) {
        std::fprintf(stderr, "the import failed: %s\n", error->message.toUtf8().constData());
        return 1;
    }
    const double writeTime = seconds(step);
    // VmHWM only rises between resets, so this peak covers the check as well as the write.
    const long peakWritten = statusKb("VmHWM:");
    // Kept for the comparison with the figure after the reload: the difference is what the filled
    // grid adds.
    const long residentWritten = statusKb("VmRSS:");
    step.restart();
    // The reload is part of the import's time, as the total is read only after it.
    if (auto failed = DB_to_GRID(db, grid)) {
        std::fprintf(stderr, "%s\n", qPrintable(failed->text()));
        std::exit(1);
    }
    const double reloadTime = seconds(step);
    const double importTime = seconds(total);
    const long peakImport = statusKb("VmHWM:");
    const long residentLoaded = statusKb("VmRSS:");

    std::printf("preview %.4f s (%zu lines, %zu columns matched)\n", previewTime,
                preview.records.size(),
                static_cast<std::size_t>(std::count_if(choice.mapping.begin(), choice.mapping.end(),
                                                       [](int k) { return k >= 0; })));
    std::printf(
        "read %.3f s, check %.3f s (%lld new, %lld changed), write %.3f s, table read "
        "again %.3f s\n",
        readTime, checkTime, static_cast<long long>(count.inserts),
        static_cast<long long>(count.updates), writeTime, reloadTime);
    std::printf("import %.3f s = %.2f x the export (goal 5)\n", importTime,
                importTime / exportTime);
    // Divided by 1048576 to match megabytes(), whereas the first printed line counts in millions
    // of bytes. A file of 104857600 bytes is 104.9 MB there and 100 here, so a peak of 250 MB
    // above the start gives 2.50 x the file.
    const double fileMb = static_cast<double>(fileSize) / 1048576.0;
    std::printf(
        "memory above the start: peak %.0f MB after the check, %.0f MB after the write "
        "= %.2f x the file (goal 3); with the table of %d records read again %.0f MB "
        "(%.0f MB held by the grid)\n",
        megabytes(peakChecked - residentBefore), megabytes(peakWritten - residentBefore),
        megabytes(peakWritten - residentBefore) / fileMb, grid.model->rowCount(),
        megabytes(peakImport - residentBefore), megabytes(residentLoaded - residentWritten));

    if (undo) {
        step.restart();
        // The step taken is the import's. The DELETE before it went directly to the database, and
        // the history has to keep the step across the reload.
        ChangeStep imported = grid.history.takeUndo();
        const StepResult undone = applyStep(db, grid, imported, StepDirection::Undo, false);
        // The timer is not restarted after this, so undoTime below includes it. With 2.0 s here
        // and 3.5 s at the end, the table's reload is printed as 1.5 s.
        const double undoWrite = seconds(step);
        if (undone.outcome != StepResult::Outcome::Applied) {
            // A step can fail to apply without a database error; that case is printed as a
            // conflict.
            std::fprintf(stderr, "the undo failed: %s\n",
                         undone.error ? undone.error->message.toUtf8().constData() : "conflict");
            return 1;
        }
        // The result itself says whether the grid has to be read again; if not, the reload's share
        // is close to zero.
        if (undone.readAgain) {
            if (auto failed = DB_to_GRID(db, grid)) {
                std::fprintf(stderr, "%s\n", qPrintable(failed->text()));
                return 1;
            }
        }
        const double undoTime = seconds(step);
        std::printf(
            "undo %.3f s (file %.3f s, table read again %.3f s) = %.2f x the import (goal 2); "
            "%d records left; %.0f MB resident above the start (what a redo brings back)\n",
            undoTime, undoWrite, undoTime - undoWrite, undoTime / importTime,
            grid.model->rowCount(), megabytes(statusKb("VmRSS:") - residentBefore));
    }
    if (again) {
        // A file read and checked as the program does it, its figures printed; the write too
        // when `write`.
        const auto importFile = [&](const QString& path, const char* name, bool write) {
            // The check's time begins here, so it also holds opening, previewing and reading the
            // file.
            QElapsedTimer timer;
            timer.start();
            QFile input(path);
            if (!input.open(QIODevice::ReadOnly)) return false;
            const QByteArray start = input.read(kImportPreviewBytes);
            const ImportChoice proposed = proposeImport(grid, start, input.atEnd());
            // Back to the start, since the preview's bytes belong to the import too.
            input.seek(0);
            auto reader = std::make_unique<CsvReader>(csvAsUtf8(input.readAll(), proposed.encoding),
                                                      proposed.separator);
            ImportCount checked = countImport(db, grid, *reader, proposed.mapping);
            // Drops the file's bytes before the write, as in the measured import above.
            reader.reset();
            const double checkSeconds = seconds(timer);
            if (checked.problemCount > 0) return false;
            timer.restart();
            bool stopped = false;
            // Without `write` the condition ends at its first operand: nothing is written or
            // reloaded, and both times come out near zero.
            if (write && writeImportedRecords(db, grid, checked.records, stopped)) return false;
            const double writeSeconds = seconds(timer);
            timer.restart();
            if (write && DB_to_GRID(db, grid)) return false;
            const double readSeconds = seconds(timer);
            // A null name makes a silent import, used only to fill the table.
            if (name)
                std::printf(
                    "%s: check %.3f s (%lld new, %lld changed), write %.3f s, table read again "
                    "%.3f s = %.2f x the export\n",
                    name, checkSeconds, static_cast<long long>(checked.inserts),
                    static_cast<long long>(checked.updates), writeSeconds, readSeconds,
                    (checkSeconds + writeSeconds + readSeconds) / exportTime);
            return true;
        };
        // After the undo the table is empty and is filled again first, unprinted. With --no-undo
        // the records are still there and this import is skipped.
        if (grid.model->rowCount() == 0 && !importFile(csv, nullptr, true)) return 1;
        // Checked without writing, so the table still holds the first file's values when the
        // changed file is compared with it.
        if (!importFile(csv, "the same file again", false)) return 1;
        if (!importFile(changedCsv, "every Bestand changed", true)) return 1;
    }
    if (!xlsx) return 0;

    // The same records from the program's own XLSX export, into the emptied copy.
    if (dbExecute(*db, QStringLiteral("DELETE FROM Lager"), {}).error) return 1;
    if (auto failed = DB_to_GRID(db, grid)) {
        std::fprintf(stderr, "%s\n", qPrintable(failed->text()));
        std::exit(1);
    }
    // A new baseline and a new peak, because the CSV stages have changed both.
    const long sheetBefore = statusKb("VmRSS:");
    resetPeakResident();
    // Restarted before the workbook is opened, so opening it counts towards the check.
    step.restart();
    XlsxWorkbook book(sheet);
    std::unique_ptr<RecordSource> sheetRows = book.rows(0);
    ImportCount sheetCount = countImport(db, grid, *sheetRows, {});
    // The row source goes before the write; the workbook itself stays until main returns.
    sheetRows.reset();
    const double sheetCheck = seconds(step);
    if (sheetCount.problemCount > 0) {
        std::fprintf(stderr, "the check refused the workbook: %s\n",
                     sheetCount.problems.join(QLatin1Char('\n')).toUtf8().constData());
        return 1;
    }
    step.restart();
    // The write and the reload share one time here, unlike in the CSV import.
    if (const auto error = writeImportedRecords(db, grid, sheetCount.records, cancelled)) return 1;
    if (auto failed = DB_to_GRID(db, grid)) {
        std::fprintf(stderr, "%s\n", qPrintable(failed->text()));
        std::exit(1);
    }
    const double sheetWrite = seconds(step);
    const double sheetMb = static_cast<double>(QFileInfo(sheet).size()) / 1048576.0;
    // The peak is read at this point and so includes the reload, while the CSV figure set against
    // the goal of 3 ends with the write. A check of 4 s and a write of 6 s against an export of 5
    // s print as 2.00 x.
    std::printf(
        "XLSX of %.1f MB (export %.3f s): check %.3f s (%lld new), write and read again "
        "%.3f s, import %.3f s = %.2f x its export; peak %.0f MB above the start\n",
        sheetMb, sheetExportTime, sheetCheck, static_cast<long long>(sheetCount.inserts),
        sheetWrite, sheetCheck + sheetWrite, (sheetCheck + sheetWrite) / sheetExportTime,
        megabytes(statusKb("VmHWM:") - sheetBefore));
    return 0;
}
