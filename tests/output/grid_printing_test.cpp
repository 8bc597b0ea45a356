#include "output/grid_printing.h"

#include <gtest/gtest.h>

#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/desktop/user_dialogs.h"
#include "support/grid_fixture.h"

namespace {

const QString kTitleLine = QStringLiteral(
    "ID     "
    "|Abbildu|ausgemu|Artikel|Bemerku|Artikel|Kaufdat|Zustand|Bestand|Einzelp|Abverka|WWW_Inf|");

// The page the tests print on: A4 with 10 mm margins, 277 mm = 6543 layout units of 1/600 inch
// high. Lines are 100 units = 12 pt apart, from 28.35 pt (the margin) on.
constexpr double kMargin = 10 * 72 / 25.4;
constexpr double kPointsPerUnit = 72.0 / 600.0;
// Character height 67 units = 8.04 pt; the fixed-pitch font's characters are 0.6 of it wide.
constexpr double kFontSize = 67 * kPointsPerUnit;
constexpr double kCharWidth = 0.6 * kFontSize;

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

struct Word {
    double xMin, yMin, xMax, yMax;
    QString text;
};

// Prints through the print-dialog seam into a PDF.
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
            printer.setPageSize(QPageSize(QPageSize::A4));
            printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
            return accept;
        });
    }
    ~PdfPrint() { setPrintDialogHandler({}); }

    // The pages' texts laid out as on paper, in characters of the printed font's pitch.
    QStringList pages() const {
        QStringList pages = run(QStringLiteral("pdftotext"),
                                {QStringLiteral("-layout"), QStringLiteral("-fixed"),
                                 QString::number(kCharWidth), path, QStringLiteral("-")})
                                .split(QLatin1Char('\f'));
        if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) pages.removeLast();
        return pages;
    }
    // The printed lines of one page, without the blank ones.
    static QStringList lines(const QString& page) {
        QStringList lines;
        for (const QString& line : page.split(QLatin1Char('\n'))) {
            if (!line.trimmed().isEmpty()) lines << line.trimmed();
        }
        return lines;
    }
    // The words of each page with their boxes in points, from the page's top-left corner.
    std::vector<std::vector<Word>> words() const {
        const QString html =
            run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
        static const QRegularExpression word(QStringLiteral(
            R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
        std::vector<std::vector<Word>> pages;
        for (const QString& page : html.split(QStringLiteral("<page ")).mid(1)) {
            pages.emplace_back();
            for (auto it = word.globalMatch(page); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                pages.back().push_back({m.captured(1).toDouble(), m.captured(2).toDouble(),
                                        m.captured(3).toDouble(), m.captured(4).toDouble(),
                                        m.captured(5)});
            }
        }
        return pages;
    }
    int pageCount() const {
        static const QRegularExpression pagesLine(QStringLiteral(R"(Pages:\s+(\d+))"));
        return pagesLine.match(run(QStringLiteral("pdfinfo"), {path})).captured(1).toInt();
    }
};

TEST(GridPrinting, LinesOfSevenCharactersPerCell) {
    GridFixture app(QString::fromLatin1(kLagerSchema) + QStringLiteral(R"sql(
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

TEST(GridPrinting, PrintsAShortGridOnOnePage) {
    GridFixture app(QString::fromLatin1(kLagerSchema) + QStringLiteral(R"sql(
        INSERT INTO Lager (ID, Abbildung, Artikel, Kaufdatum) VALUES (1, x'01', 'Schraubendreher', 1521244800),
                                                                    (2, NULL, 'Zange', 1700000000);
    )sql"));
    PdfPrint print;
    printGrid(app.grid);
    EXPECT_EQ(print.asked, 1);
    EXPECT_EQ(print.docName, QStringLiteral("Daten der Tabelle 'Lager'"));
    EXPECT_TRUE(run(QStringLiteral("pdfinfo"), {print.path})
                    .contains(QStringLiteral("Daten der Tabelle 'Lager'")))
        << "the job's name is the document's title";
    EXPECT_TRUE(run(QStringLiteral("pdffonts"), {print.path}).contains(QStringLiteral("Mono-Bold")))
        << "a bold fixed-pitch font";
    EXPECT_EQ(print.pageCount(), 1);
    EXPECT_EQ(PdfPrint::lines(print.pages().value(0)).join(QLatin1Char('\n')).toStdString(),
              (QStringList{kTitleLine,
                           QStringLiteral("1      |[PIC]  |NEIN   |Schraub|       |       |17.03.2|"
                                          "neu    |0      |0      |NEIN   |       |"),
                           QStringLiteral("2      |       |NEIN   |Zange  |       |       |14.11.2|"
                                          "neu    |0      |0      |NEIN   |       |")})
                  .join(QLatin1Char('\n'))
                  .toStdString());
    EXPECT_TRUE(app.messages.empty());
}

TEST(GridPrinting, EmptyGridPrintsOnlyTheTitle) {
    GridFixture app(QString::fromLatin1(kLagerSchema));
    PdfPrint print;
    printGrid(app.grid);
    EXPECT_EQ(print.pageCount(), 1);
    EXPECT_EQ(PdfPrint::lines(print.pages().value(0)).join(QLatin1Char('\n')).toStdString(),
              kTitleLine.toStdString());
}

TEST(GridPrinting, CancelPrintsNothingAndSaysNothing) {
    GridFixture app(QString::fromLatin1(kLagerSchema) +
                    QStringLiteral("INSERT INTO Lager (ID) VALUES (1);"));
    PdfPrint print(false);
    printGrid(app.grid);
    EXPECT_EQ(print.asked, 1);
    EXPECT_FALSE(QFileInfo::exists(print.path));
    EXPECT_TRUE(app.messages.empty());
}

class ManyRowsPrinting : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        QString sql = QString::fromLatin1(kLagerSchema) + QStringLiteral("BEGIN;");
        for (int id = 1; id <= 500; ++id) {
            sql += QStringLiteral(
                       "INSERT INTO Lager (ID, ausgemustert, Artikel, Kaufdatum, Zustand, Bestand, "
                       "Einzelpreis, WWW_Infos) VALUES (%1, 'JA', 'Teil %1', 1521244800, "
                       "'gebraucht', %1, 2.5, 'www.example.de');")
                       .arg(id);
        }
        app_ = new GridFixture(sql + QStringLiteral("COMMIT;"));
        print_ = new PdfPrint;
        printGrid(app_->grid);
    }
    static void TearDownTestSuite() {
        delete print_;
        delete app_;
    }
    static GridFixture* app_;
    static PdfPrint* print_;
};

GridFixture* ManyRowsPrinting::app_ = nullptr;
PdfPrint* ManyRowsPrinting::print_ = nullptr;

// 63 rows a page: the row at 200 + 100 x 62 = 6400 units ends above the page's 6543, the next one
// would not. 500 rows take 7 full pages and 59 rows on the eighth.
TEST_F(ManyRowsPrinting, ContinuesOnAsManyPagesAsTheRowsNeed) {
    EXPECT_EQ(print_->pageCount(), 8);
    const QStringList pages = print_->pages();
    ASSERT_EQ(pages.size(), 8);
    struct Expected {
        int page;
        int line;  // 0 is the title line
        QString text;
    };
    const Expected expected[] = {
        {0, 1,
         QStringLiteral("1      |       |JA     |Teil 1 |       |       |17.03.2|gebrauc|1      "
                        "|2,5    |NEIN   "
                        "|www.exa|")},
        {0, 63,
         QStringLiteral("63     |       |JA     |Teil 63|       |       |17.03.2|gebrauc|63     "
                        "|2,5    |NEIN   "
                        "|www.exa|")},
        {1, 1,
         QStringLiteral("64     |       |JA     |Teil 64|       |       |17.03.2|gebrauc|64     "
                        "|2,5    |NEIN   "
                        "|www.exa|")},
        {1, 63,
         QStringLiteral("126    |       |JA     |Teil 12|       |       |17.03.2|gebrauc|126    "
                        "|2,5    |NEIN   "
                        "|www.exa|")},
        {7, 1,
         QStringLiteral("442    |       |JA     |Teil 44|       |       |17.03.2|gebrauc|442    "
                        "|2,5    |NEIN   "
                        "|www.exa|")},
        {7, 59,
         QStringLiteral("500    |       |JA     |Teil 50|       |       |17.03.2|gebrauc|500    "
                        "|2,5    |NEIN   "
                        "|www.exa|")},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(testing::Message() << "page " << e.page + 1 << ", line " << e.line);
        EXPECT_EQ(PdfPrint::lines(pages[e.page]).value(e.line).toStdString(), e.text.toStdString());
    }
    int printedRows = 0;
    for (int page = 0; page < pages.size(); ++page) {
        SCOPED_TRACE(testing::Message() << "page " << page + 1);
        const QStringList lines = PdfPrint::lines(pages[page]);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines[0].toStdString(), kTitleLine.toStdString());
        EXPECT_EQ(lines.size(), page < 7 ? 64 : 60);
        printedRows += lines.size() - 1;
    }
    EXPECT_EQ(printedRows, 500);
}

// The title line at y 100, rows from y 200 on, 100 units apart, all at x 40, in text 67 units high:
// in points from the page's corner, the margin plus 0.12 pt a unit.
TEST_F(ManyRowsPrinting, LinesLieAtTheirPlacesInEightPointText) {
    const std::vector<std::vector<Word>> pages = print_->words();
    ASSERT_EQ(pages.size(), 8u);
    for (const std::size_t page : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
        SCOPED_TRACE(testing::Message() << "page " << page + 1);
        std::vector<Word> firstWords;
        for (const Word& word : pages[page]) {
            if (std::abs(word.xMin - (kMargin + 40 * kPointsPerUnit)) < 0.5)
                firstWords.push_back(word);
        }
        ASSERT_EQ(firstWords.size(), page < 7 ? 64u : 60u) << "every line starts at x 40";
        EXPECT_EQ(firstWords[0].text.toStdString(), "ID");
        for (std::size_t line = 0; line < firstWords.size(); ++line) {
            SCOPED_TRACE(line);
            EXPECT_NEAR(firstWords[line].yMin, kMargin + (100 + 100.0 * line) * kPointsPerUnit,
                        0.5);
        }
        // The title's columns after "ID" are one word of 88 characters.
        const auto titleColumns = std::find_if(
            pages[page].begin(), pages[page].end(),
            [](const Word& word) { return word.text.startsWith(QStringLiteral("|Abbildu|")); });
        ASSERT_NE(titleColumns, pages[page].end());
        EXPECT_NEAR((titleColumns->xMax - titleColumns->xMin) / (88 * 0.6), kFontSize, 0.1)
            << "font size in points";
    }
}

}  // namespace
