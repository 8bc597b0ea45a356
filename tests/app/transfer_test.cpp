// Export and import through the window's commands: a CSV written from one table and read into an
// empty copy gives every value back; a file with one bad value changes nothing.

#include <gtest/gtest.h>

#include <xlsxwriter.h>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "app/import_run.h"
#include "app/record_flow.h"
#include "dialogs/import_dialog.h"
#include "editing/typed_value.h"
#include "formats/csv_reader.h"
#include "formats/remark_text.h"
#include "platform/desktop/command_numbers.h"
#include "platform/desktop/user_dialogs.h"
#include "support/app_fixture.h"

namespace {

// A remark as the program stores it.
QString remarkHex(const QString& text) { return QString::fromLatin1(textToBuffer(text).toHex()); }

// What a file format can get wrong: quotes, separators and line breaks in texts, umlauts, NULLs,
// dates before 1970 and before 1900, 1e300, a remark with quotes and a line break, empty texts.
QString records() {
    // The keys 1, 2, 5 and 9 leave gaps, and later tests build on single values here: ID 2 and ID
    // 5 are the records that files change, ID 5 holds 'Äpfel' with a Bestand of 0, and its
    // ArtikelNr 7 is the one a second record collides with. The inserts name no columns, so their
    // values must stay in the schema's column order.
    return QStringLiteral(
               "INSERT INTO Lager VALUES (1, x'89504E47', 'NEIN', 'Straße \"X\"; 5', x'%1', "
               "100101, -86400, 'gebraucht', 3, 1e300, 'JA', 'https://a.example/?q=1;2');"
               "INSERT INTO Lager VALUES (2, NULL, 'JA', 'Zwei\nZeilen, mit\tTab', NULL, NULL, "
               "NULL, NULL, NULL, NULL, 'NEIN', '');"
               "INSERT INTO Lager VALUES (5, NULL, 'NEIN', 'Äpfel', NULL, 7, 1552521600, 'neu', 0, "
               "129.9, 'NEIN', '');"
               "INSERT INTO Lager VALUES (9, NULL, 'NEIN', '', NULL, -3, -2208988800, 'wertlos', "
               "-12, -0.5, 'NEIN', 'x');")
        .arg(remarkHex(QStringLiteral("Zeile 1\nZeile \"2\"; Ende")));
}

// Every value but the pictures, which a spreadsheet file leaves out.
QString dump(const AppFixture& app) {
    // SQLite's quote() keeps apart what a plain text would merge: NULL comes out as NULL, an empty
    // text as '', a number bare and a blob as X'..'. With the fixed order by ID, two dumps are
    // equal exactly when the listed columns hold the same values. A changed Abbildung does not
    // show here and needs a query of its own.
    QString all;
    for (const auto& row : app.database.rows(QStringLiteral(
             "SELECT quote(ID), quote(ausgemustert), quote(Artikel), quote(Bemerkung), "
             "quote(ArtikelNr), quote(Kaufdatum), quote(Zustand), quote(Bestand), "
             "quote(Einzelpreis), quote(Abverkauf), quote(WWW_Infos) FROM Lager ORDER BY ID"))) {
        for (const QVariant& value : row)
            all += value.toString() + QLatin1Char('|');
        all += QLatin1Char('\n');
    }
    return all;
}

// The file dialogs and the import dialog answered as a user who takes what is proposed.
struct FileAnswers {
    // The path is captured by value, but the import handler holds this pointer to write
    // previewBytes. The object therefore has to stay where it was built for as long as the
    // handlers are set. One path answers both dialogs, so a file just exported is the one the next
    // import opens.
    explicit FileAnswers(const QString& path) {
        setSaveFileHandler([path](const QString&, const QString&) { return path; });
        setOpenFileHandler([path](const QString&, const QString&) { return path; });
        setImportChoiceHandler([this](const QByteArray& bytes, const ImportChoice& proposed) {
            previewBytes = bytes.size();
            return proposed;
        });
    }
    // Stays -1 until the import dialog is asked, so an upper bound on it also holds for a file
    // that was turned away before the dialog.
    qsizetype previewBytes = -1;  // what the preview was given of the file
    // The handlers outlive the test that set them, and one of them points into this object.
    // Clearing them here keeps a later test from calling into a destroyed one.
    ~FileAnswers() {
        setSaveFileHandler({});
        setOpenFileHandler({});
        setImportChoiceHandler({});
    }
};

// The program's own export, CSV and XLSX, read into an empty copy gives every value back: numbers,
// dates (also before 1900, which the sheet holds as texts), texts with quotes and line breaks,
// remarks, 1e300, NULLs.
TEST(Transfer, AnExportReadIntoAnEmptyCopyGivesEveryValueBack) {
    // The two rounds differ in nothing but the file name, so its ending alone leads the same
    // commands to CSV or to XLSX.
    for (const char* name : {"lager.csv", "lager.xlsx"}) {
        SCOPED_TRACE(name);
        QTemporaryDir folder;
        const QString path = folder.filePath(QString::fromLatin1(name));
        FileAnswers answers(path);
        QString original;
        {
            // The inner block closes the first window and its database before the copy opens. Only
            // the dump and the exported file outlive it, so whatever the copy shows later has to
            // come from the file.
            AppFixture app(kSchema + records());
            original = dump(app);
            app.sendCommand(CMD_EXPORT);
            ASSERT_EQ(app.messages.messages().size(), 1u);
            ASSERT_TRUE(app.messages.messages()[0].second.startsWith(
                QStringLiteral("4 Datensätze nach '%1' exportiert.").arg(QLatin1String(name))));
        }
        // The copy has the schema and no records, so the four keys of the file all count as new
        // and none as changed.
        AppFixture copy(kSchema);
        QuestionAnswer yes(Answer::Yes);
        copy.sendCommand(CMD_IMPORT);
        // An assertion and not an expectation, since the next line indexes the first question and
        // would read past the end if none was asked.
        ASSERT_EQ(yes.asked().size(), 1u);
        EXPECT_EQ(yes.asked()[0].text,
                  QStringLiteral("4 neue Datensätze, 0 geänderte – importieren?"));
        // The streamed part is evaluated only when the expectation fails. There is then at least
        // one message, so taking the first one is valid here although the list is normally empty.
        EXPECT_TRUE(copy.messages.empty()) << copy.messages.messages()[0].second.toStdString();
        EXPECT_EQ(dump(copy).toStdString(), original.toStdString());
        EXPECT_EQ(copy.control()->gridRowCount(), 4) << "the grid shows them";
        // The import is one step: an undo takes every record away again, a redo brings them
        // back.
        copy.sendCommand(CMD_UNDO);
        // The copy began empty, so a count of 0 shows that one undo covered all four inserts and
        // not just the last of them.
        EXPECT_EQ(copy.database.scalar(QStringLiteral("SELECT count(*) FROM Lager")).toInt(), 0);
        copy.sendCommand(CMD_REDO);
        EXPECT_EQ(dump(copy).toStdString(), original.toStdString());
    }
}

// Another table's dates of each form, also with a time of day and a zone, exported and read into
// an empty copy: every value comes back in its column's own form and storage class.
TEST(Transfer, DatesOfEveryFormComeBackInTheirColumnsForm) {
    // Each date column is there for another way to write a moment: a plain date, a date and time
    // with an offset, one with a blank and a Z, a Julian day number and seconds since 1970.
    const QString schema = QStringLiteral(
        "CREATE TABLE Termine (Nr INTEGER PRIMARY KEY, Tag DATE, Beginn DATETIME, Ende DATETIME, "
        "Julian DATE, Sekunden DATETIME);");
    // The numbers of the first record are moments of the same day as its texts: 2460383.8958333335
    // is 2024-03-14 09:30 as a Julian day, and 1710408615 is 09:30:15 that day as Unix seconds. In
    // the second record 2415020.5 is the start of 1900 and 0 the start of 1970. The third has NULL
    // in every date column.
    const QString rows = QStringLiteral(
        "INSERT INTO Termine VALUES (1, '2024-03-14', '2024-03-14T09:30+01:00', "
        "'2024-03-14 18:00:00Z', 2460383.8958333335, 1710408615),"
        "(2, '1899-12-31', '1899-12-31T23:59+01:00', '1899-12-31 00:00:00Z', 2415020.5, 0),"
        "(3, NULL, NULL, NULL, NULL, NULL);");
    // Hides the file's own dump, which reads Lager. Putting typeof() before the value makes a
    // changed storage class visible: the seconds read 'integer1710408615', and the same digits
    // stored as a text would start with 'text'. A NULL gives 'nullNULL'.
    const auto dump = [](TempDatabase& database) {
        QString all;
        for (const auto& row : database.rows(QStringLiteral(
                 "SELECT Nr, typeof(Tag) || quote(Tag), typeof(Beginn) || quote(Beginn), "
                 "typeof(Ende) || quote(Ende), typeof(Julian) || quote(Julian), "
                 "typeof(Sekunden) || quote(Sekunden) FROM Termine ORDER BY Nr"))) {
            for (const QVariant& value : row)
                all += value.toString() + QLatin1Char('|');
            all += QLatin1Char('\n');
        }
        return all;
    };
    for (const char* name : {"termine.csv", "termine.xlsx"}) {
        SCOPED_TRACE(name);
        QTemporaryDir folder;
        const QString path = folder.filePath(QString::fromLatin1(name));
        FileAnswers answers(path);
        QString original;
        {
            // The second argument names the table the window opens. The assertion below makes sure
            // of it, because an export of another table would make the rest of the test
            // meaningless.
            AppFixture app(schema + rows, QStringLiteral("Termine"));
            ASSERT_EQ(app.grid.schema().table, QStringLiteral("Termine"));
            original = dump(app.database);
            EXPECT_EQ(app.rows.rowCount(), 3);
            app.sendCommand(CMD_EXPORT);
            ASSERT_EQ(app.messages.messages().size(), 1u);
            EXPECT_TRUE(
                app.messages.messages()[0].second.startsWith(QStringLiteral("3 Datensätze nach")))
                << app.messages.messages()[0].second.toStdString();
        }
        // The copy starts with one record that holds a date in each column's form; without it the
        // columns would have no value to show that form. Its key is Nr 1 with other dates, so of
        // the three records in the file one is a change and the two with Nr 2 and 3 are new.
        AppFixture copy(schema + QStringLiteral("INSERT INTO Termine VALUES (1, '2000-01-01', "
                                                "'2000-01-01T00:00+01:00', "
                                                "'2000-01-01 00:00:00Z', 2451544.75, 1);"),
                        QStringLiteral("Termine"));
        QuestionAnswer yes(Answer::Yes);
        copy.sendCommand(CMD_IMPORT);
        // The question may be absent without any message having been shown, so the failure text
        // looks whether there is one before it takes the first.
        ASSERT_EQ(yes.asked().size(), 1u)
            << (copy.messages.empty() ? "" : copy.messages.messages()[0].second.toStdString());
        EXPECT_EQ(yes.asked()[0].text,
                  QStringLiteral("2 neue Datensätze, 1 geänderte – importieren?"));
        EXPECT_TRUE(copy.messages.empty()) << copy.messages.messages()[0].second.toStdString();
        // Nr 1 is overwritten with the exported dates, so the comparison covers a changed record
        // as well as inserted ones.
        EXPECT_EQ(dump(copy.database).toStdString(), original.toStdString());
    }
}

// Opening for writing empties the file, so each case replaces the one before. The file is closed
// when the function returns, which gets the bytes to disk before the import reads them. The
// assertions need a function returning void, and a failed one leaves this function but not the
// calling test.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Files that would lose or invent values: each is refused whole with a message that names line,
// column and reason; no question is asked and the file stays byte for byte. Whatever the file,
// the preview is given only its beginning.
TEST(Transfer, HostileFilesAreRefusedWholeWithTheirLine) {
    // The header becomes 'ID' followed by 100,000 titles, far beyond the limit of 1,000 columns.
    // The second line has one value and no line end.
    QByteArray wide("ID");
    for (int k = 0; k < 100000; ++k)
        wide += ";Spalte" + QByteArray::number(k);
    wide += "\r\n1";
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* message;
    };
    const Case cases[] = {
        {"an ID given twice", "ID;Artikel;Bestand\r\n2;ZweiA;100\r\n2;ZweiB;200\r\n",
         "Zeile 3: ID 2 steht schon in Zeile 2"},
        {"an ID given twice, apart", "ID;Artikel\r\n7;a\r\n8;b\r\n7;c\r\n",
         "Zeile 4: ID 7 steht schon in Zeile 2"},
        {"two columns of one title", "ID;Artikel;artikel \r\n5;A;B\r\n",
         "Die Spalten 2, 3 der Datei ('Artikel', 'artikel ') gehen alle nach 'Artikel'"},
        {"nothing to match", "Farbe;Gewicht\r\nrot;5\r\n",
         "Keine Spalte der Datei passt zu einer Spalte der Tabelle"},
        {"only the ID matched", "ID;Farbe\r\n77;rot\r\n",
         "Keine Spalte der Datei passt zu einer Spalte der Tabelle"},
        {"a NUL byte in a field", QByteArray("ID;Artikel\r\n5;Ham\0mer\r\n", 23),
         "Zeile 2: Spalte 2 enthält ein NUL-Zeichen"},
        {"a quote never closed", "ID;Artikel\r\n5;\"Hammer\r\n6;Zange\r\n",
         "Zeile 2: das Anführungszeichen am Anfang von Spalte 2 wird nie geschlossen"},
        {"invalid UTF-8 after a BOM", "\xEF\xBB\xBFID;Artikel\r\n5;Gr\xFC\xDF\r\n",
         "Zeile 2: Spalte 2 ist kein gültiges UTF-8"},
        {"invalid UTF-8 among UTF-8", "ID;Artikel\r\n5;Größe\r\n6;Gr\xFC\r\n",
         "Zeile 3: Spalte 2 ist kein gültiges UTF-8"},
        {"a line of 10 MB", "ID;Artikel\r\n5;" + QByteArray(10 << 20, 'x') + "\r\n",
         "Zeile 2: länger als 4.194.304 Bytes"},
        {"100,000 columns", wide, "Zeile 1: mehr als 1.000 Spalten"},
        {"an empty file", "", "Die Datei enthält keine Zeile."},
        {"a refused value besides", "ID;Bestand\r\n5;sechs\r\n5;7\r\n",
         "Zeile 2, Spalte 'Bestand': 'sechs' ist keine ganze Zahl"},
    };
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("feindlich.csv"));
    FileAnswers answers(path);
    // One window serves all the cases. That works because every refusal has to leave the table as
    // it was, so the single dump taken before the loop stays the measure for each of them.
    AppFixture app(kSchema + records());
    const QString before = dump(app);
    // The answer would be yes, so a file that wrongly passed the check would really be written and
    // show up in the dump, not just in the list of questions.
    QuestionAnswer yes(Answer::Yes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.bytes);
        // Without this the messages of earlier cases would pile up, and both the count of one and
        // the index 0 below would refer to the wrong case.
        app.messages.clear();
        app.sendCommand(CMD_IMPORT);
        ASSERT_EQ(app.messages.messages().size(), 1u);
        EXPECT_EQ(app.messages.messages()[0].first, QStringLiteral("Import abgelehnt"));
        // Looks for a part of the message, since it also says that nothing was changed and may
        // name further problems. The failure output is cut to 300 characters.
        EXPECT_TRUE(app.messages.messages()[0].second.contains(QString::fromUtf8(c.message)))
            << app.messages.messages()[0].second.left(300).toStdString();
        EXPECT_TRUE(
            app.messages.messages()[0].second.contains(QStringLiteral("nichts wurde geändert")));
        EXPECT_TRUE(yes.asked().empty());
        EXPECT_LE(answers.previewBytes, kImportPreviewBytes);
        EXPECT_EQ(dump(app), before);
        // A refused file must not leave an empty step behind, or the user's next undo would appear
        // to do nothing.
        EXPECT_FALSE(app.grid.history.canUndo());
    }
}

// UTF-16 files with their BOM, in either byte order, read as UTF-16 and imported.
TEST(Transfer, Utf16FilesAreReadAsUtf16) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("utf16.csv"));
    FileAnswers answers(path);
    AppFixture app(kSchema + records());
    QuestionAnswer yes(Answer::Yes);
    // The emoji lies outside the 16-bit range and is held as two code units, so reading it back
    // proves that surrogate pairs survive. The line with ID 5 changes a record that exists; the
    // line with an empty ID makes a new one.
    const QString text = QStringLiteral("ID;Artikel;Bestand\r\n5;Äpfel € 😀;8\r\n;Birne;6\r\n");
    for (const bool little : {true, false}) {
        SCOPED_TRACE(little ? "little endian" : "big endian");
        QByteArray bytes = little ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        for (const QChar c : text) {
            // Each code unit is split by value and not by its layout in memory, so the bytes come
            // out the same on any machine. 'Ä' is 0x00C4: C4 00 in little endian, 00 C4 in big
            // endian.
            const char low = static_cast<char>(c.unicode() & 0xFF);
            const char high = static_cast<char>(c.unicode() >> 8);
            bytes.append(little ? low : high).append(little ? high : low);
        }
        writeFile(path, bytes);
        app.messages.clear();
        app.sendCommand(CMD_IMPORT);
        EXPECT_TRUE(app.messages.empty()) << app.messages.messages()[0].second.toStdString();
        EXPECT_EQ(storedText(app, 5, "Artikel"), QStringLiteral("Äpfel € 😀"));
        EXPECT_EQ(stored(app, 5, "Bestand").toInt(), 8);
        EXPECT_EQ(app.database
                      .scalar(QStringLiteral("SELECT count(*) FROM Lager WHERE "
                                             "Artikel='Birne' AND Bestand=6"))
                      .toInt(),
                  1);
        // Puts the table back for the second byte order. Otherwise ID 5 would already hold the new
        // values and a second 'Birne' would be added, and the counts of one new and one changed
        // record would no longer hold.
        app.sendCommand(CMD_UNDO);
    }
    // The recorder was made outside the loop, so it holds one question per byte order, and index 1
    // is the big endian file's.
    ASSERT_EQ(yes.asked().size(), 2u);
    EXPECT_EQ(yes.asked()[1].text, QStringLiteral("1 neue Datensätze, 1 geänderte – importieren?"));
}

// Lines without any value (a spreadsheet's empty rows) add no records with defaults.
TEST(Transfer, LinesWithoutAnyValueAddNothing) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("leer.csv"));
    FileAnswers answers(path);
    AppFixture app(kSchema + records());
    QuestionAnswer yes(Answer::Yes);
    writeFile(path, "ID;Artikel;Bestand\r\n;;\r\n ; ;\r\n5;Birnen;\r\n;;\r\n");
    app.sendCommand(CMD_IMPORT);
    EXPECT_TRUE(app.messages.empty());
    ASSERT_EQ(yes.asked().size(), 1u);
    EXPECT_EQ(yes.asked()[0].text, QStringLiteral("0 neue Datensätze, 1 geänderte – importieren?"));
    // Still the four records of the start. Had the empty lines been taken for records without an
    // ID, there would be more.
    EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT count(*) FROM Lager")).toInt(), 4);
}

// The check takes the common forms of a large file by a shorter way; whatever the field, it
// gives what typing it (or reading it as this program shows it) gives, or refuses it as well.
TEST(Transfer, TheCheckGivesWhatTypingGives) {
    AppFixture app(kSchema);
    // Every text below is tried in every one of these columns, also where it makes no sense, such
    // as a date in Bestand, because a refusal has to agree too.
    const char* const columns[] = {"Bestand",   "Einzelpreis", "Zustand",  "ausgemustert",
                                   "Kaufdatum", "Artikel",     "WWW_Infos"};
    // The texts sit at the edges where a shorter way could part from the full one: signs and
    // leading zeros, grouping dots as in '1.234', 15 and 16 digits, a number beyond 64 bits, a
    // comma with nothing before or after it, exponents, other letter case, surrounding blanks, the
    // impossible 31.02.2019 and line breaks. A new shortcut in the check should get its own edge
    // cases here.
    const char* const fields[] = {"0",
                                  "5",
                                  "-12",
                                  "007",
                                  "+5",
                                  "-0",
                                  "-",
                                  "",
                                  " 5",
                                  "1.234",
                                  "1.234.567",
                                  "12345678901234567890",
                                  "129,9",
                                  "129,90",
                                  "0,5",
                                  "-0,5",
                                  "-0,0",
                                  ",5",
                                  "5,",
                                  "00,5",
                                  "0,30000000000000004",
                                  "123456789012345",
                                  "1234567890123456",
                                  "0,00000001",
                                  "1e300",
                                  "1e+300",
                                  "12,5e3",
                                  "neu",
                                  "NEU",
                                  " neu",
                                  "gebraucht",
                                  "kaputt",
                                  "JA",
                                  "ja",
                                  "nein",
                                  "Nein ",
                                  "14.03.2019",
                                  "1.3.2019",
                                  "31.02.2019",
                                  "01.01.0050",
                                  "14.03.19",
                                  "2019-03-14",
                                  "zwei\nZeilen",
                                  "Ende\r",
                                  " Zange "};
    for (const char* name : columns) {
        // Stays -1 if the schema has no column of this name. The assertion after the loop catches
        // that before the value is used as a size and an index.
        int column = -1;
        for (int k = 0; k < app.grid.schema().colCount; ++k) {
            if (app.grid.schema().column(k).ColName == QLatin1String(name)) column = k;
        }
        ASSERT_GE(column, 0) << name;
        // The position in the mapping is the file's column and the entry the table's column, with
        // -1 for one that goes nowhere. For table column 3 this gives {-1, -1, -1, 3}, so a single
        // field of the line is read.
        std::vector<int> mapping(static_cast<std::size_t>(column) + 1, -1);
        mapping.back() = column;
        for (const char* text : fields) {
            SCOPED_TRACE(std::string(name) + ": '" + text + "'");
            CsvRecord line{2, {}};
            for (int k = 0; k < column; ++k)
                line.fields << QString();
            line.fields << QString::fromUtf8(text);
            QStringList problems;
            const std::optional<ImportedRecord> record =
                checkImportLine(app.grid, line, mapping, problems);
            // The yardstick: the same text taken the long way, as typing or the program's own
            // display form would be read.
            const TypedValue typed =
                shownOrTypedValue(app.grid.schema().column(column), line.fields.back());
            // Both ways have to accept or both have to refuse. The reason collected in problems is
            // not compared.
            ASSERT_EQ(record.has_value(), typed.value.has_value());
            if (record) {
                // One mapped column gives one pair of column and text; the unmapped empty fields
                // must not turn into values.
                ASSERT_EQ(record->texts.size(), 1u);
                EXPECT_EQ(record->texts[0].second, *typed.value);
            }
        }
    }
}

// A cancel during the write leaves the file as it was and no undo step.
TEST(Transfer, ACancelledImportChangesNothing) {
    AppFixture app(kSchema + records());
    const QString before = dump(app);
    QByteArray bytes("ID;Artikel;Bestand\r\n");
    // The IDs run from 1000 to 2999 and so meet none of the records in the table, which makes
    // every line an insert.
    for (int k = 0; k < 2000; ++k)
        bytes += QByteArray::number(1000 + k) + ";Teil " + QByteArray::number(k) + ";3\r\n";
    const std::vector<int> mapping = matchColumns(
        app.grid, {QStringLiteral("ID"), QStringLiteral("Artikel"), QStringLiteral("Bestand")});
    CsvReader check(bytes, QLatin1Char(';'));
    // The check reads and keeps the records, the write below takes what it kept. Going through the
    // two functions directly lets the test hand in its own progress callback and stop in the
    // middle.
    const ImportCount count = countImport(app.db(), app.grid, check, mapping);
    EXPECT_EQ(count.inserts, 2000);
    EXPECT_EQ(count.problemCount, 0);
    int reports = 0;
    bool cancelled = false;
    const std::optional<DbError> error = writeImportedRecords(
        app.db(), app.grid, count.records, cancelled, [&reports](qint64 done, qint64 total) {
            EXPECT_LE(done, total);
            // The first two reports return true and go on, the third returns false and cancels.
            // The later count of exactly 3 shows that the callback is not called again after that.
            return ++reports < 3;
        });
    // A cancel is told through the flag and not as an error, so a caller has to look at both.
    EXPECT_FALSE(error);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(reports, 3);
    // At the third report some records may already have been written, so an equal dump means that
    // they were taken back.
    EXPECT_EQ(dump(app), before);
    EXPECT_FALSE(app.grid.history.canUndo());
}

// What a check kept of each line, to compare two checks by.
QStringList keptLines(const ImportedRecords& records) {
    QStringList kept;
    // Filled anew for each inserted line. It stands outside the loop so that one object serves
    // them all.
    ImportedInsert insert;
    for (std::size_t n = 0; n < records.size(); ++n) {
        // Inserts are kept as ready values and are read with insert(); everything else is read
        // with record(), which gives texts per column. The words 'neu' and 'ändert' keep the two
        // kinds apart in the result.
        if (records.action(n) != ImportAction::Insert) {
            const ImportedRecord record = records.record(n);
            QString line = QStringLiteral("%1 ändert").arg(record.line);
            // The field's text goes in last, after the column number, so a percent sign in it
            // cannot be taken for a place marker.
            for (const auto& [column, text] : record.texts)
                line += QStringLiteral(" %1=%2").arg(column).arg(text);
            kept << line;
            continue;
        }
        records.insert(n, insert);
        QString line = QStringLiteral("%1 neu").arg(insert.line);
        for (std::size_t k = 0; k < insert.columns.size(); ++k) {
            // Writes out the kind and every part of the value, whichever one the kind uses, so two
            // checks that differ in any of them do not compare equal. The bytes are shown as hex
            // because they can hold line breaks.
            const DbValue& value = insert.values[k];
            line += QStringLiteral(" %1=%2:%3|%4|%5")
                        .arg(insert.columns[k])
                        .arg(static_cast<int>(value.kind))
                        .arg(value.integer)
                        .arg(value.real)
                        .arg(QString::fromLatin1(value.bytes.toHex()));
        }
        kept << line;
    }
    return kept;
}

// The check cuts a file into parts for its threads. Cut into parts of a few lines, or of a few
// bytes, whatever the file (refusals in many parts, an ID given twice far apart, more problems
// than are named, a fault of the file's form after refusals, quoted line breaks, lines ended by
// CR alone, blank lines, changes and lines that change nothing), it finds what it finds in the
// file in one part: the same problems in the same order, and the same lines kept.
TEST(Transfer, TheCheckInPartsFindsWhatTheCheckInOnePartFinds) {
    AppFixture app(kSchema + records());
    const auto lines = [](int count, const std::function<QByteArray(int)>& line) {
        QByteArray bytes("ID;Artikel;Bestand;Bemerkung\r\n");
        for (int n = 2; n <= count + 1; ++n)
            bytes += line(n) + "\r\n";
        return bytes;
    };
    const auto plain = [](int n) {
        return QByteArray::number(100 + n) + ";Teil " + QByteArray::number(n) + ";" +
               QByteArray::number(n % 9) + ";";
    };
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"refusals in many parts, an ID given twice apart",
         lines(120,
               [&](int n) {
                   if (n == 90) return QByteArray("112;Zweimal;1;");
                   return n % 37 == 0 ? QByteArray::number(100 + n) + ";X;sechs;" : plain(n);
               })},
        {"more problems than are named",
         lines(60,
               [&](int n) {
                   // Every odd line from 3 to 61 is refused, 30 in all, each with its own text
                   // such as '3x', so a change in which ones are named or in their order shows.
                   return n % 2 ? QByteArray::number(100 + n) + ";X;" + QByteArray::number(n) + "x;"
                                : plain(n);
               })},
        {"a NUL byte after refusals", lines(80,
                                            [&](int n) {
                                                // The length 14 keeps the NUL and what follows it in
                                                // the array: 7 bytes before it, the NUL, and 6
                                                // after.
                                                if (n == 60)
                                                    return QByteArray("160;Ham\0mer;1;", 14);
                                                return n % 25 == 0 || n == 70
                                                           ? QByteArray::number(100 + n) +
                                                                 ";X;sieben;"
                                                           : plain(n);
                                            })},
        {"a quote never closed", lines(80,
                                       [&](int n) {
                                           if (n == 5) return QByteArray("5;X;elf;");
                                           return n == 50 ? QByteArray("150;\"offen;1;") : plain(n);
                                       })},
        {"invalid UTF-8",
         lines(80, [&](int n) { return n == 30 ? QByteArray("130;Gr\xFC\xDF;1;") : plain(n); })},
        {"quoted line breaks and quotes", lines(80,
                                                [&](int n) {
                                                    // Every third line holds line breaks of both kinds,
                                                    // a separator and doubled quotes inside its fields.
                                                    // A cut at just any line break would tear such a
                                                    // record apart, and the line numbers after it must
                                                    // count the breaks within fields.
                                                    return n % 3 ? plain(n)
                                                                 : QByteArray::number(100 + n) +
                                                                       ";\"A;\"\"B\"\"\r\nC\";" +
                                                                       QByteArray::number(n % 9) +
                                                                       ";\"Zeile 1\nZeile 2\"";
                                                })},
        {"changes, lines that change nothing, blank lines",
         lines(80,
               [&](int n) {
                   if (n == 20) return QByteArray("5;Äpfel;0;");
                   if (n == 40) return QByteArray("2;Zwei;4;");
                   return n % 11 == 0 ? QByteArray(";;;") : plain(n);
               })},
    };
    for (const Case& c : cases) {
        for (const bool crAlone : {false, true}) {
            QByteArray bytes = c.bytes;
            // Replaces the breaks inside quoted fields as well, so those too are then a CR alone.
            if (crAlone) bytes.replace("\r\n", "\r");
            SCOPED_TRACE(std::string(c.name) + (crAlone ? ", lines ended by CR alone" : ""));
            CsvReader whole(bytes, QLatin1Char(';'));
            // With the size of the whole file as the part size nothing is cut, and this result is
            // what the others are measured by. The calls below pass the same empty arguments, so
            // the part size is the only thing that differs.
            const ImportCount one = countImport(app.db(), app.grid, whole, {}, {}, bytes.size());
            const QStringList kept = keptLines(one.records);
            // A part size of 1 is less than any line and forces the finest cut. A plain line such
            // as '120;Teil 20;2;' takes 16 bytes with its end, so 40 bytes are two or three lines
            // and 300 about 18.
            for (const qint64 partBytes : {1, 40, 300}) {
                SCOPED_TRACE(partBytes);
                // A check reads its reader to the end, so each one starts with a new reader on the
                // same bytes.
                CsvReader cut(bytes, QLatin1Char(';'));
                const ImportCount parts = countImport(app.db(), app.grid, cut, {}, {}, partBytes);
                // The lists are compared with their order. The count is compared on its own below,
                // because it also covers problems beyond those that are named.
                EXPECT_EQ(parts.problems, one.problems);
                EXPECT_EQ(parts.problemCount, one.problemCount);
                EXPECT_EQ(parts.inserts, one.inserts);
                EXPECT_EQ(parts.updates, one.updates);
                EXPECT_EQ(keptLines(parts.records), kept);
            }
        }
    }
}

// A cancel during the check stops it before the end of the file.
TEST(Transfer, ACancelledCheckCountsNothing) {
    AppFixture app(kSchema + records());
    QByteArray bytes("ID;Artikel;Bestand\r\n");
    for (int k = 0; k < 2000; ++k)
        bytes += QByteArray::number(1000 + k) + ";Teil " + QByteArray::number(k) + ";3\r\n";
    // The file is about 34,900 bytes, so with the part size of 1,024 given below it falls into
    // some 34 parts. The second report, which cancels, therefore comes long before the end.
    CsvReader check(bytes, QLatin1Char(';'));
    int reports = 0;
    const ImportCount count = countImport(
        app.db(), app.grid, check, {},
        [&reports](qint64 done, qint64 total) {
            EXPECT_LE(done, total);
            return ++reports < 2;
        },
        1024);
    EXPECT_TRUE(count.cancelled);
    EXPECT_EQ(reports, 2);
    // Not an exact number, as it depends on how far the check had come when the cancel took
    // effect.
    EXPECT_LT(count.inserts, 2000);
}

// A record the file refuses (here a second article number where the table keeps them unique) is
// named by its line, wherever it stands among many new records; nothing is written then.
TEST(Transfer, ARecordTheFileRefusesIsNamedByItsLine) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("viele.csv"));
    FileAnswers answers(path);
    // The index is made before the records go in. Their article numbers are 100101, NULL, 7 and
    // -3, which it accepts.
    AppFixture app(kSchema +
                   QStringLiteral("CREATE UNIQUE INDEX artikelnummern ON Lager(ArtikelNr);") +
                   records());
    const QString before = dump(app);
    QuestionAnswer yes(Answer::Yes);
    // The first and the last line of the records and two in between, so a way of writing that
    // handles many records at once still has to find the single one at fault.
    for (const int refused : {2, 40, 71, 101}) {
        SCOPED_TRACE(refused);
        QByteArray bytes("ID;Artikel;ArtikelNr\r\n");
        for (int line = 2; line <= 101; ++line)
            bytes += QByteArray::number(1000 + line) + ";Teil;" +
                     QByteArray::number(line == refused ? 7 : 5000 + line) + "\r\n";
        writeFile(path, bytes);
        app.messages.clear();
        // The values themselves are valid, so the check passes, the question is answered with yes
        // and the refusal comes from SQLite during the write. That is why the title below differs
        // from that of a file the check turns away.
        app.sendCommand(CMD_IMPORT);
        ASSERT_EQ(app.messages.messages().size(), 1u);
        EXPECT_EQ(app.messages.messages()[0].first,
                  QStringLiteral("Import gescheitert, nichts wurde geändert"));
        EXPECT_TRUE(app.messages.messages()[0].second.contains(
            QStringLiteral("Zeile %1: UNIQUE constraint failed").arg(refused)))
            << app.messages.messages()[0].second.toStdString();
        EXPECT_EQ(dump(app), before);
        EXPECT_FALSE(app.grid.history.canUndo());
    }
}

// The undo of an import of many records reads them many at once (keys without a gap as a
// range): another program's change to any of them is asked about (Nein leaves everything, Ja
// takes them away all the same), and a redo brings back each record as the file held it then, a
// picture added meanwhile too.
TEST(Transfer, AnUndoOfManyRecordsAsksAboutOthersChangesAndARedoGivesThemBack) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("viele.csv"));
    FileAnswers answers(path);
    // A gap of 1 gives the keys 1001 to 1300, a gap of 3 gives 1001 to 1898 with holes, so both
    // ways of reading the keys are taken.
    for (const int gap : {1, 3}) {
        SCOPED_TRACE(gap == 1 ? "keys without a gap" : "keys with gaps");
        AppFixture app(kSchema + records());
        const QString before = dump(app);
        QByteArray bytes("ID;Artikel;Bestand;Einzelpreis;Kaufdatum;Bemerkung;ausgemustert\r\n");
        for (int n = 0; n < 300; ++n) {
            // The remainders of the ID decide which fields are empty, so filled and empty ones mix
            // in changing patterns. ID 1001 becomes '1001;Teil ä 1001;15;0,25;14.03.2019;;JA'. An
            // ID divisible by 3 has no Bestand, one divisible by 5 no date, and one divisible by 4
            // has a remark with a line break.
            const int id = 1001 + gap * n;
            bytes += QByteArray::number(id) + ";Teil \xC3\xA4 " + QByteArray::number(id) + ";" +
                     (id % 3 ? QByteArray::number(id % 17) : QByteArray()) + ";" +
                     QByteArray::number(id % 7) + ",25;" + (id % 5 ? "14.03.2019" : "") + ";" +
                     (id % 4 ? "" : "\"Zeile 1\nZeile 2\"") + ";" + (id % 2 ? "JA" : "NEIN") +
                     "\r\n";
        }
        writeFile(path, bytes);
        // The records at positions 150 and 200 of the file, counted from 0: IDs 1151 and 1201
        // without gaps, 1451 and 1601 with them. Both lie well inside the import and not at its
        // edges.
        const int changed = 1001 + gap * 150;
        const int pictured = 1001 + gap * 200;
        // Starts with yes, for the question before the import. The same recorder then answers the
        // undo with no and later with yes, so the questions are counted through.
        QuestionAnswer no(Answer::Yes);
        app.sendCommand(CMD_IMPORT);
        ASSERT_EQ(no.asked().size(), 1u);
        ASSERT_TRUE(app.messages.empty()) << app.messages.messages()[0].second.toStdString();
        app.database.exec(QStringLiteral("UPDATE Lager SET Bestand=999 WHERE ID=%1").arg(changed));
        app.database.exec(
            QStringLiteral("UPDATE Lager SET Abbildung=x'0001FF' WHERE ID=%1").arg(pictured));
        // Taken after the other program's changes, so it holds the Bestand of 999. The picture is
        // not part of the dump and is looked up separately at the end.
        const QString imported = dump(app);
        no.setAnswer(Answer::No);
        app.sendCommand(CMD_UNDO);
        ASSERT_EQ(no.asked().size(), 2u);
        const QString& question = no.asked()[1].text;
        const qsizetype bestand =
            question.indexOf(QStringLiteral("Bestand von ID %1: jetzt '999'").arg(changed));
        const qsizetype abbildung =
            question.indexOf(QStringLiteral("Abbildung von ID %1").arg(pictured));
        EXPECT_GE(bestand, 0) << question.toStdString();
        EXPECT_GE(abbildung, 0) << question.toStdString();
        // The picture belongs to the later line of the file, so it is named before the Bestand of
        // the earlier one.
        EXPECT_LT(abbildung, bestand) << "in the order the undo meets them, the last line first";
        EXPECT_EQ(dump(app), imported);
        // A declined undo has to stay on the history, otherwise the second attempt below would
        // find nothing to take back.
        EXPECT_TRUE(app.grid.history.canUndo());

        no.setAnswer(Answer::Yes);
        app.sendCommand(CMD_UNDO);
        EXPECT_EQ(dump(app), before);
        app.sendCommand(CMD_REDO);
        // The redo must bring back 999 and not the Bestand the file gave. So it works from what
        // the undo found in the database, not from what the import once wrote.
        EXPECT_EQ(dump(app), imported);
        EXPECT_EQ(
            app.database
                .scalar(
                    QStringLiteral("SELECT quote(Abbildung) FROM Lager WHERE ID=%1").arg(pictured))
                .toString(),
            QStringLiteral("X'0001FF'"));
        // The 4 records of the start and the 300 imported ones.
        EXPECT_EQ(app.control()->gridRowCount(), 304);
    }
}

// A workbook as LibreOffice Calc saves it (tests/app/data/calc_workbook.fods says how it was
// made): shared texts, booleans, dates in a date format (one before 1900, one empty), a formula's
// value, a second sheet picked in the dialog. The first sheet has nothing to match.
TEST(Transfer, AWorkbookSavedByCalcIsReadFromTheSheetPicked) {
    // The test data folder is joined to the name as a literal at compile time, so the macro has to
    // expand to a string literal.
    const QString path = QStringLiteral(GRIDEDIT_TEST_DATA "/calc_workbook.xlsx");
    FileAnswers answers(path);
    AppFixture app(kSchema + records());
    const QString before = dump(app);
    QuestionAnswer yes(Answer::Yes);
    // The first try takes the dialog's proposal unchanged and so ends at the first sheet, which is
    // refused.
    app.sendCommand(CMD_IMPORT);
    ASSERT_EQ(app.messages.messages().size(), 1u);
    EXPECT_TRUE(app.messages.messages()[0].second.contains(
        QStringLiteral("Keine Spalte der Datei passt zu einer Spalte der Tabelle")));
    EXPECT_EQ(dump(app), before);

    int sheet = -1;
    // Replaces the handler that FileAnswers set; its destructor clears this one too. The sheet
    // starts at -1, so the 0 expected below also proves that the dialog was asked.
    setImportChoiceHandler([&sheet](const QByteArray&, const ImportChoice& proposed) {
        ImportChoice choice = proposed;
        sheet = proposed.sheet;
        // Sheets count from 0, so this is the second one.
        choice.sheet = 1;
        choice.mapping.clear();  // the columns are matched by the picked sheet's titles
        return choice;
    });
    app.messages.clear();
    app.sendCommand(CMD_IMPORT);
    EXPECT_EQ(sheet, 0) << "the first sheet is proposed";
    EXPECT_TRUE(app.messages.empty()) << app.messages.messages()[0].second.toStdString();
    ASSERT_EQ(yes.asked().size(), 1u);
    EXPECT_EQ(yes.asked()[0].text, QStringLiteral("4 neue Datensätze, 0 geänderte – importieren?"));
    // A record that does not exist gives an empty text, so the comparison fails with a readable
    // difference and front() is not called on an empty list.
    const auto row = [&app](const QString& where) {
        const auto rows = app.database.rows(
            QStringLiteral("SELECT quote(ausgemustert), quote(Artikel), quote(Bemerkung), "
                           "quote(Kaufdatum), quote(Zustand), quote(Bestand), quote(Einzelpreis) "
                           "FROM Lager WHERE ") +
            where);
        QStringList values;
        for (const QVariant& value : rows.empty() ? std::vector<QVariant>() : rows.front())
            values << value.toString();
        return values.join(QLatin1Char('|'));
    };
    // 1552521600 is 2019-03-14 at midnight UTC. quote() writes a blob in capital hex digits while
    // toHex() gives small ones, hence the toUpper().
    EXPECT_EQ(row(QStringLiteral("ID=101")),
              QStringLiteral("'JA'|'Säge \"fein\"; 30 cm'|X'%1'|1552521600|'neu'|5|12.5")
                  .arg(remarkHex(QStringLiteral("Zeile 1\nZeile 2")).toUpper()));
    // -457747200 is 5,298 days before 1970, which is 1955-07-01. The remark is NULL, not an empty
    // blob.
    EXPECT_EQ(row(QStringLiteral("ID=102")),
              QStringLiteral("'NEIN'|'Zange'|NULL|-457747200|'gebraucht'|3|0.3"));
    EXPECT_EQ(row(QStringLiteral("Artikel='Hammer'")),
              QStringLiteral("'NEIN'|'Hammer'|X'%1'|NULL|'neu'|-12|129.9")
                  .arg(remarkHex(QStringLiteral("Säge \"fein\"; 30 cm")).toUpper()));
    // -2209075200 is 1899-12-31, the date before 1900. The price reads 0.0 and the Bestand 0, so
    // each zero was stored as its column's own type.
    EXPECT_EQ(row(QStringLiteral("ID=104")),
              QStringLiteral("'JA'|'Amboss'|NULL|-2209075200|'neu'|0|0.0"));
    app.sendCommand(CMD_UNDO);
    EXPECT_EQ(dump(app), before) << "one undo takes the whole import back";
}

// A workbook goes through the same checks as a CSV file: an ID given twice, a value a column
// cannot take, a row too wide.
TEST(Transfer, AWorkbookIsCheckedAsACsvFileIs) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("pruefen.xlsx"));
    FileAnswers answers(path);
    AppFixture app(kSchema + records());
    const QString before = dump(app);
    QuestionAnswer yes(Answer::Yes);
    // The cells are written here and not taken from a file, so a case can mix number and text
    // cells at will. The expected messages for the ID and the value are those of the CSV test,
    // word for word.
    struct Case {
        const char* name;
        std::vector<std::vector<const char*>> rows;  // "#5" is the number 5
        int columns;                                 // fills the first row up to so many
        const char* message;
    };
    const Case cases[] = {
        {"an ID given twice",
         {{"ID", "Artikel"}, {"#2", "A"}, {"#2", "B"}},
         0,
         "Zeile 3: ID 2 steht schon in Zeile 2"},
        {"a number that is none",
         {{"ID", "Bestand"}, {"#5", "sechs"}},
         0,
         "Zeile 2, Spalte 'Bestand': 'sechs' ist keine ganze Zahl"},
        {"1,001 columns",
         {{"ID", "Artikel"}, {"#5", "A"}},
         1001,
         "Zeile 1: mehr als 1.000 Spalten"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
        lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
        for (std::size_t r = 0; r < c.rows.size(); ++r) {
            for (std::size_t k = 0; k < c.rows[r].size(); ++k) {
                const char* value = c.rows[r][k];
                const auto row = static_cast<lxw_row_t>(r);
                const auto column = static_cast<lxw_col_t>(k);
                // '#2' becomes a number cell holding 2, and any other text becomes a text cell.
                // The check must see the number as the ID 2 and not as some other spelling of it.
                if (value[0] == '#')
                    worksheet_write_number(sheet, row, column, std::atof(value + 1), nullptr);
                else
                    worksheet_write_string(sheet, row, column, value, nullptr);
            }
        }
        // Goes on from the cells already written: with two titles and 1001 columns it fills the
        // indexes 2 to 1000, one column more than allowed. With 0 columns the loop does not run.
        for (int k = static_cast<int>(c.rows[0].size()); k < c.columns; ++k)
            worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(k), "Spalte", nullptr);
        // libxlsxwriter writes the file on closing and frees the workbook and its sheets with it,
        // so this has to come before the import, and neither pointer may be used afterwards.
        ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
        app.messages.clear();
        app.sendCommand(CMD_IMPORT);
        ASSERT_EQ(app.messages.messages().size(), 1u);
        EXPECT_TRUE(app.messages.messages()[0].second.contains(QString::fromUtf8(c.message)))
            << app.messages.messages()[0].second.toStdString();
        EXPECT_TRUE(yes.asked().empty());
        EXPECT_EQ(dump(app), before);
    }
}

// Files that are no workbook are refused with a message, and nothing changes.
TEST(Transfer, AFileThatIsNoWorkbookIsRefused) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("kaputt.xlsx"));
    FileAnswers answers(path);
    AppFixture app(kSchema + records());
    const QString before = dump(app);
    // One is a CSV text under a workbook's name, the other has the four bytes that open a ZIP file
    // and nothing behind them. So neither the name nor the right beginning is enough.
    for (const QByteArray& bytes :
         {QByteArray("ID;Artikel\r\n5;x\r\n"), QByteArray("PK\x03\x04")}) {
        writeFile(path, bytes);
        app.messages.clear();
        app.sendCommand(CMD_IMPORT);
        ASSERT_EQ(app.messages.messages().size(), 1u);
        EXPECT_EQ(app.messages.messages()[0].first, QStringLiteral("Import nicht möglich"));
        EXPECT_TRUE(
            app.messages.messages()[0].second.contains(QStringLiteral("keine Arbeitsmappe")))
            << app.messages.messages()[0].second.toStdString();
    }
    EXPECT_EQ(dump(app), before);
}

// Imports a list twice, first with one bad value and then corrected. The first try must change
// nothing, although its other line is good; the second changes ID 5, adds one record and can be
// undone as a whole.
TEST(Transfer, ImportChangesOnlyWhatDiffersAndRefusesABadFileWhole) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("liste.csv"));
    FileAnswers answers(path);
    AppFixture app(kSchema + records());
    const QString before = dump(app);
    // A function of its own returning void, which the assertion needs. Opening empties the file,
    // and it is closed on return, so the import sees exactly these bytes.
    const auto write = [&path](const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    QuestionAnswer yes(Answer::Yes);

    // Windows-1252, commas: ID 5 gets another Bestand, a line without ID is a new record, an
    // unknown column is left out. Line 3 holds a number the column cannot take.
    write("ID,Artikel,Bestand,Farbe\r\n5,\xC4pfel,8,rot\r\n,Birne,sechs,gelb\r\n");
    app.sendCommand(CMD_IMPORT);
    ASSERT_EQ(app.messages.messages().size(), 1u);
    EXPECT_TRUE(app.messages.messages()[0].second.contains(
        QStringLiteral("Zeile 3, Spalte 'Bestand': 'sechs' ist keine ganze Zahl")))
        << app.messages.messages()[0].second.toStdString();
    EXPECT_TRUE(yes.asked().empty());
    EXPECT_EQ(dump(app), before) << "nothing changed";

    // The same file with 'sechs' replaced by 6. The byte C4 is 'Ä' in Windows-1252; in UTF-8 it
    // would need a continuation byte after it, which 'p' is not, so the file cannot be read as
    // UTF-8.
    write("ID,Artikel,Bestand,Farbe\r\n5,\xC4pfel,8,rot\r\n,Birne,6,gelb\r\n");
    app.messages.clear();
    app.sendCommand(CMD_IMPORT);
    EXPECT_TRUE(app.messages.empty());
    // The refused try asked nothing, so this is the first question of the test.
    ASSERT_EQ(yes.asked().size(), 1u);
    EXPECT_EQ(yes.asked()[0].text, QStringLiteral("1 neue Datensätze, 1 geänderte – importieren?"));
    EXPECT_EQ(stored(app, 5, "Bestand").toInt(), 8);
    // The name in the file equals the stored one once it is decoded correctly. A wrong reading of
    // the byte would have overwritten it and would show here.
    EXPECT_EQ(storedText(app, 5, "Artikel"), QStringLiteral("Äpfel"));
    EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT Bestand FROM Lager WHERE Artikel='Birne'"))
                  .toInt(),
              6);
    app.sendCommand(CMD_UNDO);
    EXPECT_EQ(dump(app), before) << "one undo takes the whole import back";
}

}  // namespace
