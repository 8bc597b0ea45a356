/*
 * Supplies the German texts the content dialogs share for choosing a file and refusing one that is
 * too large.
 */
#include "dialogs/content_files.h"

#include <QDir>
#include <QLocale>

#include "platform/desktop/user_dialogs.h"

QString contentFileDialogTitle() { return QStringLiteral("Bitte Datei zum Laden auswählen"); }

void reportContentTooLarge(const QString& path) {
    // Both arguments go into one arg call, so a "%2" within the path is not replaced.
    showMessage(QStringLiteral("Datei zu groß"),
                QStringLiteral("Die Datei '%1' ist zu groß: ein Inhalt darf höchstens %2 Bytes "
                               "umfassen.")
                    .arg(QDir::toNativeSeparators(path),
                         QLocale(QLocale::German).toString(kMaxContentBytes)));
}
