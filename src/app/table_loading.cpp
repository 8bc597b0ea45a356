#include "app/table_loading.h"

#include <QApplication>
#include <QLocale>
#include <QStatusBar>
#include <chrono>

#include "app/after_load.h"
#include "app/cell_navigation.h"
#include "app/error_reports.h"
#include "app/event_loop.h"
#include "app/main_window.h"
#include "app/windowed_table.h"
#include "database/database.h"
#include "platform/desktop/event_queue.h"
#include "platform/grid/grid_control.h"
#include "table/row_loading.h"

namespace {

constexpr std::chrono::milliseconds kLoadSlice(20);
constexpr std::chrono::milliseconds kFirstSlice(5);

QString loadProgress(const TableLoad& load) {
    const QLocale german(QLocale::German, QLocale::Germany);
    const qint64 read = load.rowsRead();
    QString text = load.estimatedTotal() >= read && load.estimatedTotal() > 0
                       ? QStringLiteral("Lade %1 von %2 Datensätzen")
                             .arg(german.toString(read), german.toString(load.estimatedTotal()))
                       : QStringLiteral("Lade %1 Datensätze").arg(german.toString(read));
    if (load.waitingForLock()) text += QStringLiteral(" – Datenbank gesperrt, warte …");
    return text;
}

// The grid is no longer busy once the last row is in.
void showReadingEnded(EventLoopState& state) {
    state.view.gridControl->viewport()->unsetCursor();
    if (auto* window = qobject_cast<MainWindow*>(state.view.window)) window->setNote({});
}

// The end of a load: the rows in order, and the record the user works with where they put it.
void arrangeLoad(EventLoopState& state) {
    setIdleWork({});
    showReadingEnded(state);
    const std::unique_ptr<TableLoad> load = std::move(state.load);
    load->arrange();
    followCurrentRecord(state);
    // A failure part-way keeps the rows read so far, but is not passed off as the whole table.
    if (load->error()) reportDbError(QStringLiteral("Fehler Query"), *load->error());
    runNotedCommands(state);
}

}  // namespace

void showLoadProgress(EventLoopState& state) {
    auto* window = qobject_cast<MainWindow*>(state.view.window);
    if (!window || !state.load) return;
    QString text = loadProgress(*state.load);
    if (const QString notes = afterLoadNotes(state); !notes.isEmpty())
        text += QStringLiteral(" – ") + notes;
    window->setNote(text);
}

void startLoading(EventLoopState& state) {
    state.load.reset();
    // The load puts its rows in the order once they are all in and filters them as they come: a
    // sort or filter still running is moot.
    state.sorting.work.forget();
    state.filtering.work.forget();
    ++state.tableReads;
    if (openInWindows(state)) {
        // Nothing to load: the window holds what the grid shows, and moves with it.
        setIdleWork({});
        state.view.gridControl->viewport()->unsetCursor();
        followCurrentRecord(state);
        runNotedCommands(state);
        return;
    }
    std::unique_ptr<TableLoad> load =
        state.database.db ? state.database.db->newLoad(loadTarget(state.grid)) : nullptr;
    if (auto failed =
            load ? load->start()
                 : DbError{kDbNoDatabase, {}, QStringLiteral("keine Datenbank geöffnet")}) {
        setIdleWork({});
        showReadingEnded(state);
        reportDbError(QStringLiteral("Fehler Query"), *failed);
        runNotedCommands(state);
        return;
    }
    state.load = std::move(load);
    if (!state.load->reading()) {
        arrangeLoad(state);
        return;
    }
    // Busy is only the grid, which is still filling; the rest of the window answers as usual.
    state.view.gridControl->viewport()->setCursor(Qt::BusyCursor);
    showLoadProgress(state);
    setIdleWork([&state] { return loadSlice(state); });
}

void readFirstRows(EventLoopState& state) {
    if (!state.load || !state.load->reading()) return;
    if (state.load->readFor(kFirstSlice)) {
        showLoadProgress(state);
    } else {
        showReadingEnded(state);
    }
}

bool loadSlice(EventLoopState& state) {
    if (!state.load || !state.load->reading()) return false;
    if (state.load->readFor(kLoadSlice)) {
        showLoadProgress(state);
        return true;
    }
    // Returning false ends the idle work; the main loop arranges the rows when it may.
    showReadingEnded(state);
    return false;
}

void settleLoad(EventLoopState& state) {
    if (!state.load || state.load->reading() || state.view.editorShown) return;
    arrangeLoad(state);
}

void finishLoading(EventLoopState& state) {
    if (!state.load) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    state.load->readAll();
    QApplication::restoreOverrideCursor();
    arrangeLoad(state);
}
