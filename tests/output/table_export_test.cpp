/*
 * Exports the records a grid shows to CSV and XLSX files and checks the reported outcome, the
 * written content and what is left in the folder. A test builds its database from SQL, hands it to
 * a GridFixture and exports through exportTo into a temporary folder. CSV is compared as bytes or
 * read back with the program's own parser, a workbook through the XML inside it. The failure tests
 * also check that an older file of the same name survives. Some tests change state that outlives
 * one export, such as the umask or the database's authorizer, and put it back right after the
 * call.
 */
#include "output/table_export.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

#include "database/sqlite/sqlite_database.h"
#include "formats/csv_format.h"
#include "formats/remark_text.h"
#include "support/grid_fixture.h"
#include "table/row_loading.h"

namespace {

// Records with what a file format can get wrong: quotes, separators and line breaks in texts,
// umlauts, NULLs, a date before 1970, 1e300, a remark, a picture.
QString fixture() {
    // The remark as the program stores it.
    const QString remarkHex =
        QString::fromLatin1(textToBuffer(QStringLiteral("Zeile 1\nZeile \"2\"")).toHex());
    // The call to arg belongs to the INSERT text alone, as it binds tighter than the plus, so the
    // schema is not searched for placeholders. The dates are seconds since 1970: -86400 is one day
    // before, 31.12.1969, and 1552521600 is 17969 whole days after, 14.03.2019.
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
    // One width of 80 for each of the table's 12 columns, the picture included, although the CSV
    // has only 11.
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
    // The picture column is missing from the title row below, and the single note starts with its
    // name.
    ASSERT_EQ(outcome.notes.size(), 1);
    EXPECT_TRUE(outcome.notes[0].startsWith(QStringLiteral("Abbildung")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The literal is broken after \x9F because the next letter, e, is a hex digit and would be
    // read as part of the escape. Records end in \r\n, while a line break inside a text stays a
    // bare \n within quotes. NULL and an empty text both become an empty field.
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
    // The filter gets row positions counted from 0, so position 1 is the record with ID 2.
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

// Returns the first sheet's XML followed by the shared strings, since a workbook may keep its
// texts in either place. It needs python3 on the path. If Python cannot start or open the archive,
// standard output stays empty, which the callers check for before they search the text.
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
    // The cell holds a point whatever the language, unlike the comma in the CSV, because a
    // workbook stores the bare number and the spreadsheet formats it.
    EXPECT_TRUE(xml.contains(QStringLiteral("<v>129.9</v>")));
    // Both spellings of the exponent are the same number, so either one passes. The same goes for
    // the escaped and plain quotes below, which mean the same in XML text.
    EXPECT_TRUE(xml.contains(QStringLiteral("<v>1E+300</v>")) ||
                xml.contains(QStringLiteral("<v>1e+300</v>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("Straße &quot;X&quot;; 5")) ||
                xml.contains(QStringLiteral("Straße \"X\"; 5")));
    // The day number is 25569 for 01.01.1970 plus the days since then: 25569 - 1 = 25568 here, and
    // 25569 + 17969 = 43538 for the date above.
    EXPECT_TRUE(xml.contains(QStringLiteral("<v>25568</v>"))) << "31.12.1969, a date before 1970";
}

// A cancelled or failed export leaves an older file of the name as it was, and nothing beside it.
TEST(Export, ACancelLeavesTheOlderFileWhole) {
    GridFixture app(lagerRecords(10000));
    QTemporaryDir folder;
    for (const auto& [name, format] :
         {std::pair{QStringLiteral("lager.csv"), ExportFormat::Csv},
          std::pair{QStringLiteral("lager.xlsx"), ExportFormat::Xlsx}}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = folder.filePath(name);
        {
            // The inner block closes the file, and so flushes it, before the export starts.
            QFile older(path);
            ASSERT_TRUE(older.open(QIODevice::WriteOnly));
            older.write("die ältere Datei");
        }
        int reports = 0;
        // The first report returns true and lets the export go on; the second returns false and
        // cancels it while it is running.
        const ExportOutcome outcome =
            exportTo(app, path, format, [&reports](qint64, qint64) { return ++reports < 2; });
        EXPECT_EQ(outcome.result, ExportOutcome::Result::Cancelled);
        QFile older(path);
        ASSERT_TRUE(older.open(QIODevice::ReadOnly));
        EXPECT_EQ(older.readAll(), QByteArray("die ältere Datei"));
        // Both rounds use one folder, so in the xlsx round the older CSV file is there as well.
        // Hidden files are listed too, so that a leftover temporary file with a leading dot would
        // be counted.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(),
                  name.endsWith(QStringLiteral("xlsx")) ? 2 : 1)
            << QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
    }
    // The folder "kein" does not exist, so the file cannot be created.
    const ExportOutcome failed =
        exportTo(app, folder.filePath(QStringLiteral("kein/Ordner.csv")), ExportFormat::Csv);
    EXPECT_EQ(failed.result, ExportOutcome::Result::Failed);
    EXPECT_FALSE(failed.error.isEmpty());
}

// The export in a child process whose files may grow to `limit` bytes only, as on a disk that
// fills: a write past it fails (SIGXFSZ ignored), after a short write up to it.
ExportOutcome exportWithFilesUpTo(GridFixture& app, const QString& path, ExportFormat format,
                                  rlim_t limit) {
    int channel[2];
    if (pipe(channel) != 0)
        return {ExportOutcome::Result::Failed, QStringLiteral("no pipe"), 0, {}};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // By default this signal ends the process, and the child could not report anything.
        // Ignored, it leaves the write to fail with an error that the export can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{limit, limit};
        setrlimit(RLIMIT_FSIZE, &small);
        const ExportOutcome outcome = exportTo(app, path, format);
        const QByteArray report =
            QByteArray::number(static_cast<int>(outcome.result)) + '\n' + outcome.error.toUtf8();
        if (write(channel[1], report.constData(), static_cast<size_t>(report.size())) < 0) _exit(2);
        // Leaves at once, without destructors or exit handlers. Otherwise the child would go on as
        // a second copy of the test run and could remove the temporary folder its parent still
        // uses.
        _exit(0);
    }
    // The parent has to close its own writing end, or the loop below would never see the end of
    // the pipe.
    close(channel[1]);
    QByteArray report;
    char buffer[4096];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, n);
    close(channel[0]);
    // Waiting comes after the pipe has been read to its end, so a child blocked on a full pipe
    // cannot hold up both processes.
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended badly";
    const qsizetype lineEnd = report.indexOf('\n');
    return {static_cast<ExportOutcome::Result>(report.left(lineEnd).toInt()),
            QString::fromUtf8(report.mid(lineEnd + 1)),
            0,
            {}};
}

// Hidden and system entries are listed too, so leftovers under a dotted name or a broken link show
// up.
QStringList filesIn(const QTemporaryDir& folder) {
    return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// A disk that fills while the export writes: the export says so with the reason, an older file
// stays byte for byte, and nothing is left of the export, with or without an older file.
TEST(Export, AFullDiskFailsAndKeepsTheOlderFile) {
    GridFixture app(lagerRecords(10000));
    const QByteArray older = "20 Bytes von vorher.";
    const struct {
        const char* name;
        ExportFormat format;
        bool olderFile;
        const char* reason;
    } cases[] = {
        {"lager.csv", ExportFormat::Csv, true, "Die Datei wird größer, als das System erlaubt"},
        {"lager.csv", ExportFormat::Csv, false, "Die Datei wird größer, als das System erlaubt"},
        // The workbook's parts are cut in the library's own temporary files.
        {"lager.xlsx", ExportFormat::Xlsx, true, "unvollständig"},
        {"lager.xlsx", ExportFormat::Xlsx, false, "unvollständig"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << (c.olderFile ? " over an older file" : ""));
        QTemporaryDir folder;
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        if (c.olderFile) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(older);
        }
        // A CSV record needs at least 12 bytes, ten separators and the line end, so 10000 of them
        // take 120000 or more and run past the 65536 allowed here.
        const ExportOutcome outcome = exportWithFilesUpTo(app, path, c.format, 64 * 1024);
        EXPECT_EQ(outcome.result, ExportOutcome::Result::Failed);
        // The reasons contain umlauts and have to be decoded as UTF-8; the file names are plain
        // ASCII, so Latin-1 is enough for them.
        EXPECT_TRUE(outcome.error.contains(QString::fromUtf8(c.reason)))
            << outcome.error.toStdString();
        EXPECT_EQ(filesIn(folder),
                  c.olderFile ? QStringList{QString::fromLatin1(c.name)} : QStringList{})
            << filesIn(folder).join(' ').toStdString();
        QFile file(path);
        if (c.olderFile) {
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), older);
        }
    }
    // With room to spare the same child writes the file.
    QTemporaryDir folder;
    // The counter-check: 256 << 20 is 256 MiB, and success here shows that the failures above come
    // from the limit and not from running in a child.
    for (const auto& [name, format] : {std::pair{QStringLiteral("lager.csv"), ExportFormat::Csv},
                                       std::pair{QStringLiteral("lager.xlsx"), ExportFormat::Xlsx}})
        EXPECT_EQ(exportWithFilesUpTo(app, folder.filePath(name), format, 256 << 20).result,
                  ExportOutcome::Result::Written)
            << name.toStdString();
}

// Both formats get the permissions of any new file of the user (the umask), or those of the older
// file they replace.
TEST(Export, FilesGetTheUsersPermissions) {
    GridFixture app(fixture());
    // A new file gets 0666 without the bits of the umask: 022 leaves 0644, 027 leaves 0640, 077
    // leaves 0600. In the last case the umask alone would give 0644, so 0604 can only come from
    // the older file.
    const struct {
        mode_t umask;
        int olderMode;  // -1: no older file
        mode_t mode;
    } cases[] = {{022, -1, 0644}, {027, -1, 0640}, {077, -1, 0600}, {022, 0604, 0604}};
    for (const auto& c : cases) {
        for (const auto& [name, format] :
             {std::pair{QStringLiteral("lager.csv"), ExportFormat::Csv},
              std::pair{QStringLiteral("lager.xlsx"), ExportFormat::Xlsx}}) {
            SCOPED_TRACE(testing::Message() << name.toStdString() << " umask " << std::oct
                                            << c.umask << " older " << c.olderMode);
            QTemporaryDir folder;
            const QString path = folder.filePath(name);
            const QByteArray file = QFile::encodeName(path);
            if (c.olderMode >= 0) {
                QFile older(path);
                ASSERT_TRUE(older.open(QIODevice::WriteOnly));
                older.close();
                // Set with chmod because the umask does not apply to it, as it would when the file
                // is created.
                ASSERT_EQ(chmod(file.constData(), static_cast<mode_t>(c.olderMode)), 0);
            }
            // The umask belongs to the whole process. It is put back before the first assertion,
            // since a failing one leaves the test at once and would pass the changed value on to
            // later tests.
            const mode_t before = umask(c.umask);
            const ExportOutcome outcome = exportTo(app, path, format);
            umask(before);
            ASSERT_EQ(outcome.result, ExportOutcome::Result::Written);
            struct stat written {};
            ASSERT_EQ(stat(file.constData(), &written), 0);
            // The mask drops the file type bits and keeps the permissions with setuid, setgid and
            // sticky.
            EXPECT_EQ(written.st_mode & 07777, c.mode) << std::oct << (written.st_mode & 07777);
        }
    }
}

// Texts that a spreadsheet would run as formulas go out as texts; numbers stay numbers; the
// program's own reading gives back every value.
TEST(Export, TextsThatStartLikeAFormulaGoOutAsTexts) {
    // In the CSV a text that starts with =, @, +, -, a tab or a carriage return gets an apostrophe
    // in front. So does one with such a character after leading apostrophes, because a reader that
    // takes one apostrophe off would otherwise change it: '=schon goes out as ''=schon and comes
    // back whole. A lone apostrophe before a letter, or a minus at the end, needs nothing.
    const QStringList texts = {QStringLiteral("=cmd|' /C calc'!A0"),
                               QStringLiteral("@SUM(1+1)"),
                               QStringLiteral("+1+1"),
                               QStringLiteral("-Rest"),
                               QStringLiteral("\tTab"),
                               QStringLiteral("\rWagenrücklauf"),
                               QStringLiteral("'=schon mit Apostroph"),
                               QStringLiteral("''+zwei"),
                               QStringLiteral("'nur ein Apostroph"),
                               QStringLiteral("Rest-"),
                               QStringLiteral("")};
    QString sql = QString::fromLatin1(kLagerSchema);
    for (int k = 0; k < texts.size(); ++k) {
        QString quoted = texts[k];
        // SQL writes an apostrophe inside a text as two.
        quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
        // The keys run from -5 to 5, so negative keys are covered too. %2 stands for the text in
        // two columns, and one call of arg fills both places.
        sql += QStringLiteral(
                   "INSERT INTO Lager (ID, Artikel, Bestand, Einzelpreis, Kaufdatum, WWW_Infos) "
                   "VALUES (%1, '%2', -3, -0.5, -86400, '%2');")
                   .arg(k - 5)
                   .arg(quoted);
    }
    GridFixture app(sql);
    QTemporaryDir folder;
    const QString csvPath = folder.filePath(QStringLiteral("lager.csv"));
    ASSERT_EQ(exportTo(app, csvPath, ExportFormat::Csv).result, ExportOutcome::Result::Written);
    QFile csv(csvPath);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    const QList<QByteArray> lines = bytes.split('\n');
    ASSERT_GT(lines.size(), 2);
    // Splitting at \n leaves the \r of the line end on the last field. Only the two texts carry an
    // apostrophe, although the key, the number and the price start with a minus as well.
    EXPECT_EQ(
        lines[1].toStdString(),
        "-5;NEIN;\"'=cmd|' /C calc'!A0\";;;31.12.1969;neu;-3;-0,5;NEIN;\"'=cmd|' /C calc'!A0\"\r")
        << "a negative key, number and price stay numbers";
    // The separators on both sides pin down the whole field. Texts with an added apostrophe are
    // quoted as well; the last two go out bare and unchanged.
    for (const char* field :
         {";\"'@SUM(1+1)\";", ";\"'+1+1\";", ";\"'-Rest\";", ";\"'\tTab\";",
          ";\"''=schon mit Apostroph\";", ";\"'''+zwei\";", ";'nur ein Apostroph;", ";Rest-;"})
        EXPECT_TRUE(bytes.contains(field)) << field;

    std::vector<CsvRecord> read = parseCsv(decodeCsv(bytes, detectCsvEncoding(bytes)), ';');
    ASSERT_EQ(read.size(), static_cast<std::size_t>(texts.size()) + 1);
    for (int k = 0; k < texts.size(); ++k) {
        SCOPED_TRACE(texts[k].toStdString());
        // The first record read is the title row, so text k is in record k + 1. Fields 2 and 10
        // hold the text, 7 and 8 the numbers.
        const QStringList& fields = read[static_cast<std::size_t>(k) + 1].fields;
        ASSERT_EQ(fields.size(), 11);
        EXPECT_EQ(fields[0], QString::number(k - 5));
        EXPECT_EQ(fields[2].toStdString(), texts[k].toStdString());
        EXPECT_EQ(fields[7], QStringLiteral("-3"));
        EXPECT_EQ(fields[8], QStringLiteral("-0,5"));
        EXPECT_EQ(fields[10].toStdString(), texts[k].toStdString());
    }

    // A workbook holds them as typed strings, never as formulas.
    const QString xlsxPath = folder.filePath(QStringLiteral("lager.xlsx"));
    ASSERT_EQ(exportTo(app, xlsxPath, ExportFormat::Xlsx).result, ExportOutcome::Result::Written);
    const QString xml = sheetXml(xlsxPath);
    ASSERT_FALSE(xml.isEmpty());
    EXPECT_FALSE(xml.contains(QStringLiteral("<f>"))) << "no formula cells";
    // The brackets on both sides enclose the entire text, so an added apostrophe would break the
    // match. The second form is the same text with its apostrophes escaped.
    EXPECT_TRUE(xml.contains(QStringLiteral(">=cmd|' /C calc'!A0<")) ||
                xml.contains(QStringLiteral(">=cmd|&apos; /C calc&apos;!A0<")))
        << "the text itself, no apostrophe added";
    EXPECT_TRUE(xml.contains(QStringLiteral("<v>-0.5</v>")));
}

// An export to a link writes the file the link leads to; the link stays.
TEST(Export, ALinkStaysALink) {
    GridFixture app(fixture());
    QTemporaryDir folder;
    const QString real = folder.filePath(QStringLiteral("wirklich.csv"));
    const QString link = folder.filePath(QStringLiteral("verweis.csv"));
    {
        QFile older(real);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("alt");
    }
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_EQ(exportTo(app, link, ExportFormat::Csv).result, ExportOutcome::Result::Written);
    // Moving a finished file onto the link's own name would have replaced the link with an
    // ordinary file.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    QFile written(real);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().startsWith("\xEF\xBB\xBFID;"));
    // The link and its target are the two entries; a third would be a leftover of the export.
    EXPECT_EQ(filesIn(folder).size(), 2) << filesIn(folder).join(' ').toStdString();
}

// A remark that cannot be read while the export runs fails the export: it never goes out as an
// empty remark, and an older file stays.
TEST(Export, ARemarkThatCannotBeReadFailsTheExport) {
    GridFixture app(fixture());
    // The authorizer is set through SQLite's own C interface, which needs the raw connection; the
    // cast relies on the fixture's database being the SQLite one.
    auto* handle = static_cast<SqliteDatabase*>(app.db())->handle();
    for (const auto& [name, format] :
         {std::pair{QStringLiteral("lager.csv"), ExportFormat::Csv},
          std::pair{QStringLiteral("lager.xlsx"), ExportFormat::Xlsx}}) {
        SCOPED_TRACE(name.toStdString());
        QTemporaryDir folder;
        const QString path = folder.filePath(name);
        {
            QFile older(path);
            ASSERT_TRUE(older.open(QIODevice::WriteOnly));
            older.write("alt");
        }
        sqlite3_set_authorizer(
            handle,
            [](void*, int action, const char* table, const char* column, const char*, const char*) {
                // SQLite asks this callback while it compiles a statement, and a denial makes the
                // compilation fail. Table and column are null for some actions, so they are tested
                // before a string_view is built from them. Reading the other columns stays
                // allowed.
                return action == SQLITE_READ && table && column &&
                               std::string_view(table) == "Lager" &&
                               std::string_view(column) == "Bemerkung"
                           ? SQLITE_DENY
                           : SQLITE_OK;
            },
            nullptr);
        const ExportOutcome outcome = exportTo(app, path, format);
        // Removed before the checks, as both rounds share the connection.
        sqlite3_set_authorizer(handle, nullptr, nullptr);
        EXPECT_EQ(outcome.result, ExportOutcome::Result::Failed);
        EXPECT_TRUE(outcome.error.contains(QStringLiteral("Bemerkung")))
            << outcome.error.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "alt");
        EXPECT_EQ(filesIn(folder).size(), 1) << filesIn(folder).join(' ').toStdString();
    }
}

}  // namespace
