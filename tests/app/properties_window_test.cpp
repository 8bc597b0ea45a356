#include "dialogs/column_properties.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QStyle>
#include <QTimer>
#include <string>
#include <vector>

#include "editing/cell_delegates.h"
#include "platform/desktop/command_numbers.h"
#include "platform/desktop/event_queue.h"
#include "platform/grid/grid_control.h"
#include "support/app_fixture.h"
#include "support/grid_fixture.h"

// The column properties window over the main window: it lists every column whole and swallows
// the main window's commands until it is closed.
namespace {

// The texts of the list that its columns cut off, as "column: text", and columns narrower than
// the given widths (50 for ColNr, 70 for the others). A cell shows its text between margins of
// the style's focus frame plus one pixel and left of the grid line; a title between header margins.
std::vector<std::string> textsCutOff(const GridControl& list) {
    const QStyle* style = list.style();
    const int cellPadding =
        2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1) + 1;
    const int titlePadding = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &list);
    const QFontMetrics cellFont = list.fontMetrics();
    const QFontMetrics titleFont = list.horizontalHeader()->fontMetrics();
    std::vector<std::string> cut;
    for (int k = 0; k < list.gridColumnCount(); ++k) {
        const int width = list.columnWidthPx(k);
        const QString column = list.cellText(-1, k);
        if (width < (k == 0 ? 50 : 70))
            cut.push_back(column.toStdString() + ": narrower than given");
        if (titleFont.horizontalAdvance(column) + titlePadding > width)
            cut.push_back(column.toStdString() + ": title");
        for (int r = 0; r < list.gridRowCount(); ++r) {
            const QString text = list.cellText(r, k);
            if (cellFont.horizontalAdvance(text) + cellPadding > width)
                cut.push_back(column.toStdString() + ": " + text.toStdString());
        }
    }
    return cut;
}

TEST(ColumnProperties, ListsEveryColumnUntilClosed) {
    AppFixture app(QString::fromLatin1(kLagerSchema));
    QStringList titles;
    std::vector<QStringList> rows;
    QRect geometry;
    QString windowTitle;
    bool mainEnabled = false;
    std::vector<std::string> cutTexts;
    QTimer::singleShot(0, [&] {
        QWidget* window = propertiesWindow();
        ASSERT_NE(window, nullptr);
        windowTitle = window->windowTitle();
        geometry = window->geometry();
        mainEnabled = app.window->isEnabled();
        auto* list = window->findChild<GridControl*>(QStringLiteral("propertiesList"));
        for (int k = 0; k < list->gridColumnCount(); ++k)
            titles << list->cellText(-1, k);
        cutTexts = textsCutOff(*list);
        for (int r = 0; r < list->gridRowCount(); ++r) {
            QStringList cells;
            for (int k = 0; k < list->gridColumnCount(); ++k)
                cells << list->cellText(r, k);
            rows.push_back(cells);
        }
        // The main window's commands are swallowed while this window is open.
        app.window->toolbarButton(CMD_RELOAD)->trigger();
        // A close request of the main window closes only this window.
        app.window->close();
    });
    const std::vector<const QObject*> delegates(app.view.delegates.begin(),
                                                app.view.delegates.end());
    showColumnProperties(app.grid, delegates);
    EXPECT_EQ(propertiesWindow(), nullptr);
    EXPECT_FALSE(takeEvent()) << "nothing of the main window is left to answer";
    EXPECT_TRUE(app.window->isVisible());
    EXPECT_TRUE(mainEnabled);
    EXPECT_EQ(
        windowTitle,
        QStringLiteral(
            "GridProperties ( Werte für 'notNull' und 'Default' aus der CREATE-Def. übernommen)"));
    EXPECT_EQ(geometry.size(), QSize(900, 500));
    EXPECT_EQ(titles,
              (QStringList{"ColNr", "GadgetID", "ColName", "DBType", "GridType", "TypeParam",
                           "Default", "notNull", "actBtn", "isBLOB", "changeable"}));
    EXPECT_EQ(cutTexts, std::vector<std::string>{});
    ASSERT_EQ(rows.size(), 12u);
    struct Expected {
        int row;
        QStringList cells;  // ColNr, ColName, DBType, GridType, TypeParam, Default, notNull,
                            // actBtn, isBLOB, changeable
    };
    const Expected expected[] = {
        {0, {"1", "ID", "INTEGER", "INTEGER", "", "", "0", "0", "0", "0"}},
        {1, {"2", "Abbildung", "BLOB", "PIC", "", "", "0", "1", "1", "1"}},
        {4, {"5", "Bemerkung", "BLOB", "EDIT1", "", "", "0", "1", "1", "1"}},
        {7, {"8", "Zustand", "TEXT", "ENUM", "neu,gebraucht,wertlos", "'neu'", "0", "0", "0", "1"}},
        {9, {"10", "Einzelpreis", "REAL", "FLOAT", "", "0.0", "0", "0", "0", "1"}},
        {11, {"12", "WWW_Infos", "TEXT", "URL", "", "''", "0", "1", "0", "1"}},
    };
    for (const Expected& e : expected) {
        QStringList cells = rows[static_cast<std::size_t>(e.row)];
        ASSERT_EQ(cells.size(), 11);
        EXPECT_NE(cells.takeAt(1), QStringLiteral("0")) << "every column has its delegate";
        EXPECT_EQ(cells, e.cells);
    }
}

}  // namespace
