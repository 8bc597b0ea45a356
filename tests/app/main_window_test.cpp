/*
 * Checks the main window's widgets against literal values: their order, texts, sizes and pixel
 * positions, the commands that keys put into the event queue, and the German texts of Qt's
 * dialogs. Most tests build a fresh fixture on a database with one record and read the widgets
 * directly, while the test of a grid without an ID column calls the grid's creation on a bare
 * widget. After a resize the pending events must run before positions are read. The key test does
 * the opposite: it takes events out of the queue unanswered, so the commands it provokes are never
 * carried out there.
 */
#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "app/startup.h"
#include "platform/desktop/command_numbers.h"
#include "platform/desktop/control_numbers.h"
#include "support/app_fixture.h"

namespace {

// The single row has the ID 1, which the discard entry of the menus shows as "(ID 1)"; another ID
// here would change the texts expected below.
const QString kOneRecord =
    QString::fromLatin1(kLagerSchema) + QStringLiteral("INSERT INTO Lager (ID) VALUES (1);");

// Positions are read before any resize, because the first resize changes the grid's margins for
// good.
TEST(MainWindow, ControlsAsCreated) {
    AppFixture app(kOneRecord);
    MainWindow* window = app.window.get();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Daten der Tabelle 'Lager'"));
    EXPECT_EQ(window->size(), QSize(1100, 500));
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);

    struct Button {
        int command;
        bool toggle;
        const char* tooltip;
    };
    // The order counts: entry i is compared with action i of the toolbar followed by the edit bar.
    // Thirteen entries stand for thirteen buttons, so a new button has to be added here at its
    // place.
    const Button buttons[] = {
        {CMD_NEW, true, "Neuen Datensatz hinzufügen (Strg+N)"},
        {CMD_DELETE, true, "Markierten Datensatz löschen (Entf)"},
        {CMD_EDIT, true, "Verändern des Datensatzes erlauben / verbieten (F2)"},
        {CMD_RELOAD, false, "DB komplett neu einlesen (F5)"},
        {CMD_PROPERTIES, false, "Spalteneigenschaften anzeigen (Alt+Eingabe)"},
        {CMD_PRINT, false, "Daten des Grids drucken (Strg+P)"},
        {CMD_FIND, false, "Suchen (Strg+F)"},
        {CMD_FILTER, true, "Filterzeile unter den Spaltentiteln ein / aus (Strg+Umschalt+L)"},
        {CMD_CLEAR_FILTERS, false, "Alle Filter löschen (Strg+Umschalt+Entf)"},
        {CMD_UNDO, false, "Rückgängig (Strg+Z)"},
        {CMD_REDO, false, "Wiederholen (Strg+Y)"},
        {CMD_EXPORT, false, "Exportieren (CSV, XLSX) (Strg+E)"},
        {CMD_IMPORT, false, "Importieren (CSV, XLSX) (Strg+I)"},
    };
    // The buttons, then right of the sort box undo, redo, export, import and the menu's button.
    const QList<QAction*> actions = window->toolbar()->actions() + window->editBar()->actions();
    // The one extra action is the menu's button, which has no entry in the table: 13 + 1 = 14. The
    // check ends the test on a mismatch, since the loops below index the actions by table
    // position.
    ASSERT_EQ(actions.size(), std::ssize(buttons) + 1);
    EXPECT_EQ(window->editBar()->x(), 408);
    // The last action has to be shown by a tool button; for any other widget the cast gives null
    // and the next check stops the test before the pointer is used.
    auto* menuButton =
        qobject_cast<QToolButton*>(window->editBar()->widgetForAction(actions.last()));
    ASSERT_NE(menuButton, nullptr);
    EXPECT_EQ(menuButton->menu(), window->commandMenu());
    EXPECT_EQ(menuButton->text(), QStringLiteral("Menü"));
    // Every command in a menu, with its keys; a separator between groups.
    const auto entriesOf = [](const QMenu* menu) {
        // An entry reads "text|keys", and one without a shortcut ends in the bar, as "Spalten …|".
        // The keys come in Qt's portable form, so they are "Ctrl+O" here whatever the locale,
        // although the tooltips say "Strg".
        QStringList entries;
        for (const QAction* entry : menu->actions())
            entries << (entry->isSeparator()
                            ? QStringLiteral("-")
                            : entry->text() + QLatin1Char('|') + entry->shortcut().toString());
        return entries;
    };
    QStringList titles;
    std::vector<QStringList> menus;
    // Entries of the top menu have to be submenus, as their menu is read without a null check.
    for (const QAction* part : window->commandMenu()->actions()) {
        titles << part->text();
        menus.push_back(entriesOf(part->menu()));
    }
    EXPECT_EQ(titles, QStringList({"Datei", "Bearbeiten", "Ansicht", "Datensatz", "Hilfe"}));
    ASSERT_EQ(menus.size(), 5u);
    EXPECT_EQ(menus[0], QStringList({"Öffnen …|Ctrl+O", "Tabelle wählen …|Ctrl+T", "-",
                                     "Neu einlesen|F5", "Alle Änderungen speichern|Ctrl+S", "-",
                                     "Exportieren …|Ctrl+E", "Importieren …|Ctrl+I", "-",
                                     "Drucken …|Ctrl+P", "-", "Beenden|Ctrl+Q"}));
    EXPECT_EQ(menus[1],
              QStringList({"Rückgängig|Ctrl+Z", "Wiederholen|Ctrl+Y", "-", "Kopieren|Ctrl+C",
                           "Einfügen|Ctrl+V", "-", "Änderungen verwerfen (ID 1)|", "-",
                           "Bearbeitungsmodus|F2", "-", "Suchen …|Ctrl+F", "Weitersuchen|F3",
                           "Rückwärts suchen|Shift+F3"}));
    EXPECT_EQ(menus[2],
              QStringList({"Eigenschaften|Alt+Return", "-", "Filterzeile|Ctrl+Shift+L",
                           "Alle Filter löschen|Ctrl+Shift+Del", "-", "Spalten …|", "Spaltenart …|",
                           "Spalten zurücksetzen|", "Große Tabellen …|"}));
    EXPECT_EQ(menus[3], QStringList({"Neuer Datensatz|Ctrl+N", "Löschen|Del"}));
    EXPECT_EQ(menus[4], QStringList({"Tastenkürzel|F1", "Über gridedit|"}));
    // The grid's context menu shows the same actions.
    EXPECT_EQ(entriesOf(window->contextMenu()),
              QStringList({"Rückgängig|Ctrl+Z", "Wiederholen|Ctrl+Y", "-", "Kopieren|Ctrl+C",
                           "Einfügen|Ctrl+V", "-", "Änderungen verwerfen (ID 1)|", "-",
                           "Alle Änderungen speichern|Ctrl+S", "-", "Exportieren …|Ctrl+E",
                           "Importieren …|Ctrl+I", "-", "Neuer Datensatz|Ctrl+N", "Löschen|Del",
                           "-", "Eigenschaften|Alt+Return"}));
    // Leaves out the last action, the menu's own button. The search compares pointers, so a menu
    // entry that merely has the same text does not count: button and entry must be one action,
    // which also keeps their checked state the same. The const_cast is there because the list
    // holds non-const pointers.
    for (const QAction* button : actions.mid(0, std::ssize(buttons))) {
        bool listed = false;
        for (const QAction* part : window->commandMenu()->actions())
            listed |= part->menu()->actions().contains(const_cast<QAction*>(button));
        EXPECT_TRUE(listed) << button->text().toStdString() << " is in a menu";
    }
    for (int i = 0; i < std::ssize(buttons); ++i) {
        SCOPED_TRACE(buttons[i].tooltip);
        EXPECT_EQ(actions[i], window->toolbarButton(buttons[i].command)) << "buttons in order";
        EXPECT_EQ(actions[i]->isCheckable(), buttons[i].toggle);
        EXPECT_EQ(actions[i]->toolTip(), QString::fromUtf8(buttons[i].tooltip));
        EXPECT_FALSE(actions[i]->icon().isNull());
    }
    EXPECT_EQ(window->toolbar()->iconSize(), QSize(16, 16));

    QComboBox* sortBox = window->sortBox();
    EXPECT_EQ(sortBox->geometry(), QRect(300, 5, 100, 20));
    EXPECT_FALSE(sortBox->isEditable());

    // Labels nested deeper in the status bar are left out, and the order found is that of the
    // bar's children, which the widths below rely on.
    QList<QLabel*> fields = window->statusBar()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    // The record count and the note stand beside the fields.
    fields.removeIf([](const QLabel* label) {
        return label->objectName() == "recordCount" || label->objectName() == "statusNote";
    });
    ASSERT_EQ(fields.size(), 5);
    // Together 600 pixels, the lower bound of the window's minimum width tested further down.
    const int widths[] = {150, 150, 100, 100, 100};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(fields[i]->width(), widths[i]);
    // QRect's bottom() is the last pixel inside, top + height - 1, so a window 500 high ends at
    // 499. The sums below add or subtract 1 for the same reason.
    EXPECT_EQ(window->statusBar()->geometry().bottom(), 499);
    EXPECT_EQ(window->toolbar()->geometry().top(), 0);

    // The grid stands 10 pixels from the left edge, 5 from the right, 5 below the toolbar and 5
    // above the status bar, measured on the widgets as they lie.
    GridControl* grid = app.control();
    // With the margins 10 and 5 the grid covers x 10 to 1094, a width of 1085 or W - 15.
    const QRect area = grid->geometry();
    EXPECT_EQ(area.left(), 10);
    EXPECT_EQ(1100 - 1 - area.right(), 5);
    EXPECT_EQ(area.top() - (window->toolbar()->geometry().bottom() + 1), 5);
    EXPECT_EQ(window->statusBar()->geometry().top() - (area.bottom() + 1), 5);
    EXPECT_EQ(grid->toolTip(), QStringLiteral("Edit: Click auf Listenelement"));
    EXPECT_EQ(grid->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(grid->font().pointSize(), 8);
}

TEST(MainWindow, GridFollowsTheWindowSize) {
    AppFixture app(kOneRecord);
    MainWindow* window = app.window.get();
    const QRect before = app.control()->geometry();
    // One pixel wider at the same height is enough to bring in the other margins. The width stays
    // at 1085, since 1100 - 15 = 1101 - 16, and the height shrinks by 6 although the window's
    // height did not change.
    window->resize(1101, 500);
    app.runPending();
    // From the first resize on the margins are W - 16 and H - S - T - 16 instead of W - 15 and H -
    // T - S - 10.
    EXPECT_EQ(app.control()->width(), 1101 - 16);
    EXPECT_EQ(app.control()->height(), before.height() - 6);

    // Once resized: 10 on the left, 6 on the right, the grid's top where it was and 11 above the
    // status bar.
    window->resize(700, 300);
    // The new layout is read only after the pending events have been answered.
    app.runPending();
    const QRect area = app.control()->geometry();
    // Only the right and bottom margins grow. At 700 wide the grid covers x 10 to 693, and 699 -
    // 693 = 6; below it the gap is the former 5 plus the 6 lost in height.
    EXPECT_EQ(area.topLeft(), before.topLeft());
    EXPECT_EQ(700 - 1 - area.right(), 6);
    EXPECT_EQ(window->statusBar()->geometry().top() - (area.bottom() + 1), 11);
    EXPECT_EQ(window->toolbar()->width(), 700);
    EXPECT_EQ(window->statusBar()->geometry().bottom(), 299);
}

TEST(MainWindow, NoIdColumnIsReported) {
    // Has to exist before the grid is created, because the message comes during that call.
    MessageRecorder messages;
    QWidget window;
    TableSession grid;
    GridView view;
    createGrid(&window, grid, view, QStringLiteral("Datenfenster"), 10, 5, 100, 100, QFont(), 0);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0], std::make_pair(QStringLiteral("Hinweis"),
                                                     QStringLiteral("Keine ID-Spalte definiert")));
    // 0 is also the result when no ID column was found, so this value alone does not tell that
    // there is one.
    EXPECT_EQ(grid.schema().idCol, 0);
    // Row -1 is the title row; the grid's name stands in the title of column 0.
    EXPECT_EQ(view.gridControl->cellText(-1, 0), QStringLiteral("Datenfenster"));
    EXPECT_EQ(view.gridControl->columnWidthPx(0), 60);
}

}  // namespace

namespace {

// Every command has its key, whichever control has the focus; a text field keeps the keys it edits
// with.
TEST(MainWindow, KeysGiveTheirCommands) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        int command;
    };
    const Case cases[] = {
        {Qt::Key_N, Qt::ControlModifier, CMD_NEW},
        {Qt::Key_Delete, Qt::NoModifier, CMD_DELETE},
        {Qt::Key_F2, Qt::NoModifier, CMD_EDIT},
        {Qt::Key_F5, Qt::NoModifier, CMD_RELOAD},
        {Qt::Key_Return, Qt::AltModifier, CMD_PROPERTIES},
        {Qt::Key_P, Qt::ControlModifier, CMD_PRINT},
        {Qt::Key_Return, Qt::NoModifier, CMD_ENTER},
        {Qt::Key_Tab, Qt::NoModifier, CMD_TAB},
        {Qt::Key_Backtab, Qt::ShiftModifier, CMD_BACKTAB},
        {Qt::Key_Escape, Qt::NoModifier, CMD_ESCAPE},
    };
    AppFixture app(kOneRecord);
    app.clickCell(0, 3);  // Delete and Edit need a selected record
    for (QWidget* target :
         {static_cast<QWidget*>(app.control()), static_cast<QWidget*>(app.window->sortBox())}) {
        // Ten keys on two widgets share one fixture. This works because the commands are taken
        // from the queue and dropped: New, Delete or Edit never run, and the record stays selected
        // for the next key.
        for (const Case& c : cases) {
            SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString() + " on " +
                         target->metaObject()->className());
            target->setFocus();
            // Setting the focus or an earlier step may have left events, and the first event
            // polled must come from the key.
            clearEvents();
            QTest::keyClick(target, static_cast<Qt::Key>(c.key), c.modifiers);
            const std::optional<Event> event = pollEvent();
            ASSERT_TRUE(event.has_value());
            EXPECT_EQ(event->kind, EventKind::Command);
            EXPECT_EQ(event->command, c.command);
            clearEvents();
        }
    }
    // In an editor Entf deletes a character.
    app.clickCell(0, 3);
    app.clickButton(CMD_EDIT);
    auto* edit = qobject_cast<QLineEdit*>(app.view.editor);
    ASSERT_TRUE(edit && edit->hasFocus());
    edit->setText(QStringLiteral("abc"));
    // setText leaves the cursor at the end, where Delete would remove nothing; from position 0
    // "abc" becomes "bc".
    edit->setCursorPosition(0);
    // Emptied after the text is set, so that an event found afterwards could only come from the
    // key.
    clearEvents();
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_FALSE(pollEvent().has_value());
    EXPECT_EQ(edit->text(), QStringLiteral("bc"));
}

TEST(MainWindow, TheGridHasTheFocusAtStartAndTheWindowAMinimumSize) {
    AppFixture app(kOneRecord);
    EXPECT_TRUE(app.control()->hasFocus());
    // The sort box ends at x 400, 300 + 100.
    EXPECT_GE(app.window->minimumWidth(), 410) << "the sort box stays in the window";
    EXPECT_GE(app.window->minimumWidth(), 600) << "the five status fields stay whole";
    EXPECT_GE(app.window->minimumHeight(), 200);
}

TEST(MainWindow, StatusFieldsShowTheirTextsWhole) {
    AppFixture app(kOneRecord);
    const QString text = QStringLiteral("MemSize=29600004");
    app.window->setStatusField(3, text);
    const QList<QLabel*> fields =
        app.window->statusBar()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    // Index 3 counts the bar's direct labels without filtering, so it is status field 3 only as
    // long as no other label comes before the five fields.
    QLabel* field = fields[3];
    // Compares with the area inside the label's frame, as a label merely as wide as its text would
    // cut it off if it had a frame.
    EXPECT_GE(field->contentsRect().width(), field->fontMetrics().horizontalAdvance(text));
    app.window->setStatusField(3, QStringLiteral("kurz"));
    // A field widened for a long text must not keep that width: 100 is the fourth of the widths
    // checked at creation.
    EXPECT_EQ(field->width(), 100) << "back to its own width";
}

// Qt's own dialogs speak German: the translations the set-up installs are loaded.
TEST(MainWindow, QtDialogTextsAreGerman) {
    // Runs before the button box is built, so that its standard buttons take their texts from the
    // loaded translations.
    useGermanLocale(*qApp);
    EXPECT_EQ(QLocale().language(), QLocale::German);
    QDialogButtonBox buttons(QDialogButtonBox::Yes | QDialogButtonBox::No |
                             QDialogButtonBox::Cancel);
    // The ampersand marks the access key and is removed, so the test does not depend on which
    // letter carries it.
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')),
              QStringLiteral("Abbrechen"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Yes)->text().remove(QLatin1Char('&')),
              QStringLiteral("Ja"));
}

}  // namespace
