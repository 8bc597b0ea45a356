#include <gtest/gtest.h>

#include <sqlite3.h>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "support/grid_fixture.h"
#include "table/row_writing.h"

namespace {

// The inventory table with another declaration of its ID column.
QString lagerWithId(const QString& idDeclaration, bool withoutRowid) {
    QString schema = QString::fromLatin1(kLagerSchema);
    schema.replace(QStringLiteral("ID INTEGER PRIMARY KEY,"),
                   QStringLiteral("ID ") + idDeclaration + QLatin1Char(','));
    if (withoutRowid) schema.replace(QStringLiteral(");"), QStringLiteral(") WITHOUT ROWID;"));
    return schema;
}

struct KeyShape {
    const char* name;
    const char* idDeclaration;
    bool withoutRowid;
    std::vector<const char*> keys;  // SQL literals, in the grid's order by ID
    int target;                     // the record the user edits and deletes
    bool newWorks;
};

const KeyShape kShapes[] = {
    {"integer row key",
     "INTEGER PRIMARY KEY",
     false,
     {"-5", "1", "3", "4611686018427387904"},
     3,
     true},
    {"integer row key, negative", "INTEGER PRIMARY KEY", false, {"-5", "1", "3"}, 0, true},
    {"text key", "TEXT PRIMARY KEY", false, {"'1'", "'10'", "'3'", "'3x'", "'K-21'"}, 3, false},
    {"text key without digits", "TEXT PRIMARY KEY", false, {"'1'", "'3'", "'K-21'"}, 2, false},
    {"text column, no key", "TEXT", false, {"'1'", "'3'", "'3x'"}, 2, false},
    {"without rowid", "TEXT PRIMARY KEY", true, {"'1'", "'3'", "'3x'"}, 2, false},
    {"not null integer, no default", "INTEGER NOT NULL", false, {"1", "3", "30"}, 1, false},
};

QString recordsOf(const KeyShape& shape) {
    QString sql = lagerWithId(QString::fromLatin1(shape.idDeclaration), shape.withoutRowid);
    int n = 0;
    for (const char* key : shape.keys) {
        sql += QStringLiteral("INSERT INTO Lager (ID, Artikel) VALUES (%1, 'Satz %2');")
                   .arg(QString::fromLatin1(key))
                   .arg(n++);
    }
    return sql;
}

// Every record as key|Artikel|type of the key, in key order.
QStringList recordsInFile(const GridFixture& app) {
    QStringList records;
    for (const auto& row :
         app.database.rows(QStringLiteral("SELECT quote(ID), Artikel FROM Lager ORDER BY ID")))
        records << row[0].toString() + QLatin1Char('|') + row[1].toString();
    return records;
}

class KeyShapes : public ::testing::TestWithParam<KeyShape> {};

TEST_P(KeyShapes, AnEditLandsInItsOwnRecordOnly) {
    const KeyShape& shape = GetParam();
    GridFixture app(recordsOf(shape));
    ASSERT_EQ(app.rows(), static_cast<int>(shape.keys.size()));
    QStringList expected = recordsInFile(app);
    app.edit(shape.target, 3, QStringLiteral("geändert"));
    const RecordKey next = app.key(shape.target == 0 ? 1 : 0);
    const std::vector<DbError> failures = writePendingChanges(app.db(), app.grid, &next);
    EXPECT_TRUE(failures.empty()) << failures[0].text().toStdString();
    expected[shape.target] =
        QString::fromLatin1(shape.keys[static_cast<std::size_t>(shape.target)]) +
        QStringLiteral("|geändert");
    EXPECT_EQ(recordsInFile(app), expected);
    EXPECT_FALSE(app.grid.pending.anyChanges());
}

TEST_P(KeyShapes, DeleteRemovesItsOwnRecordOnly) {
    const KeyShape& shape = GetParam();
    GridFixture app(recordsOf(shape));
    QStringList expected = recordsInFile(app);
    EXPECT_FALSE(deleteDBRow(app.db(), app.grid, app.key(shape.target)));
    expected.removeAt(shape.target);
    EXPECT_EQ(recordsInFile(app), expected);
}

// New works only where SQLite gives the new record a key the grid can find it by again; elsewhere
// it is refused before anything is written, and its button says why.
TEST_P(KeyShapes, NewMakesAReachableRecordOrIsRefused) {
    const KeyShape& shape = GetParam();
    GridFixture app(recordsOf(shape));
    const int count = static_cast<int>(shape.keys.size());
    const QString obstacle = newRecordObstacle(app.db(), app.grid);
    EXPECT_EQ(obstacle.isEmpty(), shape.newWorks) << obstacle.toStdString();
    if (!shape.newWorks) {
        EXPECT_TRUE(obstacle.contains(QStringLiteral("neue Datensätze sind hier nicht möglich")));
        return;
    }
    const NewRecord made = newDBRow(app.db(), app.grid);
    ASSERT_EQ(made.row, count);
    EXPECT_FALSE(made.error);
    ASSERT_EQ(app.rows(), count + 1);
    const RecordKey key = app.key(count);
    EXPECT_EQ(key.type, RecordKey::Type::Integer);
    EXPECT_EQ(app.cell(count, 0), QString::number(key.integer));
    EXPECT_EQ(app.database.scalar(
                  QStringLiteral("SELECT count(*) FROM Lager WHERE ID = %1").arg(key.integer)),
              1);
}

INSTANTIATE_TEST_SUITE_P(, KeyShapes, ::testing::ValuesIn(kShapes), [](const auto& info) {
    QString name = QString::fromLatin1(info.param.name);
    name.remove(QRegularExpression(QStringLiteral("[^A-Za-z]")));
    return name.toStdString();
});

// A write must change exactly the record it is for: when another program deleted it (or changed
// its key) meanwhile, the user is told and keeps the edits. The other records written in the same
// transaction land.
TEST(WriteProof, ARecordGoneBeforeTheSaveIsReportedAndTheEditsStay) {
    GridFixture app(
        QString::fromLatin1(kLagerSchema) +
        QStringLiteral("INSERT INTO Lager (ID, Artikel) VALUES (1, 'a'), (5, 'b'), (7, 'c');"));
    app.edit(1, 3, QStringLiteral("meins"));
    app.edit(2, 3, QStringLiteral("auch"));
    app.database.exec(QStringLiteral("DELETE FROM Lager WHERE ID = 5"));
    const RecordKey first = app.key(0);
    const std::vector<DbError> failures = writePendingChanges(app.db(), app.grid, &first);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].code, SQLITE_NOTFOUND);
    EXPECT_EQ(failures[0].text(),
              QStringLiteral("UPDATE \"Lager\" SET \"Artikel\"=? WHERE \"ID\"=?\n"
                             "Datensatz ID=5 nicht gefunden"));
    EXPECT_TRUE(app.changed(1));
    EXPECT_EQ(app.cell(1, 3), QStringLiteral("meins"));
    EXPECT_EQ(pendingSummary(app.grid), QStringLiteral("ID 5 geändert"));
    EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT Artikel FROM Lager WHERE ID = 7")),
              QStringLiteral("auch"));
    EXPECT_FALSE(app.changed(2));

    // Deleting it finds nothing either, and says so.
    const auto failed = deleteDBRow(app.db(), app.grid, app.key(1));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->text(), QStringLiteral("DELETE FROM \"Lager\" WHERE \"ID\"=?\n"
                                             "Datensatz ID=5 nicht gefunden"));
    EXPECT_EQ(app.rows(), 3);
}

// Two records share a key (the column has no constraint): a write that would change both is
// undone and reported.
TEST(WriteProof, AKeyThatIsNotUniqueChangesNothing) {
    GridFixture app(lagerWithId(QStringLiteral("TEXT"), false) +
                    QStringLiteral("INSERT INTO Lager (ID, Artikel) VALUES ('A', 'eins'), ('A', "
                                   "'zwei'), ('B', 'drei');"));
    app.edit(0, 3, QStringLiteral("neu"));
    EXPECT_FALSE(app.save(0));
    ASSERT_TRUE(app.saveError);
    EXPECT_TRUE(app.saveError->message.endsWith(
        QStringLiteral("Datensatz ID='A' ist nicht eindeutig (2 Datensätze)")));
    EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT group_concat(Artikel) FROM Lager")),
              QStringLiteral("eins,zwei,drei"));
    EXPECT_TRUE(app.changed(0));
}

// While another program holds the write lock, the observer hears of the wait as it starts and
// goes on, and of its end; the write lands once the lock is gone.
TEST(LockWait, TheObserverHearsOfTheWaitAndTheWriteLandsAfterIt) {
    GridFixture app(QString::fromLatin1(kLagerSchema) +
                    QStringLiteral("INSERT INTO Lager (ID, Artikel) VALUES (1, 'a'), (2, 'b');"));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(app.database.path()).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
    std::vector<bool> told;
    const BusyWaitObserver before = setBusyWaitObserver([&](bool waiting) {
        told.push_back(waiting);
        // The other program finishes after a few rounds of waiting.
        if (told.size() == 4) sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr);
    });
    app.edit(0, 3, QStringLiteral("neu"));
    EXPECT_TRUE(app.save(0));
    setBusyWaitObserver(before);
    sqlite3_close(other);
    ASSERT_GE(told.size(), 5u);
    EXPECT_TRUE(std::all_of(told.begin(), told.end() - 1, [](bool waiting) { return waiting; }));
    EXPECT_FALSE(told.back());
    EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT Artikel FROM Lager WHERE ID = 1")),
              QStringLiteral("neu"));
}

// Two programs write the same table at once: the second waits for the first to commit and then
// lands; neither change is lost and no write fails for the lock. The first commits only once the
// second has started to wait for it.
TEST(LockWait, TwoWritersOfTheSameTableBothLand) {
    GridFixture app(QString::fromLatin1(kLagerSchema) +
                    QStringLiteral("INSERT INTO Lager (ID, Artikel) VALUES (1, 'a'), (2, 'b');"));
    std::promise<void> locked;
    std::promise<void> waiting;
    std::thread other([&app, &locked, &waiting] {
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(app.database.path()).constData(), &db);
        sqlite3_exec(db, "BEGIN IMMEDIATE; UPDATE Lager SET Artikel = 'andere' WHERE ID = 2;",
                     nullptr, nullptr, nullptr);
        locked.set_value();
        // Should the write never wait, the test fails below; this only keeps it from hanging.
        waiting.get_future().wait_for(std::chrono::minutes(1));
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    });
    locked.get_future().wait();
    bool waited = false;
    const BusyWaitObserver before = setBusyWaitObserver([&](bool isWaiting) {
        if (isWaiting && !waited) {
            waited = true;
            waiting.set_value();
        }
    });
    app.edit(0, 3, QStringLiteral("meine"));
    const bool saved = app.save(0);
    setBusyWaitObserver(before);
    if (!waited) waiting.set_value();
    other.join();
    EXPECT_TRUE(saved) << (app.saveError ? app.saveError->text().toStdString() : std::string());
    EXPECT_TRUE(waited) << "the write waited for the other program";
    EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT group_concat(Artikel) FROM Lager")),
              QStringLiteral("meine,andere"));
}

}  // namespace
