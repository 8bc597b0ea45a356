// Strg+E as the window answers it: a failure is reported with its reason after the progress box
// has gone, and texts that start like a formula come back unchanged through the program's import.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QProgressDialog>
#include <QTemporaryDir>

#include "app/record_flow.h"
#include "dialogs/import_dialog.h"
#include "platform/desktop/command_numbers.h"
#include "platform/desktop/user_dialogs.h"
#include "support/app_fixture.h"

namespace {

// Stands in for the file dialogs while it lives: saving and opening both get the same path, so an
// import reads what an export wrote. The handlers are set through free functions and outlast any
// one window, so the destructor must clear them, and the object has to live until the last command
// is sent.
struct SaveAnswer {
    explicit SaveAnswer(const QString& path) {
        setSaveFileHandler([path](const QString&, const QString&) { return path; });
        setOpenFileHandler([path](const QString&, const QString&) { return path; });
        setImportChoiceHandler(
            [](const QByteArray&, const ImportChoice& proposed) { return proposed; });
    }
    ~SaveAnswer() {
        setSaveFileHandler({});
        setOpenFileHandler({});
        setImportChoiceHandler({});
    }
};

// allWidgets() also lists hidden widgets, so a box that is merely hidden still counts; it must
// have been destroyed.
bool progressBoxAround() {
    for (QWidget* widget : QApplication::allWidgets()) {
        if (qobject_cast<QProgressDialog*>(widget)) return true;
    }
    return false;
}

TEST(ExportCommand, AFailureNamesItsReasonAfterTheProgressBoxHasGone) {
    QTemporaryDir folder;
    // The folder "kein Ordner" is never created, which makes the export fail.
    const QString path = folder.filePath(QStringLiteral("kein Ordner/lager.csv"));
    SaveAnswer answer(path);
    AppFixture app(lagerRecords(20));
    // Starts as true so that the test also fails if no message comes at all.
    bool progressAtMessage = true;
    QString title;
    QString text;
    setMessageHandler([&](const QString& shownTitle, const QString& shownText) {
        // Only inside the handler can the moment of the message be observed; after the command has
        // returned, the order could no longer be told.
        progressAtMessage = progressBoxAround();
        title = shownTitle;
        text = shownText;
    });
    app.sendCommand(CMD_EXPORT);
    // The handler refers to local variables and must be gone before they are.
    setMessageHandler({});
    EXPECT_EQ(title, QStringLiteral("Export fehlgeschlagen"));
    EXPECT_TRUE(text.contains(QStringLiteral("Den Ordner gibt es nicht"))) << text.toStdString();
    EXPECT_FALSE(progressAtMessage) << "the progress box is closed before the message";
    EXPECT_FALSE(QFile::exists(path));
}

TEST(ExportCommand, FormulaTextsComeBackThroughTheImport) {
    // The last text begins with an apostrophe of its own, which must not get lost on the way back.
    const QStringList texts = {QStringLiteral("=cmd|' /C calc'!A0"), QStringLiteral("@SUM(1+1)"),
                               QStringLiteral("+1+1"), QStringLiteral("-5 Stück"),
                               QStringLiteral("'=mit Apostroph")};
    QString rows;
    for (int k = 0; k < texts.size(); ++k) {
        QString quoted = texts[k];
        // Doubled apostrophes keep the text whole within the SQL literal.
        quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
        rows += QStringLiteral(
                    "INSERT INTO Lager (ID, Artikel, Einzelpreis, WWW_Infos) VALUES (%1, '%2', "
                    "-0.5, '%2');")
                    .arg(k + 1)
                    .arg(quoted);
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("lager.csv"));
    SaveAnswer answer(path);
    {
        // The block ends the exporting application before the importing one starts with an empty
        // table.
        AppFixture app(kSchema + rows);
        app.sendCommand(CMD_EXPORT);
        ASSERT_EQ(app.messages.messages().size(), 1u);
        ASSERT_EQ(app.messages.messages()[0].first, QStringLiteral("Exportiert"));
    }
    AppFixture copy(kSchema);
    QuestionAnswer yes(Answer::Yes);
    copy.sendCommand(CMD_IMPORT);
    ASSERT_EQ(yes.asked().size(), 1u);
    // quote() shows the stored type as well: a number gives -0.5, a text would give '-0.5' with
    // apostrophes. The order by ID matches row k with texts[k].
    const auto stored = copy.database.rows(
        QStringLiteral("SELECT Artikel, WWW_Infos, quote(Einzelpreis) FROM Lager ORDER BY ID"));
    ASSERT_EQ(stored.size(), static_cast<std::size_t>(texts.size()));
    for (int k = 0; k < texts.size(); ++k) {
        SCOPED_TRACE(texts[k].toStdString());
        EXPECT_EQ(stored[k][0].toString().toStdString(), texts[k].toStdString());
        EXPECT_EQ(stored[k][1].toString().toStdString(), texts[k].toStdString());
        EXPECT_EQ(stored[k][2].toString(), QStringLiteral("-0.5"));
    }
}

}  // namespace
