/*
 * Shows database errors as message boxes through showMessage; a list of failed writes takes the
 * single-error path once per entry, in the list's order.
 */
#include "app/error_reports.h"

#include "database/database.h"
#include "platform/desktop/user_dialogs.h"

void reportDbError(const QString& title, const DbError& error) { showMessage(title, error.text()); }

void reportWriteFailures(const std::vector<DbError>& failures) {
    for (const DbError& failure : failures)
        reportDbError(QStringLiteral("saveGridRow : Error"), failure);
}

void reportRowLoadError(const DbError& error) {
    showMessage(QStringLiteral("loadGridRow"), error.message);
}
