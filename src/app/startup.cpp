#include "app/startup.h"

#include <unistd.h>

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <memory>

#include "app/configuration.h"
#include "app/event_loop.h"
#include "app/main_window.h"
#include "app/shutdown.h"
#include "binding/column_definitions.h"
#include "binding/database.h"
#include "binding/grid_model.h"

// Q_INIT_RESOURCE declares a function, so it must be used outside any namespace.
static void initResources() { Q_INIT_RESOURCE(resources); }

namespace {

// Everything start-up creates; it lives until shutdownProgram releases it.
struct Program {
    std::unique_ptr<QApplication> application;
    DBInfo database;
    GridTable grid;
    std::unique_ptr<MainWindow> window;
};

Program& program() {
    static Program instance;
    return instance;
}

void preparePlatform(int& argc, char** argv) {
    // The embedded browser shares OpenGL contexts with the widgets; this must precede the
    // application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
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

    openDB(QString::fromLatin1(kDatabaseFile), kDatabaseKindSqlite, p.database);
    p.window.reset(createMainWindow(kWindowLeft, kWindowTop, kWindowInnerWidth, kWindowInnerHeight,
                                    p.grid, QString::fromLatin1(kTableName), cellFont));
    defineConfiguredColumns(p.grid, p.database);
    runEventLoop(p.database, p.grid);
    if (p.database.db) dbClose(*p.database.db);
    shutdownProgram();
}

QFont makeCellFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    font.setWeight(QFont::Normal);
    return font;
}

void defineConfiguredColumns(GridTable& grid, const DBInfo& database) {
    for (const ColumnSetting& column : kColumnSettings) {
        defineGridColumn(grid, database, QString::fromLatin1(column.name),
                         QString::fromLatin1(column.gridType),
                         QString::fromLatin1(column.typeParam), column.changeable, column.width);
    }
}

void shutdownProgram() {
    Program& p = program();
    p.window.reset();
    // Deleting a window deletes the windows it owns, so hold guarded pointers while deleting.
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        windows.append(window);
    for (const QPointer<QWidget>& window : windows)
        delete window.data();
    p.grid.columns.clear();
    p.database.db.reset();
    p.application.reset();
    std::exit(0);
}
