#include "editing/editor_placement.h"

#include "editing/cell_delegates.h"
#include "editing/number_entries.h"
#include "editing/record_gone.h"
#include "formats/german_numbers.h"
#include "platform/desktop/user_dialogs.h"
#include "platform/grid/grid_control.h"
#include "table/row_loading.h"
#include "table/row_writing.h"
#include "table/table_session.h"

namespace {

// Tells the user why the entry cannot go into the column; the entry stays as typed.
void reportRefusedEntry(const GridColumn& column, const QString& typed, const QString& reason) {
    switch (column.kind) {
        case GridKind::Integer:
            showMessage(QStringLiteral("Zahl ungültig"),
                        QStringLiteral("'%1' ist in '%2' keine ganze Zahl. Möglich: %3")
                            .arg(typed, column.ColName, kGermanIntegerForms));
            return;
        case GridKind::Float:
            showMessage(QStringLiteral("Zahl ungültig"),
                        QStringLiteral("'%1' ist in '%2' keine eindeutige Zahl. Möglich: %3")
                            .arg(typed, column.ColName, kGermanDecimalForms));
            return;
        case GridKind::Date:
            showMessage(QStringLiteral("Datum ungültig"),
                        QStringLiteral("'%1' ist kein gültiges Datum. Bitte als %2 "
                                       "eingeben (Jahr 100 bis 9999) oder das Feld leeren.")
                            .arg(typed, column.dateForm.time == DateForm::Time::Seconds
                                            ? QStringLiteral("TT.MM.JJJJ hh:mm:ss")
                                        : column.dateForm.time == DateForm::Time::Minutes
                                            ? QStringLiteral("TT.MM.JJJJ hh:mm")
                                            : QStringLiteral("TT.MM.JJJJ")));
            return;
        default:
            showMessage(QStringLiteral("Eingabe ungültig"),
                        QStringLiteral("Spalte '%1': %2").arg(column.ColName, reason));
    }
}

void focusEditor(GridView& view) {
    if (view.editor) view.editor->setFocus();
}

}  // namespace

void installCellDelegates(TableSession& table, GridView& view) {
    GridControl* control = view.gridControl;
    view.delegates.clear();
    for (int k = 0; k < table.schema().colCount; ++k) {
        const GridColumn& column = table.schema().column(k);
        CellDelegate* delegate = createCellDelegate(column, view, control);
        view.delegates.push_back(delegate);
        control->setItemDelegateForColumn(k, delegate);
        control->gridModel()->setColumnEditable(
            k, delegate && delegate->editsInCell() && column.changeable);
        // Numbers and dates stand right-aligned, as on paper.
        const bool number = column.kind == GridKind::Integer || column.kind == GridKind::Float ||
                            column.kind == GridKind::Date;
        control->gridModel()->setColumnAlignment(
            k, (number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    // A click on a record's key selects the whole record; elsewhere cells are selected.
    if (const std::vector<int> key = table.schema().keyColumns(); !key.empty())
        control->setRecordColumn(key.front());
    // The view's rows are the records: an entry becomes a change of the record its row shows.
    control->gridModel()->setEditHandler([&table](int row, int column, const QString& text) {
        return setCellByUser(table, recordKeyOfRow(table, row), column, text, row);
    });
}

CellDelegate* delegateOf(const GridView& view, int column) {
    return column >= 0 && column < static_cast<int>(view.delegates.size())
               ? view.delegates[static_cast<std::size_t>(column)]
               : nullptr;
}

bool placeEditor(TableSession& table, GridView& view, Arrival arrival) {
    const int row = currentRow(table, view);
    const int column = view.current.col;
    if (row < 0 || column < 0 || column >= table.schema().colCount ||
        !view.gridControl->showsRow(row))
        return false;
    const GridColumn& target = table.schema().column(column);
    const QString refused = QStringLiteral("Spalte '") + target.ColName + QLatin1Char('\'');
    if (!target.changeable) {
        if (arrival == Arrival::Click) {
            showMessage(refused, QStringLiteral("Wertänderungen nicht erlaubt"));
        } else if (view.note) {
            view.note(refused + QStringLiteral(": Wertänderungen nicht erlaubt"));
        }
        return false;
    }
    const CellDelegate* delegate = delegateOf(view, column);
    if (!delegate || !delegate->editsInCell()) return false;
    view.editor = view.gridControl->openCellEditor(row, column);
    view.editorShown = view.editor != nullptr;
    // The view drops its editor when its rows are replaced; then no editor is shown any more. (A
    // closed editor goes later, when a new one may be open already.)
    if (view.editor)
        QObject::connect(view.editor, &QObject::destroyed, view.gridControl, [&view] {
            if (!view.editor) view.editorShown = false;
        });
    return view.editorShown;
}

bool commitEditor(TableSession& table, GridView& view) {
    const int column = view.current.col;
    const CellDelegate* delegate = delegateOf(view, column);
    if (!view.editorShown || !view.editor || !delegate || !view.current.key) return true;
    // An entry the user left as it was filled changes nothing.
    if (!delegate->touched(view.editor)) return true;
    const TypedValue value = delegate->entry(view.editor);
    if (!value.value) {
        reportRefusedEntry(table.schema().column(column), delegate->typed(view.editor),
                           value.reason);
        return false;
    }
    // The whole entry goes into the edited cell through the model, line breaks included; no other
    // cell changes. The record is the one the editor's row shows.
    GridControl* control = view.gridControl;
    const auto [editedRow, editedColumn] = control->editedCell();
    // The record the editor was opened on, wherever its row is now: a table read in windows can
    // move its records to other rows while an editor is open.
    const int row = rowOfKey(table, *view.current.key, editedRow);
    const QModelIndex cell = control->gridModel()->index(control->shownPosition(row), editedColumn);
    if (row < 0 || recordKeyOfRow(table, row) != *view.current.key ||
        !control->gridModel()->setData(cell, *value.value, Qt::EditRole)) {
        reportRecordGone(table, *view.current.key);
        return false;
    }
    return true;
}

void refreshEditor(TableSession& table, GridView& view) {
    const int row = currentRow(table, view);
    const CellDelegate* delegate = delegateOf(view, view.current.col);
    if (!view.editorShown || !view.editor || !delegate || row < 0) return;
    const QModelIndex cell = view.gridControl->gridModel()->index(
        view.gridControl->shownPosition(row), view.current.col);
    delegate->setEditorData(view.editor, cell);
}

void openEditor(TableSession& table, GridView& view, Arrival arrival) {
    placeEditor(table, view, arrival);
}

namespace {

void stepColumn(TableSession& table, GridView& view, int step) {
    if (view.editorShown && !closeEditor(table, view, true)) return;
    const int column = view.current.col + step;
    if (view.current.col < 0 || column < 0 || column >= table.schema().colCount) return;
    view.current.col = column;
    if (view.editMode) openEditor(table, view, Arrival::Keyboard);
}

}  // namespace

void nextColumn(TableSession& table, GridView& view) { stepColumn(table, view, 1); }

void previousColumn(TableSession& table, GridView& view) { stepColumn(table, view, -1); }

void hideEditor(GridView& view) {
    view.gridControl->closeCellEditor();
    view.editor = nullptr;
    view.editorShown = false;
}

bool closeEditor(TableSession& table, GridView& view, bool commit) {
    if (commit && view.editorShown && !commitEditor(table, view)) {
        focusEditor(view);
        return false;
    }
    hideEditor(view);
    view.gridControl->setFocus();
    return true;
}

void typeIntoEditor(GridView& view, const QString& text) {
    const CellDelegate* delegate = delegateOf(view, view.current.col);
    if (!view.editorShown || !view.editor || !delegate) return;
    delegate->typeInto(view.editor, text);
}

bool editorTouched(const GridView& view) {
    const CellDelegate* delegate = delegateOf(view, view.current.col);
    return view.editorShown && delegate && delegate->touched(view.editor);
}

bool editorCaretPlaced(const GridView& view) {
    return view.editorShown && CellDelegate::caretPlaced(view.editor);
}
