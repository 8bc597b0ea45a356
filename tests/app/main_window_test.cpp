#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include "app/commands.h"
#include "support/app_fixture.h"

namespace {

const QString kOneRecord =
    QString::fromLatin1(kLagerSchema) + QStringLiteral("INSERT INTO Lager (ID) VALUES (1);");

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
    const Button buttons[] = {
        {CMD_NEW, true, "Neuen Datensatz hinzufügen"},
        {CMD_DELETE, true, "Markierten Datensatz löschen"},
        {CMD_EDIT, true, "Verändern des Datensatzes erlauben / verbieten"},
        {CMD_RELOAD, false, "DB komplett neu einlesen"},
        {CMD_PROPERTIES, false, "Spalteneigenschaften anzeigen"},
        {CMD_PRINT, false, "Daten des Grids drucken"},
    };
    const QList<QAction*> actions = window->toolbar()->actions();
    ASSERT_EQ(actions.size(), 6);
    for (int i = 0; i < 6; ++i) {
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

    const QList<QLabel*> fields =
        window->statusBar()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(fields.size(), 5);
    const int widths[] = {150, 150, 100, 100, 100};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(fields[i]->width(), widths[i]);
    EXPECT_EQ(window->statusBar()->geometry().bottom(), 499);
    EXPECT_EQ(window->toolbar()->geometry().top(), 0);

    GridControl* grid = app.control();
    EXPECT_EQ(grid->geometry(),
              QRect(10, 5 + window->toolbarHeight(), 1100 - 15,
                    500 - window->toolbarHeight() - window->statusBarHeight() - 10));
    EXPECT_EQ(grid->toolTip(), QStringLiteral("Edit: Click auf Listenelement"));
    EXPECT_EQ(grid->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(grid->font().pointSize(), 8);
}

TEST(MainWindow, GridFollowsTheWindowSize) {
    AppFixture app(kOneRecord);
    MainWindow* window = app.window.get();
    const QRect before = app.control()->geometry();
    window->resize(1101, 500);
    app.runPending();
    // From the first resize on the margins are W - 16 and H - S - T - 16 instead of W - 15 and H -
    // T - S - 10.
    EXPECT_EQ(app.control()->width(), 1101 - 16);
    EXPECT_EQ(app.control()->height(), before.height() - 6);

    window->resize(700, 300);
    app.runPending();
    EXPECT_EQ(app.control()->geometry(),
              QRect(before.topLeft(), QSize(700 - 16, 300 - window->statusBarHeight() -
                                                          window->toolbarHeight() - 16)));
    EXPECT_EQ(window->toolbar()->width(), 700);
    EXPECT_EQ(window->statusBar()->geometry().bottom(), 299);
}

TEST(MainWindow, NoIdColumnIsReported) {
    MessageRecorder messages;
    QWidget window;
    GridTable grid;
    createGrid(&window, grid, QStringLiteral("Datenfenster"), 10, 5, 100, 100, QFont(), 0);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0], std::make_pair(QStringLiteral("Hinweis"),
                                                     QStringLiteral("Keine ID-Spalte definiert")));
    EXPECT_EQ(grid.idCol, 0);
    EXPECT_EQ(grid.gridControl->cellText(-1, 0), QStringLiteral("Datenfenster"));
    EXPECT_EQ(grid.gridControl->columnWidthPx(0), 60);
}

}  // namespace
