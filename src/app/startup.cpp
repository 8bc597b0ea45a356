#include "app/startup.h"

#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QRect>
#include <QTranslator>
#include <memory>

#include "app/argument_password.h"
#include "app/configuration.h"
#include "app/event_loop.h"
#include "app/first_paint_report.h"
#include "app/main_window.h"
#include "app/program.h"
#include "app/shutdown.h"
#include "app/table_switch.h"
#include "app/view_choices.h"
#include "database/column_definitions.h"
#include "database/database.h"
#include "platform/desktop/program_style.h"
#include "platform/desktop/user_dialogs.h"
#include "platform/grid/grid_control.h"
#include "table/table_session.h"

// Q_INIT_RESOURCE declares a function, so it must be used outside any namespace.
static void initResources() { Q_INIT_RESOURCE(resources); }

namespace {

void preparePlatform(int& argc, char** argv) {
    // The browser engine refuses to start its sandbox for root; a desktop user is never root.
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    program().application = std::make_unique<QApplication>(argc, argv);
    QApplication::setStyle(new ProgramStyle);
    initResources();
    QApplication::setApplicationName(QStringLiteral("gridedit"));
    useGermanLocale(*program().application);
}

// The database the program works on: the one argument (a file, or a server's connection URI
// postgresql://…), else the configured file.
QString chosenDatabase() {
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1 && !arguments.at(1).isEmpty()) return arguments.at(1);
    return QString::fromLatin1(kDatabaseFile);
}

// The table the program opens: the second argument, else "Lager" where the database has it, else
// the one the user picks; none when there is nothing to pick. A database without tables gets the
// configured name, whose absence is then reported.
std::optional<QString> chosenTable(const DBInfo& database) {
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 2 && !arguments.at(2).isEmpty()) return arguments.at(2);
    if (database.tables.empty()) return QString::fromLatin1(kTableName);
    return tableToOpen(database);
}

// Binds the window to a table of the open database and runs it until it is closed or another
// table is chosen (then which one). False when the table cannot be shown (reported).
std::optional<TableChoice> showTable(Program& p, const QString& table, const QFont& cellFont,
                                     const QRect& geometry, bool& shown) {
    p.rows = std::make_unique<GridModel>();
    p.grid.model = p.rows.get();
    p.window = createMainWindow(geometry.x(), geometry.y(), geometry.width(), geometry.height(),
                                p.grid, p.view, table, cellFont);
    shown = defineConfiguredColumns(p.grid, p.view, p.database, p.window.get(), table);
    if (!shown) return std::nullopt;
    const QString choices = viewChoicesKey(p.database, table);
    restoreViewChoices(choices, p.grid, p.view);
    p.window->sortBox()->setCurrentText(p.grid.orderBy);
    reportFirstPaintIfAsked(p.view.gridControl);
    reportLoadedIfAsked(p.view.gridControl);
    std::optional<TableChoice> next = runEventLoop(p.database, p.grid, p.view);
    keepViewChoices(choices, p.grid, p.view);
    return next;
}

// What the last table left behind goes before the next one is shown; the database stays open.
void forgetTable(Program& p) {
    p.window.reset();
    p.grid = TableSession();
    p.view = GridView();
    p.rows.reset();
}

// Opens the chosen database. False when the program cannot go on (reported): a database kind
// other than SQLite, a server that cannot be reached, or a database whose catalogue cannot be read
// (locked, damaged, no database at all).
bool openConfiguredDatabase(const QString& name, DBInfo& database) {
    const OpenResult opened = openDB(name, database);
    switch (opened.outcome) {
        case OpenOutcome::Opened:
        case OpenOutcome::NoFile:
            return true;
        case OpenOutcome::OpenFailed:
            showMessage(QStringLiteral("Open DB: Error"), opened.error.text());
            // Without its server the program has nothing to show. A file's window still opens;
            // the missing table then ends the program.
            return !isServerAddress(name);
        case OpenOutcome::CatalogueFailed:
            showMessage(opened.error.statement.startsWith(QStringLiteral("PRAGMA"))
                            ? QStringLiteral("table_info:ERROR")
                            : QStringLiteral("Tables SQLITE: Error"),
                        opened.error.text());
            return false;
    }
    return false;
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

    // Read before the arguments lose their password; Qt reads them anew from that memory.
    const QString database = chosenDatabase();
    for (int i = 1; i < argc; ++i)
        removePasswordInPlace(argv[i]);

    // The ends the configuration cannot get past: a database kind other than SQLite, a file whose
    // catalogue cannot be read, and a file without the bound table. Each has been reported.
    if (!openConfiguredDatabase(database, p.database)) shutdownProgram();
    std::optional<QString> table = chosenTable(p.database);
    // The next table's window stands where the last one was left.
    QRect geometry(kWindowLeft, kWindowTop, kWindowInnerWidth, kWindowInnerHeight);
    while (table) {
        bool shown = false;
        const std::optional<TableChoice> next = showTable(p, *table, cellFont, geometry, shown);
        if (!shown || !next) break;
        geometry = QRect(p.window->frameGeometry().topLeft(), p.window->size());
        forgetTable(p);
        if (!next->database.isEmpty()) {
            // The file was opened once already to find the table; a failure now is reported.
            if (p.database.db) dbClose(*p.database.db);
            p.database = DBInfo();
            if (!openConfiguredDatabase(next->database, p.database)) break;
        }
        table = next->table;
    }
    if (p.database.db) dbClose(*p.database.db);
    shutdownProgram();
}
