#include <gtest/gtest.h>

#include "app/import_run.h"
#include "dialogs/import_dialog.h"
#include "formats/csv_reader.h"
#include "support/grid_fixture.h"

namespace {

const char* const kCustomers =
    "CREATE TABLE Kunden (Nr TEXT PRIMARY KEY, Name TEXT, Stufe INTEGER);"
    "INSERT INTO Kunden VALUES ('K-1', 'Müller', 1), ('K-10', 'Schmidt', 2);";

QString customers(GridFixture& app) {
    return app.database
        .scalar(QStringLiteral("SELECT group_concat(Nr || '|' || Name || '|' || Stufe, ' / ') "
                               "FROM (SELECT * FROM Kunden ORDER BY Nr)"))
        .toString();
}

ImportCount counted(GridFixture& app, const QByteArray& bytes) {
    CsvReader source(bytes, QLatin1Char(';'));
    return countImport(app.db(), app.grid, source,
                       matchColumns(app.grid, {QStringLiteral("Nr"), QStringLiteral("Name"),
                                               QStringLiteral("Stufe")}));
}

// A table keyed by a text takes a file's records by that text: a known key changes its record, a
// new one adds one, nothing else changes.
TEST(ImportTextKey, RecordsAreMatchedByTheirTextKey) {
    GridFixture app(QString::fromUtf8(kCustomers), QStringLiteral("Kunden"));
    ASSERT_TRUE(app.refusal.isEmpty()) << app.refusal.toStdString();
    const ImportCount count =
        counted(app, "Nr;Name;Stufe\r\nK-10;Schulz;2\r\nK-2;Neu;3\r\nK-1;Müller;1\r\n");
    EXPECT_EQ(count.problems, QStringList());
    EXPECT_EQ(count.inserts, 1);
    EXPECT_EQ(count.updates, 1);
    bool cancelled = false;
    ASSERT_FALSE(writeImportedRecords(app.db(), app.grid, count.records, cancelled));
    EXPECT_EQ(customers(app), QStringLiteral("K-1|Müller|1 / K-10|Schulz|2 / K-2|Neu|3"));
}

// A key given twice is named with its column and both lines, and nothing is written.
TEST(ImportTextKey, AKeyGivenTwiceIsRefused) {
    GridFixture app(QString::fromUtf8(kCustomers), QStringLiteral("Kunden"));
    const ImportCount count = counted(app, "Nr;Name;Stufe\r\nK-3;a;1\r\nK-4;b;1\r\nK-3;c;1\r\n");
    ASSERT_EQ(count.problemCount, 1);
    EXPECT_EQ(count.problems.value(0), QStringLiteral("Zeile 4: Nr 'K-3' steht schon in Zeile 2"));
}

}  // namespace
