#include "editing/editor_placement.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

#include "binding/dates.h"
#include "binding/grid_table.h"
#include "binding/row_writing.h"
#include "editing/date_editor.h"
#include "editing/number_editor.h"
#include "platform/desktop/user_dialogs.h"
#include "platform/grid/grid_control.h"

namespace {

constexpr int kMultiLineEditorSize = 300;

// What the user typed into a date editor, for the message that refuses it.
QString editorTypedText(const QWidget* editor) {
    const auto* date = qobject_cast<const DateEditor*>(editor);
    return date ? date->text() : QString();
}

bool isCell(const GridTable& grid, int row, int column) {
    return row >= 0 && row < grid.gridControl->gridRowCount() && column >= 0 &&
           column < grid.colCount;
}

}  // namespace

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

std::optional<QString> editorValue(const QWidget* editor) {
    if (const auto* line = qobject_cast<const QLineEdit*>(editor)) return line->text();
    if (const auto* list = qobject_cast<const QComboBox*>(editor)) {
        return list->currentIndex() >= 0 ? list->currentText() : QString();
    }
    if (const auto* date = qobject_cast<const DateEditor*>(editor)) return date->value();
    if (const auto* text = qobject_cast<const QTextEdit*>(editor)) return text->toPlainText();
    return {};
}

void fillEditor(QWidget* editor, const QString& text) {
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
        date->setStoredDate(textToDate(text));
    } else if (auto* multiLine = qobject_cast<QTextEdit*>(editor)) {
        multiLine->setPlainText(text);
    }
}

bool placeEditor(GridTable& grid, int row, int column) {
    if (!isCell(grid, row, column)) return false;
    const GridColumn& target = grid.column(column);
    if (!target.changeable) {
        showMessage(QStringLiteral("Spalte '") + target.ColName + QLatin1Char('\''),
                    QStringLiteral("Wertänderungen nicht erlaubt"));
        return false;
    }
    QWidget* editor = target.GadgetID;
    if (!editor) return false;

    GridControl* control = grid.gridControl;
    // Keep the whole cell in view so that the editor lies over it.
    control->scrollTo(control->gridModel()->index(row, column));
    const CellGeometry geometry = cellGeometry(control, row, column);
    const int labelWidth = target.actBtn ? editor->fontMetrics().horizontalAdvance(
                                               qobject_cast<QPushButton*>(editor)
                                                   ? qobject_cast<QPushButton*>(editor)->text()
                                                   : QString()) +
                                               8
                                         : 0;
    QRect area = editorRect(geometry, row, target.actBtn, labelWidth);
    // A date needs its ten characters and the calendar button, also in a narrow column.
    if (target.kind == GridKind::Date)
        area.setWidth(std::max(area.width(), editor->sizeHint().width()));
    editor->setGeometry(area);

    switch (target.kind) {
        case GridKind::String:
        case GridKind::Integer:
        case GridKind::Float:
        case GridKind::Enum:
        case GridKind::Boolean:
        case GridKind::Date:
            fillEditor(editor, control->cellText(row, column));
            break;
        case GridKind::Edit:
            fillEditor(editor, control->cellText(row, column));
            editor->resize(kMultiLineEditorSize, kMultiLineEditorSize);
            break;
        default:
            break;
    }
    grid.editor = editor;
    grid.editorShown = true;

    control->setEnabled(false);
    editor->setEnabled(true);
    editor->show();
    editor->raise();
    editor->setFocus();
    editor->update();
    grid.actCol = column;
    grid.actRow = row;
    return true;
}

bool commitEditor(GridTable& grid) {
    if (grid.actCol < 0 || grid.actCol >= grid.colCount || !grid.editor) return true;
    if (grid.actRow < 0 || grid.actRow >= grid.gridControl->gridRowCount()) return true;
    const GridColumn& column = grid.column(grid.actCol);
    if (column.isBLOB || column.actBtn) return true;
    const std::optional<QString> value = editorValue(grid.editor);
    if (!value) {
        showMessage(QStringLiteral("Datum ungültig"),
                    QStringLiteral("'%1' ist kein gültiges Datum. Bitte als TT.MM.JJJJ eingeben "
                                   "(Jahr 100 bis 9999) oder das Feld leeren.")
                        .arg(editorTypedText(grid.editor)));
        return false;
    }
    // The whole value goes into the active cell, line breaks included; no other cell changes.
    setCellByUser(grid, grid.actRow, grid.actCol, *value);
    return true;
}

void refreshEditor(GridTable& grid) {
    if (grid.actCol < 0 || grid.actCol >= grid.colCount || !grid.editor) return;
    const GridColumn& column = grid.column(grid.actCol);
    if (column.isBLOB || column.actBtn) return;
    fillEditor(grid.editor, grid.gridControl->cellText(grid.actRow, grid.actCol));
    grid.editor->update();
}

void openEditor(GridTable& grid, int row, int column) {
    if (placeEditor(grid, row, column)) refreshEditor(grid);
}

void nextColumn(GridTable& grid, CellRef& activeCell) {
    if (grid.editorShown && !closeEditor(grid, true)) return;
    if (activeCell.col >= grid.colCount - 1) return;
    ++activeCell.col;
    grid.actCol = activeCell.col;
    grid.actRow = activeCell.row;
    grid.editor = grid.column(activeCell.col).GadgetID;
    if (grid.editMode) openEditor(grid, grid.actRow, grid.actCol);
}

void previousColumn(GridTable& grid, CellRef& activeCell) {
    if (grid.editorShown && !closeEditor(grid, true)) return;
    if (activeCell.col <= 0) return;
    --activeCell.col;
    grid.actCol = activeCell.col;
    grid.actRow = activeCell.row;
    grid.editor = grid.column(activeCell.col).GadgetID;
    if (grid.editMode) openEditor(grid, grid.actRow, grid.actCol);
}

void hideEditor(GridTable& grid, QWidget* editor) {
    if (editor) editor->hide();
    grid.editorShown = false;
}

bool closeEditor(GridTable& grid, bool commit) {
    if (commit && grid.editorShown && !commitEditor(grid)) {
        if (grid.editor) grid.editor->setFocus();
        return false;
    }
    grid.gridControl->setEnabled(true);
    hideEditor(grid, grid.editor);
    grid.gridControl->setFocus();
    return true;
}
