/*
 * Drives typed entries through the whole path of an edit: placeEditor opens the editor on the
 * current cell, key events fill it, commitEditor takes the entry or refuses it, and closeEditor
 * ends the edit. The results are read from the grid's cell, the recorded messages and, for prices,
 * the database after a save. The cases of a test share one row and one view, so each starts from
 * the cell its predecessor left and has to close its editor and clear the messages before the
 * next.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <memory>
#include <optional>

#include "editing/date_editor.h"
#include "editing/editor_placement.h"
#include "editing/grid_view.h"
#include "platform/grid/grid_control.h"
#include "support/grid_fixture.h"
#include "table/table_session.h"

// What a typed entry puts into its cell and the file, or how it is refused: the message names
// the entry, the editor stays open with it, and the cell and the record stay as they were.
namespace {

// Positions of Kaufdatum and Einzelpreis in the grid built from kLagerSchema; they have to follow
// when columns are added or moved there.
constexpr int kDateColumn = 6;
constexpr int kPriceColumn = 9;

class TypedEntryTest : public ::testing::Test {
  protected:
    // The row starts with a date and a price, so a refused entry has a cell text that it could
    // wrongly overwrite.
    TypedEntryTest()
        : app(QString::fromLatin1(kLagerSchema) +
              QStringLiteral(
                  "INSERT INTO Lager (ID, Kaufdatum, Einzelpreis) VALUES (1, 0, 2.5);")) {
        window.resize(1100, 400);
        view.window = &window;
        view.gridControl = new GridControl(&window, &app.model);
        view.gridControl->setGeometry(0, 0, 1100, 400);
        installCellDelegates(app.grid, view);
        window.show();
    }

    // Opens the cell's editor in the first row (holding `cellText` when given), replaces what it
    // shows by `typed` key by key (none: leaves it untouched) and takes it over. Gives whether
    // it was taken; the editor stays as the take-over left it.
    bool enter(int column, const char* cellText, const char* typed) {
        // Sets the text directly, without an editor, so a cell can hold a form that typing would
        // not give, such as "1e+300".
        if (cellText) app.model.setCell(0, column, QString::fromUtf8(cellText));
        view.editMode = true;
        view.current = cellOfRow(app.grid, 0, column);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and
        // cannot stand in a function that gives a bool.
        EXPECT_TRUE(placeEditor(app.grid, view));
        if (typed) {
            auto* date = qobject_cast<DateEditor*>(view.editor);
            // A DateEditor is no line edit itself; the keys have to go to the field inside it.
            QLineEdit* field = date ? date->field() : qobject_cast<QLineEdit*>(view.editor);
            field->selectAll();
            // An empty `typed` sends no keys that would replace the selection, so the field has to
            // be cleared explicitly for the case that empties a cell.
            QTest::keyClick(field, Qt::Key_Delete);
            QTest::keyClicks(field, QString::fromUtf8(typed));
        }
        return commitEditor(app.grid, view);
    }

    // What the editor holds, as typed.
    QString shown() const {
        if (auto* date = qobject_cast<DateEditor*>(view.editor)) return date->text();
        return qobject_cast<QLineEdit*>(view.editor)->text();
    }

    // Also closes the editor that a refused entry left open. Without clearing the messages, the
    // next refusal would find more than the one it expects. Call it after shown(), which reads the
    // open editor.
    void finish() {
        closeEditor(app.grid, view, false);
        app.messages.clear();
    }

    // Members are destroyed in reverse order: the window deletes its GridControl while the model
    // in `app` that the control was given still exists.
    GridFixture app;
    QWidget window;
    GridView view;
};

TEST_F(TypedEntryTest, DecimalsAreTakenAsMeantOrRefused) {
    struct Case {
        const char* cell;   // the cell's text before, if set
        const char* typed;  // none: the field is left as filled
        std::optional<const char*> taken;
        const char* stored;  // quote() of the file's value after writing, if checked
    };
    // A single point before exactly three digits is refused because it can be read two ways:
    // "1.234" may mean 1234 or 1,234. "1234.56" and "1.234,56" leave no such doubt. A cell's own
    // "1.234" still passes when the field is untouched.
    const Case cases[] = {
        {nullptr, "1.234,56", "1234,56", "1234.56"},
        {nullptr, "1234,56", "1234,56", "1234.56"},
        {nullptr, "1234.56", "1234,56", "1234.56"},
        {nullptr, "-1.000.000", "-1000000", "-1000000.0"},
        {nullptr, "+,5", "0,5", "0.5"},
        {nullptr, "-0", "0", "0.0"},
        {nullptr, "0,1", "0,1", "0.1"},
        {nullptr, "0,0001", "0,0001", "0.0001"},
        {nullptr, "0,000015", "0,000015", "1.5e-05"},
        {nullptr, "12kg", std::nullopt, nullptr},  // nothing typed is dropped
        {nullptr, "", "", "NULL"},
        {nullptr, "1.234", std::nullopt, nullptr},
        {nullptr, "12.345", std::nullopt, nullptr},
        {nullptr, "1,234.56", std::nullopt, nullptr},
        {nullptr, "1.2.3", std::nullopt, nullptr},
        {nullptr, "1,2,3", std::nullopt, nullptr},
        {nullptr, "1.23,4", std::nullopt, nullptr},
        {nullptr, "-", std::nullopt, nullptr},
        {nullptr, ",", std::nullopt, nullptr},
        // What the cell showed goes back untouched, also where no entry could give it.
        {"1e+300", nullptr, "1e+300", nullptr},
        {"1.234", nullptr, "1.234", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("typed: ") + (c.typed ? c.typed : "(nothing)"));
        const QString before = app.cell(0, kPriceColumn);
        const bool taken = enter(kPriceColumn, c.cell, c.typed);
        EXPECT_EQ(taken, c.taken.has_value());
        if (c.taken) {
            EXPECT_TRUE(app.messages.empty());
            EXPECT_EQ(app.cell(0, kPriceColumn), QString::fromUtf8(*c.taken));
            // Saving also settles the row for later cases: a refusal expects changed(0) to be
            // false, so taken cases placed before a refused one need a `stored` value. The two
            // without one stand at the end.
            if (c.stored) {
                EXPECT_TRUE(app.save(0));
                EXPECT_EQ(
                    app.database.scalar(QStringLiteral("SELECT quote(Einzelpreis) FROM Lager"))
                        .toString(),
                    QString::fromLatin1(c.stored));
            }
        } else {
            const QString typed = QString::fromUtf8(c.typed);
            ASSERT_EQ(app.messages.messages().size(), 1u);
            EXPECT_EQ(app.messages.messages()[0],
                      std::make_pair(QStringLiteral("Zahl ungültig"),
                                     QStringLiteral("'%1' ist in 'Einzelpreis' keine eindeutige "
                                                    "Zahl. Möglich: 1234,56 oder 1.234,56 oder "
                                                    "1234.56")
                                         .arg(typed)));
            EXPECT_EQ(shown(), typed) << "the editor keeps the entry for a correction";
            EXPECT_EQ(app.cell(0, kPriceColumn), c.cell ? QString::fromUtf8(c.cell) : before);
            EXPECT_FALSE(app.changed(0));
        }
        finish();
    }
}

TEST_F(TypedEntryTest, DatesOfTheYears100To9999AreTakenWholeOrRefused) {
    struct Case {
        const char* typed;
        std::optional<const char*> taken;
    };
    // "1.1.2O20" has the letter O in its year. An empty entry is no error but empties the cell.
    const Case cases[] = {
        {"1.2.2020", "01.02.2020"},
        {"29.02.2024", "29.02.2024"},
        {"29.02.2023", std::nullopt},
        {"31.04.2021", std::nullopt},
        {"31.02.2018", std::nullopt},
        {"1.1.10000", std::nullopt},  // never cut to 01.01.1000
        {"31.12.9999", "31.12.9999"},
        {"1.1.100", "01.01.0100"},
        {"31.12.99", std::nullopt},  // never read as 1999
        {"31.12.0099", std::nullopt},
        {"1.1.2O20", std::nullopt},
        {"heute", std::nullopt},
        {"1.1.2020.", std::nullopt},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Holds the last date taken, not the row's first one: the refused "29.02.2023" has to
        // leave "29.02.2024" from the case before it.
        const QString before = app.cell(0, kDateColumn);
        const bool taken = enter(kDateColumn, nullptr, c.typed);
        EXPECT_EQ(taken, c.taken.has_value());
        if (c.taken) {
            EXPECT_TRUE(app.messages.empty());
            EXPECT_EQ(app.cell(0, kDateColumn), QString::fromLatin1(*c.taken));
        } else {
            ASSERT_EQ(app.messages.messages().size(), 1u);
            EXPECT_EQ(app.messages.messages()[0].first, QStringLiteral("Datum ungültig"));
            EXPECT_TRUE(app.messages.messages()[0].second.startsWith(
                QLatin1Char('\'') + QString::fromLatin1(c.typed) + QStringLiteral("' ist")));
            EXPECT_EQ(shown(), QString::fromLatin1(c.typed)) << "nothing typed is cut";
            EXPECT_EQ(app.cell(0, kDateColumn), before);
        }
        finish();
    }
}

// A catalogue table's date with a time: the editor opens on the cell's date and time, takes a new
// one in the column's precision and refuses one it cannot hold, naming the form it takes.
TEST(TypedEntries, ACatalogueDateWithATimeIsEditedWithItsTime) {
    // The stored time has minutes and no seconds, and the cases expect just that precision: 18:05
    // is taken, 18:05:30 is refused and a date alone becomes 00:00.
    GridFixture app(QStringLiteral("CREATE TABLE Termine (Nr INTEGER PRIMARY KEY, Wann DATETIME);"
                                   "INSERT INTO Termine VALUES (1, '2024-03-14T09:30');"),
                    QStringLiteral("Termine"));
    ASSERT_FALSE(app.loadError);
    QWidget window;
    GridView view;
    window.resize(600, 300);
    view.window = &window;
    view.gridControl = new GridControl(&window, &app.model);
    view.gridControl->setGeometry(0, 0, 600, 300);
    installCellDelegates(app.grid, view);
    window.show();
    // The untouched case has to come first, as it expects the date the row was loaded with. The
    // last one shows that the form used in the file, with a T, is not accepted as an entry.
    const struct {
        const char* typed;
        std::optional<const char*> taken;
    } cases[] = {
        {nullptr, "14.03.2024 09:30"},      {"24.12.2024 18:05", "24.12.2024 18:05"},
        {"1.2.2025", "01.02.2025 00:00"},   {"24.12.2024 18:05:30", std::nullopt},
        {"2024-12-24T18:05", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "untouched");
        const QString before = app.cell(0, 1);
        view.editMode = true;
        view.current = cellOfRow(app.grid, 0, 1);
        ASSERT_TRUE(placeEditor(app.grid, view));
        auto* date = qobject_cast<DateEditor*>(view.editor);
        ASSERT_TRUE(date);
        // From the third case on this checks a date entered before: after "24.12.2024 18:05" was
        // taken, the next editor has to open on it.
        EXPECT_EQ(date->text(), before) << "the editor opens on the cell's date and time";
        if (c.typed) {
            date->field()->selectAll();
            QTest::keyClick(date->field(), Qt::Key_Delete);
            QTest::keyClicks(date->field(), QString::fromLatin1(c.typed));
        }
        const bool taken = commitEditor(app.grid, view);
        EXPECT_EQ(taken, c.taken.has_value());
        if (c.taken) {
            EXPECT_EQ(app.cell(0, 1), QString::fromLatin1(*c.taken));
        } else {
            ASSERT_EQ(app.messages.messages().size(), 1u);
            EXPECT_TRUE(app.messages.messages()[0].second.contains(
                QStringLiteral("als TT.MM.JJJJ hh:mm eingeben")))
                << app.messages.messages()[0].second.toStdString();
            EXPECT_EQ(app.cell(0, 1), before);
        }
        closeEditor(app.grid, view, false);
        app.messages.clear();
    }
}

}  // namespace
