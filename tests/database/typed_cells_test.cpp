// Numbers and dates the grid keeps as binary values: every value, of its column's storage class
// or of another, shows the text it always showed, sorts where that text sorts, and stays in the
// file as it was when another cell of its record is written.

#include <gtest/gtest.h>

#include <memory>

#include "support/grid_fixture.h"
#include "table/record_find.h"
#include "table/row_filter.h"
#include "table/row_order.h"
#include "table/row_writing.h"

namespace {

// The inventory table with Einzelpreis left without a type, so that it keeps what another program
// stores there as stored (-0.0, an integer), where REAL would turn it into another real.
const QString kSchema =
    QString::fromLatin1(kLagerSchema)
        .replace(QStringLiteral("Einzelpreis REAL DEFAULT 0.0"), QStringLiteral("Einzelpreis"));

int columnNamed(const TableSession& grid, const char* name) {
    for (int k = 0; k < grid.schema().colCount; ++k) {
        if (grid.schema().column(k).ColName == QLatin1String(name)) return k;
    }
    return -1;
}

// Records 1 to 4 hold the column's neighbours (empty, a low and a high value, a text that holds
// no number), record 5 the value under test; every other cell is empty.
struct Neighbours {
    const char* column;
    const char* values[4];
};

constexpr Neighbours kNeighbours[] = {
    {"Bestand", {"NULL", "-1000", "1000", "'zz'"}},
    {"ArtikelNr", {"NULL", "-1000", "1000", "'zz'"}},
    {"Einzelpreis", {"NULL", "-1000.5", "1000.5", "'zz'"}},
    {"Kaufdatum", {"NULL", "-31536000", "4102444800", "'zz'"}},  // 1969-01-01, 2100-01-01
    {"Artikel", {"NULL", "'Apfel'", "'Mango'", "'zz'"}},
};

const Neighbours& neighboursOf(const char* column) {
    for (const Neighbours& n : kNeighbours) {
        if (QLatin1String(n.column) == QLatin1String(column)) return n;
    }
    return kNeighbours[0];
}

std::unique_ptr<GridFixture> tableWith(const char* column, const char* value) {
    const Neighbours& neighbours = neighboursOf(column);
    QString sql = kSchema + QStringLiteral("BEGIN;");
    for (int k = 0; k < 5; ++k) {
        sql += QStringLiteral("INSERT INTO Lager (ID, %1) VALUES (%2, %3);")
                   .arg(QLatin1String(column))
                   .arg(k + 1)
                   .arg(QLatin1String(k < 4 ? neighbours.values[k] : value));
    }
    return std::make_unique<GridFixture>(sql + QStringLiteral("COMMIT;"));
}

// quote() and typeof() of a cell: the value exactly as the file holds it.
QString storedForm(GridFixture& app, const char* column, int id) {
    Statement read(*app.db(), QStringLiteral("SELECT quote(%1) || ' ' || typeof(%1) FROM Lager "
                                             "WHERE ID=%2")
                                  .arg(QLatin1String(column))
                                  .arg(id));
    return read.step() == Statement::Step::Row ? read.text(0) : QStringLiteral("(none)");
}

int rowOfId(const GridFixture& app, qint64 id) {
    for (int row = 0; row < app.rows(); ++row) {
        if (app.key(row).integer == id) return row;
    }
    return -1;
}

TEST(TypedCells, ShowSortAndStayAsStored) {
    struct Case {
        const char* column;
        const char* value;  // SQL
        const char* shown;
        int position;  // in the ascending sort among the neighbours (0 to 4)
    };
    const Case cases[] = {
        // Integers of an INTEGER column, binary, in SQLite's digits.
        {"Bestand", "0", "0", 2},
        {"Bestand", "-7", "-7", 2},
        {"Bestand", "9223372036854775807", "9223372036854775807", 3},
        {"Bestand", "-9223372036854775808", "-9223372036854775808", 1},
        {"Bestand", "86400", "86400", 3},
        {"Bestand", "-172800", "-172800", 1},
        // Another storage class in an INTEGER column: as SQLite gives it in text.
        {"Bestand", "'12abc'", "12abc", 3},
        {"Bestand", "'42'", "42", 2},
        {"Bestand", "NULL", "", 1},
        {"Bestand", "''", "", 1},
        {"ArtikelNr", "2.5", "2.5", 2},
        {"ArtikelNr", "1e300", "1.0e+300", 3},
        {"ArtikelNr", "x'414243'", "ABC", 3},
        // Reals of a FLOAT column, binary, in German form.
        {"Einzelpreis", "12.5", "12,5", 2},
        {"Einzelpreis", "39.95", "39,95", 2},
        {"Einzelpreis", "-12.34", "-12,34", 2},
        {"Einzelpreis", "0.1", "0,1", 2},
        {"Einzelpreis", "-0.0", "-0", 2},
        {"Einzelpreis", "1000.5", "1000,5", 3},
        {"Einzelpreis", "123456789.125", "123456789,125", 3},
        {"Einzelpreis", "0.30000000000000004", "0,30000000000000004", 2},
        {"Einzelpreis", "1e16", "1e+16", 3},
        {"Einzelpreis", "1e300", "1e+300", 3},
        {"Einzelpreis", "-1e300", "-1e+300", 1},
        {"Einzelpreis", "4.9406564584124654e-324", "5e-324", 2},
        {"Einzelpreis", "2.2250738585072009e-308", "2,225073858507201e-308", 2},
        // Infinities show as no number is read from, and sort among the texts.
        {"Einzelpreis", "9e999", "inf", 3},
        {"Einzelpreis", "-9e999", "-inf", 3},
        {"Einzelpreis", "7", "7", 2},
        {"Einzelpreis", "'12,5'", "12,5", 2},
        {"Einzelpreis", "'billig'", "billig", 3},
        // Dates: whole seconds, binary, as dd.MM.yyyy; -1 is no date.
        {"Kaufdatum", "1580515200", "01.02.2020", 2},
        {"Kaufdatum", "1580515200 + 3600", "01.02.2020", 2},
        {"Kaufdatum", "-1", "", 1},
        {"Kaufdatum", "-2", "31.12.1969", 2},
        {"Kaufdatum", "-62135596800", "01.01.0001", 1},
        {"Kaufdatum", "253402214400", "31.12.9999", 3},
        {"Kaufdatum", "253402300800", "253402300800", 3},
        {"Kaufdatum", "9223372036854775807", "9223372036854775807", 3},
        {"Kaufdatum", "-9223372036854775808", "-9223372036854775808", 1},
        {"Kaufdatum", "'1.2.2020'", "1.2.2020", 2},
        {"Kaufdatum", "2.5", "2.5", 2},
        {"Kaufdatum", "'morgen'", "morgen", 3},
        // A text column keeps whatever it holds as text.
        {"Artikel", "x'414243'", "ABC", 1},
        {"Artikel", "42", "42", 1},
        {"Artikel", "1.5", "1.5", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " = " + c.value);
        auto app = tableWith(c.column, c.value);
        const int column = columnNamed(app->grid, c.column);
        ASSERT_EQ(app->rows(), 5);
        EXPECT_EQ(app->cell(rowOfId(*app, 5), column), QString::fromUtf8(c.shown));

        sortRows(app->grid, column, false);
        EXPECT_EQ(rowOfId(*app, 5), c.position);

        // Another cell of the record is written: this one stays in the file as it was.
        const QString before = storedForm(*app, c.column, 5);
        const int other = columnNamed(
            app->grid, QLatin1String(c.column) == QLatin1String("Artikel") ? "Bestand" : "Artikel");
        const int row = rowOfId(*app, 5);
        app->edit(row, other, QStringLiteral("12"));
        ASSERT_TRUE(app->save(row));
        EXPECT_EQ(storedForm(*app, c.column, 5), before);
        // And the row shows what it showed.
        EXPECT_EQ(app->cell(rowOfId(*app, 5), column), QString::fromUtf8(c.shown));
    }
}

// The cells the user types stay the text typed, and are written as the column's type as ever.
TEST(TypedCells, TypedByTheUserShowAsTypedAndAreWrittenByType) {
    struct Case {
        const char* column;
        const char* typed;
        const char* stored;
    };
    const Case cases[] = {
        {"Einzelpreis", "12.50", "12.5 real"},
        {"Einzelpreis", "12,5", "12.5 real"},
        {"Bestand", "007", "7 integer"},
        {"Bestand", "9223372036854775808", "9.2233720368547758078e+18 real"},
        {"Kaufdatum", "1.2.2020", "1580515200 integer"},
        {"ArtikelNr", "A-12", "'A-12' text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " = " + c.typed);
        auto app = tableWith(c.column, "NULL");
        const int column = columnNamed(app->grid, c.column);
        const int row = rowOfId(*app, 5);
        app->edit(row, column, QString::fromUtf8(c.typed));
        EXPECT_EQ(app->cell(row, column), QString::fromUtf8(c.typed));
        ASSERT_TRUE(app->save(row));
        EXPECT_EQ(storedForm(*app, c.column, 5), QString::fromUtf8(c.stored));
    }
}

// Filter and find take each value as its shown text reads: a date by its day, a number exactly,
// a text that holds no number in no comparison.
TEST(TypedCells, FilterAndFindTakeValuesAsTheyShow) {
    GridFixture app(kSchema + QStringLiteral(R"sql(
        INSERT INTO Lager (ID, Kaufdatum, Einzelpreis, Bestand) VALUES
            (1, 1580515200, 12.5, 9223372036854775807),
            (2, 1580515200 + 3600, -0.0, 9223372036854775806),
            (3, -1, 9e999, '12abc'),
            (4, NULL, '12,5', ''),
            (5, '1.2.2020', 7, -9223372036854775808),
            (6, 253402300800, 'billig', NULL),
            (7, 'morgen', 0.30000000000000004, 0);
    )sql"));
    using Ids = QList<qint64>;
    const struct {
        const char* column;
        const char* entry;
        Ids shown;
    } filters[] = {
        {"Kaufdatum", "1.2.2020", {1, 2, 5}},
        {"Kaufdatum", "2020", {1, 2, 5}},
        {"Kaufdatum", "leer", {3, 4}},
        {"Kaufdatum", "nicht leer", {1, 2, 5, 6, 7}},
        {"Kaufdatum", ">31.12.9999", {6}},
        {"Einzelpreis", "12,5", {1, 4}},
        {"Einzelpreis", "0", {2}},
        {"Einzelpreis", "<1", {2, 7}},
        {"Einzelpreis", ">1000", {}},
        {"Einzelpreis", "7", {5}},
        {"Einzelpreis", "nicht leer", {1, 2, 3, 4, 5, 6, 7}},
        {"Bestand", "9223372036854775807", {1}},
        {"Bestand", ">9223372036854775806", {1}},
        {"Bestand", "<0", {5}},
        {"Bestand", "leer", {4, 6}},
    };
    for (const auto& f : filters) {
        SCOPED_TRACE(std::string(f.column) + " " + f.entry);
        const int column = columnNamed(app.grid, f.column);
        RowFilter filter;
        filter.set(column,
                   readFilterEntry(app.grid.schema().column(column), QString::fromUtf8(f.entry)));
        applyRowFilter(app.grid, std::move(filter));
        Ids shown;
        for (int row = 0; row < app.model.rowCount(); ++row)
            shown << app.key(app.model.storedRow(row)).integer;
        EXPECT_EQ(shown, f.shown);
    }
    applyRowFilter(app.grid, {});

    const struct {
        const char* text;
        qint64 id;
        const char* column;
    } finds[] = {
        {"12,5", 1, "Einzelpreis"},       {"inf", 3, "Einzelpreis"},
        {"01.02.2020", 1, "Kaufdatum"},   {"9223372036854775806", 2, "Bestand"},
        {"-0", 2, "Einzelpreis"},         {"0,3", 7, "Einzelpreis"},
        {"253402300800", 6, "Kaufdatum"}, {"-9223", 5, "Bestand"},
    };
    for (const auto& f : finds) {
        SCOPED_TRACE(f.text);
        const FoundCell found = findInShownRows(app.model, SearchText(f.text), -1, 0, true, 1);
        ASSERT_GE(found.row, 0);
        EXPECT_EQ(app.key(found.row).integer, f.id);
        EXPECT_EQ(found.column, columnNamed(app.grid, f.column));
    }
}

}  // namespace
