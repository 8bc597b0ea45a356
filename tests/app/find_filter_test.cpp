// Find and filter in the window: the find bar moves the active cell as a click would, the filter
// row shows the records its entries keep and never takes away what the user works on.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app/find_bar.h"
#include "app/record_flow.h"
#include "platform/desktop/command_numbers.h"
#include "support/app_fixture.h"

namespace {

// These index grid columns, and the tests pass them alike to clickCell, setColumn and the filter
// header's field, so they have to follow the column order of the Lager grid.
constexpr int kArtikel = 3;
constexpr int kZustand = 7;
constexpr int kBestand = 8;

// The IDs run from 1 to 6 in row order, so as long as nothing is sorted row n holds ID n + 1. The
// texts are chosen for the searches below: "bohr" stands in IDs 1 and 5, "wert" only in the
// Zustand of IDs 4 and 5, and ID 6 has an ß.
const QString kRecords = kSchema + QStringLiteral(R"sql(
INSERT INTO Lager (ID, Artikel, Zustand, Bestand) VALUES
 (1, 'Akku-Bohrschrauber', 'neu', 3), (2, 'Schraubendreher', 'gebraucht', 12),
 (3, 'Äpfelkiste', 'neu', 0), (4, 'Gießkanne', 'wertlos', 4),
 (5, 'Handkurbel-Bohrmaschine', 'wertlos', 1), (6, 'Straßenbesen', 'neu', 20);
)sql");

// Gives -1 while no record is active, so that key() isn't asked for a negative row.
qint64 activeId(const AppFixture& app) {
    return app.activeRow() < 0 ? -1 : app.key(app.activeRow()).integer;
}

// The model counts rows as shown, while key() takes stored rows. Without storedRow() in between, a
// filtered grid would give the IDs of the wrong records.
QList<qint64> shownIds(const AppFixture& app) {
    QList<qint64> ids;
    for (int shown = 0; shown < app.grid.model->rowCount(); ++shown)
        ids << app.key(app.grid.model->storedRow(shown)).integer;
    return ids;
}

QString findNote(const AppFixture& app) {
    return app.window->findBar()->findChild<QLabel*>(QStringLiteral("findNote"))->text();
}

// For columns with a text field only: a list column has a combo box, which makes the cast null.
// The ASSERT leaves just this helper, so the calling test goes on after such a failure.
void typeFilter(AppFixture& app, int column, const QString& text) {
    auto* field = qobject_cast<QLineEdit*>(app.control()->filterHeader()->field(column));
    ASSERT_TRUE(field);
    field->setFocus();
    // Typing then replaces an earlier entry instead of adding to it.
    field->selectAll();
    QTest::keyClicks(field, text);
    app.runPending();
}

TEST(FindBar, FindsAsTypedNextPreviousRoundAndNothing) {
    AppFixture app(kRecords);
    app.clickCell(1, kArtikel);
    app.clickButton(CMD_FIND);
    FindBar* bar = app.window->findBar();
    ASSERT_FALSE(bar->isHidden());
    EXPECT_EQ(QApplication::focusWidget(), bar->field());
    EXPECT_LT(app.control()->geometry().bottom(), bar->geometry().top()) << "the grid makes room";

    QTest::keyClicks(bar->field(), QStringLiteral("bohr"));
    app.runPending();
    // The search starts at row 1, ID 2. "bohr" is in IDs 1 and 5, so 5 comes first and the next
    // hit has to wrap round to 1.
    EXPECT_EQ(activeId(app), 5) << "from the active record on";
    EXPECT_EQ(app.activeColumn(), kArtikel);
    EXPECT_EQ(app.control()->selectedRow(), app.activeRow());
    app.pressKey(Qt::Key_Return);
    EXPECT_EQ(activeId(app), 1) << "next, round from the start";
    EXPECT_EQ(findNote(app), QStringLiteral("Am Ende, weiter vom Anfang"));
    app.pressKey(Qt::Key_F3);
    EXPECT_EQ(activeId(app), 5);
    EXPECT_EQ(findNote(app), QString());
    QTest::keyClick(bar->field(), Qt::Key_F3, Qt::ShiftModifier);
    app.runPending();
    EXPECT_EQ(activeId(app), 1) << "Umschalt+F3 finds the previous";

    bar->field()->clear();
    QTest::keyClicks(bar->field(), QStringLiteral("strasse"));
    app.runPending();
    EXPECT_EQ(activeId(app), 6) << "ß is ss";
    // The field is not cleared here, so the search text becomes "strassex", which no record holds.
    QTest::keyClicks(bar->field(), QStringLiteral("x"));
    app.runPending();
    EXPECT_EQ(findNote(app), QStringLiteral("Nicht gefunden"));
    EXPECT_FALSE(bar->field()->styleSheet().isEmpty()) << "the field turns red";
    EXPECT_EQ(activeId(app), 6) << "nothing found moves nothing";

    app.pressKey(Qt::Key_Escape);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(QApplication::focusWidget(), app.control());
}

TEST(FindBar, OneColumnOnly) {
    AppFixture app(kRecords);
    app.clickButton(CMD_FIND);
    FindBar* bar = app.window->findBar();
    // The column is set before typing, so the first hit is already limited to Zustand, where ID 4
    // is the first "wertlos".
    bar->setColumn(kZustand);
    QTest::keyClicks(bar->field(), QStringLiteral("wert"));
    app.runPending();
    EXPECT_EQ(activeId(app), 4);
    EXPECT_EQ(app.activeColumn(), kZustand);
    bar->setColumn(kArtikel);
    // The text "wert" stays in the field. No Artikel contains it, so the same search now fails
    // although Zustand would still match.
    app.pressKey(Qt::Key_Return);
    EXPECT_EQ(findNote(app), QStringLiteral("Nicht gefunden"));
}

TEST(FilterRow, ShowsWhatTheEntriesKeepAndCountsIt) {
    AppFixture app(kRecords);
    FilterHeader* header = app.control()->filterHeader();
    EXPECT_FALSE(header->filterShown());
    app.clickButton(CMD_FILTER);
    ASSERT_TRUE(header->filterShown());
    EXPECT_TRUE(qobject_cast<QComboBox*>(header->field(kZustand))) << "a list column picks";

    app.clickCell(2, kArtikel);  // ID 3, Äpfelkiste
    // All six articles contain an "e", so this entry hides nothing yet.
    typeFilter(app, kArtikel, QStringLiteral("e"));
    EXPECT_EQ(activeId(app), 3) << "kept by the filter, still active";
    typeFilter(app, kBestand, QStringLiteral(">=3"));
    // Bestand is 3, 12, 0, 4, 1, 20, so IDs 3 and 5 drop out. IDs 2 and 4 are equally near to the
    // hidden ID 3, and the later one becomes active.
    EXPECT_EQ(shownIds(app), (QList<qint64>{1, 2, 4, 6}));
    EXPECT_EQ(activeId(app), 4) << "hidden: the nearest shown record becomes active";
    EXPECT_EQ(app.window->recordCount(), QStringLiteral("4 von 6 Datensätzen"));

    auto* state = qobject_cast<QComboBox*>(header->field(kZustand));
    state->setCurrentIndex(state->findText(QStringLiteral("neu")));
    app.runPending();
    // The entries of different columns must hold together: "neu" alone would keep 1, 3 and 6, but
    // ID 3 has a Bestand of 0.
    EXPECT_EQ(shownIds(app), (QList<qint64>{1, 6}));

    typeFilter(app, kBestand, QStringLiteral("viele"));
    EXPECT_FALSE(header->field(kBestand)->styleSheet().isEmpty()) << "marked";
    EXPECT_TRUE(header->field(kBestand)->toolTip().contains(QStringLiteral("viele")));
    // An entry that can't be read as a condition on Bestand drops out of the filter, so ID 3 comes
    // back while "e" and "neu" still apply.
    EXPECT_EQ(shownIds(app), (QList<qint64>{1, 3, 6})) << "and asks nothing";

    app.clickButton(CMD_CLEAR_FILTERS);
    EXPECT_EQ(shownIds(app).size(), 6);
    EXPECT_EQ(app.window->recordCount(), QString());
    EXPECT_TRUE(header->filterText(kArtikel).isEmpty());
    // The list goes back to its first entry, which stands for no filter on this column.
    EXPECT_EQ(state->currentIndex(), 0);
}

TEST(FilterRow, AnEditedRecordThatNoLongerMatchesIsWrittenAndStaysShown) {
    AppFixture app(kRecords);
    app.clickButton(CMD_FILTER);
    typeFilter(app, kArtikel, QStringLiteral("bohr"));
    ASSERT_EQ(shownIds(app), (QList<qint64>{1, 5}));
    app.clickCell(0, kArtikel);
    app.clickButton(CMD_EDIT);
    typeAndConfirm(app, QStringLiteral("Hammer"));
    // The row is the stored one: ID 5 is only the second row on screen, but its stored index stays
    // 4.
    app.clickCell(4, kArtikel);  // ID 5: leaving ID 1 writes it
    EXPECT_EQ(storedText(app, 1, "Artikel"), QStringLiteral("Hammer"));
    EXPECT_EQ(shownIds(app), (QList<qint64>{1, 5})) << "no longer matching, still shown";
    app.clickButton(CMD_EDIT);

    typeFilter(app, kArtikel, QStringLiteral("bohrm"));
    EXPECT_EQ(shownIds(app), (QList<qint64>{5})) << "until the entry changes";
    app.clickButton(CMD_FILTER);
    EXPECT_FALSE(app.control()->filterHeader()->filterShown());
    EXPECT_EQ(shownIds(app).size(), 6) << "switched off, the row takes its filters along";
}

}  // namespace
