/*
 * Asks the user which columns to show and in what order, in a modal dialog with a checkable list
 * and two buttons that move the current row. The list widget itself holds the state while the
 * dialog is open, and choicesOf() turns it back into choices for the result and for the OK button.
 * A handler that has been set answers in place of the dialog.
 */
#include "dialogs/column_chooser.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/desktop/user_dialogs.h"

namespace {

// The static lives inside the function so that it exists at the first call, even one made while
// other globals are still being set up. It starts empty, which means the dialog is shown.
ColumnChoiceHandler& choiceHandler() {
    static ColumnChoiceHandler handler;
    return handler;
}

// Rows are read from top to bottom, so the position in the vector is the column's new place.
std::vector<ColumnChoice> choicesOf(const QListWidget& list) {
    std::vector<ColumnChoice> columns;
    for (int row = 0; row < list.count(); ++row) {
        const QListWidgetItem* item = list.item(row);
        columns.push_back({item->text(), item->checkState() == Qt::Checked});
    }
    return columns;
}

}  // namespace

// Returns every column, hidden ones included, in the chosen order; nullopt means the user
// cancelled, which differs from an unchanged choice.
std::optional<std::vector<ColumnChoice>> chooseColumns(const std::vector<ColumnChoice>& columns) {
    if (choiceHandler()) return choiceHandler()(columns);
    QDialog dialog(dialogOwner());
    dialog.setObjectName(QStringLiteral("columnChooser"));
    dialog.setWindowTitle(QStringLiteral("Spalten"));
    auto* layout = new QVBoxLayout(&dialog);
    // Made without a parent: addLayout() below hands it to the dialog's layout, which then owns
    // it.
    auto* row = new QHBoxLayout;
    auto* list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("columns"));
    for (const ColumnChoice& column : columns) {
        auto* item = new QListWidgetItem(column.name, list);
        // The item is not editable, because its text comes back as the column's name and has to
        // match it.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(column.shown ? Qt::Checked : Qt::Unchecked);
    }
    list->setCurrentRow(0);
    row->addWidget(list);
    auto* moves = new QVBoxLayout;
    auto* up = new QPushButton(QStringLiteral("Nach oben"), &dialog);
    auto* down = new QPushButton(QStringLiteral("Nach unten"), &dialog);
    const auto move = [list](int by) {
        const int from = list->currentRow();
        const int to = from + by;
        // Without a current row, as in an empty list, from is -1; the other tests stop the first
        // row from going up and the last from going down.
        if (from < 0 || to < 0 || to >= list->count()) return;
        // takeItem() gives the item out of the list's ownership and insertItem() gives it back.
        // The target needs no correction for the gap: moving B down in A, B, C leaves A, C, and
        // inserting at 2 gives A, C, B.
        QListWidgetItem* item = list->takeItem(from);
        list->insertItem(to, item);
        // The selection follows the moved item, so that repeated clicks carry the same column on.
        list->setCurrentRow(to);
    };
    QObject::connect(up, &QPushButton::clicked, &dialog, [move] { move(-1); });
    QObject::connect(down, &QPushButton::clicked, &dialog, [move] { move(1); });
    moves->addWidget(up);
    moves->addWidget(down);
    moves->addStretch();
    row->addLayout(moves);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // A view without any column would leave nothing to bring them back by but this window.
    QObject::connect(list, &QListWidget::itemChanged, &dialog, [list, buttons] {
        // The whole list is read again, since the changed item alone does not tell whether another
        // one is still checked.
        const std::vector<ColumnChoice> now = choicesOf(*list);
        buttons->button(QDialogButtonBox::Ok)
            ->setEnabled(
                std::any_of(now.begin(), now.end(), [](const ColumnChoice& c) { return c.shown; }));
    });
    layout->addWidget(buttons);
    dialog.resize(360, 400);
    centreOver(&dialog, dialogOwner());
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // The items belong to the dialog, so the choices are copied out before it goes out of scope.
    return choicesOf(*list);
}

// Setting an empty handler brings the dialog back.
void setColumnChoiceHandler(ColumnChoiceHandler handler) { choiceHandler() = std::move(handler); }
