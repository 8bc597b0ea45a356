#include "app/change_watch.h"

#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "app/after_load.h"
#include "app/configuration.h"
#include "app/event_loop.h"
#include "app/main_window.h"
#include "app/table_loading.h"
#include "app/windowed_table.h"
#include "database/database.h"
#include "editing/editor_placement.h"
#include "platform/desktop/event_queue.h"
#include "platform/grid/grid_control.h"
#include "platform/grid/grid_model.h"
#include "table/row_loading.h"
#include "table/row_writing.h"
#include "table/stored_record.h"
#include "table/table_session.h"

namespace {

constexpr int kLookEveryMs = 1000;
// Looks made for other reasons (the server's socket, other events) keep at least this far apart.
// Less than the timer's interval, which may come early by a little: every tick looks.
constexpr int kLookAtMostEveryMs = kLookEveryMs * 3 / 4;
// Tables up to this size are read again at once, so that the rows never show half read.
constexpr qint64 kReadAtOnceRows = 20000;

// Where the user was in the grid, by record, to be put back once the rows are read again.
struct GridPlace {
    std::optional<RecordKey> top;
    int horizontal = 0;
    std::vector<RecordKey> selected;
    // An editor was open over the active cell (one the user had not typed into).
    bool editing = false;
};

GridPlace placeOf(const EventLoopState& state) {
    const GridControl* control = state.view.gridControl;
    GridPlace place;
    place.horizontal = control->horizontalScrollPosition();
    place.editing = state.view.editorShown;
    if (control->gridRowCount() > 0)
        place.top =
            recordKeyOfRow(state.grid, control->gridModel()->storedRow(control->topVisibleRow()));
    for (const int row : control->selectedRows())
        place.selected.push_back(recordKeyOfRow(state.grid, row));
    return place;
}

void restorePlace(EventLoopState& state, const GridPlace& place) {
    GridControl* control = state.view.gridControl;
    std::vector<int> rows = rowsOfKeys(state.grid, place.selected);
    std::erase(rows, -1);
    control->selectGridRows(rows);
    const int top = place.top ? rowOfKey(state.grid, *place.top) : -1;
    control->scrollRowToTop(top >= 0 ? top : control->nearestShownRow(0), place.horizontal);
    if (place.editing && state.view.editMode && !state.view.editorShown &&
        currentRow(state.grid, state.view) >= 0)
        openEditor(state.grid, state.view, Arrival::Keyboard);
    if (auto* window = qobject_cast<MainWindow*>(state.view.window))
        window->setNote(QStringLiteral("Aktualisiert ") +
                        QTime::currentTime().toString(QStringLiteral("HH:mm")));
}

// An editor the user has not typed into holds nothing back: it is opened again on the record's
// new values.
bool idle(const EventLoopState& state) {
    return !state.load && !editorTouched(state.view) && state.afterLoad.empty() && !state.ended;
}

void readAgainKeepingPlace(EventLoopState& state) {
    const GridPlace place = placeOf(state);
    if (state.view.editorShown) hideEditor(state.view);
    startLoading(state);
    if (state.load && state.load->reading() && state.load->estimatedTotal() <= kReadAtOnceRows)
        finishLoading(state);
    if (!runAfterLoad(state, AfterLoadKind::Refresh, QStringLiteral("Aktualisiert"),
                      [place](EventLoopState& later) { restorePlace(later, place); }))
        restorePlace(state, place);
}

// Reads again only the records others' notices named: the rest of a large table is not read
// again for one record's change. False when that cannot be done (a key that is no key of the
// table, a failed read): the table is then read again whole.
bool readChangedRecords(EventLoopState& state, const std::vector<QString>& keys) {
    TableSession& grid = state.grid;
    Database* db = state.database.db.get();
    // The notices name records of the inventory, by its ID.
    if (!db || grid.schema().table != QLatin1String(kInventoryTable) ||
        !grid.schema().hasIdColumn() || state.load)
        return false;
    const bool wholeNumbers =
        grid.schema().column(grid.schema().idColumn()).kind == GridKind::Integer;
    std::vector<RecordKey> records;
    for (const QString& text : keys) {
        bool number = false;
        const qint64 id = text.toLongLong(&number);
        if (wholeNumbers && !number) return false;
        const RecordKey key =
            wholeNumbers ? RecordKey::fromInteger(id) : RecordKey::fromText(text.toUtf8());
        if (std::find(records.begin(), records.end(), key) == records.end()) records.push_back(key);
    }
    const GridPlace place = placeOf(state);
    if (state.view.editorShown) hideEditor(state.view);
    for (const RecordKey& key : records) {
        const ShownRead held = readShownTexts(*db, grid.schema(), key);
        if (held.error) return false;
        int row = rowOfKey(grid, key);
        if (!held.texts) {
            // Gone: its row goes too, unless it holds the user's changes, which the write reports.
            if (row >= 0 && !grid.pending.hasChanges(key)) grid.model->removeRowsAt({row});
            continue;
        }
        if (row < 0) row = showNewRow(grid, key);
        if (loadGridRow(db, grid, key, row)) return false;
    }
    restorePlace(state, place);
    return true;
}

// A server tells of others' changes on its connection's socket: the look is made as soon as
// something arrives there, not only at the next tick. Made anew for a new connection's socket.
void listenForNotices(EventLoopState& state) {
    Database* db = state.database.db.get();
    const int socket = db ? db->othersChangeSocket() : -1;
    if (socket < 0) {
        state.changeNotices.reset();
        return;
    }
    if (state.changeNotices && state.changeNotices->socket() == socket) {
        state.changeNotices->setEnabled(true);
        return;
    }
    state.changeNotices = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
    QSocketNotifier* notices = state.changeNotices.get();
    QObject::connect(notices, &QSocketNotifier::activated, [&state, notices] {
        // The socket stays readable until a look has read it: quiet until then. The look comes
        // as soon as looks may be made again.
        notices->setEnabled(false);
        const qint64 wait = std::max<qint64>(0, state.nextChangeLook.remainingTime());
        QTimer::singleShot(wait, notices, [] {
            postEvent({EventKind::IdleDone, -1, nullptr, {}, -1, -1, {}});
        });
    });
}

}  // namespace

void watchOtherWriters(EventLoopState& state) {
    Database* db = state.database.db.get();
    state.changeCount = db ? db->othersChangeCount() : std::nullopt;
    // What others changed before the table was read is in it.
    if (db) db->takeChangedKeys();
    state.nextChangeLook.setRemainingTime(kLookAtMostEveryMs);
    listenForNotices(state);
    // The timer only wakes the main loop; the look is made there, never inside a statement's
    // wait or a dialog.
    auto* timer = new QTimer(state.view.window);
    timer->setTimerType(Qt::CoarseTimer);
    QObject::connect(timer, &QTimer::timeout, [] {
        postEvent({EventKind::IdleDone, -1, nullptr, {}, -1, -1, {}});
    });
    timer->start(kLookEveryMs);
}

void lookForOtherWriters(EventLoopState& state) {
    Database* db = state.database.db.get();
    if (!db || !idle(state) || !state.nextChangeLook.hasExpired()) return;
    state.nextChangeLook.setRemainingTime(kLookAtMostEveryMs);
    const std::optional<qint64> count = db->othersChangeCount();
    // What had come on the socket is read now.
    if (count) listenForNotices(state);
    if (!count || count == state.changeCount) return;
    const bool first = !state.changeCount;
    state.changeCount = count;
    const std::optional<std::vector<QString>> keys = db->takeChangedKeys();
    if (first) return;
    // A table read in windows reads its window again, however many records changed.
    if (state.grid.window) {
        refreshWindow(state);
        return;
    }
    if (keys && readChangedRecords(state, *keys)) return;
    readAgainKeepingPlace(state);
}
