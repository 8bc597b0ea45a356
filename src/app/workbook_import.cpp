/*
 * Opens the workbook once and uses it three ways: the first sheet's opening rows propose a column
 * match, the dialog asks for previews of other sheets through a callback, and the sheet finally
 * picked goes to the shared import run as a record source.
 */
#include "app/workbook_import.h"

#include <QFileInfo>

#include "app/event_loop.h"
#include "app/import_run.h"
#include "dialogs/import_dialog.h"
#include "formats/xlsx_workbook.h"
#include "platform/desktop/user_dialogs.h"

namespace {

constexpr int kPreviewLines = 8;

// The first rows of a sheet, as the dialog shows them.
ImportPreview sheetPreview(XlsxWorkbook& book, int sheet) {
    ImportPreview preview;
    // The preview reads from a source of its own; the import gets another from a later call to
    // rows().
    const std::unique_ptr<RecordSource> rows = book.rows(sheet);
    while (preview.records.size() < static_cast<std::size_t>(kPreviewLines)) {
        std::optional<CsvRecord> row = rows->next();
        if (!row) break;
        preview.records.push_back(std::move(*row));
    }
    // Asked after the reading, so a fault met along the way still appears beside the rows read
    // before it.
    preview.note = rows->fault();
    return preview;
}

}  // namespace

void importWorkbook(EventLoopState& state, const QString& path) {
    XlsxWorkbook book(path);
    if (!book.error().isEmpty()) {
        showMessage(QStringLiteral("Import nicht möglich"), book.error());
        return;
    }
    ImportChoice proposed;
    const ImportPreview first = sheetPreview(book, 0);
    // The first row serves as the column names; an empty sheet offers none to match.
    proposed.mapping = matchColumns(
        state.grid, first.records.empty() ? QStringList() : first.records.front().fields);
    const std::optional<ImportChoice> choice = askWorkbookChoice(
        state.grid, book.sheetNames(), [&book](int sheet) { return sheetPreview(book, sheet); },
        proposed);
    if (!choice) return;
    runImport(state, book.rows(choice->sheet), choice->mapping);
}
