// Bad files, odd values and faults: the program reports them clearly and loses nothing.

#include <sqlite3.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>

#include "platform/desktop/user_dialogs.h"
#include "support/grid_fixture.h"
#include "table/row_loading.h"
#include "table/row_writing.h"

namespace {

const QString kSchema = QString::fromLatin1(kLagerSchema);

// Both %1 take the id and %2 the length, while SQLite's printf repeats the character as often as
// the precision says. With id 7 and length 20 the record gets Bestand 7 and twenty x. One
// transaction spans all inserts, as otherwise each would commit by itself.
QString manyRows(int count, int artikelLength = 20) {
    QString sql = kSchema + QStringLiteral("BEGIN;");
    for (int id = 1; id <= count; ++id) {
        sql += QStringLiteral(
                   "INSERT INTO Lager (ID, Artikel, Bestand) VALUES (%1, printf('%.*c', %2, 'x'), "
                   "%1);")
                   .arg(id)
                   .arg(artikelLength);
    }
    return sql + QStringLiteral("COMMIT;");
}

// A file that cannot be opened gives an empty array, which the size check in the caller then
// catches.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An ASSERT needs a void function and leaves only this one, not the calling test. The bytes are
// flushed when file goes out of scope, so a database opened afterwards sees them all.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Damaged files: the catalogue or the load reports SQLite's message; nothing crashes or hangs.
TEST(DamagedFiles, AreReportedNotCrashedOn) {
    // 3000 records of 200 characters make over 600,000 bytes, so the table spreads over many pages
    // and damage can strike within its data.
    const TempDatabase source(manyRows(3000, 200));
    const QByteArray good = readFile(source.path());
    ASSERT_GT(good.size(), 100000);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The first 100 bytes are SQLite's file header, so the file still passes for a database. The
    // rest follows a fixed formula rather than chance, which makes a failure repeatable.
    QByteArray garbagePages = good.left(100);
    for (qsizetype i = 100; i < good.size(); ++i)
        garbagePages.append(static_cast<char>((i * 7919) % 251));
    // Inverting changes every byte in this range. With a page size of 4096 the range is exactly
    // the second page, and the first, which holds the catalogue's root, stays intact.
    QByteArray flippedRoot = good;
    for (int i = 4096; i < 8192 && i < flippedRoot.size(); ++i)
        flippedRoot[i] = static_cast<char>(~flippedRoot[i]);
    const Case cases[] = {
        {"truncated to half", good.left(good.size() / 2)},
        {"truncated inside the first page", good.left(2000)},
        {"valid header, garbage pages", garbagePages},
        {"a damaged page", flippedRoot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own path, so no journal or log of an earlier case can influence it.
        const TempDatabase folder(QString{});
        writeFile(folder.path(), c.bytes);
        DBInfo info;
        const OpenResult opened = openDB(folder.path(), info);
        const bool hasLager =
            std::any_of(info.tables.begin(), info.tables.end(),
                        [](const TableInfo& t) { return t.name == QLatin1String("Lager"); });
        // Damage may already hide the table from the catalogue. There is then nothing to load, and
        // the case ends here.
        if (!hasLager) {
            // The program ends with SQLite's message, or with the missing table's.
            if (opened.outcome == OpenOutcome::CatalogueFailed) {
                EXPECT_FALSE(opened.error.message.isEmpty())
                    << "a file that cannot be read says why";
            }
            continue;
        }
        DBInfo bound;
        GridModel model;
        TableSession grid;
        bindInventoryGrid(folder.path(), bound, model, grid);
        // Either the load says the file is damaged, or what it shows is exactly what was stored.
        if (const auto failed = DB_to_GRID(bound.db.get(), grid)) {
            // DB_to_GRID returns an error only on failure, so reaching this line means the damage
            // was noticed; the error must carry a message.
            EXPECT_FALSE(failed->message.isEmpty());
            continue;
        }
        ASSERT_EQ(model.rowCount(), 3000) << "a partial load is not passed off as the whole table";
        // manyRows gave ID and Bestand the same number, so row 0 must show 1 in both. A lost,
        // doubled or shifted record breaks this at once.
        for (int row = 0; row < model.rowCount(); ++row) {
            ASSERT_EQ(model.cellText(row, 0), QString::number(row + 1));
            ASSERT_EQ(model.cellText(row, 3), QString(200, QLatin1Char('x')));
            ASSERT_EQ(model.cellText(row, 8), QString::number(row + 1));
        }
    }
}

TEST(DatabaseFiles, WalDatabaseWithItsLogBesideIt) {
    // WAL mode is stored in the file itself, so later connections use it without asking for it.
    const TempDatabase origin(kSchema + QStringLiteral("PRAGMA journal_mode=WAL;"));
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(origin.path()).constData(), &writer), SQLITE_OK);
    // Without automatic checkpoints the new records stay in the log and are not moved into the
    // main file.
    sqlite3_exec(writer,
                 "PRAGMA wal_autocheckpoint=0; INSERT INTO Lager (ID, Artikel) VALUES (1, 'im "
                 "Log'), (2, 'auch');",
                 nullptr, nullptr, nullptr);
    // A copy taken while the log still holds the records, as after a crash of another program.
    const TempDatabase copy(QString{});
    // The writer must still be open here: when the last connection closes, SQLite moves the log
    // into the main file and deletes it. The -shm file is not needed, as SQLite rebuilds it from
    // the log.
    ASSERT_TRUE(QFile::copy(origin.path(), copy.path()));
    ASSERT_TRUE(
        QFile::copy(origin.path() + QStringLiteral("-wal"), copy.path() + QStringLiteral("-wal")));
    sqlite3_close(writer);

    DBInfo info;
    GridModel model;
    TableSession grid;
    bindInventoryGrid(copy.path(), info, model, grid);
    EXPECT_FALSE(DB_to_GRID(info.db.get(), grid));
    ASSERT_EQ(model.rowCount(), 2);
    // This text was in the log when the copy was made, so seeing it shows that the log was read.
    EXPECT_EQ(model.cellText(0, 3), QStringLiteral("im Log"));
    EXPECT_TRUE(setCellByUser(grid, recordKeyOfRow(grid, 1), 3, QStringLiteral("geändert")));
    EXPECT_FALSE(saveGridRow(info.db.get(), grid, recordKeyOfRow(grid, 1)));
    EXPECT_FALSE(grid.pending.anyChanges());
}

// Another program holds a write transaction: the write waits, then reports, and keeps the edit;
// once the other program is done the next attempt writes.
TEST(DatabaseFiles, LockedByAnotherWriter) {
    GridFixture app(kSchema +
                    QStringLiteral("INSERT INTO Lager (ID, Artikel) VALUES (1, 'a'), (2, 'b');"));
    // Set on the connection that saves, as a busy timeout belongs to one connection and not to the
    // file.
    app.db()->setBusyTimeout(std::chrono::milliseconds(300));  // the program waits 20 s
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(app.database.path()).constData(), &other), SQLITE_OK);
    // The other program changes ID 2 and the edit below is in ID 1; they still collide, because
    // SQLite locks the whole file for writing and not single records.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; UPDATE Lager SET Bestand = 1 WHERE ID = 2;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    app.edit(0, 3, QStringLiteral("neu"));
    EXPECT_FALSE(app.save(0));
    ASSERT_TRUE(app.saveError);
    // The low byte is the primary result code. An extended code such as SQLITE_BUSY_SNAPSHOT, 517,
    // gives 5 here, which is SQLITE_BUSY.
    EXPECT_EQ(app.saveError->code & 0xff, SQLITE_BUSY);
    EXPECT_EQ(app.grid.lastWriteError & 0xff, SQLITE_BUSY);
    EXPECT_TRUE(app.changed(0));
    EXPECT_EQ(app.cell(0, 3), QStringLiteral("neu"));
    sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Nothing is typed again: the edit kept from the failed attempt is what gets written.
    EXPECT_TRUE(app.save(0));
    EXPECT_FALSE(app.changed(0));
    EXPECT_EQ(
        app.database.scalar(QStringLiteral("SELECT Artikel FROM Lager WHERE ID = 1")).toString(),
        QStringLiteral("neu"));
}

// The child's exit status tells what went wrong: 3 means root could not be given up, 4 no
// database, 5 a wrong number of rows, 6 an error not reported or an edit not kept. The group is
// changed before the user, because without root it could no longer be changed.
TEST(DatabaseFiles, ReadOnlyFileBrowsesAndRefusesWritesWithoutLoss) {
    // In this style the child starts the test program anew and runs this test up to the
    // EXPECT_EXIT, instead of going on from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const TempDatabase database(
        kSchema + QStringLiteral("INSERT INTO Lager (ID, Artikel) VALUES (1, 'a'), (2, 'b');"));
    QFile::setPermissions(database.path(),
                          QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // Without write permission on the folder SQLite cannot create a journal there either. The
    // execute bits stay, since the file cannot be reached without them, and others get read access
    // because the child may run as another user.
    QFile::setPermissions(database.dirPath(), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                  QFileDevice::ReadOther | QFileDevice::ExeOther |
                                                  QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    // File modes do not bind root; the check runs as an ordinary user in a child process.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::exit(3);
            DBInfo info;
            GridModel model;
            TableSession grid;
            bindInventoryGrid(database.path(), info, model, grid);
            if (!info.db) std::exit(4);
            EXPECT_FALSE(DB_to_GRID(info.db.get(), grid));
            if (model.rowCount() != 2) std::exit(5);
            EXPECT_TRUE(setCellByUser(grid, recordKeyOfRow(grid, 0), 3, QStringLiteral("neu")));
            const auto failed = saveGridRow(info.db.get(), grid, recordKeyOfRow(grid, 0));
            const bool reported = failed && (failed->code & 0xff) == SQLITE_READONLY &&
                                  (grid.lastWriteError & 0xff) == SQLITE_READONLY;
            const bool kept = grid.pending.hasChanges(recordKeyOfRow(grid, 0)) &&
                              model.cellText(0, 3) == QStringLiteral("neu");
            std::exit(reported && kept ? 0 : 6);
        },
        ::testing::ExitedWithCode(0), "");
    // Deleting a file needs write permission on its folder and not on the file, so restoring the
    // folder is enough for cleaning up.
    QFile::setPermissions(database.dirPath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The disk fills up while a record is written: the write is refused with a clear message, the file
// stays whole and the user's edits stay in the grid.
TEST(DatabaseFiles, DiskFull) {
    GridFixture app(kSchema +
                    QStringLiteral("INSERT INTO Lager (ID, Artikel) VALUES (1, 'a'), (2, 'b');"));
    // The record's contents, as edit mode reads them.
    EXPECT_FALSE(loadGridRow(app.db(), app.grid, app.key(0)));
    // The limit is set to the present size, so the file cannot grow by a single page and SQLite
    // answers SQLITE_FULL, as it does on a full disk.
    const qint64 pages = app.database.scalar(QStringLiteral("PRAGMA page_count")).toLongLong();
    ASSERT_FALSE(dbExecute(*app.db(), QStringLiteral("PRAGMA max_page_count = %1").arg(pages)));
    // A picture taken over in its dialog.
    EXPECT_EQ(takeOverContent(app.grid, app.key(0), 1, QByteArray(2 * 1024 * 1024, 'p')),
              TakeOver::Taken);
    // This short text might fit into the existing pages. Saved along with the picture of 2 MiB it
    // must fail too, so that the record is not written by halves.
    app.edit(0, 3, QStringLiteral("mit Bild"));
    EXPECT_FALSE(app.save(0));
    ASSERT_TRUE(app.saveError);
    EXPECT_EQ(app.saveError->code & 0xff, SQLITE_FULL);
    EXPECT_EQ(app.grid.lastWriteError & 0xff, SQLITE_FULL);
    EXPECT_TRUE(app.changed(0));
    EXPECT_EQ(app.cell(0, 3), QStringLiteral("mit Bild"));
    // The picture taken over is still held in full, so a later save would not need it chosen
    // again.
    EXPECT_EQ(app.grid.content(1)->size(), 2 * 1024 * 1024);
    EXPECT_EQ(app.database.scalar(QStringLiteral("PRAGMA integrity_check")).toString(),
              QStringLiteral("ok"));
    EXPECT_EQ(
        app.database.scalar(QStringLiteral("SELECT Artikel FROM Lager WHERE ID = 1")).toString(),
        QStringLiteral("a"));
}

TEST(TableShapes, ExtraOrRetypedColumnsAndAnEmptyTable) {
    // Unknown columns stand before ID and at the end, and some known ones have unusual types or
    // none.
    GridFixture app(QStringLiteral(R"sql(
        CREATE TABLE Lager (Extra TEXT DEFAULT 'x', ID INTEGER PRIMARY KEY, Abbildung, ausgemustert, Artikel BLOB,
            Bemerkung TEXT, ArtikelNr TEXT, Kaufdatum REAL, Zustand INTEGER, Bestand TEXT, Einzelpreis TEXT,
            Abverkauf, WWW_Infos, Noch_eine INTEGER NOT NULL DEFAULT 7);
    )sql"));
    EXPECT_EQ(app.rows(), 0);
    // Noch_eine refuses NULL, so the new record has to leave it to its default; the 7 checked at
    // the end shows that it did.
    const NewRecord made = newDBRow(app.db(), app.grid);
    EXPECT_EQ(made.row, 0);
    EXPECT_FALSE(made.error);
    ASSERT_EQ(app.rows(), 1);
    app.edit(0, 8, QStringLiteral("42"));
    app.edit(0, 3, QStringLiteral("Text in BLOB-Spalte"));
    EXPECT_TRUE(app.save(0));
    // Loading again replaces what was typed, so the cells below show what the file holds.
    EXPECT_FALSE(DB_to_GRID(app.db(), app.grid));
    EXPECT_EQ(app.cell(0, 8), QStringLiteral("42"));
    EXPECT_EQ(app.cell(0, 3), QStringLiteral("Text in BLOB-Spalte"));
    EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT Noch_eine FROM Lager")).toLongLong(), 7);
}

TEST(Values, IntegersAtAndBeyondTheSixtyFourBitEdges) {
    // These are the largest and smallest 64-bit integers, 2^63-1 and -2^63. A detour through a
    // double would round the first up to 9223372036854775808.
    GridFixture app(kSchema + QStringLiteral(R"sql(
        INSERT INTO Lager (ID, Bestand, ArtikelNr) VALUES (1, 9223372036854775807, -9223372036854775808);
        INSERT INTO Lager (ID) VALUES (2);
    )sql"));
    EXPECT_EQ(app.cell(0, 8), QStringLiteral("9223372036854775807"));
    EXPECT_EQ(app.cell(0, 5), QStringLiteral("-9223372036854775808"));
    // Typed in, the same texts become the same integers.
    app.edit(1, 8, QStringLiteral("9223372036854775807"));
    app.edit(1, 5, QStringLiteral("-9223372036854775808"));
    EXPECT_TRUE(app.save(1));
    EXPECT_EQ(
        app.database.scalar(QStringLiteral("SELECT Bestand FROM Lager WHERE ID = 2")).toLongLong(),
        9223372036854775807LL);
    // numeric_limits is used because C++ reads the minus apart from the digits, and
    // 9223372036854775808 alone does not fit a signed 64-bit integer.
    EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT ArtikelNr FROM Lager WHERE ID = 2"))
                  .toLongLong(),
              std::numeric_limits<qint64>::min());
    // One more than the largest integer: SQLite can keep this number only as a real.
    app.edit(1, 8, QStringLiteral("9223372036854775808"));
    EXPECT_TRUE(app.save(1));
    EXPECT_EQ(app.database.scalar(QStringLiteral("SELECT typeof(Bestand) FROM Lager WHERE ID = 2"))
                  .toString(),
              QStringLiteral("real"));
}

// A very large picture does not weigh on the full load: the load asks SQLite for its length only,
// so the picture is never copied into memory (SQLite still passes over its pages to reach the
// columns stored after it).
TEST(Values, FullLoadNeverCopiesContents) {
    GridFixture app(
        kSchema + QStringLiteral(
                      "INSERT INTO Lager (ID, Abbildung) VALUES (1, zeroblob(50 * 1024 * 1024));"));
    sqlite3_int64 current = 0, highWater = 0;
    // The last argument, 1, resets the high-water mark to the present use, so the next reading
    // covers the load alone.
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &current, &highWater, 1);
    EXPECT_FALSE(DB_to_GRID(app.db(), app.grid));
    sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &current, &highWater, 0);
    EXPECT_EQ(app.cell(0, 1), QStringLiteral("[PIC]"));
    // The difference is the peak above what is still in use after the load. One copy of the 50 MiB
    // picture would far exceed the 8 MiB allowed.
    EXPECT_LT(highWater - current, 8 * 1024 * 1024) << "memory SQLite took during the full load";
    // The row's own load does read it, exactly.
    EXPECT_FALSE(loadGridRow(app.db(), app.grid, app.key(0)));
    // Must hold before the next line, which dereferences the content.
    ASSERT_TRUE(app.grid.content(1));
    EXPECT_EQ(app.grid.content(1)->size(), 50 * 1024 * 1024);
}

}  // namespace
