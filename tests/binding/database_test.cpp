/*
 * Checks the layer that opens SQLite files, lists their tables and columns, and runs statements on
 * them. The catalogue and open-kind tests go through openDB, which fills a DBInfo and reports
 * trouble as a message that a MessageRecorder collects. The operation tests use the lower calls
 * directly: values are bound first, then a statement is executed, or prepared and stepped row by
 * row, and the columns of the current row are read. Each test works on its own temporary database,
 * so no state passes from one to the next.
 */
#include "binding/database.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include "platform/desktop/user_dialogs.h"
#include "support/recorders.h"
#include "support/temp_database.h"

namespace {

// A file that cannot be opened gives an empty array. That differs from the hash of an empty file,
// which is still 32 bytes long.
QByteArray fileHash(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The result points into info.tables, so it holds as long as that DBInfo lives and its table list
// is not changed. An unknown name gives nullptr.
const TableInfo* findTable(const DBInfo& info, const QString& name) {
    for (const TableInfo& table : info.tables) {
        if (table.name == name) return &table;
    }
    return nullptr;
}

TEST(Catalogue, ListsTablesAndColumnsWithTheirSchemaFacts) {
    // The added tables bring in the awkward cases: a space in a table name, a doubled quote that
    // stands for one quote in a column name, an umlaut, and columns declared without a type.
    const TempDatabase database(QString::fromLatin1(kLagerSchema) + QStringLiteral(R"sql(
        CREATE TABLE "Alte Liste" (Nr INTEGER, "Na""me" TEXT NOT NULL DEFAULT 'x');
        CREATE TABLE Zähler (id INTEGER PRIMARY KEY AUTOINCREMENT, untyped, wert NOT NULL);
        INSERT INTO Zähler (untyped, wert) VALUES (1, 2);
    )sql"));
    MessageRecorder messages;
    DBInfo info;
    openDB(database.path(), kDatabaseKindSqlite, info);

    ASSERT_TRUE(info.db);
    EXPECT_EQ(info.fileName, database.path());
    EXPECT_TRUE(messages.empty()) << messages.messages().front().second.toStdString();
    QStringList names;
    for (const TableInfo& table : info.tables)
        names << table.name;
    // AUTOINCREMENT makes SQLite create sqlite_sequence by itself, and the catalogue lists it like
    // a declared table.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Lager"), QStringLiteral("Alte Liste"),
                                  QStringLiteral("Zähler"), QStringLiteral("sqlite_sequence")}));

    const TableInfo* lager = findTable(info, QStringLiteral("Lager"));
    ASSERT_EQ(lager->columns.size(), 12u);
    const ColInfo& zustand = lager->columns[7];
    EXPECT_EQ(zustand.cid, 7);
    EXPECT_EQ(zustand.ColName, QStringLiteral("Zustand"));
    EXPECT_EQ(zustand.ColType, QStringLiteral("TEXT"));
    // A default arrives as the SQL text of the declaration, with its quotes, and not as the value
    // it stands for.
    EXPECT_EQ(zustand.defaultValue, QStringLiteral("'neu'"));
    EXPECT_EQ(zustand.notNull, 0);
    // QString() compares equal to an empty string as well, so this accepts a null or an empty
    // default text.
    EXPECT_EQ(lager->columns[6].defaultValue, QString());

    // Names that need quoting are read like any other.
    const TableInfo* old = findTable(info, QStringLiteral("Alte Liste"));
    ASSERT_EQ(old->columns.size(), 2u);
    EXPECT_EQ(old->columns[1].ColName, QStringLiteral("Na\"me"));
    EXPECT_EQ(old->columns[1].notNull, 1);
    EXPECT_EQ(old->columns[1].defaultValue, QStringLiteral("'x'"));

    const TableInfo* counter = findTable(info, QStringLiteral("Zähler"));
    ASSERT_EQ(counter->columns.size(), 3u);
    EXPECT_EQ(counter->columns[1].ColType, QString());
    EXPECT_EQ(counter->columns[2].notNull, 1);
}

TEST(Catalogue, QuotesIdentifiers) {
    EXPECT_EQ(quoteIdentifier(QStringLiteral("Lager")), QStringLiteral("\"Lager\""));
    EXPECT_EQ(quoteIdentifier(QStringLiteral("a\"b c")), QStringLiteral("\"a\"\"b c\""));
}

// Every way the file can fail to be a database leaves the catalogue empty; only a missing or empty
// file is (re)created empty, anything else stays as it was.
TEST(Catalogue, FilesThatAreNoDatabase) {
    struct Case {
        const char* name;
        QByteArray content;  // null: no file; "<dir>": a directory
        bool opened;
        const char* messageTitle;  // empty: no message
        bool leftEmptyFile;
    };
    // QByteArray() is null and writes no file, while QByteArray("") is merely empty and writes one
    // of zero bytes. The truncated header needs its explicit length of 18 because it contains zero
    // bytes. SQLite looks at the content on the first read, so both bad files count as opened and
    // the error appears with the query for the tables.
    const Case cases[] = {
        {"missing", QByteArray(), false, "", true},
        {"empty", QByteArray(""), false, "", true},
        {"directory", QByteArray("<dir>"), false, "", false},
        {"text file", QByteArray("Inventar\nHammer;3\n"), true, "Tables SQLITE: Error", false},
        {"truncated header", QByteArray("SQLite format 3\0\x10\x00", 18), true,
         "Tables SQLITE: Error", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With no schema text there is no file at the path yet; the case decides what is put
        // there.
        const TempDatabase folder(QString{});
        const QString path = folder.path();
        if (c.content == "<dir>") {
            QDir().mkpath(path);
        } else if (!c.content.isNull()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        const QByteArray before = fileHash(path);
        MessageRecorder messages;
        DBInfo info;
        openDB(path, kDatabaseKindSqlite, info);

        EXPECT_EQ(bool(info.db), c.opened);
        EXPECT_TRUE(info.tables.empty());
        // An empty title means its first character is the terminating zero, which selects the
        // branch without a message.
        if (*c.messageTitle) {
            ASSERT_EQ(messages.messages().size(), 1u);
            EXPECT_EQ(messages.messages()[0].first, QString::fromLatin1(c.messageTitle));
            // The message text is the failed statement, a line break, then SQLite's own error.
            EXPECT_TRUE(messages.messages()[0].second.startsWith(
                QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'\n")));
            EXPECT_TRUE(messages.messages()[0].second.contains(QStringLiteral("not a database")));
        } else {
            EXPECT_TRUE(messages.empty());
        }
        const QFileInfo after(path);
        if (c.leftEmptyFile) {
            EXPECT_TRUE(after.isFile());
            EXPECT_EQ(after.size(), 0);
        } else if (!c.content.isNull() && c.content != "<dir>") {
            EXPECT_EQ(fileHash(path), before);
        }
    }
}

TEST(DatabaseOperations, OpenRefusesEmptyNameAndMissingFile) {
    EXPECT_EQ(dbOpen(QString()), nullptr);
    const TempDatabase folder(QString{});
    // Unlike openDB, which leaves an empty file behind for a missing one, dbOpen must leave the
    // path as it was.
    EXPECT_EQ(dbOpen(folder.path()), nullptr);
    EXPECT_FALSE(QFileInfo::exists(folder.path())) << "opening must never create the file";
}

TEST(DatabaseOperations, BindsEveryValueKindAndReadsItBack) {
    const TempDatabase database(QStringLiteral("CREATE TABLE t (a, b, c, d, e);"));
    auto db = dbOpen(database.path());
    ASSERT_TRUE(db);
    // The length is passed because the bytes begin with a zero, where a plain C string would end.
    const QByteArray bytes("\x00\x01\xff\x00", 4);
    const QString text =
        QStringLiteral("O'Neil \"x\" \\ \U0001F600 ") + QChar(0) + QStringLiteral("Ende");
    // Binding happens before the statement exists: indexes count from 0, and the following
    // dbExecute gives them to its question marks in order.
    dbBind(*db, 0, DbValue::null());
    // The smallest 64-bit integer is written as a subtraction because its positive counterpart
    // does not fit into a signed 64-bit literal.
    dbBind(*db, 1, DbValue::fromInteger(-9223372036854775807LL - 1));
    dbBind(*db, 2, DbValue::fromReal(12.5));
    dbBind(*db, 3, DbValue::fromText(QStringLiteral("replaced")));
    dbBind(*db, 3, DbValue::fromText(text));  // the same index again replaces the earlier value
    dbBind(*db, 4, DbValue::fromBytes(bytes));
    dbBind(*db, 9, DbValue::fromInteger(1));  // beyond the statement's parameters: ignored
    ASSERT_TRUE(dbExecute(*db, QStringLiteral("INSERT INTO t VALUES (?, ?, ?, ?, ?)")))
        << dbErrorText(*db).toStdString();

    ASSERT_TRUE(
        dbPrepare(*db, QStringLiteral("SELECT a, b, c, d, e, typeof(a), typeof(c) FROM t")));
    ASSERT_TRUE(dbStep(*db));
    EXPECT_EQ(dbText(*db, 0), QString());
    EXPECT_EQ(dbText(*db, 1), QStringLiteral("-9223372036854775808"));
    // The stored value is 0x8000000000000000, whose lower half is all zeros, so the narrow read
    // gives 0 and not a clamped limit.
    EXPECT_EQ(dbInt(*db, 1), 0);  // the low 32 bits
    EXPECT_EQ(dbText(*db, 2), QStringLiteral("12.5"));
    EXPECT_EQ(dbText(*db, 3), text);
    // Pointer and size are used together because the text contains a zero character that would
    // otherwise cut it short.
    EXPECT_EQ(QString::fromUtf8(dbTextUtf8(*db, 3).data(),
                                static_cast<qsizetype>(dbTextUtf8(*db, 3).size())),
              text);
    ASSERT_EQ(dbSize(*db, 4), 4);
    QByteArray copy(4, 'x');
    EXPECT_TRUE(dbBytes(*db, 4, copy.data(), 4));
    EXPECT_EQ(copy, bytes);
    // Column 0 is NULL, and copying bytes from it reports failure.
    EXPECT_FALSE(dbBytes(*db, 0, copy.data(), 4));
    EXPECT_EQ(dbText(*db, 5), QStringLiteral("null"));
    EXPECT_EQ(dbText(*db, 6), QStringLiteral("real"));
    EXPECT_FALSE(dbStep(*db));
    dbFinish(*db);
}

TEST(DatabaseOperations, ErrorsCarrySqlitesMessageAndSuccessClearsIt) {
    const TempDatabase database(QStringLiteral("CREATE TABLE t (a NOT NULL);"));
    auto db = dbOpen(database.path());
    ASSERT_TRUE(db);
    EXPECT_FALSE(dbPrepare(*db, QStringLiteral("SELECT nope FROM t")));
    EXPECT_EQ(dbErrorText(*db), QStringLiteral("no such column: nope"));
    EXPECT_FALSE(dbExecute(*db, QStringLiteral("INSERT INTO t VALUES (NULL)")));
    EXPECT_TRUE(dbErrorText(*db).contains(QStringLiteral("NOT NULL constraint failed")));
    // The condition matches no row, so the constraint is never tested, and the success has to wipe
    // the error text of the insert before it.
    EXPECT_TRUE(dbExecute(
        *db, QStringLiteral("UPDATE t SET a = 1 WHERE 0")));  // no row changed: still a success
    EXPECT_EQ(dbErrorText(*db), QString());
}

TEST(DatabaseOperations, ExecuteLeavesTheCurrentQueryAlone) {
    const TempDatabase database(
        QStringLiteral("CREATE TABLE t (a); INSERT INTO t VALUES (1), (2);"));
    auto db = dbOpen(database.path());
    ASSERT_TRUE(dbPrepare(*db, QStringLiteral("SELECT a FROM t ORDER BY a")));
    ASSERT_TRUE(dbStep(*db));
    // The table is created between two steps of an open query. The query must continue with its
    // second row, so dbExecute may not reuse or reset the prepared statement.
    EXPECT_TRUE(dbExecute(*db, QStringLiteral("CREATE TABLE u (b)")));
    ASSERT_TRUE(dbStep(*db));
    EXPECT_EQ(dbInt(*db, 0), 2);
}

// Only SQLite is a database this program reads: another kind is reported and the caller told,
// which then ends the program.
TEST(OpenDatabase, AnotherKindIsRefused) {
    const TempDatabase database(QString::fromLatin1(kLagerSchema));
    MessageRecorder messages;
    DBInfo info;
    EXPECT_FALSE(openDB(database.path(), 1, info));
    EXPECT_EQ(info.db, nullptr);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0],
              std::make_pair(QStringLiteral("Falscher Datenbanktyp"),
                             QStringLiteral("Zugriff momentan nur für SQLite DBs")));
    // The same DBInfo is used again, so a refusal must leave it fit for a later successful open.
    EXPECT_TRUE(openDB(database.path(), kDatabaseKindSqlite, info));
}

}  // namespace
