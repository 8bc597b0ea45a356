#include "app/change_watch.h"

#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <vector>

#include "app/after_load.h"
#include "app/event_loop.h"
#include "app/main_window.h"
#include "app/table_loading.h"
#include "database/database.h"
#include "editing/editor_placement.h"
#include "platform/desktop/event_queue.h"
#include "platform/grid/grid_control.h"
#include "platform/grid/grid_model.h"
#include "table/row_loading.h"
#include "table/table_session.h"

namespace {

constexpr int kLookEveryMs = 1000;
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

}  // namespace

void watchOtherWriters(EventLoopState& state) {
    Database* db = state.database.db.get();
    state.changeCount = db ? db->othersChangeCount() : std::nullopt;
    state.nextChangeLook.setRemainingTime(kLookEveryMs);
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
    state.nextChangeLook.setRemainingTime(kLookEveryMs);
    const std::optional<qint64> count = db->othersChangeCount();
    if (!count || count == state.changeCount) return;
    const bool first = !state.changeCount;
    state.changeCount = count;
    if (!first) readAgainKeepingPlace(state);
}
