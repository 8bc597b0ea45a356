/*
 * Asks for a new record's key in a modal form with one line edit per key column, and gives the
 * texts back in the order of the columns. A handler set beforehand answers instead, before a
 * widget is made. The texts are neither trimmed nor checked here, so a field left blank comes back
 * as an empty string.
 */
#include "dialogs/new_key_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <vector>

#include "platform/desktop/user_dialogs.h"

namespace {

// A local static is built on the first call, so a handler can be set whatever the order of static
// initialization. An empty std::function tests false, which leads to the dialog.
NewKeyHandler& keyHandler() {
    static NewKeyHandler handler;
    return handler;
}

}  // namespace

std::optional<QStringList> askNewRecordKey(const QString& table, const QStringList& keyColumns) {
    if (keyHandler()) return keyHandler()(keyColumns);
    QDialog dialog(dialogOwner());
    dialog.setObjectName(QStringLiteral("newRecordKey"));
    dialog.setWindowTitle(QStringLiteral("Neuer Datensatz"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(
        QStringLiteral("Der neue Datensatz der Tabelle '%1' braucht seinen Schlüssel:").arg(table),
        &dialog));
    auto* form = new QFormLayout;
    // The dialog owns the edits; this list only keeps their order, so that text i belongs to
    // keyColumns[i].
    std::vector<QLineEdit*> fields;
    for (const QString& column : keyColumns) {
        auto* field = new QLineEdit(&dialog);
        fields.push_back(field);
        form->addRow(column + QLatin1Char(':'), field);
    }
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Anlegen"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    centreOver(&dialog, dialogOwner());
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    QStringList texts;
    for (const QLineEdit* field : fields)
        texts << field->text();
    return texts;
}

void setNewKeyHandler(NewKeyHandler handler) { keyHandler() = std::move(handler); }
