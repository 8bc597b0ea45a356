#include "app/startup.h"

#include <unistd.h>

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

#include "app/configuration.h"
#include "app/event_loop.h"
#include "app/first_paint_report.h"
#include "app/main_window.h"
#include "app/program.h"
#include "app/shutdown.h"
#include "binding/column_definitions.h"
#include "binding/database.h"
#include "binding/grid_table.h"
#include "platform/grid/grid_control.h"

// Q_INIT_RESOURCE declares a function, so it must be used outside any namespace.
static void initResources() { Q_INIT_RESOURCE(resources); }

namespace {

void preparePlatform(int& argc, char** argv) {
    // The browser engine refuses to start its sandbox for root; a desktop user is never root.
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    program().application = std::make_unique<QApplication>(argc, argv);
    initResources();
    QApplication::setApplicationName(QStringLiteral("gridedit"));
    useGermanLocale(*program().application);
}

}  // namespace

void useGermanLocale(QApplication& application) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Qt's own dialogs (print, open file, message box buttons) speak German where the system has
    // Qt's translations; without them they stay English and nothing else changes.
    auto* translator = new QTranslator(&application);
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

void startProgram(int argc, char** argv) {
    preparePlatform(argc, argv);
    Program& p = program();

    const QFont cellFont = makeCellFont();

    // The two ends the configuration cannot get past: a database kind other than SQLite, and a
    // file without the bound table. Both have been reported.
    if (!openDB(QString::fromLatin1(kDatabaseFile), kDatabaseKindSqlite, p.database))
        shutdownProgram();
    p.window = createMainWindow(kWindowLeft, kWindowTop, kWindowInnerWidth, kWindowInnerHeight,
                                p.grid, QString::fromLatin1(kTableName), cellFont);
    if (!defineConfiguredColumns(p.grid, p.database, p.window.get())) shutdownProgram();
    reportFirstPaintIfAsked(p.grid.gridControl);
    runEventLoop(p.database, p.grid);
    if (p.database.db) dbClose(*p.database.db);
    shutdownProgram();
}
