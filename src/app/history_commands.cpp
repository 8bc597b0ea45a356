#include "app/history_commands.h"

#include <QAction>
#include <QStringList>

#include "app/after_load.h"
#include "app/cell_navigation.h"
#include "app/change_writing.h"
#include "app/error_reports.h"
#include "app/event_loop.h"
#include "app/main_window.h"
#include "app/sort_commands.h"
#include "app/table_loading.h"
#include "database/database.h"
#include "editing/editor_placement.h"
#include "platform/desktop/command_numbers.h"
#include "platform/desktop/user_dialogs.h"
#include "platform/grid/grid_control.h"
#include "table/change_undo.h"
#include "table/row_loading.h"
#include "table/row_writing.h"
#include "table/table_session.h"

namespace {

Database* database(EventLoopState& state) { return state.database.db.get(); }

QString conflictList(const std::vector<StepConflict>& conflicts) {
    constexpr std::size_t kNamed = 5;
    QStringList lines;
    for (std::size_t n = 0; n < conflicts.size() && n < kNamed; ++n) {
        const StepConflict& c = conflicts[n];
        lines << QStringLiteral("%1: jetzt '%2', von hier '%3'").arg(c.what, c.found, c.expected);
    }
    if (conflicts.size() > kNamed) lines << QStringLiteral("…");
    return lines.join(QLatin1Char('\n'));
}

// The record and column a step changed become the active cell, as in a spreadsheet.
void showStepPlace(EventLoopState& state, const StepResult& result) {
    GridView& view = state.view;
    if (!result.key) {
        // The active record may be gone (an undone New): the nearest shown row takes over.
        if (view.current.key && rowOf(state.grid, view.current) < 0) {
            const int next = view.gridControl->nearestShownRow(view.current.rowHint);
            view.current = next >= 0 ? cellOfRow(state.grid, next, view.current.col) : RecordCell{};
            view.gridControl->selectGridRow(next);
        }
        return;
    }
    const int row = rowOfKey(state.grid, *result.key);
    if (row < 0) return;
    const int column = result.column >= 0 ? result.column : std::max(view.current.col, 0);
    goToCell(state, cellOfRow(state.grid, row, column));
}

enum class StepFate { Applied, Kept, Dropped };

// Runs one step in a direction; on a conflict the user decides whether to overwrite. A step that
// can never be applied (its record is gone, or its key taken by another) is dropped, so that it
// does not bar the way to the steps before it; one that failed otherwise (a locked file) is kept.
StepFate runStep(EventLoopState& state, ChangeStep& step, StepDirection direction) {
    const QString verb = direction == StepDirection::Undo ? QStringLiteral("Rückgängig")
                                                          : QStringLiteral("Wiederholen");
    StepResult result = applyStep(database(state), state.grid, step, direction, false);
    if (result.outcome == StepResult::Outcome::Conflict) {
        const QString question =
            verb + QStringLiteral(": ") + step.label +
            QStringLiteral("\n\nEin anderes Programm hat inzwischen geändert:\n") +
            conflictList(result.conflicts) + QStringLiteral("\n\nTrotzdem überschreiben?");
        if (askQuestion(verb, question, false, Answer::No) != Answer::Yes) return StepFate::Kept;
        result = applyStep(database(state), state.grid, step, direction, true);
    }
    if (result.outcome == StepResult::Outcome::Failed) {
        if (result.impossible && result.error) {
            showMessage(verb + QStringLiteral(" nicht möglich"),
                        step.label + QStringLiteral(": ") + result.error->message +
                            QStringLiteral("\n\nDieser Schritt wird übersprungen."));
            return StepFate::Dropped;
        }
        if (result.error) reportDbError(verb + QStringLiteral(" nicht möglich"), *result.error);
        return StepFate::Kept;
    }
    if (result.readAgain) reloadAllRows(state);
    showStepPlace(state, result);
    return StepFate::Applied;
}

void takeStep(EventLoopState& state, StepDirection direction);

// Before a step is taken back, the editor's value and the rows that are still arriving are in;
// while rows arrive the step waits for the last one.
bool readyForStep(EventLoopState& state, StepDirection direction) {
    if (!settleEditor(state)) return false;
    const bool undo = direction == StepDirection::Undo;
    return !runAfterLoad(state, undo ? AfterLoadKind::Undo : AfterLoadKind::Redo,
                         undo ? QStringLiteral("Rückgängig") : QStringLiteral("Wiederholt"),
                         [direction](EventLoopState& later) { takeStep(later, direction); });
}

// Takes the newest step of one side of the history and, as it went, moves it to the other side,
// puts it back, or drops it.
void takeStep(EventLoopState& state, StepDirection direction) {
    ChangeHistory& history = state.grid.history;
    const bool undo = direction == StepDirection::Undo;
    if (!readyForStep(state, direction) || !(undo ? history.canUndo() : history.canRedo())) return;
    ChangeStep step = undo ? history.takeUndo() : history.takeRedo();
    switch (runStep(state, step, direction)) {
        case StepFate::Applied:
            undo ? history.undone(std::move(step)) : history.redone(std::move(step));
            break;
        case StepFate::Kept:
            undo ? history.restoreUndo(std::move(step)) : history.restoreRedo(std::move(step));
            break;
        case StepFate::Dropped:
            break;
    }
}

}  // namespace

void undoLastChange(EventLoopState& state) { takeStep(state, StepDirection::Undo); }

void redoLastChange(EventLoopState& state) { takeStep(state, StepDirection::Redo); }

void saveAllChanges(EventLoopState& state) {
    if (!settleEditor(state)) return;
    writeChanges(state);
}

void discardActiveChanges(EventLoopState& state) {
    GridView& view = state.view;
    if (view.editorShown) closeEditor(state.grid, view, false);
    if (!view.current.key) return;
    if (!discardChanges(state.grid, *view.current.key)) {
        showMessage(QStringLiteral("Änderungen verwerfen"),
                    QStringLiteral("Datensatz ") + recordLabel(state.grid, *view.current.key) +
                        QStringLiteral(" hat keine ungespeicherten Änderungen."));
        return;
    }
    // The contents shown are those the file holds again.
    if (state.grid.contentKey == view.current.key) releaseContent(state.grid);
}

void updateHistoryActions(const EventLoopState& state) {
    auto* window = qobject_cast<MainWindow*>(state.view.window);
    if (!window) return;
    const ChangeHistory& history = state.grid.history;
    window->setHistoryLabels(history.undoLabel(), history.redoLabel());
    window->setDiscardLabel(
        state.view.current.key ? recordLabel(state.grid, *state.view.current.key) : QString());
}
