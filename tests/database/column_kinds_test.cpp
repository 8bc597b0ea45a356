/*
 * Checks how a column's kind is worked out from its declared type and CHECK list, and how such
 * lists are read from SQL text. checkListsOf maps column names to their listed values, and a list
 * of that shape is what catalogueKind takes as its optional second argument. The tests call both
 * on literal text, so no database is opened and the cases share no state.
 */
#include "database/column_kinds.h"

#include <gtest/gtest.h>

namespace {

// The type is matched without regard to letter case, as "bigint" and "bool" show. A list can
// change the outcome for the same type: INTEGER alone is WholeNumber, INTEGER with the values 1
// and 0 is YesNo.
TEST(CatalogueKind, FromTheDeclaredTypeAndTheCheckList) {
    // The values stand in the reverse of the order named in the expected reason, so recognising
    // yes/no must not depend on their order.
    const QStringList zeroOne{QStringLiteral("1"), QStringLiteral("0")};
    const QStringList states{QStringLiteral("neu"), QStringLiteral("alt")};
    const struct {
        const char* type;
        // Written as {} in the table this is an empty optional, meaning no CHECK list, which
        // differs from a list without values.
        std::optional<QStringList> check;
        CatalogueKind kind;
        const char* reason;
    } cases[] = {
        {"INTEGER", {}, CatalogueKind::WholeNumber, "ganze Zahl"},
        {"bigint", {}, CatalogueKind::WholeNumber, "ganze Zahl"},
        {"UNSIGNED BIG INT", {}, CatalogueKind::WholeNumber, "ganze Zahl"},
        {"smallint", {}, CatalogueKind::WholeNumber, "ganze Zahl"},
        {"INTEGER", zeroOne, CatalogueKind::YesNo, "CHECK-Liste (0, 1)"},
        {"BOOLEAN", {}, CatalogueKind::YesNo, "BOOLEAN"},
        {"bool", {}, CatalogueKind::YesNo, "BOOLEAN"},
        {"TEXT", states, CatalogueKind::Choices, "CHECK-Liste"},
        {"VARCHAR(20)", {}, CatalogueKind::Text, "Text"},
        {"character varying", {}, CatalogueKind::Text, "Text"},
        {"CLOB", {}, CatalogueKind::Text, "Text"},
        {"REAL", {}, CatalogueKind::Decimal, "Dezimalzahl"},
        {"double precision", {}, CatalogueKind::Decimal, "Dezimalzahl"},
        {"NUMERIC(10,2)", {}, CatalogueKind::Decimal, "Dezimalzahl"},
        {"DECIMAL", {}, CatalogueKind::Decimal, "Dezimalzahl"},
        {"FLOAT", {}, CatalogueKind::Decimal, "Dezimalzahl"},
        {"DATE", {}, CatalogueKind::Date, "Datum"},
        {"DATETIME", {}, CatalogueKind::Date, "Datum"},
        {"timestamp with time zone", {}, CatalogueKind::Date, "Datum"},
        {"BLOB", {}, CatalogueKind::Content, "Binärinhalt"},
        {"bytea", {}, CatalogueKind::Content, "Binärinhalt"},
        // A server's interval and point name INT and TIME without being numbers or dates.
        {"interval", {}, CatalogueKind::Text, "Text"},
        {"point", {}, CatalogueKind::Text, "Text"},
        {"", {}, CatalogueKind::Text, "ohne Typ"},
        {"JSON", {}, CatalogueKind::Text, "Text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const CatalogueColumn column = catalogueKind(QString::fromLatin1(c.type), c.check);
        EXPECT_EQ(column.kind, c.kind);
        EXPECT_EQ(column.reason, QString::fromUtf8(c.reason));
        // The choices must come back in the order given; rows without a list make no demand on
        // them.
        if (c.check) {
            EXPECT_EQ(column.choices, *c.check);
        }
    }
}

// Four of the nine columns get an entry. A comparison, NOT IN, an IN joined to another condition,
// a check inside a comment and an empty list give none. A check at the end of the table counts for
// the column it names.
TEST(CheckLists, OnlyChecksThatListTheValues) {
    const QString sql = QStringLiteral(R"sql(
        CREATE TABLE "Geräte" (
            ID INTEGER PRIMARY KEY,
            "Zustand" TEXT CHECK ("Zustand" IN ('neu', 'gebraucht', 'O''Brien')),
            [Aktiv] INTEGER CHECK ( [Aktiv] in (0,1) ),
            Stufe INTEGER CHECK (Stufe IN (-1, +2, 3.5)), -- numbers as written
            Menge INTEGER CHECK (Menge > 0),
            Art TEXT CHECK (Art NOT IN ('x')),
            Farbe TEXT CHECK (Farbe IN ('rot') AND length(Farbe) < 5),
            /* CHECK (Kommentar IN ('nein')) */
            Leer TEXT CHECK (Leer IN ()),
            `Form` TEXT,
            CHECK (`Form` IN ('rund', 'eckig'))
        ))sql");
    const std::map<QString, QStringList> lists = checkListsOf(sql);
    // Keys lose their quotes, brackets or backticks. Values are unescaped, so 'O''Brien' becomes
    // O'Brien; numbers stay text, where +2 drops its sign and -1 keeps it.
    const std::map<QString, QStringList> expected = {
        {QStringLiteral("Zustand"),
         {QStringLiteral("neu"), QStringLiteral("gebraucht"), QStringLiteral("O'Brien")}},
        {QStringLiteral("Aktiv"), {QStringLiteral("0"), QStringLiteral("1")}},
        {QStringLiteral("Stufe"),
         {QStringLiteral("-1"), QStringLiteral("2"), QStringLiteral("3.5")}},
        {QStringLiteral("Form"), {QStringLiteral("rund"), QStringLiteral("eckig")}},
    };
    // Comparing whole maps also catches an entry too many, such as one for Art or Farbe.
    EXPECT_EQ(lists, expected);
    // A statement cut off inside a quote or a list gives what was complete before it.
    EXPECT_EQ(checkListsOf(QStringLiteral("CREATE TABLE t (a TEXT CHECK (a IN ('x', 'y")),
              (std::map<QString, QStringList>{}));
    EXPECT_TRUE(checkListsOf(QString()).empty());
}

// A server writes a CHECK back as a comparison with ANY of an array, each value with its cast.
TEST(CheckLists, AsAServerWritesThemBack) {
    // Bare constraints, one to a line, are read without a CREATE TABLE around them.
    const QString constraints = QStringLiteral(
        "CHECK ((stufe = ANY (ARRAY['A'::text, 'B''s'::character varying, 'C'::text])))\n"
        "CHECK ((aktiv = ANY (ARRAY[0, 1])))\n"
        "CHECK ((\"Größe\" = ANY (ARRAY[(1)::numeric, (2)::numeric])))\n"
        "CHECK ((menge > 0))\n"
        "CHECK ((art = ANY (ARRAY['x'::text, lower(art)])))\n");
    // A single element that is no plain literal, like lower(art), drops the whole list, so 'x' is
    // not kept alone. Values in parentheses before their cast give no entry either.
    const std::map<QString, QStringList> expected = {
        {QStringLiteral("stufe"),
         {QStringLiteral("A"), QStringLiteral("B's"), QStringLiteral("C")}},
        {QStringLiteral("aktiv"), {QStringLiteral("0"), QStringLiteral("1")}},
    };
    EXPECT_EQ(checkListsOf(constraints), expected);
}

}  // namespace
