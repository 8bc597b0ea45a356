/*
 * Carries out searches from the find bar and filters from the grid header's filter row. A search
 * asks the windowed table first and otherwise goes through the shown rows, then moves the active
 * cell to the match. A filter built from the header's entries is taken by the windowed table,
 * applied at once, or worked out on a thread. In the last case state.filtering holds the filter
 * and its row list until settleRowFilter, called before the loop's next wait, applies them.
 * Clearing or replacing a filter at once must forget the running work, or its late result would
 * replace the newer choice.
 */
#include "app/find_filter_commands.h"

#include <QAction>
#include <QLineEdit>
#include <QLocale>

#include "app/cell_navigation.h"
#include "app/event_loop.h"
#include "app/find_bar.h"
#include "app/main_window.h"
#include "app/rows_in_background.h"
#include "app/windowed_table.h"
#include "platform/desktop/command_numbers.h"
#include "platform/desktop/event_queue.h"
#include "platform/desktop/user_dialogs.h"
#include "platform/grid/grid_control.h"
#include "table/record_find.h"
#include "table/row_filter.h"
#include "table/table_session.h"
#include "table/windowed_rows.h"

namespace {

MainWindow* mainWindow(const EventLoopState& state) {
    return qobject_cast<MainWindow*>(state.view.window);
}

FindBar* findBar(const EventLoopState& state) {
    MainWindow* window = mainWindow(state);
    return window ? window->findBar() : nullptr;
}

// A negative direction searches backwards. A match beyond the end or the start still counts and is
// reported as wrapped in the bar's note.
void find(EventLoopState& state, bool includeStart, int direction) {
    FindBar* bar = findBar(state);
    if (!bar || !state.grid.model) return;
    const SearchText text(bar->text().toUtf8().toStdString());
    if (text.empty()) {
        bar->showNote({}, false);
        return;
    }
    // An open editor's value is taken before the active cell can move; when it is refused, the
    // search stops and the user stays in that editor.
    if (!settleEditor(state)) return;
    FoundCell found;
    // True means the windowed search has given the answer, match or not; only after false are the
    // shown rows searched, starting from the active record's row.
    if (!findInWindow(state, bar->text(), text, bar->column(), includeStart, direction, found))
        found = findInShownRows(*state.grid.model, text, bar->column(),
                                currentRow(state.grid, state.view), includeStart, direction);
    if (found.row < 0) {
        bar->showNote(QStringLiteral("Nicht gefunden"), true);
        return;
    }
    bar->showNote(found.wrapped ? (direction < 0 ? QStringLiteral("Am Anfang, weiter vom Ende")
                                                 : QStringLiteral("Am Ende, weiter vom Anfang"))
                                : QString(),
                  false);
    goToCell(state, cellOfRow(state.grid, found.row, found.column));
}

// Serves as text and as mark: the note is cleared only while it still reads exactly this, so
// another message set meanwhile stays.
const QString kFilteringNote = QStringLiteral("Filtere …");

void showFilteringEnded(EventLoopState& state) {
    if (MainWindow* window = mainWindow(state); window && window->note() == kFilteringNote)
        window->setNote({});
}

// After a new filter the active record stays active when the filter keeps it; otherwise the
// nearest shown one becomes active. `before` is its stored row.
void followFilter(EventLoopState& state, int before) {
    GridControl* control = state.view.gridControl;
    if (before >= 0 && control->showsRow(before)) {
        control->selectGridRow(before);
    } else {
        // With no active row, before is -1 and the look for a neighbour starts at row 0.
        const int nearest = control->nearestShownRow(std::max(before, 0));
        if (nearest >= 0) {
            goToCell(state, cellOfRow(state.grid, nearest, std::max(state.view.current.col, 0)));
        } else {
            control->selectGridRow(-1);
        }
    }
    showFilteredCount(state);
}

// Shows the rows the filter keeps: at once for few rows (and while a load brings rows, which it
// filters as they come), on a thread of its own for many.
void filterRows(EventLoopState& state, RowFilter filter) {
    TableSession& grid = state.grid;
    RunningFilter& filtering = state.filtering;
    if (!grid.model) return;
    // The thread is used only for an active filter, with no load going on, from threadFromRows
    // stored rows upwards; a table with exactly that many already goes to the thread.
    if (!filter.active() || state.load ||
        grid.model->storedRows() < RunningFilter::threadFromRows) {
        // A filter still running for older entries is overtaken by this one.
        filtering.work.forget();
        showFilteringEnded(state);
        const int before = currentRow(grid, state.view);
        applyRowFilter(grid, std::move(filter));
        followFilter(state, before);
        return;
    }
    // The thread's function holds its own references to both objects, so they outlive a change of
    // state.filtering, and an overtaken run writes into its own list rather than the newer one's.
    auto shared = std::make_shared<const RowFilter>(std::move(filter));
    auto passing = std::make_shared<std::vector<int>>();
    filtering.filter = shared;
    filtering.passing = passing;
    // The event posted at the end only wakes the loop; the list in passing may be read once finish
    // reports Ready.
    filtering.work.start(
        *grid.model,
        [shared, passing](RowSnapshot& rows) { *passing = rowsPassing(*shared, rows); },
        postWorkDone);
    if (MainWindow* window = mainWindow(state)) window->setNote(kFilteringNote);
}

}  // namespace

void openFindBar(EventLoopState& state) {
    MainWindow* window = mainWindow(state);
    if (!window) return;
    QStringList names;
    for (const GridColumn& column : state.grid.schema().columns)
        names << column.ColName;
    FindBar* bar = window->findBar();
    // The column is read before the names are set and put back afterwards, so a bar reopened with
    // column 2 chosen still searches column 2. A bar already open keeps its list untouched.
    if (bar->isHidden()) {
        const int column = bar->column();
        bar->setColumnNames(names);
        bar->setColumn(column);
    }
    window->setFindBarShown(true);
    resizeGrid(window, state.view);
    // What is found shows while the focus stays in the find bar.
    state.view.gridControl->setSelectionAlwaysShown(true);
    bar->field()->setFocus();
    bar->field()->selectAll();
}

void closeFindBar(EventLoopState& state) {
    MainWindow* window = mainWindow(state);
    if (!window || window->findBar()->isHidden()) return;
    window->setFindBarShown(false);
    resizeGrid(window, state.view);
    state.view.gridControl->setSelectionAlwaysShown(false);
    state.view.gridControl->setFocus();
}

void findAsTyped(EventLoopState& state) {
    // Typing on makes this search useless: the newest one runs.
    if (newerEventQueued(EventKind::FindEdited)) return;
    // The active cell itself may match, so typing further letters can stay on the same cell
    // instead of jumping ahead.
    find(state, true, 1);
}

void findAgain(EventLoopState& state, int direction) {
    FindBar* bar = findBar(state);
    if (!bar) return;
    // With the bar hidden or its text empty there is nothing to repeat, so the command opens the
    // bar and leaves the search to the typing.
    if (bar->isHidden() || bar->text().isEmpty()) {
        openFindBar(state);
        return;
    }
    find(state, false, direction);
}

void prepareFilterRow(EventLoopState& state) {
    FilterHeader* header = state.view.gridControl->filterHeader();
    for (int k = 0; k < state.grid.schema().colCount; ++k) {
        const std::vector<QString> choices = filterChoices(state.grid.schema().column(k));
        if (choices.empty()) continue;
        // kAllChoices stands first: a column with two choices gets three entries.
        QStringList entries{kAllChoices};
        entries.append(QStringList(choices.begin(), choices.end()));
        header->setChoices(k, entries);
    }
}

void switchFilterRow(EventLoopState& state) {
    FilterHeader* header = state.view.gridControl->filterHeader();
    const bool shown = !header->filterShown();
    // Filters are cleared before the row disappears, so no entry the user can't see holds records
    // back. This also resets the hints, which is why the loop below runs only when showing.
    if (!shown) clearAllFilters(state);
    header->setFilterShown(shown);
    for (int k = 0; shown && k < state.grid.schema().colCount; ++k)
        header->setProblem(k, {}, filterHint(state.grid.schema().column(k)));
    if (MainWindow* window = mainWindow(state)) {
        if (QAction* button = window->toolbarButton(CMD_FILTER)) button->setChecked(shown);
    }
    if (shown && header->field(0)) header->field(0)->setFocus();
}

void answerFilterEdited(EventLoopState& state) {
    // Typing on makes this filter useless: the newest one runs.
    if (newerEventQueued(EventKind::FilterEdited)) return;
    if (!settleEditor(state)) return;
    FilterHeader* header = state.view.gridControl->filterHeader();
    TableSession& grid = state.grid;
    // Built anew from all columns, not just the edited one, so the entries of the other columns
    // stay in force.
    RowFilter filter;
    for (int k = 0; k < grid.schema().colCount; ++k) {
        FilterEntry entry = readFilterEntry(grid.schema().column(k), header->filterText(k));
        // The problem must be passed on before the entry is moved into the filter; an entry
        // without one takes away the column's earlier mark.
        header->setProblem(k, entry.problem, filterHint(grid.schema().column(k)));
        filter.set(k, std::move(entry));
    }
    if (filterWindow(state, filter)) {
        // The window stands at the first records the filter keeps.
        state.view.gridControl->scrollToTop();
        goToCell(state,
                 cellOfRow(grid, grid.model->storedRow(0), std::max(state.view.current.col, 0)));
        showFilteredCount(state);
        return;
    }
    filterRows(state, std::move(filter));
}

void settleRowFilter(EventLoopState& state) {
    RunningFilter& filtering = state.filtering;
    // While an editor is open the finished result waits, so the edited row cannot vanish under it;
    // the next pass without an editor picks it up.
    if (!filtering.work.running() || state.view.editorShown || !state.grid.model) return;
    switch (filtering.work.finish(*state.grid.model)) {
        case RowsWork::Outcome::Running:
            return;
        case RowsWork::Outcome::Ready: {
            showFilteringEnded(state);
            // The active record is found again by its key: rows may have moved meanwhile.
            const int before = currentRow(state.grid, state.view);
            applyRowFilter(state.grid, std::move(filtering.filter), std::move(*filtering.passing));
            filtering.passing.reset();
            followFilter(state, before);
            return;
        }
        case RowsWork::Outcome::Stale: {
            // The list no longer fits the rows, so the filter runs again. It is copied before the
            // reset lets go of it, and filterRows decides afresh between thread and immediate
            // work.
            const RowFilter again = *filtering.filter;
            filtering.filter.reset();
            filtering.passing.reset();
            filterRows(state, again);
            return;
        }
        // The model has not been touched by this run, so the rows shown before stay.
        case RowsWork::Outcome::Failed:
            filtering.filter.reset();
            filtering.passing.reset();
            showFilteringEnded(state);
            showMessage(QStringLiteral("Filtern"),
                        QStringLiteral("Das Filtern ist fehlgeschlagen (zu wenig Speicher?); es "
                                       "bleiben die Datensätze gezeigt, die es waren."));
            return;
    }
}

void clearAllFilters(EventLoopState& state) {
    FilterHeader* header = state.view.gridControl->filterHeader();
    header->clearFilters();
    for (int k = 0; k < state.grid.schema().colCount; ++k)
        header->setProblem(k, {}, filterHint(state.grid.schema().column(k)));
    // A filter still running for the entries is moot.
    state.filtering.work.forget();
    showFilteringEnded(state);
    if (filterWindow(state, {})) {
        followCurrentRecord(state);
        return;
    }
    // An unfiltered model already shows its rows. The running work had to be forgotten above this
    // return, since a first filter still being worked out leaves the model unfiltered until it is
    // applied.
    if (!state.grid.model || !state.grid.model->filtered()) return;
    const int before = currentRow(state.grid, state.view);
    applyRowFilter(state.grid, {});
    if (before >= 0) state.view.gridControl->selectGridRow(before);
    followCurrentRecord(state);
    showFilteredCount(state);
}

void showFilteredCount(EventLoopState& state) {
    MainWindow* window = mainWindow(state);
    if (!window || !state.grid.model) return;
    const GridModel& model = *state.grid.model;
    // A windowed table gives only the number of records kept, marked "etwa" as long as the total
    // is not exact.
    if (windowFiltered(state)) {
        const QLocale german(QLocale::German, QLocale::Germany);
        window->setRecordCount((state.grid.window->totalExact()
                                    ? QStringLiteral("%1 Datensätze gefiltert")
                                    : QStringLiteral("etwa %1 Datensätze gefiltert"))
                                   .arg(german.toString(state.grid.window->total())));
        return;
    }
    if (!model.filtered()) {
        window->setRecordCount({});
        return;
    }
    const QLocale german(QLocale::German, QLocale::Germany);
    // With 12 of 3400 rows shown this reads "12 von 3.400 Datensätzen"; the German locale sets the
    // dot.
    window->setRecordCount(
        QStringLiteral("%1 von %2 Datensätzen")
            .arg(german.toString(model.rowCount()), german.toString(model.publishedRows())));
}
