// Export and import through the window's commands: a CSV written from one table and read into an
// empty copy gives every value back; a file with one bad value changes nothing.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/import_dialog.h"
#include "app/record_flow.h"
#include "binding/remark_text.h"
#include "platform/desktop/command_numbers.h"
#include "platform/desktop/user_dialogs.h"
#include "support/app_fixture.h"

namespace {

// A remark as the program stores it.
QString remarkHex(const QString& text) { return QString::fromLatin1(textToBuffer(text).toHex()); }

// What a file format can get wrong: quotes, separators and line breaks in texts, umlauts, NULLs,
// dates before 1970 and before 1900, 1e300, a remark with quotes and a line break, empty texts.
QString records() {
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
    explicit FileAnswers(const QString& path) {
        setSaveFileHandler([path](const QString&, const QString&) { return path; });
        setOpenFileHandler([path](const QString&, const QString&) { return path; });
        setImportChoiceHandler(
            [](const QByteArray&, const ImportChoice& proposed) { return proposed; });
    }
    ~FileAnswers() {
        setSaveFileHandler({});
        setOpenFileHandler({});
        setImportChoiceHandler({});
    }
};

TEST(Transfer, ACsvExportReadIntoAnEmptyCopyGivesEveryValueBack) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("lager.csv"));
    FileAnswers answers(path);
    QString original;
    {
        AppFixture app(kSchema + records());
        original = dump(app);
        app.sendCommand(CMD_EXPORT);
        ASSERT_EQ(app.messages.messages().size(), 1u);
        EXPECT_TRUE(app.messages.messages()[0].second.startsWith(
            QStringLiteral("4 Datensätze nach 'lager.csv' exportiert.")));
    }
    AppFixture copy(kSchema);
    QuestionAnswer yes(Answer::Yes);
    copy.sendCommand(CMD_IMPORT);
    ASSERT_EQ(yes.asked().size(), 1u);
    EXPECT_EQ(yes.asked()[0].text, QStringLiteral("4 neue Datensätze, 0 geänderte – importieren?"));
    EXPECT_TRUE(copy.messages.empty()) << copy.messages.messages()[0].second.toStdString();
    EXPECT_EQ(dump(copy).toStdString(), original.toStdString());
    EXPECT_EQ(copy.control()->gridRowCount(), 4) << "the grid shows them";
    // The import is one step: an undo takes every record away again.
    copy.sendCommand(CMD_UNDO);
    EXPECT_EQ(copy.database.scalar(QStringLiteral("SELECT count(*) FROM Lager")).toInt(), 0);
}

TEST(Transfer, ImportChangesOnlyWhatDiffersAndRefusesABadFileWhole) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("liste.csv"));
    FileAnswers answers(path);
    AppFixture app(kSchema + records());
    const QString before = dump(app);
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

    write("ID,Artikel,Bestand,Farbe\r\n5,\xC4pfel,8,rot\r\n,Birne,6,gelb\r\n");
    app.messages.clear();
    app.sendCommand(CMD_IMPORT);
    EXPECT_TRUE(app.messages.empty());
    ASSERT_EQ(yes.asked().size(), 1u);
    EXPECT_EQ(yes.asked()[0].text, QStringLiteral("1 neue Datensätze, 1 geänderte – importieren?"));
    EXPECT_EQ(stored(app, 5, "Bestand").toInt(), 8);
    EXPECT_EQ(storedText(app, 5, "Artikel"), QStringLiteral("Äpfel"));
    EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT Bestand FROM Lager WHERE Artikel='Birne'"))
                  .toInt(),
              6);
    app.sendCommand(CMD_UNDO);
    EXPECT_EQ(dump(app), before) << "one undo takes the whole import back";
}

}  // namespace
