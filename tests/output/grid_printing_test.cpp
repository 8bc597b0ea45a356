/*
 * Prints grids into real PDF files and reads them back with pdftotext, pdfinfo and pdffonts, so
 * the tests judge the finished paper and not the painting calls. Most tests go through
 * printGrid(), with PdfPreview standing in for the preview dialog; it has to exist before
 * printGrid() is called. Others call paintGrid() directly on a printer set up by PrintedPdf. Pages
 * are compared as lines of text with single spaces: header, titles, one line per record, footer.
 */
#include "output/grid_printing.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPageLayout>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <optional>
#include <vector>

#include "platform/desktop/user_dialogs.h"
#include "support/grid_fixture.h"
#include "table/row_order.h"

namespace {

// Joined by single spaces because the printed lines are compared after their runs of spaces are
// collapsed.
const QString kTitles = QStringLiteral(
    "ID Abbildung ausgemustert Artikel Bemerkung ArtikelNr Kaufdatum Zustand Bestand "
    "Einzelpreis Abverkauf WWW_Infos");

// Gives the standard output only. A program that cannot be started gives an empty text, which then
// shows up as a failed comparison in the test; the wait ends after two minutes at the latest.
QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(120000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A printed PDF read back: each page's lines with their spaces collapsed, blank ones left out.
struct PrintedPdf {
    // Has to stand before path, whose initialiser uses it. The folder is deleted with this object,
    // so the PDF can be read only as long as the object lives.
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("grid.pdf"));

    std::vector<QStringList> pages() const {
        std::vector<QStringList> pages;
        // The layout option keeps the cells of a table row on one line, which everything that
        // counts lines here relies on; the dash sends the text to standard output.
        const QString text = run(QStringLiteral("pdftotext"),
                                 {QStringLiteral("-layout"), path, QStringLiteral("-")});
        // pdftotext ends each page with a form feed, so the split leaves an empty piece after the
        // last page. Pages without any text are dropped below and would not be counted.
        for (const QString& page : text.split(QLatin1Char('\f'))) {
            QStringList lines;
            for (const QString& line : page.split(QLatin1Char('\n'))) {
                if (!line.trimmed().isEmpty()) lines << line.simplified();
            }
            if (!lines.isEmpty()) pages.push_back(lines);
        }
        return pages;
    }
    QString info() const { return run(QStringLiteral("pdfinfo"), {path}); }
    // The IDs of the records printed, page after page: the lines between titles and footer.
    std::vector<int> ids() const {
        std::vector<int> ids;
        for (const QStringList& page : pages()) {
            // Skips the header and the titles in front and the footer at the end; a page of just
            // these three lines gives no IDs. A line that does not begin with a number shows up as
            // 0.
            for (qsizetype line = 2; line + 1 < page.size(); ++line)
                ids.push_back(page[line].section(QLatin1Char(' '), 0, 0).toInt());
        }
        return ids;
    }
    // Prints on A4 into the PDF, as the preview's "save as PDF" does.
    void target(QPrinter& printer) const {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setPageSize(QPageSize(QPageSize::A4));
    }
};

// Answers the print preview: prints what it shows into a PDF, with its switch flipped if asked.
struct PdfPreview : PrintedPdf {
    int shown = 0;
    QString docName;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    std::optional<QString> switchText;
    explicit PdfPreview(bool flipSwitch = false) {
        // The handler holds a pointer to this object, so the object must stay where it is until
        // the destructor takes the handler away. It replaces the dialog for every printGrid() call
        // in between.
        setPrintPreviewHandler([this, flipSwitch](QPrinter& printer, const PaintPages& paint,
                                                  const PreviewSwitch* option) {
            ++shown;
            docName = printer.docName();
            orientation = printer.pageLayout().orientation();
            // There is a switch only when the user has a choice to make; otherwise the pointer is
            // null and switchText stays empty.
            if (option) {
                switchText = option->text;
                // Flipped before painting, so that the pages painted below already follow the
                // choice.
                if (flipSwitch) option->flipped(true);
            }
            target(printer);
            paint(&printer);
            return true;
        });
    }
    // Without this, a later print would call into a destroyed object.
    ~PdfPreview() { setPrintPreviewHandler({}); }
};

// Schema and rows as one script, with the rows in a single transaction. Each record carries its
// own number as ID, in its name and as Bestand, so a printed line can be recognised by any of
// them.
QString records(int count) {
    QString sql = QString::fromLatin1(kLagerSchema) + QStringLiteral("BEGIN;");
    for (int id = 1; id <= count; ++id) {
        sql += QStringLiteral(
                   "INSERT INTO Lager (ID, ausgemustert, Artikel, Kaufdatum, Zustand, Bestand, "
                   "Einzelpreis, WWW_Infos) VALUES (%1, 'JA', 'Teil %1', 1521244800, "
                   "'gebraucht', %1, 2.5, 'www.teil.de');")
                   .arg(id);
    }
    // Records 7, 8 and 9 are made special: a long name, a name of two lines, and binary values in
    // two columns. With fewer records the updates simply match nothing.
    return sql + QStringLiteral(R"sql(
        UPDATE Lager SET Artikel = 'Teil 7 mit einem Namen, der in keine Spalte passt' WHERE ID = 7;
        UPDATE Lager SET Artikel = 'Erste Zeile' || char(10) || 'Zweite Zeile' WHERE ID = 8;
        UPDATE Lager SET Bemerkung = CAST('eine Bemerkung' AS BLOB), Abbildung = x'01' WHERE ID = 9;
        COMMIT;)sql");
}

// Both ends are included: range(1, 3) gives 1, 2, 3.
std::vector<int> range(int first, int last) {
    std::vector<int> ids;
    for (int id = first; id <= last; ++id)
        ids.push_back(id);
    return ids;
}

// Prints 500 records once for all tests of the suite, since the printing is the slow part to
// repeat. The tests only read the result, so their order does not matter; one that printed again
// would change shown and overwrite the PDF for the others.
class ManyRowsPrinting : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        app_ = new GridFixture(records(500));
        // Must be made before printGrid(), as its constructor installs the handler that answers
        // the preview.
        print_ = new PdfPreview;
        printGrid(app_->grid);
    }
    static void TearDownTestSuite() {
        delete print_;
        delete app_;
    }
    static GridFixture* app_;
    static PdfPreview* print_;
};

GridFixture* ManyRowsPrinting::app_ = nullptr;
PdfPreview* ManyRowsPrinting::print_ = nullptr;

TEST_F(ManyRowsPrinting, EveryRecordOnceInTheShownOrder) {
    EXPECT_EQ(print_->shown, 1);
    EXPECT_EQ(print_->ids(), range(1, 500));
    EXPECT_TRUE(app_->messages.empty());
}

TEST_F(ManyRowsPrinting, EveryPageHasHeaderTitlesAndItsNumber) {
    const std::vector<QStringList> pages = print_->pages();
    ASSERT_GT(pages.size(), 1u);
    // The page count is taken from the document's own data as well, which would reveal a page
    // without text that pages() leaves out.
    EXPECT_TRUE(print_->info().contains(QStringLiteral("Pages:           %1").arg(pages.size())));
    const QString header = QStringLiteral("Lager 500 Datensätze ") +
                           QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    for (std::size_t page = 0; page < pages.size(); ++page) {
        SCOPED_TRACE(testing::Message() << "page " << page + 1);
        // The accesses below need a header, a title line and a footer, so a shorter page ends the
        // test here.
        ASSERT_GE(pages[page].size(), 3);
        EXPECT_EQ(pages[page].front().toStdString(), header.toStdString());
        EXPECT_EQ(pages[page][1].toStdString(), kTitles.toStdString());
        EXPECT_EQ(pages[page].back().toStdString(),
                  QStringLiteral("Seite %1 von %2").arg(page + 1).arg(pages.size()).toStdString());
    }
}

TEST_F(ManyRowsPrinting, CellsPrintAsTheGridShowsThem) {
    const QStringList first = print_->pages().at(0);
    const auto line = [&](int id) { return first.value(id + 1).toStdString(); };
    // Empty cells leave no trace once spaces are collapsed: Abbildung, Bemerkung and ArtikelNr are
    // missing from this line.
    EXPECT_EQ(line(1), "1 JA Teil 1 17.03.2018 gebraucht 1 2,5 NEIN www.teil.de");
    // A name wider than its column on screen takes the room the page has.
    EXPECT_EQ(line(7),
              "7 JA Teil 7 mit einem Namen, der in keine Spalte passt 17.03.2018 gebraucht 7 2,5 "
              "NEIN www.teil.de");
    // A text of several lines shows its first.
    EXPECT_EQ(line(8), "8 JA Erste Zeile… 17.03.2018 gebraucht 8 2,5 NEIN www.teil.de");
    EXPECT_EQ(line(9), "9 [PIC] JA Teil 9 [TXT] 17.03.2018 gebraucht 9 2,5 NEIN www.teil.de");
}

TEST_F(ManyRowsPrinting, LandscapeA4InAProportionalFontFilledToTheFooter) {
    EXPECT_EQ(print_->orientation, QPageLayout::Landscape) << "twelve columns are wide";
    EXPECT_FALSE(print_->switchText) << "nothing selected, nothing to choose";
    const QString info = print_->info();
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral(R"(Page size:\s+([\d.]+) x ([\d.]+) pts \(A4\))"))
            .match(info);
    ASSERT_TRUE(size.hasMatch()) << info.toStdString();
    EXPECT_GT(size.captured(1).toDouble(), size.captured(2).toDouble()) << "landscape";
    EXPECT_TRUE(info.contains(QStringLiteral("Daten der Tabelle 'Lager'")))
        << "the job's name is the document's title";
    const QString fonts = run(QStringLiteral("pdffonts"), {print_->path});
    EXPECT_TRUE(fonts.contains(QStringLiteral("LiberationSans-Bold"))) << fonts.toStdString();
    EXPECT_FALSE(fonts.contains(QStringLiteral("Mono"))) << fonts.toStdString();

    // The last row of a full page sits right above the footer, which ends at the bottom margin.
    const QString boxes =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-l"),
                                          QStringLiteral("1"), print_->path, QStringLiteral("-")});
    // Takes the lower edge and the text of each word from the box output, where y grows downwards
    // from the top of the page.
    static const QRegularExpression word(QStringLiteral(R"re(yMax="([\d.]+)">([^<]*)</word>)re"));
    double lastRow = 0;
    double footer = 0;
    // Each record printed here has gebraucht in its Zustand column, so the largest lower edge of
    // that word is the bottom of the page's last row.
    for (auto it = word.globalMatch(boxes); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(2) == QLatin1String("Seite")) footer = m.captured(1).toDouble();
        if (m.captured(2) == QLatin1String("gebraucht"))
            lastRow = std::max(lastRow, m.captured(1).toDouble());
    }
    // In points: landscape A4 is 210 mm or 595.276 points high, and the margin of 10 mm is 28.35,
    // which leaves 566.93. The footer must end within 3 points of that and the last row below
    // 526.93.
    const double bottomMargin = 595.276 - 10 * 72 / 25.4;
    EXPECT_NEAR(footer, bottomMargin, 3);
    EXPECT_GT(lastRow, bottomMargin - 40);
}

TEST(GridPrinting, PrintsTheShownRecordsInTheShownOrder) {
    struct Case {
        const char* name;
        bool descending;
        bool filter;
        std::vector<int> ids;
    };
    const Case cases[] = {
        {"as loaded", false, false, range(1, 30)},
        {"sorted by ID descending", true, false, {}},
        {"filtered to every seventh", false, true, {7, 14, 21, 28}},
        {"sorted and filtered", true, true, {28, 21, 14, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridFixture app(records(30));
        if (c.descending) sortRows(app.grid, 0, true);
        if (c.filter)
            app.model.setRowFilter([&app](int row) { return app.cell(row, 0).toInt() % 7 == 0; });
        // An empty list in the table stands for all thirty records from 30 down to 1.
        std::vector<int> expected = c.ids;
        if (expected.empty())
            for (int id = 30; id >= 1; --id)
                expected.push_back(id);
        PdfPreview print;
        printGrid(app.grid);
        EXPECT_EQ(print.ids(), expected);
        // The second and third word of the header: the count is that of the records shown, so the
        // filtered grid says 4 and not 30.
        EXPECT_EQ(print.pages().at(0).front().section(QLatin1Char(' '), 1, 2).toStdString(),
                  QStringLiteral("%1 Datensätze").arg(expected.size()).toStdString());
    }
}

TEST(GridPrinting, SelectionPrintsOnlyTheSelectedRecords) {
    GridFixture app(records(100));
    // Stored rows of the records 30, 3 and 17, in the order the grid shows them.
    const PrintSource source{{}, {29, 2, 16}};
    PrintedPdf pdf;
    QPrinter printer(QPrinter::HighResolution);
    pdf.target(printer);
    // Called without the preview, so the choice of the selection is passed in directly. The
    // records must come in the order given, not in that of their IDs.
    ASSERT_TRUE(paintGrid(printer, app.grid, source, PrintRange::Selection));
    EXPECT_EQ(pdf.ids(), (std::vector<int>{30, 3, 17}));

    // Through the preview: offered with several selected, and only when flipped.
    struct Case {
        std::vector<int> selected;
        bool flip;
        std::vector<int> ids;
    };
    // With a single record selected no switch is offered, so asking for the flip changes nothing
    // and all 100 records are printed.
    const Case cases[] = {{{29, 2, 16}, false, range(1, 100)},
                          {{29, 2, 16}, true, {30, 3, 17}},
                          {{4}, true, range(1, 100)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selected.size() << " selected, flipped " << c.flip);
        PdfPreview print(c.flip);
        printGrid(app.grid, {{}, c.selected});
        EXPECT_EQ(print.switchText.has_value(), c.selected.size() > 1);
        EXPECT_EQ(print.ids(), c.ids);
    }
}

// A text gets the width the page has before it is cut, whatever its width on screen; one longer
// than the page can hold is cut with "…" while the numbers and dates beside it stay whole.
TEST(GridPrinting, TextsUseTheRoomThePageHasBeforeTheyAreCut) {
    const QString longest = QStringLiteral(
        "Teil 7 mit einem Namen, der so lang ist, dass er auch auf "
        "einer ganzen Seite im Querformat nicht Platz hat, "
        "selbst wenn alle anderen Spalten schmal bleiben");
    QString sql = records(8);
    // Runs after the script's own COMMIT, on a record the script leaves ordinary.
    sql += QStringLiteral("UPDATE Lager SET Artikel = '%1' WHERE ID = 6;").arg(longest);
    GridFixture app(sql);
    // Artikel is once narrow and once wide on screen, passed as the fourth of the twelve widths;
    // the paper has to come out the same both times.
    for (const int artikelWidth : {80, 400}) {
        SCOPED_TRACE(artikelWidth);
        PdfPreview print;
        printGrid(app.grid, {{20, 100, 80, artikelWidth, 100, 60, 80, 80, 60, 80, 70, 80}, {}});
        const QStringList page = print.pages().at(0);
        EXPECT_TRUE(page.value(8).contains(
            QStringLiteral(" Teil 7 mit einem Namen, der in keine Spalte passt 17.03.2018 ")))
            << page.value(8).toStdString();
        const QString cut = page.value(7);
        EXPECT_TRUE(cut.startsWith(QStringLiteral("6 JA Teil 7 mit einem Namen, der so lang")))
            << cut.toStdString();
        // The ellipsis stands directly before the date, so the cut took only the name and every
        // later column is whole.
        EXPECT_TRUE(cut.contains(QStringLiteral("… 17.03.2018 gebraucht 6 2,5 NEIN www.teil.de")))
            << cut.toStdString();
    }
}

TEST(GridPrinting, EmptyGridPrintsHeaderTitlesAndFooter) {
    GridFixture app(QString::fromLatin1(kLagerSchema));
    PdfPreview print;
    printGrid(app.grid);
    const std::vector<QStringList> pages = print.pages();
    ASSERT_EQ(pages.size(), 1u);
    // No records still make one full page frame: header, titles and footer.
    EXPECT_EQ(pages[0].size(), 3);
    EXPECT_EQ(pages[0].value(1).toStdString(), kTitles.toStdString());
    EXPECT_EQ(pages[0].value(2).toStdString(), "Seite 1 von 1");
}

TEST(GridPrinting, ProgressCountsThePagesAndStopsThePrint) {
    GridFixture app(records(200));
    PrintedPdf pdf;
    QPrinter printer(QPrinter::HighResolution);
    pdf.target(printer);
    std::vector<std::pair<int, int>> told;
    // The callback is asked before each page is painted. It agrees to pages 1 and 2 and refuses
    // page 3, so it is called three times, two pages reach the PDF and paintGrid() returns false.
    EXPECT_FALSE(paintGrid(printer, app.grid, {}, PrintRange::Shown, [&](int page, int pageCount) {
        told.emplace_back(page, pageCount);
        return page < 3;
    }));
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[0].first, 1);
    EXPECT_EQ(told[2].first, 3);
    EXPECT_GE(told[0].second, 4) << "200 records take more than three pages";
    // The total is known from the first call on and stays the same.
    EXPECT_EQ(told[2].second, told[0].second);
    EXPECT_EQ(pdf.pages().size(), 2u) << "nothing painted after the stop";
}

// The real preview dialog: it opens landscape and its "Nur Auswahl" switch repaints the pages.
TEST(GridPrinting, PreviewDialogOffersTheSelection) {
    GridFixture app(records(200));
    int allPages = 0;
    int selectedPages = 0;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    // Set up before printGrid(), which does not return while the dialog is open; the timer fires
    // inside the dialog's event loop.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* dialog = qobject_cast<QPrintPreviewDialog*>(modal);
        if (!dialog) {
            ADD_FAILURE() << "no print preview";
            // Whatever other dialog came up is closed, or the test would wait for it without end.
            if (modal) modal->close();
            return;
        }
        auto* preview = dialog->findChild<QPrintPreviewWidget*>();
        allPages = preview->pageCount();
        orientation = preview->orientation();
        for (QAction* action : dialog->findChild<QToolBar*>()->actions()) {
            if (action->text().startsWith(QStringLiteral("Nur Auswahl"))) action->trigger();
        }
        // Counted again after the switch was triggered: three records fit on one page, while all
        // 200 need several.
        selectedPages = preview->pageCount();
        // Closes the dialog without printing, so that printGrid() returns and the results can be
        // checked.
        dialog->reject();
    });
    printGrid(app.grid, {{}, {29, 2, 16}});
    EXPECT_GT(allPages, 1);
    EXPECT_EQ(selectedPages, 1);
    EXPECT_EQ(orientation, QPageLayout::Landscape);
}

// Keys 2^40 apart, large numbers and dates: the paper says which record a line is. Each is printed
// whole, read back from the PDF the program's own print code writes; the names take the room the
// landscape page has and are whole too.
TEST(GridPrinting, KeysNumbersAndDatesArePrintedWhole) {
    QString sql = QString::fromLatin1(kLagerSchema) + QStringLiteral("BEGIN;");
    std::vector<qint64> keys;
    for (int n = -12; n <= 12; ++n) {
        const qint64 key = qint64(n) << 40;
        keys.push_back(key);
        sql += QStringLiteral(
                   "INSERT INTO Lager (ID, ausgemustert, Artikel, ArtikelNr, Kaufdatum, Zustand, "
                   "Bestand, Einzelpreis, WWW_Infos) VALUES (%1, 'NEIN', 'Akku-Bohrschrauber "
                   "%2, zwei Akkus', %3, 253402214400, 'gebraucht', 12, -123456789.125, "
                   "'www.teil.de');")
                   .arg(key)
                   .arg(n + 100)
                   .arg(key + 1);
    }
    GridFixture app(sql + QStringLiteral("COMMIT;"));
    PdfPreview print;
    printGrid(app.grid, {{20, 100, 80, 80, 100, 60, 80, 80, 60, 80, 70, 80}, {}});
    std::vector<QStringList> pages = print.pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(print.orientation, QPageLayout::Landscape);
    const QStringList& page = pages[0];
    // Header, titles, 25 records and footer: 28 lines.
    ASSERT_EQ(page.size(), 2 + static_cast<int>(keys.size()) + 1);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const QString line = page.value(2 + static_cast<qsizetype>(i));
        SCOPED_TRACE(line.toStdString());
        EXPECT_EQ(line.section(QLatin1Char(' '), 0, 0).toLongLong(), keys[i]) << "the key whole";
        // ArtikelNr is the key plus one, so a line that mixed up two records or dropped a digit
        // would not match.
        EXPECT_TRUE(line.contains(
            QStringLiteral(" %1 31.12.9999 gebraucht 12 -123456789,125 ").arg(keys[i] + 1)));
        // The names were numbered n + 100 from n = -12, so line i carries i + 88.
        EXPECT_TRUE(
            line.contains(QStringLiteral(" Akku-Bohrschrauber %1, zwei Akkus ").arg(int(i) + 88)))
            << "the name whole, the page has room for it";
        EXPECT_FALSE(line.contains(QChar(0x2026)));
    }
}

// Columns that cannot fit even at the smallest font go on further pages of columns, each with
// the key first, so that every sheet says which record a line is.
TEST(GridPrinting, ColumnsBeyondThePageContinueOnPagesThatRepeatTheKey) {
    QString sql = QString::fromLatin1(kLagerSchema) + QStringLiteral("BEGIN;");
    // The same number goes into ArtikelNr and Bestand, which is why it is counted twice per record
    // below.
    for (int id = 1; id <= 3; ++id)
        sql += QStringLiteral(
                   "INSERT INTO Lager (ID, ArtikelNr, Bestand, Einzelpreis) VALUES (%1, %2, %2, "
                   "%3);")
                   .arg(qint64(id) << 50)
                   .arg(QStringLiteral("-90071992547409%1").arg(id))
                   .arg(QStringLiteral("-1.2345678901234567e+300"));
    GridFixture app(sql + QStringLiteral("COMMIT;"));
    PrintedPdf pdf;
    QPrinter printer(QPrinter::HighResolution);
    pdf.target(printer);
    // A page far too narrow for the columns, even with the font at 6 pt.
    printer.setPageSize(QPageSize(QSizeF(60, 200), QPageSize::Millimeter));
    ASSERT_TRUE(paintGrid(printer, app.grid, {}, PrintRange::Shown));
    const std::vector<QStringList> pages = pdf.pages();
    ASSERT_GT(pages.size(), 1u);
    QString allText;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(testing::Message() << "page " << p + 1);
        // Every sheet has to carry the header, the titles, all three records and the footer.
        ASSERT_GE(pages[p].size(), 6);
        // The key leads on the later pages of columns too, and the loop below looks for each
        // record's key at the start of its line.
        EXPECT_TRUE(pages[p][1].startsWith(QStringLiteral("ID"))) << pages[p][1].toStdString();
        for (int id = 1; id <= 3; ++id)
            EXPECT_TRUE(pages[p][1 + id].startsWith(QString::number(qint64(id) << 50)))
                << pages[p][1 + id].toStdString();
        EXPECT_EQ(pages[p].back(), QStringLiteral("Seite %1 von %2").arg(p + 1).arg(pages.size()));
        // Collected over all sheets, because which sheet a column lands on is not fixed here.
        allText += pages[p].join(QLatin1Char('\n'));
    }
    // Exactly two also means that no column but the key is repeated on a further sheet.
    for (int id = 1; id <= 3; ++id)
        EXPECT_EQ(allText.count(QStringLiteral("-90071992547409%1").arg(id)), 2)
            << "ArtikelNr and Bestand, each whole";
    // One price for each of the three records, with the decimal comma and all its digits.
    EXPECT_EQ(allText.count(QStringLiteral("-1,2345678901234567e+300")), 3);
    EXPECT_FALSE(allText.contains(QChar(0x2026)));
}

}  // namespace
