#include "output/grid_printing.h"

#include <gtest/gtest.h>

#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/user_dialogs.h"
#include "support/app_fixture.h"

namespace {

const QString kTitleLine = QStringLiteral(
    "ID     "
    "|Abbildu|ausgemu|Artikel|Bemerku|Artikel|Kaufdat|Zustand|Bestand|Einzelp|Abverka|WWW_Inf|");

// Prints through the print-dialog seam into a PDF; gives the PDF's text laid out as on paper.
struct PdfPrint {
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("grid.pdf"));
    QString docName;
    int asked = 0;
    explicit PdfPrint(bool accept = true) {
        setPrintDialogHandler([this, accept](QPrinter& printer) {
            ++asked;
            docName = printer.docName();
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            return accept;
        });
    }
    ~PdfPrint() { setPrintDialogHandler({}); }
    QString text() const {
        QProcess pdftotext;
        // Fixed pitch: 67 printer pixels high characters at 1200 dpi are 0.6 x 67 / 1200 inch wide.
        pdftotext.start(QStringLiteral("pdftotext"),
                        {QStringLiteral("-layout"), QStringLiteral("-fixed"),
                         QStringLiteral("2.412"), path, QStringLiteral("-")});
        pdftotext.waitForFinished(30000);
        return QString::fromUtf8(pdftotext.readAllStandardOutput());
    }
};

TEST(GridPrinting, LinesOfSevenCharactersPerCell) {
    AppFixture app(QString::fromLatin1(kLagerSchema) + QStringLiteral(R"sql(
        INSERT INTO Lager (ID, Abbildung, Artikel, Kaufdatum, Zustand) VALUES
            (1, x'01', 'Schraubendreher', 1521244800, 'neu');
    )sql"));
    EXPECT_EQ(printLine(app.grid, -1), kTitleLine);
    EXPECT_EQ(kTitleLine.size(), 96);
    const QString line = printLine(app.grid, 0);
    EXPECT_EQ(line.size(), 96);
    EXPECT_TRUE(line.startsWith(
        QStringLiteral("1      |[PIC]  |NEIN   |Schraub|       |       |17.03.2|neu    |")));
}

TEST(GridPrinting, PrintsTitleAndRowsOnOnePage) {
    AppFixture app(QString::fromLatin1(kLagerSchema) + QStringLiteral(R"sql(
        INSERT INTO Lager (ID, Abbildung, Artikel, Kaufdatum) VALUES (1, x'01', 'Schraubendreher', 1521244800),
                                                                    (2, NULL, 'Zange', NULL);
    )sql"));
    PdfPrint print;
    printGrid(app.grid);
    EXPECT_EQ(print.asked, 1);
    EXPECT_EQ(print.docName, QStringLiteral("Daten der Tabelle 'Lager'"));
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {print.path});
    info.waitForFinished(30000);
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput())
                    .contains(QStringLiteral("Daten der Tabelle 'Lager'")))
        << "the job's name is the document's title";
    QProcess fonts;
    fonts.start(QStringLiteral("pdffonts"), {print.path});
    fonts.waitForFinished(30000);
    EXPECT_TRUE(
        QString::fromUtf8(fonts.readAllStandardOutput()).contains(QStringLiteral("Mono-Bold")))
        << "a bold fixed-pitch font";
    const QStringList lines = print.text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0].trimmed(), kTitleLine);
    EXPECT_EQ(lines[1].trimmed(), printLine(app.grid, 0).trimmed());
    EXPECT_TRUE(lines[2].trimmed().startsWith(QStringLiteral("2      |       |NEIN   |Zange  |")));
    EXPECT_TRUE(app.messages.empty());
}

TEST(GridPrinting, EmptyGridPrintsOnlyTheTitle) {
    AppFixture app(QString::fromLatin1(kLagerSchema));
    PdfPrint print;
    printGrid(app.grid);
    const QStringList lines = print.text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList printed;
    for (const QString& line : lines) {
        if (!line.trimmed().isEmpty() && !line.startsWith(QLatin1Char('\f')))
            printed << line.trimmed();
    }
    EXPECT_EQ(printed, QStringList{kTitleLine});
}

TEST(GridPrinting, CancelPrintsNothingAndSaysNothing) {
    AppFixture app(QString::fromLatin1(kLagerSchema) +
                   QStringLiteral("INSERT INTO Lager (ID) VALUES (1);"));
    PdfPrint print(false);
    printGrid(app.grid);
    EXPECT_EQ(print.asked, 1);
    EXPECT_FALSE(QFileInfo::exists(print.path));
    EXPECT_TRUE(app.messages.empty());
}

TEST(GridPrinting, RowsBelowThePageAreNotPrinted) {
    QString sql = QString::fromLatin1(kLagerSchema) + QStringLiteral("BEGIN;");
    for (int id = 1; id <= 400; ++id)
        sql += QStringLiteral("INSERT INTO Lager (ID) VALUES (%1);").arg(id);
    AppFixture app(sql + QStringLiteral("COMMIT;"));
    PdfPrint print;
    printGrid(app.grid);
    const QString text = print.text();
    EXPECT_TRUE(text.contains(QStringLiteral("1      |")));
    EXPECT_FALSE(text.contains(QStringLiteral("400    |")));
    EXPECT_EQ(text.count(QLatin1Char('\f')), 1) << "one page only";
}

}  // namespace
