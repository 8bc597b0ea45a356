/*
 * Holds the table of everything the main window can do and finds, runs and enables the commands in
 * it. A row of the table joins a command's number, texts, keys and place in bar and menu with two
 * functions: an optional test of whether it is possible now, and the handler that does it.
 * runCommand goes from a number to the handler, updateCommandStates applies the tests to the
 * window's actions, and the menus read the same rows. The state is handed to each handler; apart
 * from the table, nothing is kept here between calls.
 */
#include "app/commands.h"

#include <QAction>
#include <QCoreApplication>
#include <vector>

#include "app/after_load.h"
#include "app/cell_navigation.h"
#include "app/clipboard_commands.h"
#include "app/event_loop.h"
#include "app/find_filter_commands.h"
#include "app/history_commands.h"
#include "app/main_window.h"
#include "app/record_commands.h"
#include "app/sort_commands.h"
#include "app/table_switch.h"
#include "app/transfer_commands.h"
#include "app/view_choices.h"
#include "app/windowed_table.h"
#include "dialogs/column_properties.h"
#include "editing/cell_delegates.h"
#include "editing/editor_placement.h"
#include "output/grid_printing.h"
#include "platform/desktop/command_numbers.h"
#include "platform/desktop/user_dialogs.h"
#include "platform/grid/grid_control.h"
#include "table/row_loading.h"
#include "table/table_session.h"

namespace {

// Null when the view has no window or one of another class; the callers test for it, so commands
// can also run without a main window.
MainWindow* mainWindow(const EventLoopState& state) {
    return qobject_cast<MainWindow*>(state.view.window);
}

// Sets the checked state of a command's action. Qt reports this as toggled and not as triggered. A
// command without an action in the window is passed over.
void setPressed(const EventLoopState& state, int command, bool pressed) {
    if (MainWindow* window = mainWindow(state)) {
        if (QAction* action = window->toolbarButton(command)) action->setChecked(pressed);
    }
}

// Serves as the enabling test for deleting and for edit mode; the grid gives -1 when no row is
// selected.
bool rowSelected(const EventLoopState& state) {
    return state.view.gridControl->selectedRow() != -1;
}

// Collects what the printout needs from the screen. A width is stored for each column of the
// schema, in schema order, so that index k in columnWidths is column k. It runs at once or after a
// load has ended, and so reads the widths and the selection only at that moment.
void printRows(EventLoopState& state) {
    PrintSource source;
    for (int k = 0; k < state.grid.schema().colCount; ++k)
        source.columnWidths.push_back(state.view.gridControl->columnWidthPx(k));
    source.selectedRows = state.view.gridControl->selectedRows();
    printGrid(state.grid, source);
}

void deleteSelected(EventLoopState& state) {
    GridControl* control = state.view.gridControl;
    // Tested here again, because runCommand starts a handler without asking its enabling test.
    if (control->selectedRow() < 0) return;
    // The records asked about, by key: rows move while the question is open.
    std::vector<RecordKey> keys;
    for (const int row : control->selectedRows())
        keys.push_back(recordKeyOfRow(state.grid, row));
    // From here on only the keys count; the row numbers read above may already stand for other
    // records once the question has been answered.
    deleteRecords(state, keys);
    setPressed(state, CMD_DELETE, true);
}

// Return takes an open editor's value; on a cell without one, edit mode opens it (or the dialog
// of a dialog's column).
void enter(EventLoopState& state) {
    GridView& view = state.view;
    // The same key does two things, depending on whether an editor is open. Opening ends the
    // function, so one press never opens an editor and closes it again.
    if (!view.editorShown) {
        openActiveEditor(state);
        return;
    }
    // The cell is noted as the previous one while view.current still names it, before closeEditor
    // runs.
    state.prevCell = view.current;
    closeEditor(state.grid, view, true);
}

// The counterpart to enter: closeEditor gets false here, so the typed text is not taken. Without
// an open editor the key does nothing.
void escape(EventLoopState& state) {
    if (state.view.editorShown) closeEditor(state.grid, state.view, false);
}

void showProperties(EventLoopState& state) {
    // The properties need the delegates only as plain QObjects, so their pointers are copied into
    // a vector of that type. The delegates still belong to the view.
    const std::vector<const QObject*> delegates(state.view.delegates.begin(),
                                                state.view.delegates.end());
    showColumnProperties(state.grid, delegates);
}

// Declared ahead because the two need each other: the table in commands() names showKeys as a
// handler, and showKeys reads that table.
void showKeys(EventLoopState&);

// The state goes unused; it is a parameter because the table calls its handlers with the same
// signature.
void showAbout(EventLoopState&) {
    showMessage(QStringLiteral("Über gridedit"),
                QStringLiteral("gridedit %1\n\nBearbeitet eine Tabelle einer SQLite-Datei oder "
                               "eines PostgreSQL-Servers in einem Raster.")
                    .arg(QCoreApplication::applicationVersion()));
}

// Makes a separate sequence of each combination, so that they are alternatives and not keys to be
// pressed one after another. Example: a list with Ctrl+N alone gives one sequence of one key
// press.
QList<QKeySequence> keys(std::initializer_list<QKeyCombination> combinations) {
    QList<QKeySequence> list;
    for (const QKeyCombination combination : combinations)
        list << QKeySequence(combination);
    return list;
}

// The table is made on the first call and lives until the program ends, so pointers and spans into
// it stay valid. A row without an enabling test has nullptr there, and updateCommandStates then
// leaves its action alone. A row with M::None appears in no menu; such rows are reached by number
// through runCommand. The values stand in the order of Command's fields, so a new field there
// means going through the rows here.
const std::vector<Command>& commands() {
    using B = CommandBar;
    using M = CommandMenu;
    // In one order for the bars and every menu: each bar's buttons and each menu's entries stand
    // in the order they come here.
    static const std::vector<Command> table = {
        {CMD_NEW, QStringLiteral("Neuer Datensatz"), QStringLiteral(":/images/new_row.png"),
         QStringLiteral("Neuen Datensatz hinzufügen"), keys({Qt::CTRL | Qt::Key_N}),
         QStringLiteral("Strg+N"), true, B::Main, M::Record, false, true,
         [](const EventLoopState& s) { return s.grid.newRefusal.isEmpty(); },
         [](EventLoopState& s) {
             // The button is released after the record has been added, so that it does not stay
             // pressed like the switch for edit mode.
             addRecord(s);
             setPressed(s, CMD_NEW, false);
         }},
        {CMD_DELETE, QStringLiteral("Löschen"), QStringLiteral(":/images/delete_row.png"),
         QStringLiteral("Markierten Datensatz löschen"), keys({Qt::Key_Delete}),
         QStringLiteral("Entf"), true, B::Main, M::Record, false, true, rowSelected,
         deleteSelected},
        {CMD_UNDO, QStringLiteral("Rückgängig"), QStringLiteral("edit-undo"),
         QStringLiteral("Rückgängig"), keys({Qt::CTRL | Qt::Key_Z}), QStringLiteral("Strg+Z"),
         false, B::Edit, M::Edit, false, true,
         [](const EventLoopState& s) { return s.grid.history.canUndo(); }, undoLastChange},
        {CMD_REDO,
         QStringLiteral("Wiederholen"),
         QStringLiteral("edit-redo"),
         QStringLiteral("Wiederholen"),
         {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
         QStringLiteral("Strg+Y"),
         false,
         B::Edit,
         M::Edit,
         false,
         true,
         [](const EventLoopState& s) { return s.grid.history.canRedo(); },
         redoLastChange},
        {CMD_COPY,
         QStringLiteral("Kopieren"),
         {},
         {},
         keys({Qt::CTRL | Qt::Key_C}),
         QStringLiteral("Strg+C"),
         false,
         B::None,
         M::Edit,
         true,
         true,
         nullptr,
         copySelection},
        {CMD_PASTE,
         QStringLiteral("Einfügen"),
         {},
         {},
         keys({Qt::CTRL | Qt::Key_V}),
         QStringLiteral("Strg+V"),
         false,
         B::None,
         M::Edit,
         false,
         true,
         [](const EventLoopState& s) { return s.view.editMode; },
         pasteBlock},
        {CMD_DISCARD,
         QStringLiteral("Änderungen verwerfen"),
         {},
         {},
         {},
         {},
         false,
         B::None,
         M::Edit,
         true,
         true,
         [](const EventLoopState& s) {
             // Without an active record there is no key; the first half of the test must come
             // first, as the second dereferences it.
             return s.view.current.key && s.grid.pending.hasChanges(*s.view.current.key);
         },
         discardActiveChanges},
        {CMD_EDIT, QStringLiteral("Bearbeitungsmodus"), QStringLiteral(":/images/edit.png"),
         QStringLiteral("Verändern des Datensatzes erlauben / verbieten"), keys({Qt::Key_F2}),
         QStringLiteral("F2"), true, B::Main, M::Edit, true, false, rowSelected, switchEditMode},
        {CMD_OPEN_FILE, QStringLiteral("Öffnen …"), QStringLiteral("document-open"),
         QStringLiteral("Andere Datenbank öffnen"), keys({Qt::CTRL | Qt::Key_O}),
         QStringLiteral("Strg+O"), false, B::None, M::File, false, false, nullptr, openAnotherFile},
        {CMD_CHOOSE_TABLE,
         QStringLiteral("Tabelle wählen …"),
         {},
         QStringLiteral("Andere Tabelle der Datenbank öffnen"),
         keys({Qt::CTRL | Qt::Key_T}),
         QStringLiteral("Strg+T"),
         false,
         B::None,
         M::File,
         false,
         false,
         nullptr,
         chooseAnotherTable},
        {CMD_RELOAD, QStringLiteral("Neu einlesen"), QStringLiteral(":/images/reload.png"),
         QStringLiteral("DB komplett neu einlesen"), keys({Qt::Key_F5}), QStringLiteral("F5"),
         false, B::Main, M::File, true, false, nullptr,
         [](EventLoopState& s) {
             // If the editor cannot be settled, for example because its value is refused, the rows
             // are not read again and the typed text is not lost.
             if (settleEditor(s)) reloadAllRows(s);
         }},
        {CMD_SAVE_ALL,
         QStringLiteral("Alle Änderungen speichern"),
         {},
         {},
         keys({Qt::CTRL | Qt::Key_S}),
         QStringLiteral("Strg+S"),
         false,
         B::None,
         M::File,
         false,
         true,
         [](const EventLoopState& s) { return s.grid.pending.anyChanges(); },
         saveAllChanges},
        {CMD_EXPORT, QStringLiteral("Exportieren …"), QStringLiteral("document-export"),
         QStringLiteral("Exportieren (CSV, XLSX)"), keys({Qt::CTRL | Qt::Key_E}),
         QStringLiteral("Strg+E"), false, B::Edit, M::File, true, true, nullptr, exportRecords},
        {CMD_IMPORT, QStringLiteral("Importieren …"), QStringLiteral("document-import"),
         QStringLiteral("Importieren (CSV, XLSX)"), keys({Qt::CTRL | Qt::Key_I}),
         QStringLiteral("Strg+I"), false, B::Edit, M::File, false, true, nullptr, importRecords},
        {CMD_PROPERTIES, QStringLiteral("Eigenschaften"), QStringLiteral("document-properties"),
         QStringLiteral("Spalteneigenschaften anzeigen"), keys({Qt::ALT | Qt::Key_Return}),
         QStringLiteral("Alt+Eingabe"), false, B::Main, M::View, true, true, nullptr,
         showProperties},
        {CMD_PRINT, QStringLiteral("Drucken …"), QStringLiteral("document-print"),
         QStringLiteral("Daten des Grids drucken"), keys({Qt::CTRL | Qt::Key_P}),
         QStringLiteral("Strg+P"), false, B::Main, M::File, true, false, nullptr,
         [](EventLoopState& s) {
             // True means that printing has been put off until the rows still loading are there,
             // and printRows is then called from that side. Only false prints now; without this
             // test the grid would be printed twice.
             if (!runAfterLoad(s, AfterLoadKind::Print, QStringLiteral("Gedruckt"), printRows))
                 printRows(s);
         }},
        {CMD_QUIT,
         QStringLiteral("Beenden"),
         {},
         {},
         keys({Qt::CTRL | Qt::Key_Q}),
         QStringLiteral("Strg+Q"),
         false,
         B::None,
         M::File,
         true,
         false,
         nullptr,
         answerCloseRequest},
        {CMD_FIND, QStringLiteral("Suchen …"), QStringLiteral("edit-find"),
         QStringLiteral("Suchen"), keys({Qt::CTRL | Qt::Key_F}), QStringLiteral("Strg+F"), false,
         B::Main, M::Edit, true, false, nullptr, openFindBar},
        {CMD_FIND_NEXT,
         QStringLiteral("Weitersuchen"),
         {},
         {},
         keys({Qt::Key_F3}),
         QStringLiteral("F3"),
         false,
         B::None,
         M::Edit,
         false,
         false,
         nullptr,
         [](EventLoopState& s) { findAgain(s, 1); }},
        {CMD_FIND_PREVIOUS,
         QStringLiteral("Rückwärts suchen"),
         {},
         {},
         keys({Qt::SHIFT | Qt::Key_F3}),
         QStringLiteral("Umschalt+F3"),
         false,
         B::None,
         M::Edit,
         false,
         false,
         nullptr,
         [](EventLoopState& s) { findAgain(s, -1); }},
        {CMD_FILTER, QStringLiteral("Filterzeile"), QStringLiteral("view-filter"),
         QStringLiteral("Filterzeile unter den Spaltentiteln ein / aus"),
         keys({Qt::CTRL | Qt::SHIFT | Qt::Key_L}), QStringLiteral("Strg+Umschalt+L"), true, B::Main,
         M::View, true, false, nullptr, switchFilterRow},
        {CMD_CLEAR_FILTERS, QStringLiteral("Alle Filter löschen"), QStringLiteral("edit-clear"),
         QStringLiteral("Alle Filter löschen"), keys({Qt::CTRL | Qt::SHIFT | Qt::Key_Delete}),
         QStringLiteral("Strg+Umschalt+Entf"), false, B::Main, M::View, false, false, nullptr,
         clearAllFilters},
        {CMD_CHOOSE_COLUMNS,
         QStringLiteral("Spalten …"),
         {},
         QStringLiteral("Spalten zeigen, verbergen und ordnen"),
         {},
         QString(),
         false,
         B::None,
         M::View,
         true,
         false,
         nullptr,
         chooseViewColumns},
        {CMD_COLUMN_KIND,
         QStringLiteral("Spaltenart …"),
         {},
         QStringLiteral("Was die aktive Spalte hält: Text, Zeilen, Webadresse, Datum"),
         {},
         QString(),
         false,
         B::None,
         M::View,
         false,
         false,
         nullptr,
         chooseColumnKind},
        {CMD_RESET_COLUMNS,
         QStringLiteral("Spalten zurücksetzen"),
         {},
         QStringLiteral("Spalten wie am Anfang: Breiten, Reihenfolge, alle gezeigt, Sortierung"),
         {},
         QString(),
         false,
         B::None,
         M::View,
         false,
         false,
         nullptr,
         resetViewColumns},
        {CMD_LARGE_TABLES,
         QStringLiteral("Große Tabellen …"),
         {},
         QStringLiteral("Ab wie vielen Datensätzen eine Tabelle auf einem Server beim Blättern "
                        "gelesen wird"),
         {},
         QString(),
         false,
         B::None,
         M::View,
         false,
         false,
         nullptr,
         askServerWindowAbove},
        {CMD_SHOW_KEYS,
         QStringLiteral("Tastenkürzel"),
         {},
         {},
         keys({Qt::Key_F1}),
         QStringLiteral("F1"),
         false,
         B::None,
         M::Help,
         false,
         false,
         nullptr,
         showKeys},
        {CMD_ABOUT,
         QStringLiteral("Über gridedit"),
         {},
         {},
         {},
         {},
         false,
         B::None,
         M::Help,
         false,
         false,
         nullptr,
         showAbout},
        // The keys the grid and its editors post (see MainWindow::eventFilter and the find bar).
        {CMD_ENTER, {}, {}, {}, {}, {}, false, B::None, M::None, false, false, nullptr, enter},
        {CMD_ESCAPE, {}, {}, {}, {}, {}, false, B::None, M::None, false, false, nullptr, escape},
        {CMD_TAB,
         {},
         {},
         {},
         {},
         {},
         false,
         B::None,
         M::None,
         false,
         false,
         nullptr,
         [](EventLoopState& s) { nextColumn(s.grid, s.view); }},
        {CMD_BACKTAB,
         {},
         {},
         {},
         {},
         {},
         false,
         B::None,
         M::None,
         false,
         false,
         nullptr,
         [](EventLoopState& s) { previousColumn(s.grid, s.view); }},
        {CMD_ROW_UP,
         {},
         {},
         {},
         {},
         {},
         false,
         B::None,
         M::None,
         false,
         false,
         nullptr,
         [](EventLoopState& s) { moveRows(s, -1); }},
        {CMD_ROW_DOWN,
         {},
         {},
         {},
         {},
         {},
         false,
         B::None,
         M::None,
         false,
         false,
         nullptr,
         [](EventLoopState& s) { moveRows(s, 1); }},
        {CMD_PAGE_UP,
         {},
         {},
         {},
         {},
         {},
         false,
         B::None,
         M::None,
         false,
         false,
         nullptr,
         [](EventLoopState& s) { moveRows(s, -pageRows(s)); }},
        {CMD_PAGE_DOWN,
         {},
         {},
         {},
         {},
         {},
         false,
         B::None,
         M::None,
         false,
         false,
         nullptr,
         [](EventLoopState& s) { moveRows(s, pageRows(s)); }},
        {CMD_COLUMN_LEFT,
         {},
         {},
         {},
         {},
         {},
         false,
         B::None,
         M::None,
         false,
         false,
         nullptr,
         [](EventLoopState& s) { moveColumns(s, -1); }},
        {CMD_COLUMN_RIGHT,
         {},
         {},
         {},
         {},
         {},
         false,
         B::None,
         M::None,
         false,
         false,
         nullptr,
         [](EventLoopState& s) { moveColumns(s, 1); }},
        {CMD_ROW_START,
         {},
         {},
         {},
         {},
         {},
         false,
         B::None,
         M::None,
         false,
         false,
         nullptr,
         [](EventLoopState& s) { moveColumns(s, -s.grid.schema().colCount); }},
        {CMD_ROW_END,
         {},
         {},
         {},
         {},
         {},
         false,
         B::None,
         M::None,
         false,
         false,
         nullptr,
         [](EventLoopState& s) { moveColumns(s, s.grid.schema().colCount); }},
        {CMD_FIND_CLOSE,
         {},
         {},
         {},
         {},
         {},
         false,
         B::None,
         M::None,
         false,
         false,
         nullptr,
         closeFindBar},
    };
    // In the rows for the keyboard, the sign gives the direction: -1 is up or left, 1 is down or
    // right, and paging passes the number of rows of a page. Row start and row end pass the full
    // column count. With 6 columns that is -6 or 6, more than the distance between any two
    // columns, so they count on moveColumns stopping at the edge.
    return table;
}

// The keys of every command in the menus, as the user presses them.
void showKeys(EventLoopState&) {
    // Builds one text with a title line for each menu and below it the entries in table order, so
    // a new command with a key name shows up here without further work.
    QString text;
    for (const CommandMenu menu :
         {CommandMenu::File, CommandMenu::Edit, CommandMenu::View, CommandMenu::Record}) {
        text += commandMenuTitle(menu) + QLatin1Char('\n');
        for (const Command& command : commands()) {
            // A command without a key name, such as CMD_DISCARD, is left out. An entry reads as
            // four spaces, Strg+N, a tab and Neuer Datensatz; the tab lines up the second column.
            if (command.menu == menu && !command.keyName.isEmpty())
                text += QStringLiteral("    %1\t%2\n").arg(command.keyName, command.text);
        }
    }
    // Trimming removes the last line break. The text starts with a menu title, which is not
    // indented, so no entry loses its indent.
    showMessage(QStringLiteral("Tastenkürzel"), text.trimmed());
}

}  // namespace

// A view into the static table, not a copy; it may be kept, and its order is the order of bars and
// menus.
std::span<const Command> mainWindowCommands() { return commands(); }

// Searches the table from the start, which is enough for its size. The result points into the
// static table and must not be deleted; an unknown number gives null.
const Command* findCommand(int number) {
    for (const Command& command : commands()) {
        if (command.number == number) return &command;
    }
    return nullptr;
}

// The switch has no default, so that a compiler can warn when a new menu is added to the
// enumeration without a title.
QString commandMenuTitle(CommandMenu menu) {
    switch (menu) {
        case CommandMenu::File:
            return QStringLiteral("Datei");
        case CommandMenu::Edit:
            return QStringLiteral("Bearbeiten");
        case CommandMenu::View:
            return QStringLiteral("Ansicht");
        case CommandMenu::Record:
            return QStringLiteral("Datensatz");
        case CommandMenu::Help:
            return QStringLiteral("Hilfe");
        // Commands outside the menus have no title; they get the empty string below.
        case CommandMenu::None:
            break;
    }
    return {};
}

// Runs a command by its number, whether it comes from a button, a menu or a posted key. True says
// that a handler was called, not that it changed anything: CMD_DELETE without a selected row also
// gives true. The enabling test is not asked, so a handler must check for itself what it needs, as
// pasteBlock does with edit mode.
bool runCommand(EventLoopState& state, int number) {
    const Command* command = findCommand(number);
    if (!command || !command->run) return false;
    command->run(state);
    return true;
}

// Brings the actions in line with the state as it is at this moment. Nothing here watches for
// changes, so it has to be called again after the selection, the history, the pending changes or
// edit mode have changed.
void updateCommandStates(const EventLoopState& state) {
    MainWindow* window = mainWindow(state);
    if (!window) return;
    for (const Command& command : commands()) {
        // Commands without a test are passed over and not switched on, so whatever else sets the
        // state of their actions keeps its effect.
        if (!command.enabled) continue;
        // A command may have a test and yet no action in this window; the test is then not run.
        if (QAction* action = window->toolbarButton(command.number))
            action->setEnabled(command.enabled(state));
    }
}
