/*
 * Runs the SQLite layer against temporary files, from opening a file up to transactions. openDB
 * fills a DBInfo with the connection and the catalogue and reports an outcome with its error,
 * while dbOpen yields just a connection, or null on failure. Statement, dbExecute and Transaction
 * all work on such a connection, so each test opens one first and keeps it while they are in use.
 * Stored results are mostly checked through the fixture's scalar query.
 */
#include "database/database.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include "support/temp_database.h"

namespace {

// An unreadable or missing file gives an empty array, which no real content can, since the SHA-256
// of even an empty file is 32 bytes long.
QByteArray fileHash(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The pointer leads into info.tables, so it holds just as long as that list is left unchanged.
// Names are compared exactly, including letter case; null means no table has the name.
const TableInfo* findTable(const DBInfo& info, const QString& name) {
    for (const TableInfo& table : info.tables) {
        if (table.name == name) return &table;
    }
    return nullptr;
}

TEST(Catalogue, ListsTablesAndColumnsWithTheirSchemaFacts) {
    // AUTOINCREMENT makes SQLite create its own sqlite_sequence table, which gives the name check
    // below something to leave out. Dropping "weg" last leaves the view "kaputt" pointing at
    // nothing.
    const TempDatabase database(QString::fromLatin1(kLagerSchema) + QStringLiteral(R"sql(
        CREATE TABLE "Alte Liste" (Nr INTEGER, "Na""me" TEXT NOT NULL DEFAULT 'x');
        CREATE TABLE Zähler (id INTEGER PRIMARY KEY AUTOINCREMENT, untyped, wert NOT NULL);
        INSERT INTO Zähler (untyped, wert) VALUES (1, 2);
        CREATE VIEW Sicht AS SELECT wert FROM Zähler;
        CREATE TABLE weg (a);
        CREATE VIEW kaputt AS SELECT a FROM weg;
        DROP TABLE weg;
    )sql"));
    DBInfo info;
    const OpenResult opened = openDB(database.path(), info);

    ASSERT_TRUE(info.db);
    EXPECT_EQ(opened.outcome, OpenOutcome::Opened);
    EXPECT_EQ(info.fileName, database.path());
    // The list is compared in order, so the tables must come in the order they were created, not
    // alphabetically.
    QStringList names;
    for (const TableInfo& table : info.tables)
        names << table.name;
    // Views too; SQLite's own tables are not the user's. A view of a table that is gone says so
    // and keeps nothing else from opening.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Lager"), QStringLiteral("Alte Liste"),
                                  QStringLiteral("Zähler"), QStringLiteral("Sicht"),
                                  QStringLiteral("kaputt")}));
    EXPECT_TRUE(findTable(info, QStringLiteral("Sicht"))->view);
    EXPECT_EQ(findTable(info, QStringLiteral("Sicht"))->columns.size(), 1u);
    // The broken view keeps its entry, and the reason it could not be read is stored with it.
    EXPECT_TRUE(findTable(info, QStringLiteral("kaputt"))
                    ->unreadable.contains(QStringLiteral("no such table")));
    EXPECT_FALSE(findTable(info, QStringLiteral("Lager"))->view);

    const TableInfo* lager = findTable(info, QStringLiteral("Lager"));
    // Asserted, not just expected, because the lines below index into the columns up to 7.
    ASSERT_EQ(lager->columns.size(), 12u);
    const ColInfo& zustand = lager->columns[7];
    EXPECT_EQ(zustand.cid, 7);
    EXPECT_EQ(zustand.ColName, QStringLiteral("Zustand"));
    EXPECT_EQ(zustand.ColType, QStringLiteral("TEXT"));
    // A default is kept as the SQL expression, so a text default still has its quotes.
    EXPECT_EQ(zustand.defaultValue, QStringLiteral("'neu'"));
    EXPECT_EQ(zustand.notNull, 0);
    EXPECT_EQ(lager->columns[6].defaultValue, QString());

    // Names that need quoting are read like any other.
    const TableInfo* old = findTable(info, QStringLiteral("Alte Liste"));
    ASSERT_EQ(old->columns.size(), 2u);
    EXPECT_EQ(old->columns[1].ColName, QStringLiteral("Na\"me"));
    EXPECT_EQ(old->columns[1].notNull, 1);
    EXPECT_EQ(old->columns[1].defaultValue, QStringLiteral("'x'"));

    const TableInfo* counter = findTable(info, QStringLiteral("Zähler"));
    ASSERT_EQ(counter->columns.size(), 3u);
    // A column declared without a type has an empty type; QString treats null and empty as equal
    // here.
    EXPECT_EQ(counter->columns[1].ColType, QString());
    // NOT NULL is read even where no type precedes it.
    EXPECT_EQ(counter->columns[2].notNull, 1);
}

// A quote inside the name is doubled before the whole is wrapped, so a"b c becomes "a""b c".
TEST(Catalogue, QuotesIdentifiers) {
    EXPECT_EQ(quoteIdentifier(QStringLiteral("Lager")), QStringLiteral("\"Lager\""));
    EXPECT_EQ(quoteIdentifier(QStringLiteral("a\"b c")), QStringLiteral("\"a\"\"b c\""));
}

// Every way the file can fail to be a database leaves the catalogue empty; only a missing or empty
// file is (re)created empty, anything else stays as it was. A file that opens but is no database
// says so in SQLite's words.
TEST(Catalogue, FilesThatAreNoDatabase) {
    struct Case {
        const char* name;
        QByteArray content;  // null: no file; "<dir>": a directory
        OpenOutcome outcome;
        bool leftEmptyFile;
    };
    // QByteArray() is null and QByteArray("") is empty but not null, which separates "missing"
    // from "empty". The truncated header needs its explicit length of 18, 16 bytes of signature
    // with its closing zero and two more, as the array would otherwise end at the first zero byte.
    const Case cases[] = {
        {"missing", QByteArray(), OpenOutcome::NoFile, true},
        {"empty", QByteArray(""), OpenOutcome::NoFile, true},
        {"directory", QByteArray("<dir>"), OpenOutcome::NoFile, false},
        {"text file", QByteArray("Inventar\nHammer;3\n"), OpenOutcome::CatalogueFailed, false},
        {"truncated header", QByteArray("SQLite format 3\0\x10\x00", 18),
         OpenOutcome::CatalogueFailed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDatabase folder(QString{});
        const QString path = folder.path();
        if (c.content == "<dir>") {
            QDir().mkpath(path);
        } else if (!c.content.isNull()) {
            // The file object goes at the end of this block, which closes it and writes out its
            // buffer before the hash is taken and openDB reads the path.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        // Taken before openDB so that the comparison at the end shows whether opening changed the
        // file.
        const QByteArray before = fileHash(path);
        DBInfo info;
        const OpenResult opened = openDB(path, info);

        EXPECT_EQ(opened.outcome, c.outcome);
        EXPECT_TRUE(info.tables.empty());
        if (c.outcome == OpenOutcome::CatalogueFailed) {
            EXPECT_TRUE(opened.error.statement.contains(QStringLiteral("FROM sqlite_master")))
                << opened.error.statement.toStdString();
            EXPECT_TRUE(opened.error.message.contains(QStringLiteral("not a database")));
        }
        // Created after openDB, because QFileInfo may cache what it finds.
        const QFileInfo after(path);
        if (c.leftEmptyFile) {
            EXPECT_TRUE(after.isFile());
            EXPECT_EQ(after.size(), 0);
        } else if (!c.content.isNull() && c.content != "<dir>") {
            EXPECT_EQ(fileHash(path), before);
        }
    }
}

// A catalogue that another program holds locked is reported as locked, in SQLite's words, after
// the wait for the lock: never as a missing table.
TEST(Catalogue, ALockedCatalogueIsReportedAsLocked) {
    const TempDatabase database(QString::fromLatin1(kLagerSchema));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(database.path()).constData(), &other), SQLITE_OK);
    // EXCLUSIVE takes the lock at once. A plain BEGIN would take none until its first statement,
    // and openDB would then succeed.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    DBInfo info;
    // The short wait keeps the test quick; the lock is never released while openDB runs.
    const OpenResult opened = openDB(database.path(), info, std::chrono::milliseconds(200));
    EXPECT_EQ(opened.outcome, OpenOutcome::CatalogueFailed);
    // The low byte is SQLite's primary code. An extended code such as 261 (5 + 256) is also a form
    // of busy, and the mask brings it back to 5.
    EXPECT_EQ(opened.error.code & 0xff, SQLITE_BUSY);
    EXPECT_TRUE(opened.error.message.contains(QStringLiteral("locked")))
        << opened.error.message.toStdString();
    EXPECT_TRUE(info.tables.empty());

    // Ending the transaction gives up the lock, so the same path must now open, which shows that
    // the lock alone was the cause.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    DBInfo again;
    EXPECT_EQ(openDB(database.path(), again).outcome, OpenOutcome::Opened);
}

TEST(DatabaseOperations, OpenRefusesEmptyNameAndMissingFileWithSqlitesMessage) {
    EXPECT_EQ(dbOpen(QString()), nullptr);
    const TempDatabase folder(QString{});
    QString why;
    EXPECT_EQ(dbOpen(folder.path(), &why), nullptr);
    EXPECT_EQ(why, QStringLiteral("unable to open database file"));
    EXPECT_FALSE(QFileInfo::exists(folder.path())) << "opening must never create the file";
}

TEST(Statements, BindEveryValueKindAndReadItBack) {
    // The columns have no declared type, so SQLite applies no conversion and each value comes back
    // in the storage class it was bound with.
    const TempDatabase database(QStringLiteral("CREATE TABLE t (a, b, c, d, e);"));
    auto db = dbOpen(database.path());
    ASSERT_TRUE(db);
    // The length is given because the bytes begin and end with zero; 0xff can't occur in UTF-8, so
    // going through text would damage them.
    const QByteArray bytes("\x00\x01\xff\x00", 4);
    // The text holds quotes, a backslash, a character outside the 16-bit range and a zero in the
    // middle. Code that relied on a terminating zero would lose "Ende".
    const QString text =
        QStringLiteral("O'Neil \"x\" \\ \U0001F600 ") + QChar(0) + QStringLiteral("Ende");
    {
        Statement insert(*db, QStringLiteral("INSERT INTO t VALUES (?, ?, ?, ?, ?)"));
        ASSERT_TRUE(insert) << insert.error().text().toStdString();
        // Indexes count from 0 here, while SQLite's own parameters count from 1.
        EXPECT_TRUE(insert.bind(0, DbValue::null()));
        // The smallest 64-bit integer is written as a subtraction because 9223372036854775808 by
        // itself does not fit a long long.
        EXPECT_TRUE(insert.bind(1, DbValue::fromInteger(-9223372036854775807LL - 1)));
        EXPECT_TRUE(insert.bind(2, DbValue::fromReal(12.5)));
        EXPECT_TRUE(insert.bind(3, DbValue::fromText(QStringLiteral("replaced"))));
        EXPECT_TRUE(insert.bind(3, DbValue::fromText(text)));  // the same index again replaces it
        EXPECT_TRUE(insert.bind(4, DbValue::fromBytes(bytes)));
        ASSERT_TRUE(insert.run()) << insert.error().text().toStdString();
        EXPECT_EQ(db->changes(), 1);
    }
    // The two typeof columns let SQLite itself name the stored class, independently of what type()
    // reports.
    Statement query(*db, QStringLiteral("SELECT a, b, c, d, e, typeof(a), typeof(c) FROM t"));
    ASSERT_EQ(query.step(), Statement::Step::Row);
    EXPECT_EQ(query.type(0), DbType::Null);
    EXPECT_EQ(query.text(0), QString());
    EXPECT_EQ(query.int64(1), -9223372036854775807LL - 1);
    EXPECT_EQ(query.text(1), QStringLiteral("-9223372036854775808"));
    EXPECT_EQ(query.real(2), 12.5);
    EXPECT_EQ(query.text(3), text);
    // The view's own size is used, so the zero inside the text does not cut it short.
    EXPECT_EQ(QString::fromUtf8(query.utf8(3).data(), static_cast<qsizetype>(query.utf8(3).size())),
              text);
    EXPECT_EQ(query.size(4), 4);
    EXPECT_EQ(query.bytes(4), bytes);
    EXPECT_TRUE(query.bytes(0).isEmpty());
    EXPECT_EQ(query.text(5), QStringLiteral("null"));
    EXPECT_EQ(query.text(6), QStringLiteral("real"));
    EXPECT_EQ(query.step(), Statement::Step::Done);
}

// A bind to a parameter the statement does not have is an error, and so are too few or too many
// values for a statement: nothing runs with a value missing or misplaced.
TEST(Statements, BindsAreChecked) {
    const TempDatabase database(QStringLiteral("CREATE TABLE t (a, b);"));
    auto db = dbOpen(database.path());
    Statement insert(*db, QStringLiteral("INSERT INTO t VALUES (?, ?)"));
    // The statement has parameters 0 and 1, so these lie just below, just past and far past the
    // valid range.
    for (const int index : {-1, 2, 9}) {
        EXPECT_FALSE(insert.bind(index, DbValue::fromInteger(1))) << index;
        EXPECT_EQ(insert.error().code, SQLITE_RANGE);
        EXPECT_EQ(insert.error().statement, QStringLiteral("INSERT INTO t VALUES (?, ?)"));
    }
    // One value is too few and three are too many for two parameters; both must give SQLITE_RANGE,
    // and the count below shows that no row was written.
    for (const std::size_t count : {std::size_t{1}, std::size_t{3}}) {
        const ExecuteResult result = dbExecute(*db, QStringLiteral("INSERT INTO t VALUES (?, ?)"),
                                               std::vector<DbValue>(count, DbValue::null()));
        ASSERT_TRUE(result.error) << count;
        EXPECT_EQ(result.error->code, SQLITE_RANGE);
    }
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT count(*) FROM t")).toLongLong(), 0);
}

// An error while stepping is an error, not the end of the rows; errors carry SQLite's message and
// the statement, and preparing what is no statement fails.
TEST(Statements, ErrorsWhilePreparingAndSteppingAreErrors) {
    const TempDatabase database(
        QStringLiteral("CREATE TABLE t (a NOT NULL); INSERT INTO t VALUES (1), "
                       "(-9223372036854775807 - 1);"));
    auto db = dbOpen(database.path());
    ASSERT_TRUE(db);
    Statement missing(*db, QStringLiteral("SELECT nope FROM t"));
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.error().message, QStringLiteral("no such column: nope"));
    EXPECT_EQ(missing.error().text(), QStringLiteral("SELECT nope FROM t\nno such column: nope"));
    // Stepping a statement that failed to prepare gives an error again, not Done, so a caller that
    // looks only at step() does not take it for an empty result.
    EXPECT_EQ(missing.step(), Statement::Step::Error);

    // A misspelt name in double quotes is no text literal.
    EXPECT_FALSE(Statement(*db, QStringLiteral("SELECT \"nope\" FROM t")));
    // SQLite prepares text made up of a comment without an error but yields no statement; here
    // that counts as a failure.
    EXPECT_FALSE(Statement(*db, QStringLiteral("  -- nothing")));

    // abs(1) succeeds, but abs of the smallest integer has no 64-bit result, so the error comes on
    // the second step, after a good row. ORDER BY rowid fixes that sequence.
    Statement overflow(*db, QStringLiteral("SELECT abs(a) FROM t ORDER BY rowid"));
    ASSERT_EQ(overflow.step(), Statement::Step::Row);
    EXPECT_EQ(overflow.int64(0), 1);
    EXPECT_EQ(overflow.step(), Statement::Step::Error);
    EXPECT_EQ(overflow.error().message, QStringLiteral("integer overflow"));

    // Without a list of values, dbExecute returns something that is true when there was an error,
    // so EXPECT_FALSE around it means success.
    const auto notNull = dbExecute(*db, QStringLiteral("INSERT INTO t VALUES (NULL)"));
    ASSERT_TRUE(notNull);
    EXPECT_TRUE(notNull->message.contains(QStringLiteral("NOT NULL constraint failed")));
    // Compared without a mask, so the extended code has to come through, not just the general
    // constraint code.
    EXPECT_EQ(notNull->code, SQLITE_CONSTRAINT_NOTNULL);
    // An update that matches no row is not an error.
    EXPECT_FALSE(dbExecute(*db, QStringLiteral("UPDATE t SET a = 1 WHERE 0")));
}

// A transaction that goes without a commit leaves nothing behind.
TEST(Statements, TransactionsRollBackUnlessCommitted) {
    const TempDatabase database(QStringLiteral("CREATE TABLE t (a);"));
    auto db = dbOpen(database.path());
    {
        // The inner block ends the transaction's life before the count is read; that end, with no
        // commit, is what undoes the insert.
        Transaction transaction(*db);
        ASSERT_TRUE(transaction.begun());
        EXPECT_FALSE(dbExecute(*db, QStringLiteral("INSERT INTO t VALUES (1)")));
    }
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT count(*) FROM t")).toLongLong(), 0);
    {
        Transaction transaction(*db);
        EXPECT_FALSE(dbExecute(*db, QStringLiteral("INSERT INTO t VALUES (2)")));
        EXPECT_TRUE(transaction.commit());
    }
    // Reading 2 shows that the committed row was stored and that the earlier rollback left the
    // connection fit for a new transaction.
    EXPECT_EQ(database.scalar(QStringLiteral("SELECT a FROM t")).toLongLong(), 2);
}

}  // namespace
