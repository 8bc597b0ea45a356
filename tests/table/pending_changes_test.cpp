/*
 * Checks how unsaved edits are kept and how little of a record is written because of them. The
 * first two tests use PendingChanges and RecordKey on their own, with no database behind them. The
 * others type into a grid over an SQLite table, let writePendingChanges save, and then ask the
 * file what changed. An edit counts only while it differs from the loaded value, a rule seen first
 * in hasChanges and later in an UPDATE that never happens.
 */
#include "table/pending_changes.h"

#include <gtest/gtest.h>

#include "support/grid_fixture.h"
#include "table/row_writing.h"

namespace {

const QString kSchema = QString::fromLatin1(kLagerSchema);

// The column goes into the SQL as it stands, so an expression such as length(Artikel) works too; a
// number comes back as text.
QString storedText(const GridFixture& app, qint64 id, const char* column) {
    return app.database
        .scalar(
            QStringLiteral("SELECT %1 FROM Lager WHERE ID=%2").arg(QLatin1String(column)).arg(id))
        .toString();
}

TEST(PendingRecord, ChangedTextsAreThoseThatDifferFromTheLoadedText) {
    PendingChanges pending;
    const RecordKey key = RecordKey::fromInteger(5);
    // A mark alone is not a change: the key is known from here on, yet there is nothing to write
    // for it.
    pending.mark(key);
    EXPECT_TRUE(pending.isMarked(key));
    EXPECT_FALSE(pending.hasChanges(key));
    pending.setText(key, 3, QStringLiteral("alt"), QStringLiteral("neu"));
    EXPECT_TRUE(pending.hasChanges(key));
    // Changed back to what was loaded: nothing to write any more.
    pending.setText(key, 3, QStringLiteral("neu"), QStringLiteral("alt"));
    // The call above gave "neu" as the text before it, so the comparison must go back to "alt",
    // kept from the first call.
    EXPECT_FALSE(pending.hasChanges(key));
    EXPECT_TRUE(pending.changedKeys().empty());
    // A content taken over is a change, also its removal; the first content back is none.
    const QByteArray picture("\x89PNG", 4);
    // The new content comes first and the one before it second; std::nullopt stands for no
    // content. The calls go from picture to nothing, to "neu", and back to picture.
    pending.setContent(key, 1, std::nullopt, picture);
    EXPECT_TRUE(pending.hasChanges(key));
    pending.setContent(key, 1, QByteArray("neu"), std::nullopt);
    EXPECT_TRUE(pending.hasChanges(key));
    pending.setContent(key, 1, picture, QByteArray("neu"));
    EXPECT_FALSE(pending.hasChanges(key)) << "the content the record held is back";
    pending.setContent(key, 1, std::nullopt, picture);
    EXPECT_TRUE(pending.hasChanges(key));
    // The mark survives here because the removal of the picture is still pending.
    pending.forgetUnchanged(nullptr);
    EXPECT_TRUE(pending.isMarked(key));
    // Unlike forgetUnchanged, this drops the mark although a change is pending, and the change
    // goes with it.
    pending.forget(key);
    EXPECT_FALSE(pending.isMarked(key));
    pending.mark(key);
    pending.forgetUnchanged(&key);
    EXPECT_TRUE(pending.isMarked(key)) << "the record the user stays in keeps its mark";
    pending.forgetUnchanged(nullptr);
    EXPECT_FALSE(pending.isMarked(key));
}

TEST(RecordKeys, EncodedFormRoundTripsEveryType) {
    // The blob starts with a zero byte, so its length is given; read as a C string it would be
    // empty.
    const RecordKey keys[] = {
        RecordKey::fromInteger(0),
        RecordKey::fromInteger(-1),
        RecordKey::fromInteger(std::numeric_limits<qint64>::max()),
        RecordKey::fromInteger(std::numeric_limits<qint64>::min()),
        RecordKey::fromInteger(1LL << 62),
        RecordKey::fromText(QByteArray("3x")),
        RecordKey::fromText(QByteArray("3")),
        RecordKey::fromText(QByteArray()),
        RecordKey{RecordKey::Type::Real, 0, 2.5, {}},
        RecordKey{RecordKey::Type::Blob, 0, 0, QByteArray("\0\1", 2)},
        RecordKey{},
    };
    for (const RecordKey& key : keys) {
        std::string stored;
        key.encode(stored);
        EXPECT_EQ(RecordKey::decode(stored), key) << key.display().toStdString();
    }
    // The type is part of the key: SQLite holds 3 and '3' as different values, which may belong to
    // two records.
    EXPECT_NE(RecordKey::fromInteger(3), RecordKey::fromText(QByteArray("3")));
    EXPECT_EQ(RecordKey::fromText(QByteArray("K-21")).display(), QStringLiteral("'K-21'"));
}

// Values the user did not touch stay in the file exactly, whatever their type; only the changed
// cell is set.
TEST(ChangedCellsUpdate, UntouchedValuesSurviveAnEditOfAnotherColumn) {
    const QString longText(100000, QLatin1Char('L'));
    // Bestand holds a word and Bemerkung a blob with zero bytes, so sending every cell back as its
    // shown text would alter them.
    GridFixture app(kSchema + QStringLiteral(R"sql(
        INSERT INTO Lager (ID, Abbildung, ausgemustert, Artikel, Bemerkung, ArtikelNr, Kaufdatum,
                           Zustand, Bestand, Einzelpreis, Abverkauf, WWW_Infos)
            VALUES (1, x'00FF10', NULL, '%1', x'4100000000', NULL, -553996800, 'gebraucht',
                    'zwölf', 1e300, 'nein', 'https://example.org/alt'),
                   (2, NULL, NULL, 'zwei', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
    )sql")
                                  .arg(longText));
    const auto before = app.database.rows(QStringLiteral("SELECT * FROM Lager WHERE ID = 1"));
    // Storage classes are compared separately, since values can look equal and still differ there,
    // as the integer 1 and the real 1.0 do.
    const auto typesBefore = app.database.rows(QStringLiteral(
        "SELECT typeof(Abbildung), typeof(ausgemustert), typeof(ArtikelNr), typeof(Kaufdatum), "
        "typeof(Bestand), typeof(Einzelpreis) FROM Lager WHERE ID = 1"));
    app.edit(0, 11, QStringLiteral("https://example.org/neu"));
    const RecordKey next = app.key(1);
    // The user goes to the next.
    EXPECT_TRUE(writePendingChanges(app.db(), app.grid, &next).empty());
    const auto after = app.database.rows(QStringLiteral("SELECT * FROM Lager WHERE ID = 1"));
    ASSERT_EQ(after.size(), 1u);
    // Stops before column 11, the edited one.
    for (int k = 0; k < 11; ++k)
        EXPECT_EQ(after[0][static_cast<std::size_t>(k)], before[0][static_cast<std::size_t>(k)])
            << k;
    EXPECT_EQ(after[0][11].toString(), QStringLiteral("https://example.org/neu"));
    EXPECT_EQ(
        app.database.rows(QStringLiteral(
            "SELECT typeof(Abbildung), typeof(ausgemustert), typeof(ArtikelNr), "
            "typeof(Kaufdatum), typeof(Bestand), typeof(Einzelpreis) FROM Lager WHERE ID = 1")),
        typesBefore);
    EXPECT_EQ(storedText(app, 1, "length(Artikel)"), QStringLiteral("100000"));
}

TEST(ChangedCellsUpdate, ARecordWithoutChangeIsNotWritten) {
    // SQLite fires an UPDATE trigger even when the new value equals the old one, so a needless
    // write leaves a row in writes too.
    GridFixture app(lagerRecords(3) + QStringLiteral(R"sql(
        CREATE TABLE writes (id INTEGER);
        CREATE TRIGGER count_writes AFTER UPDATE ON Lager BEGIN INSERT INTO writes VALUES (NEW.ID); END;
    )sql"));
    markRecord(app.grid, app.key(0));
    app.edit(0, 3, app.cell(0, 3));  // the same text again
    app.edit(1, 8, QStringLiteral("7"));
    app.edit(2, 3, QStringLiteral("anders"));
    app.edit(2, 3, QStringLiteral("Artikel 3"));  // and back to what was loaded
    EXPECT_TRUE(writePendingChanges(app.db(), app.grid).empty());
    // Only the second record, ID 2, really changed; writing the others would add 1 or 3 to this
    // list.
    EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT group_concat(id) FROM writes")),
              QStringLiteral("2"));
    EXPECT_FALSE(app.grid.pending.isMarked(app.key(0)));
}

}  // namespace
