/*
 * Exports a small grid of awkward records to real files in a temporary folder and checks what ends
 * up on disk. The CSV is compared byte by byte, while the workbook is unzipped by a Python process
 * and its XML searched for the expected values. Further tests cover a filtered grid, a cancel in
 * the middle and a path that cannot be written. They all go through one helper, which passes the
 * grid's database and the grid itself to the export.
 */
#include "output/table_export.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "binding/remark_text.h"
#include "binding/row_loading.h"
#include "support/grid_fixture.h"

namespace {

// Records with what a file format can get wrong: quotes, separators and line breaks in texts,
// umlauts, NULLs, a date before 1970, 1e300, a remark, a picture.
QString fixture() {
    // The remark as the program stores it.
    const QString remarkHex =
        QString::fromLatin1(textToBuffer(QStringLiteral("Zeile 1\nZeile \"2\"")).toHex());
    // The arg call binds to the INSERT text alone, so a percent sign in the schema could not be
    // mistaken for the placeholder.
    return QString::fromLatin1(kLagerSchema) +
           QStringLiteral(
               "INSERT INTO Lager VALUES (1, x'89504E47', 'NEIN', 'Straße \"X\"; 5', x'%1', "
               "100101, "
               "-86400, 'gebraucht', 3, 1e300, 'JA', 'https://a.example/?q=1;2');"
               "INSERT INTO Lager VALUES (2, NULL, 'JA', 'Zwei\nZeilen', NULL, NULL, NULL, NULL, "
               "NULL, NULL, 'NEIN', '');"
               "INSERT INTO Lager VALUES (3, NULL, 'NEIN', 'Äpfel', NULL, 7, 1552521600, 'neu', "
               "0, 129.9, 'NEIN', '');")
               .arg(remarkHex);
}

ExportOutcome exportTo(GridFixture& app, const QString& path, ExportFormat format,
                       const ExportProgress& progress = {}) {
    // One entry for each of the table's twelve columns: the eleven in the CSV title line and the
    // picture column.
    return exportShownRecords(app.db(), app.grid, {path, format, std::vector<int>(12, 80)},
                              progress);
}

TEST(Export, CsvForAGermanSpreadsheet) {
    GridFixture app(fixture());
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("lager.csv"));
    const ExportOutcome outcome = exportTo(app, path, ExportFormat::Csv);
    ASSERT_EQ(outcome.result, ExportOutcome::Result::Written) << outcome.error.toStdString();
    EXPECT_EQ(outcome.records, 3);
    // The picture column is left out of the CSV, and the single note says so, beginning with the
    // column's name. The count is asserted first because the next line reads the first note.
    ASSERT_EQ(outcome.notes.size(), 1);
    EXPECT_TRUE(outcome.notes[0].startsWith(QStringLiteral("Abbildung")));
    QFile file(path);
    // Opened without the Text flag, so the line ends are compared as they were written.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Records end in CR LF, while a line break inside a cell stays a bare LF within quotes. NULL
    // and empty text both become an empty field. The literal is split after \x9F because the
    // following "e" is a hex digit and would be read as part of the escape.
    const QByteArray expected =
        "\xEF\xBB\xBF"
        "ID;ausgemustert;Artikel;Bemerkung;ArtikelNr;Kaufdatum;Zustand;Bestand;Einzelpreis;"
        "Abverkauf;WWW_Infos\r\n"
        "1;NEIN;\"Stra\xC3\x9F"
        "e \"\"X\"\"; 5\";\"Zeile 1\nZeile \"\"2\"\"\";100101;31.12.1969;"
        "gebraucht;3;1e+300;JA;\"https://a.example/?q=1;2\"\r\n"
        "2;JA;\"Zwei\nZeilen\";;;;;;;NEIN;\r\n"
        "3;NEIN;\xC3\x84pfel;;7;14.03.2019;neu;0;129,9;NEIN;\r\n";
    EXPECT_EQ(file.readAll(), expected);
}

TEST(Export, ShownRecordsInTheShownOrder) {
    GridFixture app(fixture());
    // The filter takes the grid's row index, counted from 0, so it hides the record with ID 2.
    app.model.setRowFilter([](int row) { return row != 1; });
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("lager.csv"));
    ASSERT_EQ(exportTo(app, path, ExportFormat::Csv).records, 2);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[1].startsWith("1;"));
    EXPECT_TRUE(lines[3].startsWith("3;")) << "record 2 is filtered out; line 2 is its remark";
}

// Returns the first sheet's XML followed by the shared strings, if the workbook has them, so a
// search finds a text in whichever of the two it is stored. If Python cannot start or the file is
// no zip archive, the result is empty, and the caller has to check for that.
QString sheetXml(const QString& path) {
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                                 "print(z.read('xl/worksheets/sheet1.xml').decode()); "
                                 "print(z.read('xl/sharedStrings.xml').decode() if "
                                 "'xl/sharedStrings.xml' in z.namelist() else '')"),
                  path});
    python.waitForFinished(60000);
    return QString::fromUtf8(python.readAllStandardOutput());
}

TEST(Export, XlsxWithNumbersDatesAndAFrozenTitleRow) {
    GridFixture app(fixture());
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("lager.xlsx"));
    const ExportOutcome outcome = exportTo(app, path, ExportFormat::Xlsx);
    ASSERT_EQ(outcome.result, ExportOutcome::Result::Written) << outcome.error.toStdString();
    const QString xml = sheetXml(path);
    ASSERT_FALSE(xml.isEmpty()) << "no readable workbook";
    EXPECT_TRUE(xml.contains(QStringLiteral("<pane ySplit=\"1\""))) << "the title row is frozen";
    // 14.03.2019 is day 43538 of a sheet's calendar; 129,9 a number; 1e300 a number.
    EXPECT_TRUE(xml.contains(QStringLiteral("<v>43538</v>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<v>129.9</v>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<v>1E+300</v>")) ||
                xml.contains(QStringLiteral("<v>1e+300</v>")));
    // A double quote in XML text may be written as an entity or as itself, so either form passes.
    EXPECT_TRUE(xml.contains(QStringLiteral("Straße &quot;X&quot;; 5")) ||
                xml.contains(QStringLiteral("Straße \"X\"; 5")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<v>25568</v>"))) << "31.12.1969, a date before 1970";
}

// A cancelled or failed export leaves an older file of the name as it was, and nothing beside it.
TEST(Export, ACancelLeavesTheOlderFileWhole) {
    // Enough records that the export reports progress at least twice, which the cancel below
    // depends on.
    GridFixture app(lagerRecords(10000));
    QTemporaryDir folder;
    for (const auto& [name, format] :
         {std::pair{QStringLiteral("lager.csv"), ExportFormat::Csv},
          std::pair{QStringLiteral("lager.xlsx"), ExportFormat::Xlsx}}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = folder.filePath(name);
        {
            // The inner scope closes the file, which flushes the old content to disk before the
            // export starts.
            QFile older(path);
            ASSERT_TRUE(older.open(QIODevice::WriteOnly));
            older.write("die ältere Datei");
        }
        int reports = 0;
        // The first report returns true and the second false, so the cancel comes once the export
        // is already under way.
        const ExportOutcome outcome =
            exportTo(app, path, format, [&reports](qint64, qint64) { return ++reports < 2; });
        EXPECT_EQ(outcome.result, ExportOutcome::Result::Cancelled);
        QFile older(path);
        ASSERT_TRUE(older.open(QIODevice::ReadOnly));
        EXPECT_EQ(older.readAll(), QByteArray("die ältere Datei"));
        // Hidden files are listed too, so a leftover temporary file would be counted. The xlsx
        // round expects 2 because lager.csv from the first round is still in the folder.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(),
                  name.endsWith(QStringLiteral("xlsx")) ? 2 : 1)
            << QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
    }
    // The folder "kein" does not exist, so the file cannot be created there.
    const ExportOutcome failed =
        exportTo(app, folder.filePath(QStringLiteral("kein/Ordner.csv")), ExportFormat::Csv);
    EXPECT_EQ(failed.result, ExportOutcome::Result::Failed);
    EXPECT_FALSE(failed.error.isEmpty());
}

}  // namespace
