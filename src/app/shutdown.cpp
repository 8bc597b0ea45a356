#include "app/shutdown.h"

#include <QPointer>
#include <cstdlib>

#include "app/program.h"

void shutdownProgram() {
    Program& p = program();
    p.window.reset();
    // Deleting a window deletes the windows it owns, so hold guarded pointers while deleting.
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        windows.append(window);
    for (const QPointer<QWidget>& window : windows)
        delete window.data();
    p.grid.unbind();
    p.grid.model = nullptr;
    p.rows.reset();
    p.database.db.reset();
    p.application.reset();
    std::exit(0);
}
