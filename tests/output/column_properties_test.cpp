/*
 * Opens the properties of a grid whose schema text lacks one of the columns and checks that this
 * column is still listed, with its schema facts left empty or zero.
 */
#include "output/column_properties.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "platform/desktop/event_queue.h"
#include "platform/grid/grid_control.h"
#include "support/grid_fixture.h"

namespace {

TEST(ColumnProperties, ColumnMissingFromTheSchemaShowsNoFacts) {
    GridFixture app(QString::fromLatin1(kLagerSchema)
                        .replace(QLatin1String("Einzelpreis REAL DEFAULT 0.0,"), QString()));
    QStringList cells;
    // Queued before the call below because that call runs the window's event loop; closing the
    // window from here lets it return.
    QTimer::singleShot(0, [&] {
        auto* list = propertiesWindow()->findChild<GridControl*>(QStringLiteral("propertiesList"));
        for (int k = 0; k < 11; ++k)
            cells << list->cellText(9, k);
        propertiesWindow()->close();
    });
    showColumnProperties(app.grid, {});
    EXPECT_EQ(cells,
              (QStringList{"10", "0", "Einzelpreis", "", "FLOAT", "", "", "0", "0", "0", "1"}));
}

}  // namespace
