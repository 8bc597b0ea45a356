/*
 * Carries values between the active grid cell and the editor widget laid over it. placeEditor
 * scrolls the cell into view, computes a rectangle from the grid's live geometry and fills the
 * widget; closeEditor takes the value back through commitEditor before it hides the widget. The
 * shared state is GridView: current names the cell by record key and column, editor and
 * editorShown tell which widget is open. commitEditor reads its target from current, so an open
 * editor must be closed before current moves, as stepColumn does. A refused value leaves the
 * editor open and current unchanged.
 */
#include "editing/editor_placement.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

#include "binding/dates.h"
#include "binding/german_numbers.h"
#include "binding/grid_table.h"
#include "binding/row_writing.h"
#include "editing/date_editor.h"
#include "editing/number_editor.h"
#include "editing/record_gone.h"
#include "platform/desktop/user_dialogs.h"
#include "platform/grid/grid_control.h"

namespace {

constexpr int kMultiLineEditorSize = 300;

// Tells the user why the editor's entry cannot go into the column; the entry stays as typed.
void reportRefusedEntry(const QWidget* editor, const GridColumn& column) {
    if (const auto* number = qobject_cast<const NumberLineEdit*>(editor)) {
        // All three texts go in through one arg call, so a %2 typed by the user is shown as typed
        // and not replaced by the column name.
        showMessage(QStringLiteral("Zahl ungültig"),
                    QStringLiteral("'%1' ist in '%2' keine eindeutige Zahl. Möglich: %3")
                        .arg(number->text(), column.ColName, kGermanDecimalForms));
        return;
    }
    const auto* date = qobject_cast<const DateEditor*>(editor);
    showMessage(QStringLiteral("Datum ungültig"),
                QStringLiteral("'%1' ist kein gültiges Datum. Bitte als TT.MM.JJJJ eingeben "
                               "(Jahr 100 bis 9999) oder das Feld leeren.")
                    .arg(date ? date->text() : QString()));
}

// The width of a button editor's label.
int labelWidth(QWidget* editor) {
    // The 8 pixels are room around the text. Any other widget gives 0, which leaves editorRect at
    // its minimum of twice the row height.
    const auto* button = qobject_cast<QPushButton*>(editor);
    return button ? editor->fontMetrics().horizontalAdvance(button->text()) + 8 : 0;
}

}  // namespace

// A snapshot of the scroll state: it is out of date as soon as the grid scrolls or a column
// changes its width.
CellGeometry cellGeometry(const GridControl* grid, int /*row*/, int column) {
    CellGeometry geometry;
    geometry.origin = grid->clientOrigin();
    geometry.headerHeight = grid->headerHeight();
    geometry.rowHeight = grid->rowHeightPx();
    geometry.topRow = grid->topVisibleRow();
    geometry.topRowPosition = grid->topRowPosition();
    geometry.scrollX = grid->horizontalScrollPosition();
    for (int k = 0; k < column; ++k)
        geometry.precedingWidths += grid->columnWidthPx(k);
    geometry.columnWidth = grid->columnWidthPx(column);
    return geometry;
}

QRect cellRect(const CellGeometry& g, int row) {
    const int x = g.origin.x() + g.precedingWidths - g.scrollX;
    // With the origin at y 50, a header of 20, rows of 18, top row 2 and topRowPosition -5, row 4
    // starts at 50 + 20 - 5 + 18 * 2 = 101.
    const int y = g.origin.y() + g.headerHeight + g.topRowPosition + g.rowHeight * (row - g.topRow);
    return {x, y, g.columnWidth, g.rowHeight};
}

QRect editorRect(const CellGeometry& geometry, int row, bool buttonEditor, int labelWidth) {
    const QRect cell = cellRect(geometry, row);
    if (!buttonEditor) return cell;
    // A small button at the right end of the cell, wide enough for its label, never wider than the
    // cell.
    const int width = std::min(cell.width(), std::max(2 * cell.height(), labelWidth));
    return {cell.right() + 1 - width, cell.top(), width, cell.height()};
}

// The order of the casts matters. A NumberLineEdit is also a QLineEdit, so decimals are picked out
// first; whole numbers and untouched decimals fall through to the plain text. A DateEditor only
// contains a line edit and needs its own branch.
std::optional<QString> editorValue(const QWidget* editor) {
    // A cell's text the user left untouched goes back as it came, also one no entry could give
    // (1e+300, or what the file held).
    if (const auto* number = qobject_cast<const NumberLineEdit*>(editor);
        number && number->takesFraction() && !number->holdsProgramText())
        return decimalEntryValue(number->text());
    if (const auto* line = qobject_cast<const QLineEdit*>(editor)) return line->text();
    if (const auto* list = qobject_cast<const QComboBox*>(editor)) {
        return list->currentIndex() >= 0 ? list->currentText() : QString();
    }
    if (const auto* date = qobject_cast<const DateEditor*>(editor)) return date->value();
    if (const auto* text = qobject_cast<const QTextEdit*>(editor)) return text->toPlainText();
    return {};
}

void fillEditor(QWidget* editor, const QString& text) {
    // This has to come before the QLineEdit branch: a plain setText would leave programText_ at
    // the previous cell's text, and holdsProgramText would then take the new text for a user's
    // entry.
    if (auto* number = qobject_cast<NumberLineEdit*>(editor)) {
        number->setProgramText(text);
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setText(text);
    } else if (auto* list = qobject_cast<QComboBox*>(editor)) {
        if (text.isEmpty()) {
            list->setCurrentIndex(-1);
        } else {
            for (int i = 0; i < list->count(); ++i) {
                if (list->itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
                    list->setCurrentIndex(i);
                    break;
                }
            }
        }
    } else if (auto* date = qobject_cast<DateEditor*>(editor)) {
        // A text that yields no date in the editor's years empties the field, because
        // setStoredDate ends in setDate.
        date->setStoredDate(textToDate(text));
    } else if (auto* multiLine = qobject_cast<QTextEdit*>(editor)) {
        multiLine->setPlainText(text);
    }
}

bool placeEditor(GridTable& table, GridView& view) {
    // The row is looked up from the record key each time, so the editor finds its record after
    // rows have moved. showsRow then rejects a row the grid does not currently show.
    const int row = currentRow(table, view);
    const int column = view.current.col;
    if (row < 0 || column < 0 || column >= table.colCount || !view.gridControl->showsRow(row))
        return false;
    const GridColumn& target = table.column(column);
    if (!target.changeable) {
        showMessage(QStringLiteral("Spalte '") + target.ColName + QLatin1Char('\''),
                    QStringLiteral("Wertänderungen nicht erlaubt"));
        return false;
    }
    QWidget* editor = view.gadget(column);
    if (!editor) return false;

    GridControl* control = view.gridControl;
    // Keep the whole cell in view so that the editor lies over it.
    control->scrollToCell(row, column);
    // Taken after scrollToCell, which may change the top row and the horizontal scroll; earlier
    // values would put the editor over another cell.
    const CellGeometry geometry = cellGeometry(control, row, column);
    QRect area = editorRect(geometry, control->shownPosition(row), target.actBtn,
                            target.actBtn ? labelWidth(editor) : 0);
    // A date needs its ten characters and the calendar button, also in a narrow column.
    if (target.kind == GridKind::Date)
        area.setWidth(std::max(area.width(), editor->sizeHint().width()));
    editor->setGeometry(area);

    // A button editor shows its own label and not the cell's text, so it is not filled.
    if (!target.actBtn) fillEditor(editor, control->cellText(row, column));
    // Must follow setGeometry: the multi-line editor keeps the cell's top left corner but takes a
    // fixed size in place of the cell's.
    if (target.kind == GridKind::Edit) editor->resize(kMultiLineEditorSize, kMultiLineEditorSize);
    view.editor = editor;
    view.editorShown = true;

    // The grid stays usable: a click or a move elsewhere takes the editor's value first.
    editor->setEnabled(true);
    editor->show();
    editor->raise();
    editor->setFocus();
    editor->update();
    return true;
}

bool commitEditor(GridTable& table, GridView& view) {
    const int column = view.current.col;
    // True here means that nothing stands in the way of closing, not that a value was written.
    // Without an active record or an editor, and for BLOB and button columns, there is nothing to
    // take over.
    if (column < 0 || column >= table.colCount || !view.editor || !view.current.key) return true;
    const GridColumn& target = table.column(column);
    if (target.isBLOB || target.actBtn) return true;
    const std::optional<QString> value = editorValue(view.editor);
    if (!value) {
        reportRefusedEntry(view.editor, target);
        return false;
    }
    // The whole value goes into the active cell, line breaks included; no other cell changes.
    if (!setCellByUser(table, *view.current.key, column, *value, view.current.rowHint)) {
        reportRecordGone(table, *view.current.key);
        return false;
    }
    return true;
}

void typeIntoEditor(QWidget* editor, const QString& text) {
    // The date editor is swapped for its inner field, so the line edit branch below serves it too.
    if (auto* date = qobject_cast<DateEditor*>(editor)) editor = date->field();
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        // Selecting first makes the insert a replacement: 7 typed on 12,5 leaves 7. Unlike
        // setProgramText, insert counts as the user's edit, so the number editor's validator
        // judges it.
        line->selectAll();
        line->insert(text);
    } else if (auto* list = qobject_cast<QComboBox*>(editor)) {
        for (int i = 0; i < list->count(); ++i) {
            if (list->itemText(i).startsWith(text, Qt::CaseInsensitive)) {
                list->setCurrentIndex(i);
                break;
            }
        }
    } else if (auto* multiLine = qobject_cast<QTextEdit*>(editor)) {
        multiLine->selectAll();
        multiLine->insertPlainText(text);
    }
}

void refreshEditor(GridTable& table, GridView& view) {
    const int column = view.current.col;
    const int row = currentRow(table, view);
    if (column < 0 || column >= table.colCount || !view.editor || row < 0) return;
    const GridColumn& target = table.column(column);
    if (target.isBLOB || target.actBtn) return;
    // Reads the cell again and so drops whatever was typed but not yet committed.
    fillEditor(view.editor, view.gridControl->cellText(row, column));
    view.editor->update();
}

void openEditor(GridTable& table, GridView& view) {
    if (placeEditor(table, view)) refreshEditor(table, view);
}

namespace {

void stepColumn(GridTable& table, GridView& view, int step) {
    if (view.editorShown && !closeEditor(table, view, true)) return;
    const int column = view.current.col + step;
    if (view.current.col < 0 || column < 0 || column >= table.colCount) return;
    view.current.col = column;
    if (view.editMode) openEditor(table, view);
}

}  // namespace

void nextColumn(GridTable& table, GridView& view) { stepColumn(table, view, 1); }

void previousColumn(GridTable& table, GridView& view) { stepColumn(table, view, -1); }

void hideEditor(GridView& view, QWidget* editor) {
    if (editor) editor->hide();
    // view.editor still points to the hidden widget, so editorShown is what tells whether an
    // editor is open.
    view.editorShown = false;
}

bool closeEditor(GridTable& table, GridView& view, bool commit) {
    // commitEditor does not look at editorShown itself. Without this check the text left in a
    // hidden editor could be written into the cell that is active now.
    if (commit && view.editorShown && !commitEditor(table, view)) {
        if (view.editor) view.editor->setFocus();
        return false;
    }
    view.gridControl->setEnabled(true);
    hideEditor(view, view.editor);
    view.gridControl->setFocus();
    return true;
}
