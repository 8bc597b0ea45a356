#include "app/windowed_table.h"

#include <unistd.h>
#include <QInputDialog>
#include <QLocale>
#include <QScrollBar>
#include <QSettings>
#include <algorithm>

#include "app/cell_navigation.h"
#include "app/error_reports.h"
#include "app/event_loop.h"
#include "app/main_window.h"
#include "app/view_choices.h"
#include "database/database.h"
#include "database/table_schema.h"
#include "editing/editor_placement.h"
#include "platform/desktop/event_queue.h"
#include "platform/grid/grid_control.h"
#include "platform/grid/grid_model.h"
#include "table/record_find.h"
#include "table/row_filter.h"
#include "table/row_loading.h"
#include "table/table_session.h"
#include "table/windowed_rows.h"

namespace {

constexpr qint64 kDefaultServerWindowAbove = 2'000'000;
const QString kServerWindowAboveKey = QStringLiteral("largeTables/serverWindowAbove");
// Only for a file: read in windows from this many records on, whatever the memory.
const QString kFileWindowAboveKey = QStringLiteral("largeTables/fileWindowAbove");
// What a record costs in memory, about, for the guess whether a table fits.
constexpr qint64 kBytesPerRecord = 100;

qint64 physicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? static_cast<qint64>(pages) * size : 0;
}

bool onServer(const EventLoopState& state) {
    return state.database.db && !state.database.db->hasRowids();
}

// Whether a table of that many records is read in windows.
bool readInWindows(const EventLoopState& state, qint64 records) {
    if (records < 0) return false;
    // A quarter of the machine's memory for the table at most.
    const qint64 memory = physicalMemory();
    if (memory > 0 && records * kBytesPerRecord > memory / 4) return true;
    if (onServer(state)) return records > serverWindowAbove();
    const QVariant fileLimit = userSettings().value(kFileWindowAboveKey);
    return fileLimit.isValid() && records > fileLimit.toLongLong();
}

void showWindowNote(EventLoopState& state) {
    auto* window = qobject_cast<MainWindow*>(state.view.window);
    WindowedRows* rows = state.grid.window.get();
    if (!window || !rows) return;
    const QLocale german(QLocale::German, QLocale::Germany);
    window->setNote((rows->totalExact() ? QStringLiteral("%1 Datensätze")
                                        : QStringLiteral("etwa %1 Datensätze"))
                        .arg(german.toString(rows->total())) +
                    QStringLiteral(" – große Tabelle: gelesen wird, was die Tabelle zeigt"));
}

}  // namespace

qint64 serverWindowAbove() {
    bool number = false;
    const qint64 above =
        userSettings().value(kServerWindowAboveKey, kDefaultServerWindowAbove).toLongLong(&number);
    return number && above >= 0 ? above : kDefaultServerWindowAbove;
}

void askServerWindowAbove(EventLoopState& state) {
    bool taken = false;
    const int above = QInputDialog::getInt(
        state.view.window, QStringLiteral("Große Tabellen"),
        QStringLiteral("Tabellen auf einem Server ab dieser Zahl von Datensätzen\n"
                       "werden beim Blättern gelesen statt ganz geladen:"),
        static_cast<int>(std::min<qint64>(serverWindowAbove(), 2'000'000'000)), 0, 2'000'000'000,
        100'000, &taken);
    if (taken) userSettings().setValue(kServerWindowAboveKey, static_cast<qint64>(above));
}

bool openInWindows(EventLoopState& state) {
    TableSession& grid = state.grid;
    Database* db = state.database.db.get();
    // Under another program's lock the size is not waited for: the load waits its own way.
    qint64 estimate = -1;
    if (db && grid.schema().hasRecordKey()) {
        const ShortLockWait quick(*db, std::chrono::milliseconds(0));
        estimate = db->estimateRecords(grid.schema());
    }
    if (!readInWindows(state, estimate)) {
        if (grid.window) {
            delete state.view.gridControl->findChild<QObject*>(
                QStringLiteral("windowFollowsScrolling"), Qt::FindDirectChildrenOnly);
            grid.window.reset();
            grid.model->setWindowRequest({});
            grid.model->leaveWindow();
        }
        return false;
    }
    grid.window = std::make_unique<WindowedRows>(*db, grid, windowDialectOf(*db));
    grid.model->setWindowRequest([&state](int, bool now) {
        if (now) {
            coverShownRows(state);
        } else {
            // Painted outside the window: the loop moves it once the paint is done.
            postEvent({EventKind::IdleDone, -1, nullptr, {}, -1, -1, {}});
        }
    });
    // The rows a scroll brings into view are read before they are painted. A hook of its own, so
    // that the window of a table opened anew follows the scroll bar once.
    GridControl* control = state.view.gridControl;
    const QString hookName = QStringLiteral("windowFollowsScrolling");
    delete control->findChild<QObject*>(hookName, Qt::FindDirectChildrenOnly);
    auto* hook = new QObject(control);
    hook->setObjectName(hookName);
    QObject::connect(control->verticalScrollBar(), &QScrollBar::valueChanged, hook,
                     [&state] { coverShownRows(state); });
    std::optional<DbError> failed = grid.window->open(estimate);
    // The sort the table had (a reload, another table's choices) is the window's order.
    const auto sorted =
        std::find_if(grid.schema().columns.begin(), grid.schema().columns.end(),
                     [&](const GridColumn& c) { return c.ColName == grid.orderBy; });
    if (!failed && sorted != grid.schema().columns.end()) {
        const int column = sorted->ColNr - 1;
        const bool keyOrder =
            grid.schema().keyColumns() == std::vector<int>{column} && !grid.sortDescending;
        if (!keyOrder) failed = grid.window->setOrder({column, grid.sortDescending});
    }
    if (failed) reportDbError(QStringLiteral("Fehler Query"), *failed);
    showWindowNote(state);
    return true;
}

void coverShownRows(EventLoopState& state) {
    WindowedRows* rows = state.grid.window.get();
    if (!rows) return;
    const GridControl* control = state.view.gridControl;
    // An open editor keeps its record in the window: rows scrolled far from it show once the
    // editor is closed.
    const int current = control->currentIndex().row();
    if (state.view.editorShown && current >= 0 && state.grid.model->storedRow(current) >= 0 &&
        (control->topVisibleRow() > current + WindowedRows::kPageRows ||
         control->topVisibleRow() + WindowedRows::kPageRows < current))
        return;
    const int top = control->topVisibleRow();
    const int height = std::max(1, control->rowHeightPx());
    const int shown = control->viewport()->height() / height + 1;
    // A lock another program holds is not waited for: the rows are read on the next look.
    ShortLockWait quick(*state.database.db, std::chrono::milliseconds(0));
    int first = top;
    int last = top + shown;
    // The active record stays in the window while the user looks near it.
    if (current >= 0 && current >= first - WindowedRows::kPageRows &&
        current <= last + WindowedRows::kPageRows) {
        first = std::min(first, current);
        last = std::max(last, current);
    }
    const std::optional<DbError> failed = rows->cover(first, last);
    // A failure is told once, not at every paint that asks for the rows again.
    if (failed && !failed->isLocked() && failed->text() != state.grid.window->toldError)
        reportDbError(QStringLiteral("Fehler Query"), *failed);
    rows->toldError = failed ? failed->text() : QString();
}

void settleWindowCount(EventLoopState& state) {
    WindowedRows* rows = state.grid.window.get();
    if (!rows) return;
    coverShownRows(state);
    if (rows->takeCount()) showWindowNote(state);
}

void refreshWindow(EventLoopState& state) {
    WindowedRows* rows = state.grid.window.get();
    if (!rows) return;
    // An editor the user has not typed into is opened again on the record's new values.
    const bool editing = state.view.editorShown;
    if (editing) hideEditor(state.view);
    ShortLockWait quick(*state.database.db, std::chrono::milliseconds(0));
    if (auto failed = rows->refresh(); failed && !failed->isLocked())
        reportDbError(QStringLiteral("Fehler Query"), *failed);
    if (editing && state.view.editMode && currentRow(state.grid, state.view) >= 0)
        openEditor(state.grid, state.view, Arrival::Keyboard);
}

bool filterWindow(EventLoopState& state, const RowFilter& filter) {
    WindowedRows* rows = state.grid.window.get();
    if (!rows) return false;
    SqlPart condition = windowFilter(state.grid.schema(), rows->dialect(), filter.entries());
    if (auto failed = rows->setFilter(std::move(condition)))
        reportDbError(QStringLiteral("Fehler Query"), *failed);
    showWindowNote(state);
    return true;
}

bool windowFiltered(const EventLoopState& state) {
    return state.grid.window && state.grid.window->filtered();
}

namespace {

// The first column from `column` on (or that column alone) whose cell of a row contains the text.
int matchingColumn(const CellStore& cells, int row, const SearchText& text, int column) {
    CellChars room;
    const int first = column >= 0 ? column : 0;
    const int end = column >= 0 ? column + 1 : cells.columnCount();
    for (int k = first; k < end; ++k) {
        if (text.foundIn(cells.utf8(row, k, room))) return k;
    }
    return -1;
}

}  // namespace

bool findInWindow(EventLoopState& state, const QString& typed, const SearchText& text, int column,
                  bool includeStart, int direction, FoundCell& found) {
    TableSession& grid = state.grid;
    WindowedRows* rows = grid.window.get();
    if (!rows) return false;
    found = {};
    const CellStore& cells = grid.model->cells();
    const int step = direction < 0 ? -1 : 1;
    const int current = currentRow(grid, state.view);
    // The window's rows first: they are in memory.
    int row = current < 0 ? (step > 0 ? 0 : cells.rowCount() - 1)
                          : (includeStart ? current : current + step);
    for (; row >= 0 && row < cells.rowCount(); row += step) {
        if (const int k = matchingColumn(cells, row, text, column); k >= 0) {
            found = {row, k, false};
            return true;
        }
    }
    // Then the records beyond the window, through the database.
    std::optional<RecordKey> from;
    if (cells.rowCount() > 0)
        from = RecordKey::decode(cells.key(step > 0 ? cells.rowCount() - 1 : 0));
    WindowedRows::Found next;
    ShortLockWait quick(*state.database.db, std::chrono::milliseconds(0));
    if (auto failed = rows->findNext(typed, column, from, direction, next)) {
        reportDbError(QStringLiteral("Fehler Query"), *failed);
        return true;
    }
    if (!next.key) return true;
    const int at = rowOfKey(grid, *next.key);
    if (at < 0) return true;
    const int k = matchingColumn(grid.model->cells(), at, text, column);
    found = {at, k >= 0 ? k : std::max(column, 0), next.wrapped};
    return true;
}
