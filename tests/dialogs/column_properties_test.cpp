/*
 * Opens the column properties window on small tables and, from within, reads its list back or
 * sends it Escape. showColumnProperties returns only after the window has closed, so each test
 * first queues its work with a zero timer, and that work runs in the window's own loop. What the
 * lambda finds goes into locals of the test, which are compared after the call.
 */
#include "dialogs/column_properties.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "platform/desktop/event_queue.h"
#include "platform/grid/grid_control.h"
#include "support/grid_fixture.h"

namespace {

TEST(ColumnProperties, ColumnMissingFromTheSchemaShowsNoFacts) {
    // The search text takes in the trailing comma, so the CREATE statement stays valid without the
    // column.
    GridFixture app(QString::fromLatin1(kLagerSchema)
                        .replace(QLatin1String("Einzelpreis REAL DEFAULT 0.0,"), QString()));
    QStringList cells;
    QTimer::singleShot(0, [&] {
        auto* list = propertiesWindow()->findChild<GridControl*>(QStringLiteral("propertiesList"));
        // List rows count from 0 and their first cell from 1: row 9 is the one numbered 10.
        for (int k = 0; k < 11; ++k)
            cells << list->cellText(9, k);
        propertiesWindow()->close();
    });
    showColumnProperties(app.grid, {});
    EXPECT_EQ(cells,
              (QStringList{"10", "0", "Einzelpreis", "", "FLOAT", "", "", "0", "0", "0", "1"}));
}

// Another table's columns say where their grid type comes from.
TEST(ColumnProperties, ColumnsFromTheCatalogueSayWhy) {
    // j and e are both declared DATE and differ just in what they store: 2460383.5 is midnight of
    // 14 March 2024 as a Julian day, '14.03.2024' the same day as a text. Their two reasons
    // therefore have to come from the values.
    GridFixture app(QStringLiteral("CREATE TABLE t (k TEXT PRIMARY KEY, "
                                   "z TEXT CHECK (z IN ('a', 'b')), n NUMERIC, d DATETIME, "
                                   "j DATE, e DATE);"
                                   "INSERT INTO t VALUES ('a', 'a', 1, '2024-03-14T09:30', "
                                   "2460383.5, '14.03.2024');"),
                    QStringLiteral("t"));
    QStringList titles;
    QStringList reasons;
    QTimer::singleShot(0, [&] {
        auto* list = propertiesWindow()->findChild<GridControl*>(QStringLiteral("propertiesList"));
        const int last = list->gridColumnCount() - 1;
        titles << list->model()->headerData(last, Qt::Horizontal).toString();
        for (int row = 0; row < 6; ++row)
            reasons << list->cellText(row, last);
        propertiesWindow()->close();
    });
    showColumnProperties(app.grid, {});
    EXPECT_EQ(titles, QStringList{QStringLiteral("Herkunft")});
    EXPECT_EQ(reasons, (QStringList{"Text", "CHECK-Liste", "Dezimalzahl", "ISO-Datum mit Zeit",
                                    "Julianischer Tag", "Datum (Texte in keiner ISO-Form)"}));
}

// Escape ends the window as its close box does, from wherever its focus is.
TEST(ColumnProperties, EscapeClosesTheWindow) {
    GridFixture app(QString::fromLatin1(kLagerSchema));
    bool closedByEscape = false;
    // A failed ASSERT leaves this lambda alone, not the test; closedByEscape then stays false and
    // the ten-second timer closes the window.
    QTimer::singleShot(0, [&] {
        QWidget* window = propertiesWindow();
        ASSERT_NE(window, nullptr);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : window, Qt::Key_Escape);
        closedByEscape = true;
    });
    // Should Escape not close it, the test fails instead of waiting forever.
    QTimer::singleShot(10000, [] {
        if (QWidget* window = propertiesWindow()) {
            ADD_FAILURE() << "Escape left the window open";
            window->close();
        }
    });
    showColumnProperties(app.grid, {});
    EXPECT_TRUE(closedByEscape);
    EXPECT_EQ(propertiesWindow(), nullptr);
}

}  // namespace
