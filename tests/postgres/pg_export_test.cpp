// An export from the server while another connection writes: the file holds the table as it was
// when the export began, the remarks it reads record by record included.

#include "output/table_export.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "database/postgres/pg_database.h"
#include "database/postgres/pg_table_load.h"
#include "formats/csv_format.h"
#include "formats/remark_text.h"
#include "formats/xlsx_workbook.h"
#include "platform/grid/grid_model.h"
#include "postgres/server_tables.h"
#include "table/row_loading.h"
#include "table/table_session.h"

namespace {

constexpr int kRecords = 10000;
// Both late in the export's order, after its first progress report. The generated records give
// every tenth one a remark.
constexpr int kRemarkId = 9990;
constexpr int kArtikelId = 9995;

// The file's lines as texts, the title line first.
std::vector<CsvRecord> exportedLines(const QString& path, ExportFormat format) {
    std::vector<CsvRecord> lines;
    if (format == ExportFormat::Csv) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        return parseCsv(decodeCsv(bytes, detectCsvEncoding(bytes)), QLatin1Char(';'));
    }
    XlsxWorkbook book(path);
    EXPECT_TRUE(book.error().isEmpty()) << book.error().toStdString();
    if (!book.error().isEmpty()) return lines;
    const std::unique_ptr<RecordSource> rows = book.rows(0);
    while (std::optional<CsvRecord> row = rows->next())
        lines.push_back(std::move(*row));
    EXPECT_TRUE(rows->fault().isEmpty()) << rows->fault().toStdString();
    return lines;
}

// The field of the column titled so, on the line of the record with the ID.
std::string field(const std::vector<CsvRecord>& lines, int id, const QString& title) {
    if (lines.empty()) return "(no lines)";
    const qsizetype column = lines.front().fields.indexOf(title);
    for (const CsvRecord& line : lines)
        if (line.fields.value(0) == QString::number(id))
            return line.fields.value(column).toStdString();
    return "(no record " + std::to_string(id) + ")";
}

TEST(PgExport, TheFileHoldsTheTableAsItWasWhenTheExportBegan) {
    // Remarks from the first records on have the export read the server before the other
    // connection writes; remarks only late have its first read come after the write.
    struct Case {
        const char* what;
        ExportFormat format;
        const char* fileName;
        const char* remarksBefore;  // dropped from the records up to here
    };
    const Case cases[] = {
        {"CSV, remarks throughout", ExportFormat::Csv, "lager.csv", "0"},
        {"CSV, remarks only late", ExportFormat::Csv, "lager.csv", "9000"},
        {"XLSX, remarks throughout", ExportFormat::Xlsx, "lager.xlsx", "0"},
        {"XLSX, remarks only late", ExportFormat::Xlsx, "lager.xlsx", "9000"},
    };
    const QString oldRemark = QStringLiteral("alte Bemerkung");
    const QString newRemark = QStringLiteral("neue Bemerkung");
    const QString oldArtikel = QStringLiteral("alter Artikel");
    const QString newArtikel = QStringLiteral("neuer Artikel");
    const QString setRemark =
        QStringLiteral("UPDATE \"Lager\" SET \"Bemerkung\" = $1 WHERE \"ID\" = %1").arg(kRemarkId);
    const QString setArtikel =
        QStringLiteral("UPDATE \"Lager\" SET \"Artikel\" = $1 WHERE \"ID\" = %1").arg(kArtikelId);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(runDemoTool({QStringLiteral("--postgres"), testServerUri(),
                               QStringLiteral("--rows"), QString::number(kRecords)}),
                  0);
        const auto other = openTestServer();
        ASSERT_TRUE(other);
        ASSERT_FALSE(other->execute(
            QStringLiteral("UPDATE \"Lager\" SET \"Bemerkung\" = NULL WHERE \"ID\" <= %1")
                .arg(QString::fromLatin1(c.remarksBefore))))
            << other->lastError().text().toStdString();
        ASSERT_TRUE(other->exec(setRemark, {DbValue::fromBytes(textToBuffer(oldRemark))}).ok());
        ASSERT_TRUE(other->exec(setArtikel, {DbValue::fromText(oldArtikel)}).ok());

        GridModel model;
        TableSession grid;
        bindServerGrid(model, grid);
        const auto failed = loadAllFromServer(*other, loadTarget(grid));
        ASSERT_FALSE(failed) << failed->text().toStdString();
        ASSERT_EQ(model.rowCount(), kRecords);
        QString error;
        auto db = PgDatabase::open(testServerUri(), &error);
        ASSERT_TRUE(db) << error.toStdString();

        // Once the export is under way, the other connection changes both records and commits.
        int reports = 0;
        bool written = false;
        const ExportProgress progress = [&](qint64, qint64) {
            if (++reports == 1)
                written =
                    other->exec(setRemark, {DbValue::fromBytes(textToBuffer(newRemark))}).ok() &&
                    other->exec(setArtikel, {DbValue::fromText(newArtikel)}).ok();
            return true;
        };
        QTemporaryDir folder;
        const QString path = folder.filePath(QString::fromLatin1(c.fileName));
        const ExportOutcome outcome = exportShownRecords(
            db.get(), grid, {path, c.format, std::vector<int>(12, 80)}, progress);
        ASSERT_EQ(outcome.result, ExportOutcome::Result::Written) << outcome.error.toStdString();
        ASSERT_TRUE(written) << other->lastError().text().toStdString();
        ASSERT_EQ(serverValue(QStringLiteral("SELECT \"Artikel\" FROM \"Lager\" WHERE \"ID\" = %1")
                                  .arg(kArtikelId))
                      .toStdString(),
                  newArtikel.toStdString());

        const std::vector<CsvRecord> lines = exportedLines(path, c.format);
        EXPECT_EQ(lines.size(), std::size_t{kRecords + 1});
        EXPECT_EQ(field(lines, kRemarkId, QStringLiteral("Bemerkung")), oldRemark.toStdString());
        EXPECT_EQ(field(lines, kArtikelId, QStringLiteral("Artikel")), oldArtikel.toStdString());
    }
}

}  // namespace
