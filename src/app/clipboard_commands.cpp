/*
 * Copies the selected cells to the clipboard as text and HTML, and pastes a block of text into the
 * records from the active cell on. Both settle an open editor first and stop if that fails.
 * Copying turns the selection into a CellBlock of texts, which is then formatted twice. Pasting
 * goes the other way in strict order: read the block, check every value, find or make the records,
 * and only then set cells through setCellByUser, all within one history group. Rows are walked in
 * the order shown, but cells and records are addressed by stored row and key.
 */
#include "app/clipboard_commands.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>
#include <algorithm>
#include <memory>

#include "app/after_load.h"
#include "app/cell_navigation.h"
#include "app/error_reports.h"
#include "app/event_loop.h"
#include "app/table_loading.h"
#include "database/database.h"
#include "editing/editor_placement.h"
#include "editing/typed_value.h"
#include "formats/cell_block.h"
#include "formats/remark_text.h"
#include "platform/desktop/user_dialogs.h"
#include "platform/grid/grid_control.h"
#include "table/row_loading.h"
#include "table/row_writing.h"
#include "table/stored_record.h"
#include "table/table_session.h"

namespace {

// Null without an open connection; remarkText tests for that before it reads.
Database* database(EventLoopState& state) { return state.database.db.get(); }

// A remark as its text: the change not yet written, the loaded buffer, or the file's bytes.
QString remarkText(EventLoopState& state, const RecordKey& key, int column) {
    // The order of the sources matters: a change not yet written is newer than the loaded buffer,
    // and the buffer spares a read of the file. The file is asked only for a record that is
    // neither changed in this column nor loaded.
    TableSession& grid = state.grid;
    std::optional<ContentBuffer> content;
    const PendingRecord* pending = grid.pending.find(key);
    if (pending && pending->changesContent(column)) {
        content = pending->contents.at(column);
    } else if (grid.contentKey == key) {
        content = grid.content(column);
    } else if (Database* db = database(state)) {
        content = readStoredContent(*db, grid.schema(), key, column).content;
    }
    // A remark found in none of the sources, or one that could not be read, is copied as an empty
    // text.
    return content ? bufferToText(*content) : QString();
}

QString copiedText(EventLoopState& state, int row, int column) {
    const GridColumn& target = state.grid.schema().column(column);
    const QString shown = state.grid.model->cellText(row, column);
    // The grid's text for a remark cell only tells whether there is something to fetch; an empty
    // one is returned as it is, which saves a read for each empty remark.
    if (target.kind == GridKind::Edit1 && !shown.isEmpty())
        return remarkText(state, recordKeyOfRow(state.grid, row), column);
    return shown;
}

// The records to paste into: the active one and those shown below it, as many as the block has
// rows or as there are.
std::vector<RecordKey> recordsFrom(const EventLoopState& state, int row, int count) {
    std::vector<RecordKey> keys;
    const GridControl* control = state.view.gridControl;
    // Counts in shown positions, so that sorting and filtering decide which records come next.
    // Example: from position 7 of 10 shown rows with a count of 5, positions 7, 8 and 9 give three
    // keys. A row that is not shown, with a negative position, gives none.
    const int first = control->shownPosition(row);
    const GridModel* model = control->gridModel();
    for (int shown = first; shown >= 0 && shown < model->rowCount() && std::ssize(keys) < count;
         ++shown)
        keys.push_back(recordKeyOfRow(state.grid, model->storedRow(shown)));
    return keys;
}

}  // namespace

void copySelection(EventLoopState& state) {
    TableSession& grid = state.grid;
    GridView& view = state.view;
    if (!settleEditor(state)) return;
    const GridControl* control = view.gridControl;
    const std::vector<int> rows = control->selectedRows();
    const std::optional<GridControl::CellRange> range = control->selectedRange();
    CellBlock block;
    if (rows.size() > 1 && control->wholeRowsSelected()) {
        // Whole records, every column.
        for (const int row : rows) {
            QStringList cells;
            for (int k = 0; k < grid.schema().colCount; ++k)
                cells << copiedText(state, row, k);
            block.push_back(cells);
        }
    } else if (range && (range->bottom > range->top || range->right > range->left)) {
        // A rectangle of cells, in the order shown.
        for (int shown = range->top; shown <= range->bottom; ++shown) {
            // The range counts rows as shown, while cellText and the record keys want the stored
            // row.
            const int row = control->gridModel()->storedRow(shown);
            QStringList cells;
            for (int k = range->left; k <= range->right; ++k)
                cells << copiedText(state, row, k);
            block.push_back(cells);
        }
    } else {
        // A range of a single cell, where top equals bottom and left equals right, ends up here
        // too. Without an active cell the clipboard keeps what it had.
        const int row = currentRow(grid, view);
        if (row < 0 || view.current.col < 0) return;
        block.push_back({copiedText(state, row, view.current.col)});
    }
    auto data = std::make_unique<QMimeData>();
    // One plain cell goes as its text alone, so that it pastes into a one-line field as it is; one
    // with a tab, a line break or a quote goes quoted, so that it pastes back as one cell.
    const QString text = blockToText(block);
    // blockToText ends a row with a line break, so an unquoted cell Berlin comes back as Berlin
    // plus that break and counts as plain. A quoted cell differs from its own text and fails the
    // comparison.
    const bool plainCell = block.size() == 1 && block.front().size() == 1 &&
                           text == block.front().front() + QLatin1Char('\n');
    data->setText(plainCell ? block.front().front() : text);
    data->setHtml(blockToHtml(block));
    // The clipboard takes ownership of the data, hence release() and not get().
    QGuiApplication::clipboard()->setMimeData(data.release());
}

void pasteBlock(EventLoopState& state) {
    TableSession& grid = state.grid;
    GridView& view = state.view;
    if (!view.editMode) {
        showMessage(QStringLiteral("Einfügen"),
                    QStringLiteral("Einfügen ist im Bearbeitungsmodus möglich (F2)."));
        return;
    }
    if (!settleEditor(state)) return;
    const int startRow = currentRow(grid, view);
    const int startColumn = view.current.col;
    if (startRow < 0 || startColumn < 0) return;
    const CellBlock block = blockFromText(QGuiApplication::clipboard()->text());
    if (block.empty()) return;

    // Every value is checked before anything changes.
    QStringList skipped;
    // Rows of the block may differ in length; the longest sets the width for the checks below.
    int widest = 0;
    for (const QStringList& row : block)
        widest = std::max(widest, static_cast<int>(row.size()));
    std::vector<bool> takes(static_cast<std::size_t>(widest), false);
    for (int j = 0; j < widest; ++j) {
        const int column = startColumn + j;
        if (column >= grid.schema().colCount) {
            // Example: with 6 columns, a start at column 4 and a block 5 wide, j = 2 is the first
            // beyond the end and 5 - 2 = 3 columns are reported. Their entries in takes stay
            // false.
            skipped << QStringLiteral("%1 Spalte(n) rechts der letzten").arg(widest - j);
            break;
        }
        takes[static_cast<std::size_t>(j)] = takesTypedValues(grid.schema().column(column));
        if (!takes[static_cast<std::size_t>(j)])
            skipped << QLatin1Char('\'') + grid.schema().column(column).ColName + QLatin1Char('\'');
    }
    // An entry without a value means that the cell is left alone: its column takes no typed
    // values, or its row of the block is shorter than the widest. An empty text in the block is a
    // value and is checked like any other.
    std::vector<std::vector<std::optional<QString>>> values(block.size());
    for (std::size_t i = 0; i < block.size(); ++i) {
        values[i].resize(static_cast<std::size_t>(widest));
        for (int j = 0; j < block[i].size() && j < widest; ++j) {
            if (!takes[static_cast<std::size_t>(j)]) continue;
            const GridColumn& column = grid.schema().column(startColumn + j);
            const TypedValue checked = typedValue(column, block[i].at(j));
            if (!checked.value) {
                // Only the local values have been filled so far, so returning here leaves the
                // records as they were. The message counts block rows from 1.
                showMessage(QStringLiteral("Einfügen abgebrochen"),
                            QStringLiteral("Zeile %1, Spalte '%2': %3\n\nNichts wurde geändert.")
                                .arg(i + 1)
                                .arg(column.ColName, checked.reason));
                return;
            }
            values[i][static_cast<std::size_t>(j)] = checked.value;
        }
    }

    const int count = static_cast<int>(block.size());
    std::vector<RecordKey> keys = recordsFrom(state, currentRow(grid, view), count);
    // A block longer than the rows below may need rows still to come: it waits for them, and then
    // goes where it was pasted.
    if (std::ssize(keys) < count &&
        runAfterLoad(state, AfterLoadKind::Paste, QStringLiteral("Eingefügt"),
                     [cell = view.current](EventLoopState& later) {
                         later.view.current = cell;
                         pasteBlock(later);
                     }))
        return;
    // The group is opened only after a paste that must wait has returned, and it lasts to the end
    // of the function, so that new records and set cells fall into the same undo step.
    ChangeHistory::Group step(grid.history, QStringLiteral("Einfügen von %1 Zeile(n)").arg(count));
    if (std::ssize(keys) < count) {
        const int missing = count - static_cast<int>(keys.size());
        const QString question = QStringLiteral("Neue Datensätze anlegen?");
        const QString text =
            QStringLiteral(
                "Der Block hat %1 Zeilen, ab dem aktiven Datensatz gibt es nur %2.\n\n"
                "%3 neue Datensätze anlegen? (Nein: nur in die vorhandenen einfügen)")
                .arg(count)
                .arg(keys.size())
                .arg(missing);
        // Records whose key the user gives one by one are not made by a paste.
        const Answer answer = grid.newRefusal.isEmpty() && !grid.newAsksKey
                                  ? askQuestion(question, text, true, Answer::Yes)
                                  : Answer::No;
        // Nothing has been made or set yet, so cancelling leaves the group without a change.
        if (answer == Answer::Cancel) return;
        if (answer == Answer::Yes) {
            for (int n = 0; n < missing; ++n) {
                const NewRecord made = newDBRow(database(state), grid);
                // A failure that yields no key ends the making of records; those made before it
                // stay in keys and still receive their rows of the block.
                if (made.error && !made.key) {
                    reportDbError(QStringLiteral("New DBRow gescheitert"), *made.error);
                    break;
                }
                if (made.key) keys.push_back(*made.key);
            }
        }
    }
    // When the user wanted no new records, keys is shorter than values and the remaining rows of
    // the block are dropped. Row i of the block goes to keys[i].
    for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i) {
        markRecord(grid, keys[i]);
        for (int j = 0; j < widest; ++j) {
            const std::optional<QString>& value = values[i][static_cast<std::size_t>(j)];
            // The records were looked up just now; one gone since takes no more of the block.
            if (value && !setCellByUser(grid, keys[i], startColumn + j, *value)) break;
        }
    }
    // Reported once at the end, after the columns that do take values have been filled.
    if (!skipped.isEmpty())
        showMessage(QStringLiteral("Einfügen"),
                    QStringLiteral("Nicht eingefügt (nicht änderbar): ") +
                        skipped.join(QStringLiteral(", ")));
}
